/*
 * Applies undo records by exchanging what a record saved with the picture's live state, so a
 * second application reverses the first. apply_undo takes the newest record off the undo list and
 * files it on the redo list; apply_redo does the opposite. In between, apply_undo_record picks a
 * routine by kind, and some routines change the kind (3 and 4, 6 and 7, 33 and 34) so that the
 * next application runs the other way. Tile maps, frisket lists and tree nodes change hands
 * between picture and record, so map owners and list links have to be corrected at each exchange.
 */
#include "picture/tiles/undo_engine.h"

#include <cstring>
#include <utility>

#include "floater/floater_services.h"
#include "floater/floater_transform.h"
#include "floater/floater_tree_commands.h"
#include "floater/layer_walks.h"
#include "mosaic/mosaic_undo.h"
#include "picture/pixelops/resize_image.h"
#include "picture/pixelops/scale_floaters.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_object_log.h"
#include "picture/tiles/undo_shape_saves.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"
#include "script/records.h"
#include "selection/frisket.h"
#include "selection/frisket_renderer.h"
#include "selection/frisket_services.h"
#include "shape/shape_services.h"
#include "ui/menu_requests.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "ui/document_windows.h"

namespace {

// Which bits of a 32-bit pixel trade places: all of them, the top byte (the mask), or the lower
// three bytes (the colour).
enum swap_mode { swap_whole, swap_mask, swap_colour };

bool rect_empty(const Rect& r) { return r.bottom <= r.top || r.right <= r.left; }

// Works on raw tile pointers, so both tiles must stay in memory for the whole loop. With
// swap_mask, 0x11AABBCC in a and 0x22DDEEFF in b become 0x22AABBCC and 0x11DDEEFF: the colours
// stay and the top bytes cross over.
void swap_tiles(Handle a, Handle b, swap_mode mode) {
    uint32_t* pa = tile_data(a);
    uint32_t* pb = tile_data(b);
    for (int i = 0; i < tile_pixels; ++i) {
        uint32_t x = pa[i], y = pb[i];
        switch (mode) {
        case swap_whole:
            pa[i] = y;
            pb[i] = x;
            break;
        case swap_mask:
            pa[i] = (x & 0x00FFFFFF) | (y & 0xFF000000);
            pb[i] = (y & 0x00FFFFFF) | (x & 0xFF000000);
            break;
        case swap_colour:
            pa[i] = (x & 0xFF000000) | (y & 0x00FFFFFF);
            pb[i] = (y & 0xFF000000) | (x & 0x00FFFFFF);
            break;
        }
    }
}

// Exchanges every saved tile of the grid with the live map's tile.
void exchange_grid(tile_map* live, tile_map* grid, swap_mode mode) {
    if (!grid->entries || !live->entries) return;
    // The two maps may differ in size, so the loops stop at the smaller extent in each direction.
    for (int32_t row = 0; row < grid->down && row < live->down; ++row) {
        for (int32_t c = 0; c < grid->across && c < live->across; ++c) {
            // This flag on a grid entry means that nothing was saved for the tile, so the live one
            // stays as it is.
            if (map_entry(grid, c, row)->offset & tile_no_disk_copy) continue;
            Handle l = access_tile(live, c, row);
            if (!l) continue;
            // Loading the second tile may push others out of memory; the pin holds the live tile
            // until both handles are in hand.
            pin_tile(l);
            Handle s = access_tile(grid, c, row);
            unpin_tile(l);
            if (!s) continue;
            // Both sides get new contents, so both are marked; otherwise a tile could later be
            // dropped without its swapped pixels being stored.
            mark_tile_dirty(l);
            mark_tile_dirty(s);
            swap_tiles(l, s, mode);
        }
    }
}

// Exchanges the map structures by value, so no tile is copied. The owner travels with the
// structure, which is why callers follow up with set_tile_map_owner on both maps.
void exchange_maps(tile_map* a, tile_map* b) {
    tile_map t = *a;
    *a = *b;
    *b = t;
}

void redraw_owner(picture* p) {
    if (p && p->port) invalidate_image_rect(p, nullptr);
}

// Exchanges the pixel part of a record. An ordinary canvas trades just the saved tiles; a floater
// without canvas_override trades its entire map and size and returns early. Kinds 22 and 23 also
// trade the wet layer with the second grid.
void apply_canvas_kind(undo_record* r) {
    picture* owner = r->owner;
    picture* target = r->target ? r->target : owner;
    swap_mode mode = swap_colour;
    // Kind 7 has to be tested before wet and option, because node_out has by then stored the item
    // masking flags in those two fields and they would be misread here as a swap mode.
    if (r->kind == 7 || r->kind == 22 || r->kind == 23)
        mode = swap_colour;
    else if (r->wet || r->kind == 10)
        mode = swap_whole;  // a drop of several floaters may have united the masks
    else if (r->option)
        mode = swap_mask;
    // The work rectangle is exchanged like the pixels, and the window rectangle is derived from
    // it, so it is computed again afterwards.
    if (!rect_empty(r->saved_work_rect)) {
        Rect t = owner->node.bounds;
        owner->node.bounds = r->saved_work_rect;
        r->saved_work_rect = t;
        image_rect_to_window(owner, &owner->node.bounds, &owner->selection_window_rect);
    }
    if (r->floater && !r->canvas_override) {
        exchange_maps(&target->canvas, &r->saved_grid);
        set_tile_map_owner(&target->canvas, target);
        set_tile_map_owner(&r->saved_grid, owner);
        int16_t h = target->height, w = target->width;
        target->height = r->saved_height;
        target->width = r->saved_width;
        r->saved_height = h;
        r->saved_width = w;
        // The top left corner stays and the far edges follow the exchanged size: top 10 with a
        // restored height of 50 gives bottom 60.
        target->node.bounds.bottom = int16_t(target->node.bounds.top + target->height);
        target->node.bounds.right = int16_t(target->node.bounds.left + target->width);
        // The root's bounds mirror those of the current floater, so they must follow its new size.
        if (owner->current_cruiser == &target->node) {
            owner->node.bounds = target->node.bounds;
            image_rect_to_window(owner, &owner->node.bounds, &owner->selection_window_rect);
        }
        if (r->saved_friskets.next) swap_saved_friskets(r, r->option);
        if (cruiser* g = find_parent_group(&owner->node, &target->node)) update_group_bounds(g);
        return;
    }
    // Comes before the tile exchange. When option is 0 the swap renders the mask again, and a
    // colour exchange afterwards leaves that mask in place.
    if (r->saved_friskets.next) swap_saved_friskets(r, r->option);
    tile_map* live = r->wet ? &target->wet_layer : &target->canvas;
    exchange_grid(live, &r->saved_grid, mode);
    // Here option holds the value wet_holds_paint is to receive, and it flips each time: with 1
    // stored, this application sets the flag to 1 and leaves 0 for the next, which sets 0 and
    // leaves 1.
    if (r->kind == 22) {
        exchange_maps(&target->wet_layer, &r->second_grid);
        set_tile_map_owner(&target->wet_layer, target);
        set_tile_map_owner(&r->second_grid, owner);
        target->wet_holds_paint = r->option;
        r->option = r->option == 0 ? 1 : 0;
    } else if (r->kind == 23) {
        // wet_state tells which way to go. When set, the live wet layer moves into the record, its
        // paint flag is kept in option, and the wet flags are cleared; otherwise the layer and its
        // flag come back.
        if (r->wet_state) {
            r->option = target->wet_holds_paint;
            exchange_maps(&target->wet_layer, &r->second_grid);
            set_tile_map_owner(&target->wet_layer, target);
            set_tile_map_owner(&r->second_grid, owner);
            target->wet_paint_on = 0;
            target->wet_holds_paint = 0;
        } else {
            target->wet_paint_on = 1;
            exchange_maps(&target->wet_layer, &r->second_grid);
            set_tile_map_owner(&target->wet_layer, target);
            set_tile_map_owner(&r->second_grid, owner);
            target->wet_holds_paint = r->option;
            r->option = 0;
        }
        // Makes the next application take the other branch.
        r->wet_state = !r->wet_state;
    }
}

// Exchanges the canvas of a size change, map and dimensions together, then shifts the contents by
// the reversed offset.
void apply_canvas_size(undo_record* r) {
    picture* target = r->target ? r->target : r->owner;
    exchange_maps(&target->canvas, &r->saved_grid);
    set_tile_map_owner(&target->canvas, target);
    set_tile_map_owner(&r->saved_grid, r->owner);
    int16_t h = target->height, w = target->width;
    target->height = r->saved_height;
    target->width = r->saved_width;
    r->saved_height = h;
    r->saved_width = w;
    target->whole_rect = Rect{0, 0, target->height, target->width};
    // The negated offset is stored back, so successive applications cancel out: a saved 10 moves
    // the contents by -10 now and by 10 the next time.
    r->saved_offset[0] = int16_t(-r->saved_offset[0]);
    r->saved_offset[1] = int16_t(-r->saved_offset[1]);
    if (r->saved_offset[0] || r->saved_offset[1]) move_canvas_contents(target, r->saved_offset[0], r->saved_offset[1]);
    // A picture without a port has no view or scroll bars to adjust to the new size.
    if (target->port) {
        refresh_view_geometry(target);
        update_window_scroll_bars(target->port);
    }
}

// The group directly under the root that holds node (at any depth); null at the top level.
cruiser* top_level_group(cruiser* root, cruiser* node) {
    cruiser* a = top_level_ancestor(root, node);
    return a && a != node ? a : nullptr;
}

// Call it once the node is linked in its final place, since the group is found by looking for the
// node in the tree.
void update_top_group(picture* owner, cruiser* node) {
    if (cruiser* g = top_level_group(&owner->node, node)) update_group_bounds(g);
}

// Kinds 3 and 6: the node in the node link leaves the tree.
void node_out(undo_record* r) {
    picture* owner = r->owner;
    cruiser* node = r->node_link;
    if (!node) return;
    // Looked up while the node is still linked; after the removal the tree no longer leads from
    // the root to it.
    cruiser* group = top_level_group(&owner->node, node);
    // The predecessor marks the place to return to. For a first child it is the list head itself,
    // so the pointer is good only for its links.
    r->node_link = reinterpret_cast<cruiser*>(node->links.prev);
    list_remove(&node->links);
    // The record lends option and wet as storage for the owner's masking state, which node_back
    // restores.
    r->option = owner->item_masking_sense;
    r->wet = owner->item_masking_on;
    r->saved_node = node;
    if (group) update_group_bounds(group);
    owner->current_cruiser = nullptr;
    owner->selection_floating = 0;
    owner->item_masking_sense = 0;
    owner->item_masking_on = 0;
    node->selected = 0;
    // From here on the record holds the node outside the tree, and kinds 4 and 7 are the ones for
    // which free_undo_record disposes of the saved node.
    r->kind = r->kind == 3 ? 4 : 7;
}

// Kinds 4 and 7: the saved node goes back after the node link and becomes current.
void node_back(undo_record* r) {
    picture* owner = r->owner;
    cruiser* node = r->saved_node;
    if (!node || !r->node_link) return;
    list_insert(&r->node_link->links, &node->links);
    node->selected = 1;
    owner->current_cruiser = node;
    owner->selection_floating = 1;
    owner->item_masking_sense = r->option;
    owner->item_masking_on = r->wet;
    // Cleared because a kind 6 record goes through apply_canvas_kind next time, where both fields
    // select how tiles are exchanged.
    r->option = 0;
    r->wet = 0;
    r->node_link = node;
    // The tree owns the node again, so the record keeps just a link to it.
    r->saved_node = nullptr;
    update_top_group(owner, node);
    invalidate_image_rect(owner, &node->bounds);
    r->kind = r->kind == 4 ? 3 : 6;
}

// Kind 5: the saved node moves to just after the node link.
void node_order(undo_record* r) {
    cruiser* node = r->saved_node;
    if (!node || !r->node_link) return;
    // Read before the removal, as it becomes the return place. In A B C with C saved and A as node
    // link, the result is A C B and the link becomes B; applying again puts C after B.
    auto* former = reinterpret_cast<cruiser*>(node->links.prev);
    list_remove(&node->links);
    list_insert(&r->node_link->links, &node->links);
    r->node_link = former;
    update_top_group(r->owner, node);
}

// Kind 8: the node in the node link gives its place to the saved node, which becomes current
// when it is selected and the other was; the two change roles for the next application.
void node_replace(undo_record* r) {
    picture* owner = r->owner;
    cruiser* leaving = r->node_link;
    cruiser* coming = r->saved_node;
    // A leaving node with a null next is in no list, so it has no place to give.
    if (!leaving || !coming || !leaving->links.next) return;
    // The newcomer goes in first, while the leaving node still marks the position.
    list_insert(&leaving->links, &coming->links);
    list_remove(&leaving->links);
    if (coming->selected && owner->current_cruiser == leaving) {
        owner->current_cruiser = coming;
        owner->node.bounds = coming->bounds;
        image_rect_to_window(owner, &owner->node.bounds, &owner->selection_window_rect);
    }
    // The record now holds the node that left, and free_undo_record disposes of a kind 8 saved
    // node, so this exchange also hands over ownership.
    r->node_link = coming;
    r->saved_node = leaving;
    update_top_group(owner, coming);
    invalidate_image_rect(owner, &coming->bounds);
}

// One logged change undone (kind 33: offsets negated) or redone (kind 34).
void apply_change(undo_record* r, undo_change_entry* e, bool undoing) {
    cruiser* o = e->object;
    switch (e->type) {
    case change_added:
        // Undoing an addition turns the entry into a removal: the place is noted, and the object
        // waits in the record's own list until the entry is applied again.
        e->predecessor = reinterpret_cast<cruiser*>(o->links.prev);
        list_remove(&o->links);
        list_insert(r->removed_objects.prev, &o->links);
        e->type = change_removed;
        break;
    case change_removed:
        list_remove(&o->links);
        // Needs the predecessor to be in its list again, which is why logs are undone from the
        // last entry backwards.
        list_insert(&e->predecessor->links, &o->links);
        e->type = change_added;
        break;
    case change_position: {
        // Back after the saved predecessor; the one it leaves becomes the saved one, so that
        // applying the entry again moves it back.
        auto* now = reinterpret_cast<cruiser*>(o->links.prev);
        list_remove(&o->links);
        list_insert(&e->predecessor->links, &o->links);
        e->predecessor = now;
        break;
    }
    case change_offset:
        // Offset entries keep their values and take the sign from the direction: a dh of 5 is
        // undone with -5 and redone with 5.
        offset_cruiser_rect(o, int16_t(undoing ? -e->dh : e->dh), int16_t(undoing ? -e->dv : e->dv));
        break;
    case change_shape_offset:
        offset_shape_fixed(o, undoing ? -e->fh : e->fh, undoing ? -e->fv : e->fv);
        break;
    case change_transform: {
        picture* f = as_picture(o);
        // The swap leaves the present transform in the entry, so the same step serves undo and
        // redo.
        std::swap(f->transform, e->transform);
        std::swap(f->retain_mask, e->retain_mask);
        std::swap(f->interpolation, e->interpolation);
        f->item_masking_on = f->retain_mask;
        update_transformed_picture(f, nullptr);
        // The update can change the floater's bounds, and the root mirrors them while it is
        // current.
        if (r->owner->current_cruiser == o) r->owner->node.bounds = o->bounds;
        break;
    }
    case change_group:
        // No old bounds are logged; they are worked out again from the group as it stands at this
        // step.
        update_group_bounds(o);
        break;
    default:
        break;
    }
}

// Kind 10: the floaters a drop took out of the tree, logged as removals, go back (last first)
// or out again (first first); the canvas part swaps whole pixels.
bool apply_removal_log(undo_record* r) {
    list_node* head = &r->change_entries;
    if (!head->next || list_is_empty(head)) return false;
    // apply_change flips the type of each addition or removal it applies, so the first entry alone
    // shows the direction.
    const bool undoing = reinterpret_cast<undo_change_entry*>(head->next)->type == change_removed;
    // Order matters because predecessors are relative. Taking B and then C out of A B C logs A as
    // predecessor of both; putting C back first and then B restores A B C, while the other order
    // would give A C B.
    for (list_node* n = undoing ? head->prev : head->next; n != head;) {
        list_node* following = undoing ? n->prev : n->next;
        apply_change(r, reinterpret_cast<undo_change_entry*>(n), undoing);
        n = following;
    }
    return true;
}

// Replays the log backwards for kind 33 and forwards for kind 34, then exchanges the current node
// and any saved friskets and flips the kind.
void apply_object_log(undo_record* r) {
    bool undoing = r->kind == 33;
    list_node* head = &r->change_entries;
    if (head->next) {
        if (undoing) {
            for (list_node* n = head->prev; n != head;) {
                list_node* prev = n->prev;
                apply_change(r, reinterpret_cast<undo_change_entry*>(n), true);
                n = prev;
            }
        } else {
            for (list_node* n = head->next; n != head;) {
                list_node* next = n->next;
                apply_change(r, reinterpret_cast<undo_change_entry*>(n), false);
                n = next;
            }
        }
    }
    picture* owner = r->owner;
    cruiser* current = owner->current_cruiser;
    // The node link holds the node that is to be current after this application; the present one
    // takes its place for the next.
    owner->current_cruiser = r->node_link;
    r->node_link = current;
    if (cruiser* c = owner->current_cruiser) {
        c->selected = 1;
        owner->node.bounds = c->bounds;
        image_rect_to_window(owner, &owner->node.bounds, &owner->selection_window_rect);
    }
    refresh_floater_controls(0);
    if (r->saved_friskets.next) swap_saved_friskets(r, false);
    r->kind = undoing ? 34 : 33;
}

}  // namespace

