#pragma once
// The polygon toolkit of the mosaic: bounds, copies, orientation, area, point-in-outline,
// scaling and moving, the grout offset, insetting, loop removal and cutting one outline by
// another. Picture coordinates grow right and down; orientations are as seen on the screen.
#include <cstdint>

#include "mosaic/mosaic_pool.h"

void outline_bounds(tile_outline* o);
tile_outline* copy_outline(const tile_outline* o);
// 1: counter-clockwise (or no area), 0: clockwise.
int outline_orientation(const tile_outline* o);
void set_outline_orientation(tile_outline* o, int wanted);
void reverse_outline(tile_outline* o);
// Twice the area, 16.16, clamped to 32767.0.
Fixed outline_area2(const tile_outline* o);
// The ray runs right of p; an edge counts for its half-open range (lower y, upper y].
bool point_in_outline(FixedPoint p, const tile_outline* o);
// Drops every corner within 1/256 pixel of the next one, in place.
tile_outline* drop_short_edges(tile_outline* o);
void scale_outline(tile_outline* o, Fixed sx, Fixed sy);
void translate_outline(tile_outline* o, Fixed dx, Fixed dy);
// Every edge moved d to the left of its direction: an orientation-0 outline grows. Sharp
// corners are bevelled. Cleans `o` (drop_short_edges). Null when the pool is out of room.
tile_outline* offset_outline(tile_outline* o, Fixed d);
// Every edge moved -d to the left (no bevels); null when the outline collapses.
tile_outline* inset_outline(tile_outline* o, Fixed d);
// Cuts self-crossings off until none is left, keeping per crossing the loop or the rest as the
// reference bounds decide. `o` is consumed: the result is `o` itself or its replacement; null
// (with `o` freed) when the pool is out of room.
tile_outline* remove_outline_loops(tile_outline* o, Fixed min_x, Fixed min_y, Fixed max_x, Fixed max_y);

// The union of outline bounds, 16.16; `any` false while empty.
struct outline_box {
    Fixed min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    bool any = false;
    void widen(const tile_outline* o);
};

// A list of outlines linked by their next/prev fields.
struct outline_list {
    tile_outline* first = nullptr;
    tile_outline* last = nullptr;
};
void outline_list_append(outline_list* l, tile_outline* o);
void free_outline_list(outline_list* l);
// The pieces of a outside b into `result` (which is emptied first). False when memory ran out
// (alert 11). `crossed` tells whether the outlines cross.
bool cut_outline(tile_outline* a, tile_outline* b, outline_list* result, bool* crossed);
