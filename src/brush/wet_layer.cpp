/*
 * Moves wet paint between nearby pixels of the wet layer, marks paint frozen or thawed, and merges
 * the layer into the canvas. A diffusion outsets the rectangle, saves it for undo, then slides a
 * five-row window down it once per pass. Each window row is held twice: the read copy stays as
 * loaded and decides where paint goes, while the write copy collects the moves and returns to the
 * layer. With a frisket mode set, the canvas's top byte weights each move.
 */
#include "brush/wet_layer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "brush/kernels/paper_grain.h"
#include "picture/pixelops/colour_math.h"
#include "picture/pixelops/density_tables.h"
#include "picture/tiles/density_row.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "selection/frisket_draw.h"
#include "ui/alerts.h"

namespace {

// Stands for no paint in the read rows. Its colour channels are all 255, so an empty neighbour
// compares as white and draws paint.
constexpr uint32_t empty_wet = 0xFFFFFFFF;
constexpr int16_t no_memory_message = 11;

bool wet_ready(const picture* p) {
    return p && p->wet_paint_on && p->wet_holds_paint && p->wet_layer.entries;
}

bool wet_tile_exists(tile_map* map, int32_t column, int32_t row) {
    return !(map_entry(map, column, row)->offset & tile_no_disk_copy);
}

// Every pixel of the existing wet tiles the rect touches, through op; the tiles turn dirty.
template <typename Op>
void for_wet_tiles_in(picture* p, const Rect& rect, Op op) {
    if (!wet_ready(p)) return;
    tile_map* map = &p->wet_layer;
    const int32_t r0 = std::max(0, rect.top / tile_side), c0 = std::max(0, rect.left / tile_side);
    const int32_t r1 = std::min(map->down - 1, (rect.bottom + tile_side - 2) / tile_side);
    const int32_t c1 = std::min(map->across - 1, (rect.right + tile_side - 2) / tile_side);
    for (int32_t row = r0; row <= r1; ++row)
        for (int32_t c = c0; c <= c1; ++c) {
            if (!wet_tile_exists(map, c, row)) continue;
            Handle h = load_tile(map, c, row);
            if (!h) continue;
            uint32_t* px = tile_data(h);
            // Zero pixels are passed over; otherwise freezing would set the mark on them and they
            // would no longer read as empty.
            for (int i = 0; i < tile_pixels; ++i)
                if (px[i]) px[i] = op(px[i]);
            mark_tile_dirty(h);
        }
}

uint32_t channel(uint32_t v, int shift) { return (v >> shift) & 0xFF; }

// The largest channel rise from the centre to a neighbour, with the grain's slope added
// when the rise is clear.
int32_t lift_of(uint32_t centre, uint32_t neighbour, int32_t grain_centre, int32_t grain_neighbour) {
    int32_t lift = -256;
    for (int shift = 16; shift >= 0; shift -= 8)
        lift = std::max(lift, int32_t(channel(neighbour, shift)) - int32_t(channel(centre, shift)));
    // From 0x204060 to an empty neighbour the rises are 223, 191 and 159, so the lift is 223;
    // grain rising from 100 to 140 adds 20 and gives 243. Higher grain thus draws paint, lower
    // grain holds it back, and a rise of 4 or less ignores the grain.
    if (lift > 4) lift += (grain_neighbour - grain_centre) / 2;
    return lift;
}

// Buffers of one diffusion: five read rows, five write rows, five canvas rows (masked), and
// the scratch row; the sets rotate so that index 2 is the centre row.
struct window_rows {
    Ptr blocks[16] = {};
    uint32_t* read[5] = {};
    uint32_t* write[5] = {};
    uint32_t* canvas[5] = {};
    uint32_t* scratch = nullptr;

