/*
 * Commands that group, restack, mask, feather and restyle the items of the current document, with
 * the undo of the steps they open. An undoable command opens a step, stores old values or list
 * neighbours in the newest record, changes the items, then invalidates them and marks the document
 * modified. Undoing exchanges the record's contents with the live state, so applying the same
 * record again is the redo; a group record also flips between two kinds. Tree walks take plain
 * functions, so their arguments travel in file-level variables that must be set before the walk.
 */
#include "floater/floater_tree_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "floater/floater_commands.h"
#include "floater/floater_records.h"
#include "floater/floater_services.h"
#include "floater/layer_walks.h"
#include "palette/palette_table.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_records.h"
#include "picture/tiles/undo_shape_saves.h"
#include "platform/core/memory.h"
#include "platform/text/strings.h"
#include "script/recording.h"
#include "selection/floater_adjuster.h"
#include "selection/frisket.h"
#include "selection/frisket_renderer.h"
#include "selection/mask_tracer.h"
#include "shape/shape_node.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

// Control numbers handed to refresh_slider and, for the two groups, to refresh_radio_group.
constexpr int16_t opacity_slider = 19;
constexpr int16_t feather_slider = 20;
constexpr int16_t linewidth_slider = 53;
constexpr int16_t item_masking_group = 23;
constexpr int16_t background_masking_group = 24;

// The two group kinds name what applying the record does next: 12 puts the group back, 13 takes it
// out. Grouping therefore opens a 13 and ungrouping a 12, and apply_floater_undo_kind swaps one
// for the other after each run.
enum : uint16_t {
    kind_group_back = 12,
    kind_group_out = 13,
    kind_options = 17,
    kind_masking = 18,
    kind_opacity = 19,
    kind_feather = 20,
    kind_method = 21,
    kind_order = 5,
};

// A member moved by group or ungroup, with the neighbour it follows outside the group.
struct member_entry {
    // Must stay the first field in this and the other entry types: each_entry casts the address of
    // the links straight to the entry.
    list_node links{};
    cruiser* item = nullptr;
    cruiser* predecessor = nullptr;
};

// The old name and note of an options step.
struct options_save {
    list_node links{};
    Str32 name{};
    unsigned char note[256] = {};
};

// One image floater's or shape's 16-bit or 32-bit value of an attribute step.
struct value_entry {
    list_node links{};
    cruiser* item = nullptr;
    uint32_t value = 0;
    uint32_t second = 0;
};

// Relies on the links standing at the start of a cruiser. A list head cast this way may be used
// for its links alone, as when a saved neighbour is the head of the list.
cruiser* as_node(list_node* n) { return reinterpret_cast<cruiser*>(n); }
bool is_image(const cruiser* c) { return c && c->type == cruiser_picture; }

void invalidate_item(cruiser* item) {
    if (current_picture) invalidate_floater_area(current_picture, item);
}

// Appends a cleared entry to the record's list, or gives null when memory runs out. The list is
// walked in the order of adding unless the caller relinks the entry, as move_into_group does.
template <typename T>
T* add_entry(undo_record* r) {
    Ptr block = NewPtrClear(sizeof(T));
    if (!block) return nullptr;
    T* e = new (block) T{};
    list_insert(r->node_entries.prev, &e->links);
    return e;
}

template <typename T, typename F>
void each_entry(undo_record* r, bool reverse, F&& f) {
    list_node* head = &r->node_entries;
    // A null link means the list was never set up, which counts as empty.
    if (!head->next) return;
    for (list_node* n = reverse ? head->prev : head->next; n != head;) {
        // Read before the call, so the function may unlink or free the entry it is given.
        list_node* following = reverse ? n->prev : n->next;
        f(reinterpret_cast<T*>(n));
        n = following;
    }
}

// Makes the item the document's current one, with the selection rectangle and its window copy
// following the item's bounds. Called in a loop, it leaves the last item current.
void set_document_to(picture* p, cruiser* item) {
    p->node.selected = 1;
    p->selection_floating = 1;
    p->current_cruiser = item;
    p->node.bounds = item->bounds;
    image_rect_to_window(p, &p->node.bounds, &p->selection_window_rect);
}

// An exchange, so the record then holds the rectangle the next undo or redo needs. The window
// rectangle is derived and has to be worked out again.
void swap_work_rect(undo_record* r) {
    picture* p = r->owner;
    std::swap(p->node.bounds, r->saved_work_rect);
    image_rect_to_window(p, &p->node.bounds, &p->selection_window_rect);
}

// A group's bounds come from its members; other items carry their own.
void refresh_bounds(cruiser* item) {
    if (item->type == cruiser_group) update_group_bounds(item);
}

// ---- Group -------------------------------------------------------------------------------

struct group_walk {
    cruiser* group = nullptr;
    undo_record* record = nullptr;
    bool placed = false;  // the group stands at the front-most selected item's place
    bool failed = false;
};
// Arguments and progress of the walk in group_selected_items, which resets it before every run.
group_walk gw;

