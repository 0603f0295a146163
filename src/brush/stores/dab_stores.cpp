/*
 * Paints one brush dab, a mask of coverage runs placed at a point, into the tiles of a picture.
 * run_current_dab_store picks the store; the stores here place the dab, move the cross-hair, mark
 * the picture modified and then visit the tiles beneath. For each tile the dab is clipped to the
 * tile and the picture, and its runs go to the current row kernel with grain or source pixels
 * where the walker kind uses them. The grain offset and undo settings live in one shared state, so
 * a dab must be placed before it is painted.
 */
#include "brush/stores/dab_stores.h"

#include <algorithm>
#include <cstring>

#include "brush/dabs/dab_masks.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/kernels/paper_grain.h"
#include "brush/kernels/row_kernels.h"
#include "brush/stores/clone_source.h"
#include "brush/stores/store_walk.h"
#include "brush/variant/brush_variant.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/fixmath.h"
#include "selection/frisket_draw.h"
#include "ui/preferences.h"
#include "ui/alerts.h"
#include "base/random.h"
#include "ui/current_document.h"

namespace {

dab_store_state state;

constexpr const char* kNullTile = "PenStore: Tile pointer is null";

}  // namespace

namespace store_walk {

void fix_offsets_with_clone_flag(int16_t v, int16_t h) {
    // Passing false means an aligned source gets base offsets of 0 while the live offsets stay as
    // they were.
    if (current_method().use_clone_color) fix_clone_offsets(v, h, false);
}

void choose_grain_offset() {
    const paper_grain& g = current_paper_grain();
    if (current_method().method_flags & method_random_grain) {
        // Scales a random word to the paper's size: 32768 with a width of 200 gives column 100.
        // With random grain the offset changes at each dab; otherwise the paper's own offset keeps
        // the grain continuous from dab to dab.
        state.grain_offset_h = int16_t((int32_t(random_word()) * g.width) >> 16);
        state.grain_offset_v = int16_t((int32_t(random_word()) * g.height) >> 16);
    } else {
        state.grain_offset_h = g.offset_column;
        state.grain_offset_v = g.offset_row;
    }
}

bool dab_rectangle(const char* mask, int16_t v, int16_t h, const picture* target, dab_rect* r) {
    dab_mask_header mh = dab_mask_header_of(mask);
    // The rectangle is not clipped to the picture: v = 10 with a centre row of 15 gives a top of
    // -5. The tile walk needs this true corner to find the right mask row.
    r->top = v - mh.centre_row;
    r->left = h - mh.centre_column;
    r->bottom = r->top + mh.rows;
    r->right = r->left + mh.columns;
    // Bottom and right are exclusive: a dab ending at row or column 0 lies wholly outside.
    return !(r->top >= target->height || r->bottom <= 0 || r->left >= target->width || r->right <= 0);
}

bool place_dab(const char* mask, int16_t v, int16_t h, picture* target, dab_rect* r) {
    // Runs before the rectangle test, so a first dab that lies wholly outside the picture still
    // fixes the clone offsets for the stroke.
    fix_offsets_with_clone_flag(v, h);
    choose_grain_offset();
    return dab_rectangle(mask, v, h, target, r);
}

void move_clone_marker(int16_t v, int16_t h, bool need_clone_flag) {
    if (!(prefs().prefs_flags & prefs_clone_crosshair) || state.brush_sample) return;
    if (need_clone_flag && !current_method().use_clone_color) return;
    const clone_source_state& c = clone_state();
    // Uses the live offsets, so the dab's offsets have to be fixed before this call or the
    // cross-hair would show the previous stroke's place.
    draw_clone_source_marker(int16_t(h + c.clone_offset_h), int16_t(v + c.clone_offset_v));
}

tile_range tiles_under(const dab_rect& r, const tile_map& map) {
    tile_range t;
    // Expects a rectangle that meets the picture. Division truncates toward zero, so one ending at
    // row 0 would still yield tile row 0; the stores test dab_rectangle first to rule that out.
    // The last tiles come from bottom - 1 and right - 1 because those edges are exclusive.
    t.row_first = std::max(0, r.top / tile_side);
    t.row_last = std::min((r.bottom - 1) / tile_side, map.down - 1);
    t.col_first = std::max(0, r.left / tile_side);
    t.col_last = std::min((r.right - 1) / tile_side, map.across - 1);
    return t;
}

void mark_modified(picture* target) {
    // The flag goes to the current document's picture when there is one, even if the paint lands
    // in a different target.
    picture* p = current_picture ? current_picture : target;
    p->modified = 1;
}

void save_tiles_for_undo(picture* target, const dab_rect& r) {
    // For stores that do not paint through walk_dab_tiles, which saves its tiles as it goes. It
    // has to run before the first pixel changes.
    tile_range t = tiles_under(r, target->canvas);
    for (int32_t row = t.row_first; row <= t.row_last; ++row)
        for (int32_t col = t.col_first; col <= t.col_last; ++col)
            undo_save_tile_into(state.undo_owner, target, col, row, state.undo_switch != 0);
}

namespace {

// True when the paper cannot be read, including when a row is shorter than its width. The wrapping
// code divides by width and height, so it must not run for such a paper.
bool flat_paper(const paper_grain& g) { return !g.bytes || g.width <= 0 || g.height <= 0 || g.row_bytes < g.width; }

// count grain bytes of paper row r from column c (both within the paper): in place where they
// lie within the row, else copied into `scratch` in pieces up to the paper's right edge, then
// again from column 0.
const uint8_t* paper_run(const paper_grain& g, int32_t r, int32_t c, int32_t count, uint8_t* scratch) {
    // With a width of 100, c = 90 and count = 30, ten bytes come from column 90 and twenty from
    // column 0. The returned pointer may lead into the paper itself, so callers must treat it as
    // read-only, and scratch needs room for count bytes.
    const uint8_t* line = g.bytes + int64_t(r) * g.row_bytes;
    if (count <= g.width - c) return line + c;
    uint8_t* out = scratch;
    while (count > 0) {
        const int32_t piece = std::min(count, g.width - c);
        std::memcpy(out, line + c, size_t(piece));
        out += piece;
        count -= piece;
        c = 0;
    }
    return scratch;
}

int32_t wrapped(int32_t v, int32_t n) {
    // The remainder takes the sign of v, so a negative one is moved up: -3 with n = 100 gives 97.
    // n must be above 0.
    v %= n;
    return v < 0 ? v + n : v;
}

}  // namespace

void grain_bytes(int32_t row, int32_t column, int32_t count, uint8_t* out) {
    const paper_grain& g = current_paper_grain();
    if (count < 1) return;
    if (flat_paper(g)) {
        std::memset(out, kFlatGrain, size_t(count));
        return;
    }
    const uint8_t* run =
        paper_run(g, wrapped(state.grain_offset_v + row, g.height), wrapped(state.grain_offset_h + column, g.width), count, out);
    // When the run crossed the paper's edge it was already assembled in out, and copying it again
    // is skipped.
    if (run != out) std::memcpy(out, run, size_t(count));
}

bool dab_part_in_tile(const char* mask, int32_t pos_v, int32_t pos_h, int32_t tile_left, int32_t tile_top,
                      const picture* target, tile_part* out) {
    dab_mask_header h = dab_mask_header_of(mask);
    // pos_v and pos_h are the mask's corner relative to this tile and are negative when the dab
    // began in an earlier one. A dab of 20 rows at pos_v = -5 reaches tile rows 0 to 14 before the
    // other limits apply.
    if (pos_h >= tile_side || pos_v >= tile_side || pos_h + h.columns < 1 || pos_v + h.rows < 1) return false;
    out->row_first = std::max(pos_v, int32_t(0));
    out->row_last = std::min<int32_t>(pos_v + h.rows - 1, tile_side - 1);
    // The last tiles can reach past the picture's edge, so the part is cut there too. The ranges
    // are inclusive, and an empty one makes the function return false.
    out->row_last = std::min<int32_t>(out->row_last, target->height - 1 - tile_top);
    out->col_first = std::max(pos_h, int32_t(0));
    out->col_last = std::min<int32_t>(pos_h + h.columns - 1, tile_side - 1);
    out->col_last = std::min<int32_t>(out->col_last, target->width - 1 - tile_left);
    return out->row_first <= out->row_last && out->col_first <= out->col_last;
}

namespace {

// The grain under one tile's part of a dab: the paper row starts at (grain offset + row) mod
// height and steps down with the dab rows, wrapping at the paper's height; each run's
// column is (grain offset + column) mod width from the tile's base, so a tile costs two
// divisions and a run none.
struct grain_cursor {
    // Must stay declared before flat, whose initialiser reads it; members are initialised in
    // declaration order.
    const paper_grain& g = current_paper_grain();
    bool flat = flat_paper(g);
    int32_t row = 0, base = 0;