void apply_undo_record(undo_record* r) {
    if (!r || !r->owner) return;
    // The exchange may put former live tiles into the grid, so trim_grid must no longer take an
    // unmarked buffer for untouched zeros.
    r->grid_fresh = 0;
    switch (r->kind) {
    case 3:
        node_out(r);
        resync_current_floater();
        break;
    case 4:
        node_back(r);
        resync_current_floater();
        break;
    case 5:
        node_order(r);
        resync_current_floater();
        break;
    case 8:
        node_replace(r);
        resync_current_floater();
        break;
    case 6:
    case 7: {
        // The canvas part first, then the node as kinds 3 and 4.
        uint16_t kind = r->kind;
        apply_canvas_kind(r);
        r->kind = kind;
        if (kind == 6) node_out(r); else node_back(r);
        resync_current_floater();
        break;
    }
    case 10:
        apply_canvas_kind(r);
        if (apply_removal_log(r)) resync_current_floater();
        break;
    case 1: case 9: case 22: case 23: case 30:
        apply_canvas_kind(r);
        break;
    case 2:
        swap_saved_friskets(r, false);
        break;
    case 11:
        apply_floater_swap_undo(r);
        break;
    case 24:
        apply_canvas_size(r);
        break;
    case 25:
        apply_resize_undo(r);
        break;
    case 26:
        apply_resolution_undo(r);
        break;
    case 33:
    case 34:
        // Runs before apply_object_log, which flips the kind between 33 and 34 at its end.
        exchange_shape_saves(r);
        apply_object_log(r);
        break;
    case 35:
        exchange_attribute_saves(r);
        refresh_floater_controls(0);
        break;
    case 12: case 13: case 17: case 18: case 19: case 20: case 21:
        apply_floater_undo_kind(r);
        break;
    case 27: case 28: case 29: case 31:
        apply_mosaic_undo(r);
        break;
    default:
        break;  // the layer and object kinds belong to their subsystems
    }
}