// Moves one selected item into the new group. For X A B C with A, B and C selected and met from
// the front, C goes in first, then B and A are put before it, so the children end as A B C. The
// saved neighbours are X, A and B, and entries in that same order let undo put A after X, B after
// A and C after B.
uint16_t move_into_group(cruiser* item, uint16_t, uint16_t) {
    if (!item->selected || gw.failed) return 1;
    auto* e = add_entry<member_entry>(gw.record);
    if (!e) {
        gw.failed = true;
        return 0;
    }
    // Entries in the group's order (first member first): each new one goes in front.
    list_remove(&e->links);
    list_insert(&gw.record->node_entries, &e->links);
    e->item = item;
    // Read while the item is still in its old list, as the unlinking below loses the place.
    e->predecessor = as_node(item->links.prev);
    if (!gw.placed) {
        // The group goes in right after the first item met, before that item leaves, and so
        // inherits its place.
        list_insert(&item->links, &gw.group->links);
        gw.placed = true;
    }
    list_remove(&item->links);
    list_insert(&gw.group->children, &item->links);
    // Deselected, since the selection passes to the group.
    item->selected = 0;
    return 1;
}

void name_group(picture* p, cruiser* group) {
    Str255 format;
    GetIndString(format, 1, 248);
    char f[256];
    std::memcpy(f, format + 1, format[0]);
    f[format[0]] = 0;
    // The text serves as a format, so one without a number gets a place for it at the end.
    if (!std::strstr(f, "%d")) std::strcat(f, " %d");
    ++p->group_counter;
    char text[300];
    std::snprintf(text, sizeof text, f, int(p->group_counter));
    // Held to the 32 characters of the name, whose first byte is the length.
    size_t n = std::min<size_t>(std::strlen(text), 32);
    group->name[0] = uint8_t(n);
    std::memcpy(group->name + 1, text, n);
}

// ---- Stacking ----------------------------------------------------------------------------

bool overlaps(const Rect& a, const Rect& b) {
    // The comparisons are strict, so rectangles that merely share an edge do not overlap: one from
    // 0 to 10 and one from 10 to 20 give 10 > 10, which is false.
    return b.right > a.left && a.top < b.bottom && a.right > b.left && b.top < a.bottom;
}

// The list the item is stacked in: the children of the group that contains it. Null for an item
// without a containing group, and stacking then refuses.
list_node* list_head_of(cruiser* item) {
    cruiser* owner = containing_group_of(item);
    return owner ? &owner->children : nullptr;
}

// ---- Masking -----------------------------------------------------------------------------

void choice_flags(int16_t choice, uint8_t* on, uint8_t* sense) {
    *on = choice == 1 ? 0 : 1;
    *sense = choice == 2 ? 1 : 0;
}

// Choice 1 switches masking off, 2 is on with sense 1, 3 is on with sense 0. The document repeats
// the item masking of its current item, so both copies are written together.
void put_masking(picture* f, bool item, int16_t choice) {
    uint8_t on = 0, sense = 0;
    choice_flags(choice, &on, &sense);
    if (item) {
        f->item_masking_on = on;
        f->item_masking_sense = sense;
        if (current_picture && current_picture->current_cruiser == &f->node) {
            current_picture->item_masking_on = on;
            current_picture->item_masking_sense = sense;
        }
    } else {
        f->background_masking_on = on;
        // The background sense is stored the other way round: choice 2 stores 0 here and choice 3
        // stores 1. Readers turn it back before calling masking_choice_of.
        f->background_masking_sense_inverted = sense ? 0 : 1;
    }
}

void set_masking(picture* f, int16_t choice, bool item) {
    if (!f || choice < 1 || choice > 3) return;
    put_masking(f, item, choice);
    // Both choices are read back from the floater, so the shared state matches what was stored and
    // not merely what was asked for.
    floater_commands().item_masking_choice = masking_choice_of(f->item_masking_on, f->item_masking_sense);
    floater_commands().background_masking_choice =
        masking_choice_of(f->background_masking_on, f->background_masking_sense_inverted ? 0 : 1);
    refresh_radio_group(item ? item_masking_group : background_masking_group, true);
    invalidate_item(&f->node);
    if (current_picture) current_picture->modified = 1;
}

void do_masking(int16_t index, bool item) {
    picture* p = current_picture;
    if (!p || !is_image(p->current_cruiser) || index < 0 || index > 2) return;
    picture* f = as_picture(p->current_cruiser);
    // The control counts from 0, the choices from 1.
    const int16_t choice = int16_t(index + 1);
    if (!begin_undo(p, kind_masking, 99)) return;
    undo_record* r = newest_undo_record(p);
    r->saved_node = &f->node;
    r->option = item ? 1 : 0;
    // The bytes are saved as stored, the inverted background sense included, so undo can exchange
    // them without converting.
    r->marker[0] = item ? f->item_masking_on : f->background_masking_on;
    r->marker[1] = item ? f->item_masking_sense : f->background_masking_sense_inverted;
    set_masking(f, choice, item);
    record_floating_masking(item, choice);
}

// ---- Feather and frisket renders ----------------------------------------------------------

