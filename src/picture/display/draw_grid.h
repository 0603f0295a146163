#pragma once
// The grid paper over a displayed tile.
#include <cstdint>

#include "platform/core/types.h"

struct grid_draw {
    bool on = false;       // the grid is shown in this draw
    bool opaque = false;   // with its paper colour, mixed half and half with the picture
    Ptr buffer = nullptr;  // a tile of its own, or null: the work pixels serve
    grid_draw() = default;
    grid_draw(const grid_draw&) = delete;
    grid_draw& operator=(const grid_draw&) = delete;
    ~grid_draw();
};

// Whether the grid is shown (never over the brush sample) and, for an opaque grid when the work
// pixels hold something besides the bare canvas, its own buffer. Without memory for it after
// one release of tile memory: alert 11, the grid display switched off, and the draw goes on.
void begin_grid_draw(grid_draw& g, bool is_sample, bool work_used);

// The grid for the tile at tile_rect (120 / step to a row). work_holds: the work pixels hold
// the composed tile; else tile holds it (120 to a row). Returns the pixels to show.
uint32_t* compose_grid(const grid_draw& g, const Rect& tile_rect, int16_t step, bool reduced, uint32_t* work,
                       bool work_holds, const uint32_t* tile);
