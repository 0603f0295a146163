#include "brush/stores/dab_stores.h"

#include <algorithm>
#include <cstring>

#include "brush/dabs/dab_masks.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/kernels/paper_grain.h"
#include "brush/kernels/row_kernels.h"
#include "brush/variant/brush_variant.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"
#include "shell/services/alerts.h"
#include "shell/services/random.h"
#include "shell/windows/current_document.h"

namespace {

dab_store_state state;

constexpr const char* kNullTile = "PenStore: Tile pointer is null";

struct dab_rect {
    int32_t top, left, bottom, right;
};

// The grain bytes of `count` columns from tile column `column` of tile row `row`, wrapped
// within the paper both ways.
void grain_bytes(int32_t picture_row, int32_t picture_column, int32_t count, uint8_t* out) {
    const paper_grain& g = current_paper_grain();
    if (!g.bytes || g.width <= 0 || g.height <= 0) {
        std::memset(out, kFlatGrain, size_t(count));
        return;
    }
    int32_t r = (state.grain_offset_v + picture_row) % g.height;
    if (r < 0) r += g.height;
    int32_t c = (state.grain_offset_h + picture_column) % g.width;
    if (c < 0) c += g.width;
    const uint8_t* line = g.bytes + int64_t(r) * g.row_bytes;
    for (int32_t i = 0; i < count; ++i) {
        out[i] = line[c];
        if (++c == g.width) c = 0;
    }
}

enum class walk { plain, grain, wet };

// The common walk over one tile: every dab row that falls in the tile (and the picture), and
// the part of each run inside the tile's columns.
void paint_tile_runs_common(walk kind, const char* mask, int32_t pos_v, int32_t pos_h, Handle tile,
                            Handle canvas_tile, int32_t tile_left, int32_t tile_top, picture* target) {
    const row_kernel kernel = kernel_selection().current_row_kernel;
    if (!kernel || !tile) return;
    dab_mask_header h = dab_mask_header_of(mask);
    if (pos_h >= tile_side || pos_v >= tile_side || pos_h + h.columns < 1 || pos_v + h.rows < 1) return;
    int32_t row_first = std::max(pos_v, 0);
    int32_t row_last = std::min(pos_v + h.rows - 1, tile_side - 1);
    row_last = std::min(row_last, target->height - 1 - tile_top);
    int32_t col_first = std::max(pos_h, 0);
    int32_t col_last = std::min(pos_h + h.columns - 1, tile_side - 1);
    col_last = std::min(col_last, target->width - 1 - tile_left);
    if (row_first > row_last || col_first > col_last) return;
    uint8_t grain[tile_side];
    uint32_t* pixels = tile_data(tile);
    const uint32_t* canvas = canvas_tile ? tile_data(canvas_tile) : nullptr;
    for (int32_t tr = row_first; tr <= row_last; ++tr) {
        dab_mask_row row = dab_mask_row_of(mask, tr - pos_v);
        uint32_t offset = row.offset;
        for (int run_index = 0; offset && run_index < row.runs; ++run_index) {
            dab_run run = dab_run_at(mask, offset);
            offset += uint32_t(run.record_bytes);
            int32_t a = pos_h + run.first_column;
            int32_t b = a + run.length - 1;
            if (b < col_first || a > col_last) continue;
            int32_t from = std::max(a, col_first), to = std::min(b, col_last);
            int32_t n = to - from + 1;
            const uint8_t* coverage = run.coverage + (from - a);
            uint32_t* dest = pixels + tr * tile_side + from;
            const uint8_t* g = nullptr;
            if (kind != walk::plain) {
                grain_bytes(tile_top + tr, tile_left + from, n, grain);
                g = grain;
            }
            const uint32_t* source = kind == walk::wet && canvas ? canvas + tr * tile_side + from : nullptr;
            kernel(dest, coverage, g, source, n);
        }
    }
}

// Grain offset of a dab, then the dab's rectangle; false when it misses the picture.
bool place_dab(const char* mask, int16_t v, int16_t h, picture* target, dab_rect* r) {
    const paper_grain& g = current_paper_grain();
    if (current_method().method_flags & method_random_grain) {
        state.grain_offset_h = int16_t((int32_t(random_word()) * g.width) >> 16);
        state.grain_offset_v = int16_t((int32_t(random_word()) * g.height) >> 16);
    } else {
        state.grain_offset_h = g.offset_column;
        state.grain_offset_v = g.offset_row;
    }
    dab_mask_header mh = dab_mask_header_of(mask);
    r->top = v - mh.centre_row;
    r->left = h - mh.centre_column;
    r->bottom = r->top + mh.rows;
    r->right = r->left + mh.columns;
    return !(r->top >= target->height || r->bottom < 0 || r->left >= target->width || r->right < 0);
}

struct tile_range {
    int32_t row_first, row_last, col_first, col_last;
};

tile_range tiles_under(const dab_rect& r, const tile_map& map) {
    tile_range t;
    t.row_first = std::max(0, r.top / tile_side);
    t.row_last = std::min((r.bottom - 1) / tile_side, map.down - 1);
    t.col_first = std::max(0, r.left / tile_side);
    t.col_last = std::min((r.right - 1) / tile_side, map.across - 1);
    return t;
}

void mark_modified(picture* target) {
    picture* p = current_picture ? current_picture : target;
    p->modified = 1;
}

}  // namespace