void clear_floater_mask(picture* f) {
    // Sets the fourth byte of the whole canvas to 255, not covered, and keeps the colours. It
    // wipes the mask, so callers render the outlines again straight afterwards.
    std::vector<uint32_t> row(size_t(std::max<int16_t>(f->width, 0)));
    for (int16_t y = 0; y < f->height; ++y) {
        read_tile_row(&f->canvas, y, 0, f->width, row.data());
        for (uint32_t& v : row) v |= 0xFF000000u;
        write_tile_row(&f->canvas, y, 0, f->width, row.data());
    }
}

void render_floater_friskets(picture* f) {
    // A copy, so the call gets no pointer to the floater's own bounds.
    Rect area = f->mask_bounds;
    render_frisket(f, &f->frisket_list, &area);
    // The mask now matches the outlines, which is the state set_floater_feather asks for before it
    // will rebuild one.
    f->mask_changed = 0;
    f->mask_rendered = 1;
    invalidate_item(&f->node);
}

// Visits a group before its children, at any depth. The next link is read after the call, so the
// function must not unlink the frisket it is given.
template <typename F>
void each_frisket(list_node* list, F&& f) {
    if (!list->next) return;
    for (list_node* n = list->next; n != list; n = n->next) {
        auto* k = reinterpret_cast<frisket*>(n);
        f(k);
        if (k->is_group) each_frisket(&k->children, f);
    }
}

void set_frisket_feathers(list_node* list, Fixed value) {
    each_frisket(list, [value](frisket* k) { k->feather = value; });
}

// ---- Opacity ------------------------------------------------------------------------------

undo_record* attribute_record = nullptr;
// The new value for the item functions below: a 16.16 opacity, a 16.16 line width or a method
// number, depending on the command that set it. While the record beside it is null, the change is
// made without saving old values.
Fixed attribute_value = 0;

void opacity_of_item(cruiser* item) {
    if (item->type == cruiser_group) {
        // A group has no opacity of its own here; its leaves get the value one by one.
        for_each_leaf_item(item, opacity_of_item);
        return;
    }
    // One is 0x10000 and does not fit in 16 bits, so it is stored as 0xFFFF; 0.5 is stored as
    // 0x8000 and negative values as 0.
    const uint16_t stored = attribute_value >= 0x10000 ? 0xFFFF : uint16_t(std::max<Fixed>(attribute_value, 0));
    if (item->type == cruiser_picture) {
        picture* f = as_picture(item);
        // An item reached twice (selected and current) keeps its first saved value.
        bool saved = false;
        if (attribute_record)
            each_entry<value_entry>(attribute_record, false, [&](value_entry* e) { saved = saved || e->item == item; });
        if (auto* e = attribute_record && !saved ? add_entry<value_entry>(attribute_record) : nullptr) {
            e->item = item;
            e->value = f->opacity;
        }
        f->opacity = stored;
    } else if (item->type == cruiser_shape) {
        // Shapes keep their old values in attribute saves, not in value entries, so undoing an
        // opacity step has to handle both.
        if (attribute_record) undo_save_object_attributes(item);
        as_shape(item)->fill_opacity = stored;
    }
    invalidate_item(item);
    if (current_picture) current_picture->modified = 1;
}

void linewidth_of_item(cruiser* item) {
    if (item->type == cruiser_group) {
        for_each_leaf_item(item, linewidth_of_item);
        return;
    }
    if (item->type != cruiser_shape) return;
    shape_node* s = as_shape(item);
    // Invalidated before and after the change, since the area painted may differ with the line
    // width.
    invalidate_item(item);
    if (attribute_record) undo_save_object_attributes(item);
    s->stroke_width = attribute_value;
    // A width of zero or less also clears the stroked flag, and a positive one sets it, so flag
    // and width agree.
    if (attribute_value > 0)
        s->shape_flags |= shape_stroked;
    else
        s->shape_flags &= ~uint32_t(shape_stroked);
    if (current_picture) current_picture->node.bounds = item->bounds;
    invalidate_item(item);
    if (current_picture) current_picture->modified = 1;
}

void method_of_item(cruiser* item) {
    if (item->type == cruiser_group) {
        for_each_leaf_item(item, method_of_item);
        return;
    }
    if (item->type != cruiser_shape) return;
    if (attribute_record) undo_save_object_attributes(item);
    shape_node* s = as_shape(item);
    // The method fills six bits from bit 20 up; the mask clears them and keeps the rest. Method 2
    // becomes 0x00200000.
    s->shape_flags = (s->shape_flags & 0xFC0FFFFFu) | (uint32_t(attribute_value & 0x3F) << 20);
    invalidate_item(item);
}

void swap_name(cruiser* item, options_save* e) {
    Str32 t;
    // The whole buffer is exchanged, length byte included, so a shorter name needs no special
    // care.
    std::memcpy(t, item->name, sizeof t);
    std::memcpy(item->name, e->name, sizeof t);
    std::memcpy(e->name, t, sizeof t);
}

// An item without a note counts as having an empty one. When both sides are empty no block is
// allocated for the item.
void swap_note(cruiser* item, options_save* e) {
    unsigned char t[256] = {};
    if (item->note) std::memcpy(t, item->note, 256);
    if (e->note[0] || item->note) {
        if (!item->note) allocate_note_text(item);
        if (item->note) std::memcpy(item->note, e->note, 256);
    }
    std::memcpy(e->note, t, 256);
}

}  // namespace

