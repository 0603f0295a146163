#pragma once
// What the dab stores of this folder share: placing a dab, the tiles under it, the part of a
// dab inside one tile, and the walk of a dab's runs row by row. Not for other modules.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "brush/dabs/dab_masks.h"
#include "brush/kernels/kernel_selection.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/core/types.h"

namespace store_walk {

constexpr Fixed kNoDirection = 100 << 16;

struct dab_rect {
    int32_t top, left, bottom, right;
};

struct tile_range {
    int32_t row_first, row_last, col_first, col_last;
};

// The part of a dab inside one tile, in the tile's rows and columns (0..119).
struct tile_part {
    int32_t row_first, row_last, col_first, col_last;
};

// The clone offsets of a store that is not the clone store: fixed at the first dab only
// with the clone flag set.
void fix_offsets_with_clone_flag(int16_t v, int16_t h);
// The paper grain offset of this dab: random with random grain, else the grain position.
void choose_grain_offset();
// The dab's rectangle with its hot spot at (v, h); false when it lies wholly outside.
bool dab_rectangle(const char* mask, int16_t v, int16_t h, const picture* target, dab_rect* r);
// Clone offsets (clone flag), grain offset and rectangle, in that order.
bool place_dab(const char* mask, int16_t v, int16_t h, picture* target, dab_rect* r);
// The cross-hair at the dab's source point when the preference is on and the brush sample
// is not being painted; `need_clone_flag` also asks for the method's clone flag.
void move_clone_marker(int16_t v, int16_t h, bool need_clone_flag);
tile_range tiles_under(const dab_rect& r, const tile_map& map);
void mark_modified(picture* target);
// Every tile under r saved for undo (with the stroke's undo switch) before anything changes.
void save_tiles_for_undo(picture* target, const dab_rect& r);
// count grain bytes for picture row `row` from column `column`, with this dab's grain
// offsets, wrapped within the paper both ways.
void grain_bytes(int32_t row, int32_t column, int32_t count, uint8_t* out);
// The dab at tile position (pos_v, pos_h) cut to the tile and the picture; false when
// nothing is left.
bool dab_part_in_tile(const char* mask, int32_t pos_v, int32_t pos_h, int32_t tile_left, int32_t tile_top,
                      const picture* target, tile_part* out);

// The walk of one tile by the walker of that kind; the clone walkers also keep to the clone
// buffer's rectangle and hand its pixels to the kernel.
void paint_tile_runs_common(tile_walker kind, const char* mask, int32_t pos_v, int32_t pos_h, Handle tile,
                            Handle canvas_tile, int32_t tile_left, int32_t tile_top, picture* target);
// Method 18's walker: resamples the clone source along the base angle (clone_store.cpp).
void paint_tile_runs_resample(const char* mask, int32_t pos_v, int32_t pos_h, Handle tile, int32_t tile_left,
                              int32_t tile_top, picture* target);
// The tile walk of pen_store over the tiles under `area` (the dab's rectangle or a part of
// it) for the dab placed at `dab`: each tile saved for undo, then walked; a tile that cannot
// be had stops the dab with the message (false).
bool walk_dab_tiles(const char* mask, const dab_rect& dab, const dab_rect& area, picture* target, tile_walker walker);
// The frisket draw mode the stores paint with: the current picture's (the target's without one).
uint8_t store_draw_mode(const picture* target);

// The stroke direction, or kNoDirection.
Fixed stroke_direction();
// Displacement of one weight unit along the stroke for a dab of the current size and grain
// strength: the 16.16 numerator (G x size x cos, G x size x sin), to be scaled by the weight
// and divided by the method's divisor.
void direction_numerator(int64_t* nx, int64_t* ny);
// (pixel << 16) - weight x numerator / divisor.
inline int64_t displaced(int32_t pixel, int64_t weight, int64_t numerator, int64_t divisor) {
    return (int64_t(pixel) << 16) - weight * numerator / divisor;
}
// A 16.16 position held within the 32-bit range.
inline Fixed clamped_fixed(int64_t v) { return Fixed(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// The nearest pixel index of a 16.16 position, held within the 16-bit range.
inline int16_t nearest_index(int64_t position) {
    return int16_t(std::clamp<int64_t>((position + 0x8000) >> 16, -32768, 32767));
}

// Calls f(column, coverage, n) for the runs of dab row `dab_row` whose columns (pos_h + the
// run's first column ...) meet col_first..col_last, cut to them.
template <typename F>
void for_each_run(const char* mask, int dab_row, int32_t pos_h, int32_t col_first, int32_t col_last, F&& f) {
    dab_mask_row row = dab_mask_row_of(mask, dab_row);
    uint32_t offset = row.offset;
    for (int i = 0; offset && i < row.runs; ++i) {
        dab_run run = dab_run_at(mask, offset);
        offset += uint32_t(run.record_bytes);
        int32_t a = pos_h + run.first_column, b = a + run.length - 1;
        if (b < col_first || a > col_last) continue;
        int32_t from = std::max(a, col_first), to = std::min(b, col_last);
        f(from, run.coverage + (from - a), to - from + 1);
    }
}

// The self-painting walk: every dab row inside the picture that has runs is read from the
// target's canvas into `row_buffer` (as wide as the dab), f(y, x, coverage, pixels, n)
// changes each run's pixels in it (pixels points at column x), and the row is written back.
template <typename F>
void paint_rows_through_buffer(const char* mask, const dab_rect& r, picture* target, uint32_t* row_buffer, F&& f) {
    const int32_t col_first = std::max(r.left, int32_t(0));
    const int32_t col_last = std::min(r.right, int32_t(target->width)) - 1;
    const int32_t row_first = std::max(r.top, int32_t(0));
    const int32_t row_last = std::min(r.bottom, int32_t(target->height)) - 1;
    if (col_first > col_last) return;
    const int16_t n = int16_t(col_last - col_first + 1);
    for (int32_t y = row_first; y <= row_last; ++y) {
        const int dab_row = int(y - r.top);
        dab_mask_row row = dab_mask_row_of(mask, dab_row);
        if (!row.offset || !row.runs) continue;
        read_tile_row(&target->canvas, int16_t(y), int16_t(col_first), n, row_buffer);
        for_each_run(mask, dab_row, r.left, col_first, col_last, [&](int32_t x, const uint8_t* coverage, int32_t count) {
            f(y, x, coverage, row_buffer + (x - col_first), count);
        });
        write_tile_row(&target->canvas, int16_t(y), int16_t(col_first), n, row_buffer);
    }
}

}  // namespace store_walk