    grain_cursor(bool used, int32_t first_row, int32_t tile_left) {
        if (!used || flat) return;
        row = wrapped(state.grain_offset_v + first_row, g.height);
        base = wrapped(state.grain_offset_h + tile_left, g.width);
    }
    void next_row() {
        // Compares instead of dividing, which is enough because row starts below the height and
        // moves by one.
        if (++row == g.height) row = 0;
    }
    // count grain bytes from tile column `from` of this row.
    const uint8_t* run(int32_t from, int32_t count, uint8_t* scratch) const {
        if (flat) {
            std::memset(scratch, kFlatGrain, size_t(count));
            return scratch;
        }
        // base is below the width, but adding the tile column can pass a narrow paper's edge. With
        // a base of 90, from = 30 and a width of 100, 120 becomes 20.
        int32_t c = base + from;
        if (c >= g.width) c %= g.width;
        return paper_run(g, row, c, count, scratch);
    }
};

// The row walk of one tile for one walker kind, chosen at compile time so that each dab row
// costs only its runs.
template <tile_walker Kind>
void walk_tile_rows(row_kernel kernel, const char* mask, int32_t pos_v, int32_t pos_h, const tile_part& part,
                    uint32_t* pixels, const uint32_t* canvas, int32_t tile_left, int32_t tile_top) {
    // These are compile-time constants, so the tests inside the run loop cost nothing while
    // painting. Kinds without grain or source pass null to the kernel for it.
    constexpr bool clone = Kind == tile_walker::paint_tile_runs_clone || Kind == tile_walker::paint_tile_runs_clone_grain;
    constexpr bool with_grain = Kind == tile_walker::paint_tile_runs_grain ||
                                Kind == tile_walker::paint_tile_runs_clone_grain || Kind == tile_walker::paint_tile_runs_wet;
    const clone_buffer* buffer = clone ? &clone_source_buffer() : nullptr;
    // One tile's width is enough, since runs are cut to the tile's columns.
    uint8_t grain[tile_side];
    // Starts from the clipped first row, so the grain stays tied to picture coordinates however
    // the part was cut. The cursor then steps together with tr, including on rows that have no
    // runs.
    grain_cursor paper(with_grain, tile_top + part.row_first, tile_left);
    for (int32_t tr = part.row_first; tr <= part.row_last; ++tr, paper.next_row()) {
        uint32_t* row_pixels = pixels + tr * tile_side;
        for_each_run(mask, int(tr - pos_v), pos_h, part.col_first, part.col_last,
                     [&](int32_t from, const uint8_t* coverage, int32_t n) {
                         const uint8_t* g = nullptr;
                         if constexpr (with_grain) g = paper.run(from, n, grain);
                         const uint32_t* source = nullptr;
                         if constexpr (Kind == tile_walker::paint_tile_runs_wet) {
                             if (canvas) source = canvas + tr * tile_side + from;
                         } else if constexpr (clone) {
                             // Turns a picture position into a buffer position: with rect.top at
                             // 40, picture row 43 is buffer row 3. The address stays inside the
                             // filled area because paint_tile_runs_common has cut the part to that
                             // rectangle.
                             source = buffer->pixels + int64_t(tile_top + tr - buffer->rect.top) * buffer->stride +
                                      (tile_left + from - buffer->rect.left);
                         }
                         kernel(row_pixels + from, coverage, g, source, n);
                     });
    }
}

}  // namespace

void paint_tile_runs_common(tile_walker kind, const char* mask, int32_t pos_v, int32_t pos_h, Handle tile,
                            Handle canvas_tile, int32_t tile_left, int32_t tile_top, picture* target) {
    const row_kernel kernel = kernel_selection().current_row_kernel;
    if (!kernel || !tile) return;
    tile_part part;
    if (!dab_part_in_tile(mask, pos_v, pos_h, tile_left, tile_top, target, &part)) return;
    if (kind == tile_walker::paint_tile_runs_clone || kind == tile_walker::paint_tile_runs_clone_grain) {
        // Only where the clone buffer holds source pixels.
        const clone_buffer& buffer = clone_source_buffer();
        const auto& b = buffer.rect;
        if (!buffer.pixels) return;
        // The rectangle's exclusive bottom and right become inclusive tile rows and columns here.
        // Without this cut, dab pixels beyond the source would be painted from buffer memory that
        // was not filled for this dab.
        part.row_first = std::max(part.row_first, b.top - tile_top);
        part.row_last = std::min(part.row_last, b.bottom - 1 - tile_top);
        part.col_first = std::max(part.col_first, b.left - tile_left);
        part.col_last = std::min(part.col_last, b.right - 1 - tile_left);
        if (part.row_first > part.row_last || part.col_first > part.col_last) return;
    }
    uint32_t* pixels = tile_data(tile);
    const uint32_t* canvas = canvas_tile ? tile_data(canvas_tile) : nullptr;
    // Turns the run-time kind into a separate instance of the row walk, so the choice is made once
    // per tile.
    switch (kind) {
    case tile_walker::paint_tile_runs_grain:
        return walk_tile_rows<tile_walker::paint_tile_runs_grain>(kernel, mask, pos_v, pos_h, part, pixels, canvas,
                                                                  tile_left, tile_top);
    case tile_walker::paint_tile_runs_clone:
        return walk_tile_rows<tile_walker::paint_tile_runs_clone>(kernel, mask, pos_v, pos_h, part, pixels, canvas,
                                                                  tile_left, tile_top);
    case tile_walker::paint_tile_runs_clone_grain:
        return walk_tile_rows<tile_walker::paint_tile_runs_clone_grain>(kernel, mask, pos_v, pos_h, part, pixels,
                                                                        canvas, tile_left, tile_top);
    case tile_walker::paint_tile_runs_wet:
        return walk_tile_rows<tile_walker::paint_tile_runs_wet>(kernel, mask, pos_v, pos_h, part, pixels, canvas,
                                                                tile_left, tile_top);
    default:
        return walk_tile_rows<tile_walker::paint_tile_runs>(kernel, mask, pos_v, pos_h, part, pixels, canvas,
                                                            tile_left, tile_top);
    }
}

// r is the whole dab and gives the mask's position, while area decides which tiles are visited.
// The clone store passes a smaller area when the source covers part of the dab.
bool walk_dab_tiles(const char* mask, const dab_rect& r, const dab_rect& area, picture* target, tile_walker walker) {
    tile_range t = tiles_under(area, target->canvas);
    for (int32_t row = t.row_first; row <= t.row_last; ++row) {
        for (int32_t col = t.col_first; col <= t.col_last; ++col) {
            undo_save_tile_into(state.undo_owner, target, col, row, state.undo_switch != 0);
            // Read after the undo call, so this is the buffer the map holds once that call is
            // done.
            Handle tile = map_entry(&target->canvas, col, row)->buffer;
            if (!tile) {
                text_alert(kNullTile);
                // The walk stops at the first tile without a buffer. Tiles painted before it keep
                // their paint, and tile_failed tells the caller of the store.
                state.tile_failed = 1;
                return false;
            }
            int32_t tile_left = col * tile_side, tile_top = row * tile_side;
            if (walker == tile_walker::paint_tile_runs_resample)
                paint_tile_runs_resample(mask, r.top - tile_top, r.left - tile_left, tile, tile_left, tile_top, target);
            else
                paint_tile_runs_common(walker, mask, r.top - tile_top, r.left - tile_left, tile, nullptr, tile_left,
                                       tile_top, target);
        }
    }
    return true;
}

uint8_t store_draw_mode(const picture* target) {
    return frisket_draw_mode(current_picture ? current_picture : target);
}

Fixed stroke_direction() { return state.direction; }

void direction_numerator(int64_t* nx, int64_t* ny) {
    // G x dab size is the reach in 16.16. The shift by 14 brings the Fract cosine and sine to the
    // same scale: 1.0 is 0x40000000 and becomes 65536.
    const Fixed gs = FixMul(row_kernels().dab_strengths.G, state.dab_size);
    *nx = FixMul(gs, FracCos(state.direction) >> 14);
    *ny = FixMul(gs, FracSin(state.direction) >> 14);
}

}  // namespace store_walk