// ---- Group and ungroup -------------------------------------------------------------------

bool group_selected_items() {
    picture* p = current_picture;
    // The group is made before the undo step is opened, so running out of memory leaves no step
    // behind, and a refused step disposes of a group that is not yet in the tree.
    Rect union_rect{};
    int16_t count = 0;
    cruiser* front = nullptr;
    if (!p || !get_selected_items_rect(&union_rect, &count, &front) || !front) return false;
    group_cruiser* g = new_group_cruiser();
    if (!g) {
        message_alert(11);
        return false;
    }
    g->open = 0;
    g->selected = 1;
    name_group(p, g);
    if (!begin_undo(p, kind_group_out, 93)) {
        dispose_cruiser(g);
        return false;
    }
    undo_record* r = newest_undo_record(p);
    // The items' old areas have to be marked while they are still selected, because the walk below
    // deselects them.
    for_each_selected_item(invalidate_item);
    gw = group_walk{};
    gw.group = g;
    gw.record = r;
    floater_walk_reset();
    walk_floater_tree(&p->node, move_into_group, 0);
    r->saved_node = g;
    // Saved before set_document_to replaces it with the group's rectangle.
    r->saved_work_rect = p->node.bounds;
    // The bounds can be measured now that the members are inside; an enclosing group depends on
    // them and comes after.
    get_cruiser_bounds(g, &g->bounds);
    if (cruiser* top = top_level_group_of(g)) update_group_bounds(top);
    set_document_to(p, g);
    p->item_masking_on = p->item_masking_sense = 0;
    invalidate_item(g);
    p->modified = 1;
    adjust_menus();
    refresh_floater_controls(1);
    return true;
}

void do_group_floaters() {
    // Recorded on success alone, so a script does not replay a grouping that did not happen.
    if (group_selected_items()) record_floating_group(true);
}

namespace {

uint16_t collect_selected_group(cruiser* item, uint16_t, uint16_t);
// Where the walk puts the groups it finds; set for the length of that walk.
std::vector<cruiser*>* selected_groups = nullptr;
uint16_t collect_selected_group(cruiser* item, uint16_t, uint16_t) {
    if (item->selected && item->type == cruiser_group) selected_groups->push_back(item);
    return 1;
}

// Puts the members in the group's place in their own order: X G(A B) Y becomes X A B Y. The
// emptied group stays alive, held by the undo record.
bool ungroup_one_group(picture* p, cruiser* g) {
    invalidate_item(g);
    if (!begin_undo(p, kind_group_back, 93)) return false;
    undo_record* r = newest_undo_record(p);
    r->saved_node = g;
    // The neighbour the group followed, both for undo and as the starting point for placing the
    // members.
    r->node_link = as_node(g->links.prev);
    r->saved_work_rect = p->node.bounds;
    list_remove(&g->links);
    cruiser* after = r->node_link;
    while (g->children.next && !list_is_empty(&g->children)) {
        cruiser* m = as_node(g->children.next);
        auto* e = add_entry<member_entry>(r);
        list_remove(&m->links);
        list_insert(&after->links, &m->links);
        if (e) {
            e->item = m;
            e->predecessor = after;
        }
        // The next member follows this one, which keeps the order and gives its entry the right
        // neighbour.
        after = m;
        refresh_bounds(m);
        m->selected = 1;
        set_document_to(p, m);
        invalidate_item(m);
    }
    g->selected = 0;
    if (cruiser* top = top_level_group_of(after)) update_group_bounds(top);
    p->modified = 1;
    return true;
}

}  // namespace

bool ungroup_selected_items() {
    picture* p = current_picture;
    if (!p) return false;
    // The groups are collected first and taken apart afterwards, because ungrouping relinks the
    // tree the walk is moving through.
    std::vector<cruiser*> groups;
    selected_groups = &groups;
    floater_walk_reset();
    walk_floater_tree(&p->node, collect_selected_group, 0);
    selected_groups = nullptr;
    if (groups.empty()) return false;
    // The earlier setting is kept and put back, so a caller that had already suppressed recording
    // stays suppressed.
    const uint8_t suppressed = recording().recording_suppressed;
    recording().recording_suppressed = 1;
    bool any = false;
    // The call stands before the ||, so it runs for every group even after one has succeeded. Each
    // group opens its own undo step.
    for (cruiser* g : groups) any = ungroup_one_group(p, g) || any;
    refresh_floater_controls(1);
    recording().recording_suppressed = suppressed;
    adjust_menus();
    return any;
}

// ---- Stacking ----------------------------------------------------------------------------