    bool allocate(int32_t width, bool masked) {
        const Size bytes = Size(width) * 4;
        // Block 0 is the scratch row, 1 to 5 the read rows, 6 to 10 the write rows and 11 to 15
        // the canvas rows, which only a masked run needs.
        const int n = masked ? 16 : 11;
        for (int i = 0; i < n; ++i) {
            blocks[i] = NewPtrClear(bytes);
            if (!blocks[i]) return false;
        }
        scratch = reinterpret_cast<uint32_t*>(blocks[0]);
        for (int i = 0; i < 5; ++i) {
            read[i] = reinterpret_cast<uint32_t*>(blocks[1 + i]);
            write[i] = reinterpret_cast<uint32_t*>(blocks[6 + i]);
            if (masked) canvas[i] = reinterpret_cast<uint32_t*>(blocks[11 + i]);
        }
        return true;
    }
    ~window_rows() {
        for (Ptr b : blocks)
            if (b) DisposePtr(b);
    }
    // Moves each set up one row: slot 1 becomes slot 0, and the old slot 0 comes round to slot 4,
    // where load_row overwrites it. The three sets turn together so that one slot number means the
    // same picture row in all of them.
    void rotate() {
        std::rotate(read, read + 1, read + 5);
        std::rotate(write, write + 1, write + 5);
        std::rotate(canvas, canvas + 1, canvas + 5);
    }
};

struct pass_context {
    picture* p;
    window_rows* rows;
    int16_t start, count;
    bool masked;
    bool outside_sense;  // the frisket mode's flag: weights are 255 minus the mask byte
};

// The write copy is taken before the empty pixels are filled. It therefore keeps 0 where there is
// no paint; copied afterwards, 0xFFFFFFFF would be written back to the layer as if it were paint.
void load_row(pass_context& c, int slot, int32_t y) {
    window_rows& w = *c.rows;
    read_tile_row(&c.p->wet_layer, int16_t(y), c.start, c.count, w.read[slot]);
    copy_pixels(w.write[slot], w.read[slot], uint16_t(c.count));
    fill_empty_pixels(w.read[slot], c.count);
    if (c.masked) read_tile_row(&c.p->canvas, int16_t(y), c.start, c.count, w.canvas[slot]);
}

int32_t mask_weight(const pass_context& c, int slot, int32_t i) {
    const uint32_t m = c.rows->canvas[slot][i] >> 24;
    return int32_t(c.outside_sense ? 255 - m : m);
}

// The receiving pixel of a direction, as (row slot, column index) in the window.
void target_of(int dir, int32_t i, const uint8_t* const g[5], int32_t gi, int* slot, int32_t* col) {
    // Chooses between two pixels beside the diagonal by the higher grain. For direction 1 at
    // column 10, grain 120 at slot 0, column 11 beats 90 at slot 1, column 12, so the paint goes
    // two rows up and one column right. On equal grain the last argument decides.
    auto pick = [&](int s1, int32_t d1, int s2, int32_t d2, bool first_on_equal) {
        const int32_t a = g[s1][gi + d1], b = g[s2][gi + d2];
        const bool first = a > b || (a == b && first_on_equal);
        *slot = first ? s1 : s2;
        *col = i + (first ? d1 : d2);
    };
    switch (dir) {
    case 0: *slot = 0; *col = i; return;
    case 2: *slot = 2; *col = i + 2; return;
    case 4: *slot = 4; *col = i; return;
    case 6: *slot = 2; *col = i - 2; return;
    case 1: pick(0, 1, 1, 2, false); return;
    case 3: pick(4, 1, 3, 2, true); return;
    case 5: pick(4, -1, 3, -2, false); return;
    default: pick(0, -1, 1, -2, true); return;
    }
}

int32_t density_index(int32_t d) { return std::clamp(d, 0, kDensityOutputEntries - 1); }

// The amount comes from the read pixels but is applied to the present write pixels, so moves from
// several centres into one pixel add up. Each channel moves three eighths of its density
// difference: a difference of 800 moves 300.
uint32_t moved_pixels(uint32_t centre_now, uint32_t target_now, uint32_t centre_read,
                      uint32_t target_read, uint32_t* target_out) {
    const int16_t* fwd = density_table();
    const uint8_t* back = density_output_table();
    uint32_t c_out = 0, t_out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        int32_t d = int32_t(fwd[channel(centre_read, shift)]) - int32_t(fwd[channel(target_read, shift)]);
        if (d < 0) d = 0;
        const int32_t amount = 3 * d / 8;
        // A write pixel of 0 has no paint and counts as white, not as black.
        const int32_t cd = centre_now ? fwd[channel(centre_now, shift)] : fwd[255];
        const int32_t td = target_now ? fwd[channel(target_now, shift)] : fwd[255];
        c_out |= uint32_t(back[density_index(cd - amount)]) << shift;
        t_out |= uint32_t(back[density_index(td + amount)]) << shift;
    }
    *target_out = t_out | wet_diffused_byte;
    // The byte 0x41 has the frozen bit clear, so moved paint can move again in the next pass.
    return c_out | wet_diffused_byte;
}