dab_store_state& dab_stores() { return state; }
void reset_dab_stores() { state = dab_store_state{}; }

void pen_store(const char* mask, int16_t v, int16_t h, picture* target) {
    if (!mask || !target || !target->canvas.entries) return;
    dab_rect r;
    if (!place_dab(mask, v, h, target, &r)) return;
    mark_modified(target);
    walk kind = kernel_selection().current_tile_walker == tile_walker::paint_tile_runs_grain ? walk::grain : walk::plain;
    tile_range t = tiles_under(r, target->canvas);
    for (int32_t row = t.row_first; row <= t.row_last; ++row) {
        for (int32_t col = t.col_first; col <= t.col_last; ++col) {
            undo_save_tile(target, col, row, state.undo_switch != 0);
            Handle tile = map_entry(&target->canvas, col, row)->buffer;
            if (!tile) {
                text_alert(kNullTile);
                state.tile_failed = 1;
                return;
            }
            int32_t tile_left = col * tile_side, tile_top = row * tile_side;
            paint_tile_runs_common(kind, mask, r.top - tile_top, r.left - tile_left, tile, nullptr, tile_left,
                                   tile_top, target);
        }
    }
}

void pen_store_wet(const char* mask, int16_t v, int16_t h, picture* target) {
    if (!mask || !target || !target->canvas.entries || !target->wet_paint_on) return;
    row_kernels().wet_state = current_method().post_diffuse < 1 ? 2 : 0;
    dab_rect r;
    if (!place_dab(mask, v, h, target, &r)) return;
    mark_modified(target);
    tile_range t = tiles_under(r, target->canvas);
    for (int32_t row = t.row_first; row <= t.row_last; ++row) {
        for (int32_t col = t.col_first; col <= t.col_last; ++col) {
            Handle canvas = load_tile(&target->canvas, col, row);
            Handle wet = nullptr;
            if (canvas) {
                tile_head(canvas)->flags |= tile_pinned;
                prepare_wet_tile(target, col, row, state.undo_switch != 0);
                tile_head(canvas)->flags &= ~uint32_t(tile_pinned);
                if (target->wet_layer.entries && col < target->wet_layer.across && row < target->wet_layer.down)
                    wet = map_entry(&target->wet_layer, col, row)->buffer;
            }
            if (!canvas || !wet) {
                text_alert(kNullTile);
                state.tile_failed = 1;
                return;
            }
            int32_t tile_left = col * tile_side, tile_top = row * tile_side;
            paint_tile_runs_common(walk::wet, mask, r.top - tile_top, r.left - tile_left, wet, canvas, tile_left,
                                   tile_top, target);
        }
    }
}

void run_current_dab_store(const char* mask, int16_t v, int16_t h, picture* target) {
    switch (kernel_selection().current_dab_store) {
    case dab_store::pen_store:
        pen_store(mask, v, h, target);
        break;
    case dab_store::pen_store_wet:
        pen_store_wet(mask, v, h, target);
        break;
    default:
        // Clone, smear and the alternate stores need a clone source and scratch rows that
        // this build does not provide; they lay nothing.
        break;
    }
}