bool stack_current_item(stacking_move move) {
    picture* p = current_picture;
    cruiser* item = p ? p->current_cruiser : nullptr;
    list_node* head = item ? list_head_of(item) : nullptr;
    if (!head) return false;
    const uint16_t command = (move == stacking_move::to_front || move == stacking_move::to_back) ? 94 : 95;
    if (!begin_undo(p, kind_order, command)) return false;
    undo_record* r = newest_undo_record(p);
    r->saved_node = item;
    // The old place is stored as the neighbour the item followed, before anything is relinked.
    r->node_link = as_node(item->links.prev);
    list_node* place = nullptr;  // the item goes after this
    switch (move) {
    // The front of the stack is the end of the list, the back its beginning.
    case stacking_move::to_front: place = head->prev; break;
    case stacking_move::to_back: place = head; break;
    case stacking_move::forward_one:
        // Goes just past the next item in front that it overlaps; without one it goes to the very
        // front. In A B C D, where B overlaps D alone, B lands after D and passes C as well.
        place = head->prev;
        for (list_node* n = item->links.next; n != head; n = n->next)
            if (overlaps(item->bounds, as_node(n)->bounds)) {
                place = n;
                break;
            }
        break;
    case stacking_move::backward_one:
        // The mirror case: just behind the nearest overlapped item, hence after that item's
        // predecessor, or to the very back when none is overlapped.
        place = head;
        for (list_node* n = item->links.prev; n != head; n = n->prev)
            if (overlaps(item->bounds, as_node(n)->bounds)) {
                place = n->prev;
                break;
            }
        break;
    }
    // An item already at the front is its own place. Unlinking it and inserting it after itself
    // would break the list.
    if (place != &item->links) {
        list_remove(&item->links);
        list_insert(place, &item->links);
    }
    if (cruiser* top = top_level_group_of(item)) update_group_bounds(top);
    invalidate_item(item);
    p->modified = 1;
    refresh_floater_display();
    return true;
}

void do_stacking_move(stacking_move move) {
    if (!stack_current_item(move)) return;
    const bool first = move == stacking_move::to_front || move == stacking_move::forward_one;
    // The first flag tells whether the item went the whole way, the second whether it moved toward
    // the front.
    record_floating_stacking(move == stacking_move::to_front || move == stacking_move::to_back, first);
}

// ---- Masking -----------------------------------------------------------------------------

int16_t masking_choice_of(uint8_t on, uint8_t sense) { return on == 0 ? 1 : sense ? 2 : 3; }
void set_item_masking(picture* floater, int16_t choice) { set_masking(floater, choice, true); }
void set_background_masking(picture* floater, int16_t choice) { set_masking(floater, choice, false); }
void do_item_masking(int16_t index) { do_masking(index, true); }
void do_background_masking(int16_t index) { do_masking(index, false); }

// ---- Restore frisket and feather ---------------------------------------------------------

bool restore_floater_frisket(picture* f) {
    if (!f) return false;
    bool found = false;
    each_frisket(&f->frisket_list, [&found](frisket* k) {
        // One outline with 0x2 set and 0x1000 clear is enough. This is checked before the undo
        // step opens, so a refusal changes nothing.
        if ((k->flags & 0x2) && !(k->flags & 0x1000)) found = true;
    });
    if (!found) {
        message_alert(359);
        return false;
    }
    picture* p = current_picture;
    if (!p || !begin_floater_undo(p, 0, 101)) return false;
    // The list is saved before traced outlines are removed and flags rewritten, as both steps
    // alter it.
    undo_save_frisket_list(p);
    remove_traced_outlines(f);
    each_frisket(&f->frisket_list, [](frisket* k) {
        // Makes 0x2000 follow 0x2: flags of 0x0002 become 0x2002, and 0x2000 alone becomes 0.
        if (k->flags & 0x2) k->flags |= 0x2000;
        else k->flags &= uint16_t(~0x2000);
    });
    clear_floater_mask(f);
    render_floater_friskets(f);
    p->modified = 1;
    return true;
}

void do_restore_frisket() {
    picture* p = current_picture;
    if (!p || !p->current_cruiser) return;
    if (is_image(p->current_cruiser)) restore_floater_frisket(as_picture(p->current_cruiser));
    record_floating_restore_frisket();
}

bool set_floater_feather(picture* f, Fixed value, bool with_undo) {
    floater_commands_state& s = floater_commands();
    if (!f) return false;
    // The new feather is made by wiping the mask and drawing it again from the outlines. A mask
    // marked as changed would be lost that way, and an empty list would leave nothing to draw, so
    // both are refused and the slider goes back.
    if (f->mask_changed || !f->frisket_list.next || list_is_empty(&f->frisket_list)) {
        message_alert(348);
        s.floater_feather = s.previous_feather;
        refresh_slider(feather_slider, true);
        return false;
    }
    const Fixed most = f->mask_border;  // the margin round the outlines: the largest feather
    bool clamped = false;
    // With a margin of 8.0 a request for 12.0 shows 8.0 in the alert and goes on with 8.0; it is
    // not refused.
    if (value > most) {
        char text[32];
        std::snprintf(text, sizeof text, "%5.1f", most / 65536.0);
        Str255 shown;
        c_to_pstring(text, shown);
        ParamText(nullptr, nullptr, nullptr, shown);
        message_alert(127);
        value = most;
        s.previous_feather = s.floater_feather;
        s.floater_feather = value;
        clamped = true;
    }
    picture* p = current_picture;
    if (with_undo) {
        if (!p || !begin_undo(p, kind_feather, 97)) {
            message_alert(249);
            s.floater_feather = s.previous_feather;
            refresh_slider(feather_slider, true);
            return false;
        }
        undo_record* r = newest_undo_record(p);
        r->saved_node = &f->node;
        // The old feather travels as raw bits in an unsigned marker and is cast back when undone.
        r->marker[0] = uint32_t(f->mask_border_min);
    }
    f->mask_border_min = value;
    f->feather_applied = 1;
    // The order matters: wipe the mask, give the friskets the new feather, then render them with
    // it.
    clear_floater_mask(f);
    set_frisket_feathers(&f->frisket_list, value);
    render_floater_friskets(f);
    if (p) p->modified = 1;
    if (clamped) refresh_slider(feather_slider, true);
    return true;
}