void diffuse_row(pass_context& c, int32_t y, const paper_grain& grain) {
    window_rows& w = *c.rows;
    const int32_t n = c.count;
    // Grain of the five rows over the window's columns.
    static thread_local uint8_t grain_rows[5][32768 + 8];
    const uint8_t* g[5];
    for (int s = 0; s < 5; ++s) {
        read_brush_grain_row(grain, y - 2 + s, c.start, n, grain_rows[s]);
        g[s] = grain_rows[s];
    }
    static const int orth_dir[4] = {0, 2, 4, 6};
    static const int orth_slot[4] = {0, 2, 4, 2};
    static const int32_t orth_dx[4] = {0, 2, 0, -2};
    static const int diag_dir[4] = {7, 1, 3, 5};
    static const int diag_slot[4] = {0, 0, 4, 4};
    static const int32_t diag_dx[4] = {-2, 2, 2, -2};
    // Two columns are left at either end because neighbours and targets lie up to two columns
    // away; with n = 5 only index 2 is treated.
    for (int32_t i = 2; i <= n - 3; ++i) {
        const uint32_t centre = w.read[2][i];
        if (centre == empty_wet || (centre & wet_frozen_mark)) continue;
        int32_t m = 255;
        if (c.masked) {
            m = mask_weight(c, 2, i);
            if (m == 0) continue;
        }
        const int32_t gc = g[2][i];
        int orth = -1, diag = -1;
        int32_t orth_lift = 2, diag_lift = 2;
        for (int k = 0; k < 4; ++k) {
            const int32_t x = i + orth_dx[k];
            const int32_t lift = lift_of(centre, w.read[orth_slot[k]][x], gc, g[orth_slot[k]][x]);
            if (lift > orth_lift) orth_lift = lift, orth = orth_dir[k];
        }
        for (int k = 0; k < 4; ++k) {
            const int32_t x = i + diag_dx[k];
            const int32_t lift = lift_of(centre, w.read[diag_slot[k]][x], gc, g[diag_slot[k]][x]);
            if (lift > diag_lift) diag_lift = lift, diag = diag_dir[k];
        }
        int dir = orth;
        // A diagonal wins only when its lift is more than five quarters of the straight one:
        // against 40, a lift of 50 stays straight (200 > 200 fails) and 51 goes diagonal (204 >
        // 200).
        if (diag >= 0 && (orth < 0 || 4 * diag_lift > 5 * orth_lift)) dir = diag;
        if (dir < 0) continue;
        int slot;
        int32_t col;
        target_of(dir, i, g, i, &slot, &col);
        uint32_t target_new;
        const uint32_t centre_new = moved_pixels(w.write[2][i], w.write[slot][col], centre,
                                                 w.read[slot][col], &target_new);
        if (!c.masked) {
            w.write[2][i] = centre_new;
            w.write[slot][col] = target_new;
            continue;
        }
        // An empty pixel is blended as white, since 0 would mix in black.
        const uint32_t old_c = w.write[2][i] ? w.write[2][i] : empty_wet;
        w.write[2][i] = (m == 255 ? centre_new : blend_rgb_dithered(old_c, centre_new, uint16_t(m * 257)))
                        | wet_diffused_byte;
        const int32_t tm = mask_weight(c, slot, col);
        if (tm == 0) continue;
        const uint32_t old_t = w.write[slot][col] ? w.write[slot][col] : empty_wet;
        w.write[slot][col] = (tm == 255 ? target_new : blend_rgb_dithered(old_t, target_new, uint16_t(tm * 257)))
                             | wet_diffused_byte;
    }
}

void run_passes(picture* p, const Rect& r, int16_t passes, bool masked) {
    window_rows rows;
    if (!rows.allocate(p->width, masked)) {
        message_alert(no_memory_message);
        return;
    }
    pass_context c{p, &rows, 0, 0, masked, frisket_draw_mode(p) == 2};
    // Two extra columns on either side serve as neighbours: a rect from 10 to 50 gives start 8 and
    // count 44, so centres run over columns 10 to 49.
    c.start = int16_t(std::max(r.left - 2, 0));
    c.count = int16_t(std::min(r.right - c.start + 2, p->width - c.start));
    const int32_t y0 = std::max<int32_t>(r.top, 2), y1 = std::min<int32_t>(r.bottom, p->height - 2);
    if (c.count < 5 || y0 >= y1) return;
    const paper_grain& grain = current_paper_grain();
    for (int16_t pass = 0; pass < passes; ++pass) {
        // Fills slots 1 to 4, since the loop rotates before it loads; the first centre row, y0,
        // then sits in slot 2.
        for (int s = 0; s < 4; ++s) load_row(c, s + 1, y0 - 2 + s);
        for (int32_t y = y0; y < y1; ++y) {
            rows.rotate();
            load_row(c, 4, y + 2);
            diffuse_row(c, y, grain);
            // Row y - 2 is finished here: the next centre reaches up no further than y - 1.
            write_tile_row_undoable(&p->wet_layer, int16_t(y - 2), c.start, c.count, rows.write[0]);
        }
        // The rows still in the window received moves too: written back, so no paint is lost.
        for (int s = 1; s <= 4; ++s)
            if (y1 - 3 + s < p->height)
                write_tile_row_undoable(&p->wet_layer, int16_t(y1 - 3 + s), c.start, c.count, rows.write[s]);
    }
}