// Exchanges the target's frisket list with the saved one by relinking, without copying a frisket.
// Unless keep_mask is set or the record is a plain floater one, the mask is then rendered anew.
void swap_saved_friskets(undo_record* r, bool keep_mask) {
    picture* target = r->target ? r->target : r->owner;
    if (!target) return;
    // The lists are circular and their heads are embedded, so both end nodes must be pointed at
    // the new head. Both old heads are copied first, because list_init overwrites them.
    list_node saved = r->saved_friskets;
    // A null next means nothing was saved, and a head pointing to itself means an empty list;
    // either way the target ends up with no friskets.
    bool had_saved = saved.next != nullptr && saved.next != &r->saved_friskets;
    bool had_live = !list_is_empty(&target->frisket_list);
    list_node live_first = target->frisket_list;
    list_init(&target->frisket_list);
    if (had_saved) {
        target->frisket_list.next = saved.next;
        target->frisket_list.prev = saved.prev;
        saved.next->prev = &target->frisket_list;
        saved.prev->next = &target->frisket_list;
    }
    list_init(&r->saved_friskets);
    if (had_live) {
        r->saved_friskets.next = live_first.next;
        r->saved_friskets.prev = live_first.prev;
        live_first.next->prev = &r->saved_friskets;
        live_first.prev->next = &r->saved_friskets;
    }
    // For an ordinary canvas record, the option passed as keep_mask also makes the tile exchange
    // swap mask bytes. Rendering here would overwrite the live mask before the record could take
    // it.
    if (!keep_mask && (!r->floater || r->canvas_override)) {
        // The mask follows the friskets it now holds.
        fill_mask_rect(target, Rect{0, 0, target->height, target->width}, false);
        Rect touched{};
        // The rendering reports the area it covered, which becomes the new mask bounds.
        render_frisket(target, &target->frisket_list, &touched);
        target->mask_bounds = touched;
        target->mask_rendered = 1;
        if (target->port) invalidate_image_rect(target, nullptr);
    }
    target->mask_changed = 0;
}