void floater_feather_changed() {
    picture* p = current_picture;
    if (!p || !is_image(p->current_cruiser)) return;
    if (set_floater_feather(as_picture(p->current_cruiser), floater_commands().floater_feather, true))
        record_floating_feather(floater_commands().floater_feather);
}

// ---- Attributes of the target items -------------------------------------------------------

void set_target_opacity(Fixed value) {
    picture* p = current_picture;
    if (!p || !p->current_cruiser) return;
    if (floater_commands().floater_opacity != value) {
        floater_commands().floater_opacity = value;
        refresh_slider(opacity_slider, true);
    }
    // When the step cannot be opened the record stays null and the items still change, with
    // nothing saved for undo.
    attribute_record = begin_undo(p, kind_opacity, 98) ? newest_undo_record(p) : nullptr;
    attribute_value = value;
    for_each_target_item(opacity_of_item);
    // Cleared so that no later call writes into a record that may be gone by then.
    attribute_record = nullptr;
}

bool apply_composite_method(int16_t choice, bool record) {
    picture* p = current_picture;
    if (!p || !p->current_cruiser || choice < 1 || choice > 25) return false;
    cruiser* c = p->current_cruiser;
    floater_commands().composite_method_choice = choice;
    if (is_image(c)) {
        picture* f = as_picture(c);
        if (!begin_undo(p, kind_method, 2)) return false;
        undo_record* r = newest_undo_record(p);
        r->saved_node = c;
        // Goes through an unsigned 16-bit value so that a negative method keeps its bits without
        // sign extension.
        r->marker[0] = uint32_t(uint16_t(f->composite_method));
        // Choices run from 1 to 25, stored methods from 0 to 24.
        f->composite_method = int16_t(choice - 1);
    } else if (c->type == cruiser_shape || group_holds_only_shapes(c)) {
        floater_commands().shape_method_choice = choice;
        attribute_record = begin_undo(p, 35, 211) ? newest_undo_record(p) : nullptr;
        // Shapes take the value from 0 as images do, but as bits of their flags. This branch
        // reaches all target items, where the image branch changes the current one alone.
        attribute_value = choice - 1;
        for_each_target_item(method_of_item);
        attribute_record = nullptr;
    } else {
        return false;
    }
    invalidate_item(c);
    p->modified = 1;
    if (record) record_compositing_method(choice);
    return true;
}

void set_target_linewidth(Fixed value) {
    picture* p = current_picture;
    if (!p || !p->current_cruiser) return;
    if (floater_commands().shape_linewidth != value) {
        floater_commands().shape_linewidth = value;
        refresh_slider(linewidth_slider, true);
    }
    attribute_record = begin_undo(p, 35, 213) ? newest_undo_record(p) : nullptr;
    attribute_value = value;
    for_each_target_item(linewidth_of_item);
    attribute_record = nullptr;
}

namespace {
// Handles shapes directly and does not go down into groups. It saves without testing for a record,
// so do_shape_fill must have opened its step first.
void fill_of_item(cruiser* item) {
    if (item->type != cruiser_shape) return;
    invalidate_item(item);
    undo_save_object_attributes(item);
    if (floater_commands().shape_fill_value)
        as_shape(item)->shape_flags |= shape_filled;
    else
        as_shape(item)->shape_flags &= ~uint32_t(shape_filled);
}
}  // namespace

void do_shape_fill(int16_t value) {
    picture* p = current_picture;
    if (!p || !p->current_cruiser) return;
    if (!begin_undo(p, 35, 210)) return;
    floater_commands().shape_fill_value = value ? 1 : 0;
    for_each_selected_item(fill_of_item);
    p->modified = 1;
    record_shape_fill(floater_commands().shape_fill_value);
    adjust_menus();
}

void apply_shape_linewidth() {
    picture* p = current_picture;
    if (!p || !p->current_cruiser) return;
    // The value passed is the one already in the shared state, so the slider is not redrawn here.
    set_target_linewidth(floater_commands().shape_linewidth);
    record_shape_linewidth(floater_commands().shape_linewidth);
}

void apply_shape_method() { apply_composite_method(floater_commands().shape_method_choice, true); }

// ---- Name and options ---------------------------------------------------------------------