// The outset, clipped rect; false when nothing is left or the undo copy was cancelled.
bool begin_diffusion(picture* p, Rect* rect, int16_t passes, uint8_t add_to_current_undo, Rect* r) {
    if (!wet_ready(p) || passes < 1) return false;
    if (CursHandle watch = GetCursor(watchCursor)) {
        SetCursor(*watch);
        DisposeHandle(reinterpret_cast<Handle>(watch));
    }
    // Paint moves at most two rows and two columns per pass, so 3 passes turn the span 100 to 200
    // into 94 to 206 before clipping.
    const int32_t out = 2 * int32_t(passes);
    r->top = int16_t(std::max<int32_t>(rect->top - out, 0));
    r->left = int16_t(std::max<int32_t>(rect->left - out, 0));
    r->bottom = int16_t(std::min<int32_t>(rect->bottom + out, p->height));
    r->right = int16_t(std::min<int32_t>(rect->right + out, p->width));
    if (r->bottom <= r->top || r->left >= r->right) return false;
    Rect& changed = p->view.dirty_rect;
    if (changed.bottom <= changed.top || changed.right <= changed.left) changed = *r;
    else changed = {std::min(changed.top, r->top), std::min(changed.left, r->left),
                    std::max(changed.bottom, r->bottom), std::max(changed.right, r->right)};
    undo_save_wet_rect(p, r, wet_pass_command_code, add_to_current_undo == 0);
    if (user_abort()) return false;
    *rect = *r;
    return true;
}

}  // namespace

void fill_empty_pixels(uint32_t* row, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (row[i] == 0) row[i] = empty_wet;
}

void freeze_wet_rect(picture* p, const Rect& rect) {
    for_wet_tiles_in(p, rect, [](uint32_t v) { return v | wet_frozen_mark; });
}

void thaw_wet_rect(picture* p, const Rect& rect) {
    for_wet_tiles_in(p, rect, [](uint32_t v) { return v & ~wet_frozen_mark; });
}

void diffuse_wet_layer(picture* p, Rect* rect, int16_t passes, uint8_t add_to_current_undo) {
    Rect r;
    if (!begin_diffusion(p, rect, passes, add_to_current_undo, &r)) return;
    if (frisket_draw_mode(p)) {
        diffuse_wet_layer_masked(p, rect, passes);
        return;
    }
    run_passes(p, r, passes, false);
}

// Does no outsetting and no undo saving of its own; diffuse_wet_layer has done both before it
// calls here.
void diffuse_wet_layer_masked(picture* p, Rect* rect, int16_t passes) {
    if (!wet_ready(p) || !rect) return;
    run_passes(p, *rect, passes, true);
}

// Merges tile by tile. Without a record, because undo is off, begin_undo failed or the caller's
// record is of another kind, the paint is merged all the same but no wet tiles are kept.
void dry_wet_layer(picture* p, int16_t mode) {
    if (!wet_ready(p)) return;
    undo_record* record = nullptr;
    if (mode == 1 && !p->no_undo && begin_undo(p, 22, dry_command_code)) {
        record = newest_undo_record(p);
        if (record) record->option = 1;
    } else if (mode == 2 && !p->no_undo) {
        record = newest_undo_record(p);
        if (record && record->kind != 22 && record->kind != 23) record = nullptr;
    }
    tile_map* wet = &p->wet_layer;
    for (int32_t row = 0; row < wet->down; ++row)
        for (int32_t c = 0; c < wet->across; ++c) {
            if (!wet_tile_exists(wet, c, row)) continue;
            undo_save_tile(p, c, row, record != nullptr);
            Handle canvas_tile = access_tile(&p->canvas, c, row);
            Handle wet_tile = load_tile(wet, c, row);
            if (!canvas_tile || !wet_tile) continue;
            pin_tile(wet_tile);
            composite_density_row(tile_data(canvas_tile), tile_data(wet_tile), int16_t(tile_pixels), 1);
            unpin_tile(wet_tile);
            mark_tile_dirty(canvas_tile);
        }
    if (record) {
        // The swap puts the wet tiles in the undo record and the record's former grid in the
        // picture. It must come before clear_tile_map, which would otherwise empty the tiles that
        // undo needs. The owners are set again once the maps have changed places.
        std::swap(p->wet_layer, record->second_grid);
        set_tile_map_owner(&p->wet_layer, p);
        set_tile_map_owner(&record->second_grid, p);
    }
    p->wet_holds_paint = 0;
    clear_tile_map(&p->wet_layer);
}
