#pragma once
// The mosaic's undo: entries of laid and erased tiles (kinds 27 and 28) and of recoloured
// tiles (kind 29), the grout colour change (kind 31), and freeing what a record holds.
#include <cstdint>

#include "base/lists.h"

struct undo_record;
struct mosaic_tile;

struct mosaic_undo_entry {
    list_node links;
    mosaic_tile* tile;
    list_node* predecessor;  // kinds 27 and 28: where the tile sat in the picture's list
    uint32_t color;          // kind 29: the other colour
};
inline mosaic_undo_entry* as_undo_entry(list_node* n) { return reinterpret_cast<mosaic_undo_entry*>(n); }

// Kinds 27 (at_front) and 28 (at the end) on tile_entries; false when out of memory.
bool add_tile_entry(undo_record* r, mosaic_tile* tile, list_node* predecessor, bool at_front);
bool add_recolor_entry(undo_record* r, mosaic_tile* tile, uint32_t old_color);
// Undo and redo of kinds 27, 28, 29 and 31.
void apply_mosaic_undo(undo_record* r);
// A kind-28 record frees its tiles (they are in no picture); every kind frees its entries.
void free_mosaic_undo_entries(undo_record* r);
