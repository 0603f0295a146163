/*
 * Lays grid paper over a displayed tile. begin_grid_draw settles visibility, opacity and memory
 * for a draw, and compose_grid then uses that grid_draw for a tile. A transparent grid is ruled
 * straight onto the pixels; an opaque one is rendered as a separate sheet and mixed half and half.
 * The grid_draw owns its buffer and frees it when destroyed, so a result that points into it must
 * be used before then.
 */
#include "picture/display/draw_grid.h"

#include <cstring>

#include "materials/grid_paper.h"
#include "picture/display/draw_picture.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/tile_map.h"
#include "platform/core/memory.h"
#include "ui/display_flags.h"
#include "ui/alerts.h"

grid_draw::~grid_draw() {
    if (buffer) DisposePtr(buffer);
}

void begin_grid_draw(grid_draw& g, bool is_sample, bool work_used) {
    g.on = display_flags().grid_shown && !is_sample;
    if (!g.on) return;
    g.opaque = !view_grid().transparent;
    if (!g.opaque || !work_used) return;
    g.buffer = NewPtr(tile_pixel_bytes);
    if (!g.buffer) {
        if (tile_memory_releasable() > 0) release_tile_memory(tile_pixel_bytes);
        g.buffer = NewPtr(tile_pixel_bytes);
    }
    if (!g.buffer) {
        message_alert(11);
        display_flags().grid_shown = 0;
        g.on = false;
    }
}

uint32_t* compose_grid(const grid_draw& g, const Rect& tile_rect, int16_t step, bool reduced, uint32_t* work,
                       bool work_holds, const uint32_t* tile) {
    grid_settings s = view_grid();
    const int32_t side = tile_side / step;
    // A tile held at the 16-bit limit is ruled as a whole tile at the origin, its grid moved
    // by the tile's place, so its rows keep their 120 (or 120 / step) pixels.
    Rect block = tile_rect;
    // A tile at left 32760 cut off at 32767 is only 7 wide; it is ruled as a full block at 0 with
    // offset_x lowered by 32760, so the lines keep their places.
    if (block.bottom - block.top != tile_side || block.right - block.left != tile_side) {
        s.offset_x -= float(block.left);
        s.offset_y -= float(block.top);
        block = Rect{0, 0, int16_t(tile_side), int16_t(tile_side)};
    }
    auto render = [&](uint32_t* into) {
        if (reduced) {
            render_grid_paper_scaled(s, into, block, step);
        } else {
            render_grid_paper(s, into, block);
        }
    };
    if (g.opaque) {
        // Without a buffer the sheet overwrites work, which is allowed only while work holds
        // nothing; begin_grid_draw allocates one for the other case.
        uint32_t* sheet = g.buffer ? reinterpret_cast<uint32_t*>(g.buffer) : work;
        render(sheet);
        if (!work_holds) {
            blend_pixel_run(sheet, tile, tile_pixels, 32768);
            return sheet;
        }
        blend_pixel_run(work, sheet, side * side, 32768);
        return work;
    }
    // The rules are drawn over existing pixels, so a bare canvas tile is copied in first and the
    // source tile stays unchanged.
    if (!work_holds) std::memcpy(work, tile, tile_pixel_bytes);
    render(work);
    return work;
}