bool begin_options_undo(picture* doc, cruiser* item) {
    // Opens the step before the name, note or position changes; set_floater_name_and_options then
    // adds its offset to this same record.
    if (!doc || !item || !begin_undo(doc, kind_options, 91)) return false;
    undo_record* r = newest_undo_record(doc);
    r->saved_node = item;
    auto* e = add_entry<options_save>(r);
    if (e) {
        std::memcpy(e->name, item->name, sizeof e->name);
        if (item->note) std::memcpy(e->note, item->note, 256);
    }
    return true;
}

void set_item_note(cruiser* item, const unsigned char* note) {
    if (!item || !note) return;
    // An empty note for an item that has none would allocate a block for nothing.
    if (!note[0] && !item->note) return;
    allocate_note_text(item);
    if (item->note) std::memcpy(item->note, note, size_t(note[0]) + 1);
}

void set_floater_name_and_options(cruiser* item, const unsigned char* name, Point position, int16_t method) {
    picture* p = current_picture;
    if (!p || !item) return;
    const size_t n = std::min<size_t>(name ? name[0] : 0, 32);
    item->name[0] = uint8_t(n);
    if (n) std::memcpy(item->name + 1, name + 1, n);
    const bool image = is_image(item);
    // Methods outside 0 to 24 leave the present one alone, so a caller can pass such a number to
    // mean no change.
    const bool method_changes = image && method >= 0 && method <= 24 && method != as_picture(item)->composite_method;
    // The position is a distance to move by, not a place to move to.
    const int16_t dv = position.v, dh = position.h;
    if (dv || dh || method_changes) {
        invalidate_item(item);
        offset_cruiser_rect(item, dh, dv);
        if (cruiser* top = top_level_group_of(item); top && top != item) update_group_bounds(top);
        if (undo_record* r = newest_undo_record(p); r && r->kind == kind_options && r->saved_node == item) {
            // Offsets add up within one step: moves of 3 and then 4 leave 7, and undo moves the
            // item back by 7. The kind and node are compared so that a record of another step is
            // left alone.
            r->saved_offset[0] = int16_t(r->saved_offset[0] + dh);
            r->saved_offset[1] = int16_t(r->saved_offset[1] + dv);
        }
        invalidate_item(item);
        if (method_changes) as_picture(item)->composite_method = method;
    }
    refresh_floater_display();
    p->node.bounds = item->bounds;
    image_rect_to_window(p, &p->node.bounds, &p->selection_window_rect);
    p->modified = 1;
}

// ---- Moves in the list -------------------------------------------------------------------

void move_floater_after(cruiser* item, cruiser* anchor, bool anchor_is_owner) {
    picture* p = current_picture;
    if (!p || !item || !anchor || item == anchor) return;
    cruiser* old_top = top_level_group_of(item);
    // The old area is copied before the item is relinked, since the group's bounds are recomputed
    // below.
    Rect area = old_top ? old_top->bounds : item->bounds;
    list_remove(&item->links);
    // With an owner as anchor the item becomes its first child, at the back of that group;
    // otherwise it comes right after the anchor.
    list_insert(anchor_is_owner ? &anchor->children : &anchor->links, &item->links);
    cruiser* new_top = top_level_group_of(item);
    if (old_top) update_group_bounds(old_top);
    if (new_top && new_top != old_top) update_group_bounds(new_top);
    const Rect& b = new_top ? new_top->bounds : item->bounds;
    // Covers the area before and after the move, so both the place left and the place taken are
    // redrawn.
    area = Rect{std::min(area.top, b.top), std::min(area.left, b.left), std::max(area.bottom, b.bottom),
                std::max(area.right, b.right)};
    invalidate_image_rect(p, &area);
    p->modified = 1;
    adjust_menus();
}

namespace {
// The state show_member gives to the items under a group, since the walk passes it nothing but the
// item.
uint8_t shown_state = 0;
// Sets the flag instead of flipping it, so members that differed before end up alike.
void show_member(cruiser* c) {
    if (shown_state)
        c->flags &= uint8_t(~node_hidden_flag);
    else
        c->flags |= node_hidden_flag;
    invalidate_item(c);
}
}  // namespace

void apply_floater_list_attributes(cruiser* item, uint8_t open, uint8_t visible) {
    picture* p = current_picture;
    if (!p || !item) return;
    if (item->type == cruiser_group && item->open != (open ? 1 : 0)) {
        item->open = open ? 1 : 0;
        refresh_floater_controls(1);
    }
    const bool shown = !(item->flags & node_hidden_flag);
    // Acts on a difference only, because the flag is flipped: a repeated call with the same value
    // must not undo the first.
    if (shown != (visible != 0)) {
        item->flags ^= node_hidden_flag;
        if (item->type == cruiser_group) {
            shown_state = visible ? 1 : 0;
            for_each_item_under(item, show_member, true);
        }
        invalidate_item(item);
        refresh_floater_display();
    }
    p->modified = 1;
    adjust_menus();
}

// ---- Undo ----------------------------------------------------------------------------------