// Gives the direct holder, where top_level_group gives the outermost one: for a node in group H
// inside group G, this returns H and the other G.
cruiser* find_parent_group(cruiser* root, cruiser* node) {
    if (!root || !node) return nullptr;
    cruiser* holder = find_cruiser_parent(root, node);
    return holder == root ? nullptr : holder;
}

void apply_undo(bool discard) {
    picture* p = current_picture;
    undo_record* r = newest_undo_record(p);
    if (!r) return;
    apply_undo_record(r);
    list_remove(&r->links);
    // Freeing clears the owner field, so this path must leave before the code below uses it.
    if (discard) {
        free_undo_record(r);
        return;
    }
    redraw_owner(r->owner);
    r->owner->modified = 1;
    adjust_menus();
    record_command(35);
    // Goes in at the front, so redo follows in reverse: after undoing B and then A the list reads
    // A, B, and A is redone first.
    list_insert(&p->redo_list, &r->links);
    adjust_edit_menu();
}

void apply_redo() {
    picture* p = current_picture;
    if (!p || !p->redo_list.next || list_is_empty(&p->redo_list)) return;
    auto* r = reinterpret_cast<undo_record*>(p->redo_list.next);
    list_remove(&r->links);
    // Linked before it is applied, so newest_undo_record already finds this record while its
    // changes run.
    list_insert(&p->undo_list, &r->links);
    apply_undo_record(r);
    redraw_owner(r->owner);
    r->owner->modified = 1;
    adjust_menus();
    adjust_edit_menu();
    record_command(154);
}
