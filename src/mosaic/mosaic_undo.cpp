/*
 * Keeps the tile changes of an undo record and plays them back. Entries gather on the record's two
 * lists, and apply_mosaic_undo serves as both undo and redo: kinds 27 and 28 turn into each other,
 * while kinds 29 and 31 swap values in place. The kind also decides who owns the tiles when the
 * record is freed.
 */
#include "mosaic/mosaic_undo.h"

#include <algorithm>
#include <new>

#include "mosaic/mosaic_pool.h"
#include "mosaic/tile_outlines.h"
#include "mosaic/tile_render.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"

namespace {

mosaic_undo_entry* new_entry(mosaic_tile* tile) {
    Ptr block = NewPtr(sizeof(mosaic_undo_entry));
    if (!block) return nullptr;
    return new (block) mosaic_undo_entry{{}, tile, nullptr, 0};
}

void rerender(picture* p, const outline_box& b) {
    if (b.any) rerender_mosaic_rect(p, b.min_x, b.min_y, b.max_x, b.max_y, false);
}

picture* target_of(undo_record* r) { return r->target ? r->target : r->owner; }

}  // namespace

// On failure no entry is added and the tile stays with the caller. Inserting after the head puts
// an entry first, inserting after head.prev puts it last.
bool add_tile_entry(undo_record* r, mosaic_tile* tile, list_node* predecessor, bool at_front) {
    if (!r->tile_entries.next) list_init(&r->tile_entries);
    mosaic_undo_entry* e = new_entry(tile);
    if (!e) return false;
    e->predecessor = predecessor;
    list_insert(at_front ? &r->tile_entries : r->tile_entries.prev, &e->links);
    return true;
}

bool add_recolor_entry(undo_record* r, mosaic_tile* tile, uint32_t old_color) {
    if (!r->recolor_entries.next) list_init(&r->recolor_entries);
    mosaic_undo_entry* e = new_entry(tile);
    if (!e) return false;
    e->color = old_color;
    list_insert(r->recolor_entries.prev, &e->links);
    return true;
}

void apply_mosaic_undo(undo_record* r) {
    picture* p = target_of(r);
    if (!p) return;
    outline_box box;
    switch (r->kind) {
    case 27:
        // The laid tiles leave the picture, each noting where it sat.
        for (list_node* n = r->tile_entries.next; n && n != &r->tile_entries; n = n->next) {
            mosaic_undo_entry* e = as_undo_entry(n);
            // Noted just before removal, so it reflects the tiles already taken out. With X, A, B
            // and entries B, A: B notes A, then A notes X.
            e->predecessor = e->tile->links.prev;
            list_remove(&e->tile->links);
            box.widen(e->tile->outline);
        }
        r->kind = 28;
        rerender(p, box);
        break;
    case 28:
        // Runs backwards so each predecessor is back in the list before it is needed: A returns
        // after X, then B after A.
        for (list_node* n = r->tile_entries.prev; n && n != &r->tile_entries; n = n->prev) {
            mosaic_undo_entry* e = as_undo_entry(n);
            // Without a predecessor the tile goes to the end of the list.
            list_insert(e->predecessor ? e->predecessor : p->tile_list.prev, &e->tile->links);
            box.widen(e->tile->outline);
        }
        r->kind = 27;
        rerender(p, box);
        break;
    case 29:
        for (list_node* n = r->recolor_entries.prev; n && n != &r->recolor_entries; n = n->prev) {
            mosaic_undo_entry* e = as_undo_entry(n);
            // The entry now holds the replaced colour, so the kind stays 29.
            std::swap(e->tile->color, e->color);
            box.widen(e->tile->outline);
        }
        rerender(p, box);
        break;
    case 31:
        std::swap(p->grout_color, r->old_grout_color);
        rerender_mosaic_rect(p, 0, 0, Fixed(p->width) << 16, Fixed(p->height) << 16, true);
        break;
    default:
        break;
    }
}

void free_mosaic_undo_entries(undo_record* r) {
    for (list_node* head : {&r->tile_entries, &r->recolor_entries}) {
        if (!head->next) continue;
        while (!list_is_empty(head)) {
            list_node* n = head->next;
            list_remove(n);
            // In kind 27 the tiles are still linked in the picture, so only their entries go.
            if (r->kind == 28 && head == &r->tile_entries) free_mosaic_tile(as_undo_entry(n)->tile);
            DisposePtr(reinterpret_cast<Ptr>(n));
        }
    }
}