bool apply_floater_undo_kind(undo_record* r) {
    // Exchanges the live state with the record for one step and returns true when the kind is
    // handled here. Undo and redo both come through it, so each case has to leave in the record
    // what the opposite direction needs.
    picture* p = r->owner;
    cruiser* node = r->saved_node;
    // Every kind but the opacity step (a list of floaters) keeps its node.
    if (!p || (!node && r->kind != kind_opacity)) return false;
    switch (r->kind) {
    case kind_group_out: {
        // The group leaves the tree; its members go back after their neighbours, selected.
        r->node_link = as_node(node->links.prev);
        list_remove(&node->links);
        node->selected = 0;
        // Runs in entry order, because a member's neighbour may be the member before it and must
        // be back in the list first.
        each_entry<member_entry>(r, false, [p](member_entry* e) {
            list_remove(&e->item->links);
            list_insert(&e->predecessor->links, &e->item->links);
            e->item->selected = 1;
            if (cruiser* top = top_level_group_of(e->item)) update_group_bounds(top);
            set_document_to(p, e->item);
        });
        // Comes after the loop, where set_document_to has overwritten the rectangle for each
        // member in turn.
        swap_work_rect(r);
        r->kind = kind_group_back;
        break;
    }
    case kind_group_back: {
        // The group takes its members, deselected, then comes back after its neighbour.
        each_entry<member_entry>(r, false, [](member_entry* e) { e->predecessor = as_node(e->item->links.prev); });
        each_entry<member_entry>(r, false, [node](member_entry* e) {
            list_remove(&e->item->links);
            list_insert(node->children.prev, &e->item->links);
            e->item->selected = 0;
        });
        // The members have left by now, so the group returns to the place right after its old
        // neighbour.
        list_insert(&r->node_link->links, &node->links);
        get_cruiser_bounds(node, &node->bounds);
        if (cruiser* top = top_level_group_of(node)) update_group_bounds(top);
        node->selected = 1;
        set_document_to(p, node);
        swap_work_rect(r);
        r->kind = kind_group_out;
        break;
    }
    case kind_options: {
        // The negated offset is both applied and stored, so the directions alternate: 7 moves by
        // -7 and stores -7, and the next run moves by 7.
        const int16_t dh = int16_t(-r->saved_offset[0]), dv = int16_t(-r->saved_offset[1]);
        r->saved_offset[0] = dh;
        r->saved_offset[1] = dv;
        offset_cruiser_rect(node, dh, dv);
        each_entry<options_save>(r, false, [node](options_save* e) {
            swap_name(node, e);
            swap_note(node, e);
        });
        if (cruiser* top = top_level_group_of(node)) update_group_bounds(top);
        break;
    }
    case kind_masking: {
        picture* f = as_picture(node);
        uint8_t& on = r->option ? f->item_masking_on : f->background_masking_on;
        uint8_t& sense = r->option ? f->item_masking_sense : f->background_masking_sense_inverted;
        const uint8_t old_on = on, old_sense = sense;
        on = uint8_t(r->marker[0]);
        sense = uint8_t(r->marker[1]);
        r->marker[0] = old_on;
        r->marker[1] = old_sense;
        if (r->option && p->current_cruiser == node) {
            p->item_masking_on = on;
            p->item_masking_sense = sense;
        }
        refresh_radio_group(item_masking_group, true);
        refresh_radio_group(background_masking_group, true);
        break;
    }
    case kind_opacity:
        each_entry<value_entry>(r, false, [](value_entry* e) {
            picture* f = as_picture(e->item);
            const uint16_t now = f->opacity;
            f->opacity = uint16_t(e->value);
            e->value = now;
            invalidate_item(e->item);
        });
        // The value entries above hold the image floaters; the shapes changed by the same step are
        // exchanged here.
        exchange_attribute_saves(r);
        refresh_slider(opacity_slider, true);
        break;
    case kind_feather: {
        picture* f = as_picture(node);
        const Fixed now = f->mask_border_min;
        f->mask_border_min = Fixed(r->marker[0]);
        r->marker[0] = uint32_t(now);
        // The friskets carry their own feather, so they need the restored value before the mask is
        // drawn again.
        set_frisket_feathers(&f->frisket_list, f->mask_border_min);
        clear_floater_mask(f);
        render_floater_friskets(f);
        refresh_slider(feather_slider, true);
        break;
    }
    case kind_method: {
        picture* f = as_picture(node);
        const int16_t now = f->composite_method;
        f->composite_method = int16_t(r->marker[0]);
        r->marker[0] = uint32_t(uint16_t(now));
        break;
    }
    default:
        return false;
    }
    invalidate_image_rect(p, nullptr);
    refresh_floater_controls(1);
    return true;
}

void free_floater_undo_kind(undo_record* r) {
    // A kind-12 record holds the emptied group out of the tree.
    if (r->kind == kind_group_back && r->saved_node && r->saved_node->type == cruiser_group &&
        (!r->saved_node->children.next || list_is_empty(&r->saved_node->children))) {
        // The group is freed only while it is out of the tree and empty. In a kind 13 record the
        // same pointer names a group the document still uses, so it must not be disposed of here.
        dispose_cruiser(r->saved_node);
        r->saved_node = nullptr;
    }
}