using namespace store_walk;

dab_store_state& dab_stores() { return state; }
// Assigns over the same object, so references obtained from dab_stores stay valid.
void reset_dab_stores() { state = dab_store_state{}; }

void pen_store(const char* mask, int16_t v, int16_t h, picture* target) {
    if (!mask || !target || !target->canvas.entries) return;
    dab_rect r;
    if (!place_dab(mask, v, h, target, &r)) return;
    move_clone_marker(v, h, true);
    mark_modified(target);
    // Any walker other than the grain one becomes the plain one, so this store never reads the
    // clone buffer or the wet layer.
    tile_walker walker = kernel_selection().current_tile_walker == tile_walker::paint_tile_runs_grain
                             ? tile_walker::paint_tile_runs_grain
                             : tile_walker::paint_tile_runs;
    walk_dab_tiles(mask, r, r, target, walker);
}

void pen_store_wet(const char* mask, int16_t v, int16_t h, picture* target) {
    if (!mask || !target || !target->canvas.entries || !target->wet_paint_on) return;
    // Set before the first kernel call, since it belongs to the state shared with the row kernels.
    row_kernels().wet_state = current_method().post_diffuse < 1 ? 2 : 0;
    dab_rect r;
    if (!place_dab(mask, v, h, target, &r)) return;
    move_clone_marker(v, h, true);
    mark_modified(target);
    // The stroke's record holds wet-layer tiles: undo exchanges them with the wet layer.
    if (!target->no_undo && state.undo_switch)
        if (undo_record* newest = newest_undo_record(target)) newest->wet = 1;
    tile_range t = tiles_under(r, target->canvas);
    for (int32_t row = t.row_first; row <= t.row_last; ++row) {
        for (int32_t col = t.col_first; col <= t.col_last; ++col) {
            Handle canvas = load_tile(&target->canvas, col, row);
            Handle wet = nullptr;
            if (canvas) {
                // The canvas tile is pinned while the wet tile is prepared, so its handle stays
                // usable. It is unpinned straight after, and no further tile is loaded before the
                // two are painted.
                tile_head(canvas)->flags |= tile_pinned;
                prepare_wet_tile(target, col, row, state.undo_switch != 0);
                tile_head(canvas)->flags &= ~uint32_t(tile_pinned);
                // The wet layer has its own map and dimensions, so its presence and bounds are
                // tested before the entry is looked up. A tile outside them leaves wet null and
                // ends the dab below.
                if (target->wet_layer.entries && col < target->wet_layer.across && row < target->wet_layer.down)
                    wet = map_entry(&target->wet_layer, col, row)->buffer;
            }
            if (!canvas || !wet) {
                text_alert(kNullTile);
                state.tile_failed = 1;
                return;
            }
            int32_t tile_left = col * tile_side, tile_top = row * tile_side;
            // Paint goes into the wet tile; the canvas tile is passed along for the kernel to read
            // as its source.
            paint_tile_runs_common(tile_walker::paint_tile_runs_wet, mask, r.top - tile_top, r.left - tile_left, wet,
                                   canvas, tile_left, tile_top, target);
        }
    }
}

void run_current_dab_store(const char* mask, int16_t v, int16_t h, picture* target) {
    // Returns nothing, so a store that ran into a missing tile is known through tile_failed alone.
    // With no store selected the dab is dropped.
    switch (kernel_selection().current_dab_store) {
    case dab_store::pen_store:
        pen_store(mask, v, h, target);
        break;
    case dab_store::pen_store_wet:
        pen_store_wet(mask, v, h, target);
        break;
    case dab_store::pen_store_clone:
        pen_store_clone(mask, v, h, target);
        break;
    case dab_store::pen_store_smear:
        pen_store_smear(mask, v, h, target);
        break;
    case dab_store::pen_store_alt_1:
        pen_store_alt_1(mask, v, h, target);
        break;
    case dab_store::pen_store_alt_2:
        pen_store_alt_2(mask, v, h, target);
        break;
    case dab_store::pen_store_alt_3:
        pen_store_alt_3(mask, v, h, target);
        break;
    case dab_store::none:
        break;
    }
}
