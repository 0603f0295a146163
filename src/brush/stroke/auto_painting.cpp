/*
 * Lays dabs without the user's hand: at random points of a rectangle, or at the points of a stored
 * pattern with each dab turned to follow the brightness of the clone source. The random runs go on
 * until a count is reached or the mouse is clicked, and one of them splits its rectangle into
 * cells when the tile pool is too small for the whole. The pattern run borrows the canvas's top
 * byte: it writes the source's brightness there, blurs it, reads dab directions from it and at the
 * end puts the old bytes back from the undo record. All runs work through the shared stroke engine
 * and clone state, and each begins its undo record before the first dab.
 */
#include "brush/stroke/auto_painting.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/geometry.h"
#include "base/random.h"
#include "colour/current_colors.h"
#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/stores/clone_source.h"
#include "brush/stores/dab_stores.h"
#include "brush/stroke/collected_stroke.h"
#include "brush/stroke/dab_laying.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/variant/brush_variant.h"
#include "floater/transform_commit.h"
#include "materials/image_hose.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "platform/events/events.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "platform/time/ticks.h"
#include "script/bare_command.h"
#include "script/records.h"
#include "script/registry.h"
#include "selection/frisket_commands.h"
#include "selection/selection_state.h"
#include "shape/shape_conversion.h"
#include "shape/shape_node.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "shell/windows/document_cursor.h"
#include "shell/windows/document_redraw.h"

namespace {

// Shared with other modules through auto_painting(). Clearing auto_clone_running ends the unsplit
// random run after the dab in hand.
auto_painting_state state;

constexpr uint32_t kPatternType = 0x50535432;  // 'PST2'
constexpr int16_t kNozzleAlert = 136;
constexpr int16_t kNoWetLayerAlert = 51;
constexpr int16_t kOutOfMemory = 11;
constexpr int16_t kWetMethodMessage = 215;
constexpr int16_t kNoUndoMessage = 249;
constexpr uint16_t kEventMouseDown = 1;
constexpr uint16_t kMouseAndKeyMask = 14;
constexpr uint32_t kRedrawTicks = 60;  // the window is redrawn once a second at most

void watch_cursor() { set_cursor_by_id(watchCursor); }

Rect moved_rect(Rect r, int dv, int dh) {
    r.top = int16_t(r.top + dv);
    r.bottom = int16_t(r.bottom + dv);
    r.left = int16_t(r.left + dh);
    r.right = int16_t(r.right + dh);
    return r;
}

// Grows `into` by r. Empty rectangles are passed over and the first real one replaces `into`, so
// the zero rectangle a caller starts with does not stretch the union to the origin.
void union_rect(Rect& into, bool& fresh, const Rect& r) {
    if (r.bottom <= r.top || r.right <= r.left) return;
    if (fresh) {
        into = r;
        fresh = false;
        return;
    }
    union_rect_into(r, into);
}

// A clone brush needs offsets: aligned sources take 0, others must have had a clone point.
bool clone_offsets_ready() {
    if (!uses_clone_source()) return true;
    clone_source_state& c = clone_state();
    if (c.clone_aligned) {
        c.clone_offset_h = c.clone_offset_v = 0;
        c.base_offset_h = c.base_offset_v = 0;
    } else if (c.clone_first_dab) {
        SysBeep(1);
        return false;
    }
    // With the flag down, a later run with an unaligned source passes the test above and uses the
    // offsets as they stand, until the flag is set again.
    c.clone_first_dab = 0;
    return true;
}

// True when the pen needs no nozzle or has one. Otherwise the user is asked, and the nozzle is
// looked up again afterwards because the preparing may still leave none.
bool nozzle_ready() {
    if (!(current_pen().pen_flags & pen_nozzle) || current_nozzle()) return true;
    if (caution_alert_centered(kNozzleAlert) != 1) return false;
    prepare_image_hose();
    return current_nozzle() != nullptr;
}

// The dab stores set up for dabs laid one by one into the stroke target, saving into the
// undo record the run has begun.
void begin_single_dabs() {
    take_current_colors();  // the dabs vary the colours as they stand
    select_brush_kernels();
    stroke_state& st = stroke_engine();
    st.stroke_undo_ok = 1;
    st.velocity_memory = 0;
    dab_stores().tile_failed = 0;
    dab_stores().undo_switch = 1;
    // Set only when the target is not the window's own picture, so that a floater's tiles are
    // saved in the document's record. It is worked out from st.target and st.window_picture, so
    // both must be chosen before this function is called.
    dab_stores().undo_owner = st.target && st.window_picture && st.target != st.window_picture ? st.window_picture : nullptr;
}

// Lays one dab at a random point of r, which is in target coordinates. A random word is read as a
// 16.16 fraction: with left 100, right 300 and a word of 32768 (0.5), x is 100 + 0.5 x 200 =
// 200.0. Words are drawn in the order x, y, size, angle, so reordering them changes what a given
// random sequence paints.
Rect lay_random_dab(const Rect& r) {
    const Fixed x = (Fixed(r.left) << 16) + FixMul(Fixed(random_word()), Fixed(r.right - r.left) << 16);
    const Fixed y = (Fixed(r.top) << 16) + FixMul(Fixed(random_word()), Fixed(r.bottom - r.top) << 16);
    const Fixed size = Fixed(random_word()), angle = Fixed(random_word());
    return lay_auto_dab(FixedPoint{x, y}, size, angle, false);
}

}  // namespace

auto_painting_state& auto_painting() { return state; }

// Needs both a source and a method that reads it. The runs here rely on this to demand clone
// offsets and to count the source's tiles as well as the target's.
bool uses_clone_source() {
    const method_block& m = current_method();
    return clone_state().clone_source && (m.use_clone_color || (m.method >= 11 && m.method <= 14));
}

bool mouse_click_pending() {
    // The window layer's input reaches the queue only when it is pumped: a run that lays dabs
    // without waiting for events must let the click in.
    EventRecord probe;
    // A mask of 0 asks for no event type; the call is made only for the pumping.
    EventAvail(0, &probe);
    bool pending = false;
    WalkEventQueue([&pending](const EventRecord& e) {
        if (e.what == kEventMouseDown) pending = true;
        return !pending;
    });
    if (!pending) return false;
    EventRecord e;
    // Once a click is found, the waiting mouse and key events are thrown away with it, so the
    // click that stops a run does not also act on the document. Without a click nothing is
    // removed, and keys typed meanwhile stay queued.
    while (GetNextEvent(kMouseAndKeyMask, &e)) {
    }
    return true;
}

// Tells whether the tiles that dabs centred in `rect` can touch fit in the pool. `rect` is in
// window coordinates, and so is `grown`, which is rect widened by the brush extent and one pixel
// and held to 16 bits. `grown` is filled in even when the answer is false, so callers can also use
// it as the area to redraw.
bool dabs_fit_in_tiles(const Rect& rect, Rect* grown) {
    const Rect e = brush_extent_rect();
    Rect g{int16_t(std::clamp(rect.top + e.top - 1, -32768, 32767)), int16_t(std::clamp(rect.left + e.left - 1, -32768, 32767)),
           int16_t(std::clamp(rect.bottom + e.bottom + 1, -32768, 32767)),
           int16_t(std::clamp(rect.right + e.right + 1, -32768, 32767))};
    *grown = g;
    stroke_state& st = stroke_engine();
    picture* target = st.target;
    if (!target) return false;
    Rect in_target = moved_rect(g, st.origin_dv, st.origin_dh);
    int64_t tiles = count_rect_tiles(target, &in_target);
    if (uses_clone_source()) {
        const clone_source_state& c = clone_state();
        // Cloning reads the same area shifted by the base offsets, and those tiles have to be in
        // the pool together with the target's.
        Rect source = moved_rect(in_target, c.base_offset_v, c.base_offset_h);
        tiles += count_rect_tiles(c.clone_source, &source);
    }
    // Ten tiles are held back: a pool of 100 accepts at most 90.
    return int64_t(tile_pool_state().pool_count) - 10 >= tiles;
}

// Lays whole brush dabs through the stroke engine at random points of `rect` and returns how many.
// Uncounted, it goes on until a click; counted, a count of zero or less lays none.
uint32_t scatter_dabs_in_rect(picture* document, picture* target, const Rect& rect, Rect* area_out, bool counted,
                              int32_t count) {
    if (!document || !target) return 0;
    if (!clone_offsets_ready() || !nozzle_ready()) return 0;
    watch_cursor();
    Rect b;
    stroke_buffer_bounds(&b);
    const Rect area{int16_t(rect.top + b.top - 1), int16_t(rect.left + b.left - 1), int16_t(rect.bottom + b.bottom + 1),
                    int16_t(rect.right + b.right + 1)};
    if (area_out) *area_out = area;
    // The canvas record covers only the grown area, while a floater is saved whole. It is begun
    // before the loop because the dabs are told below not to begin records of their own.
    if (target == document) begin_canvas_undo_rect(document, &area, 72);
    else begin_floater_undo_all(document, 72);
    if (user_abort()) {
        set_user_abort(0);
        InitCursor();
        return 0;
    }
    collected_stroke_state& kept = collected_stroke();
    // Playback mode and the undo flag belong to the shared engine, so both are put back after the
    // loop; leaving either set would change how the next stroke behaves.
    const uint8_t saved_mode = kept.stroke_playback_mode;
    kept.stroke_playback_mode = 1;
    stroke_state& st = stroke_engine();
    const uint8_t saved_began = st.caller_began_undo;
    st.caller_began_undo = 1;  // every copy goes into the one record
    uint32_t rounds = 0;
    while (counted ? int64_t(rounds) < count : true) {
        const Fixed x = (Fixed(rect.left) << 16) + FixMul(Fixed(random_word()), Fixed(rect.right - rect.left) << 16);
        const Fixed y = (Fixed(rect.top) << 16) + FixMul(Fixed(random_word()), Fixed(rect.bottom - rect.top) << 16);
        stroke_dab_at(FixedPoint{x, y}, true);
        ++rounds;
        // A played count stops at a click too.
        if (mouse_click_pending()) break;
    }
    st.caller_began_undo = saved_began;
    kept.stroke_playback_mode = saved_mode;
    InitCursor();
    return rounds;
}

// Lays single random dabs in `rect_in` and returns their number, 0 when the run is refused. The
// order matters: the current floater or shape is made paintable, the stroke target is chosen, the
// undo record is begun, and only then are the stores set up. If the pool can hold the whole area
// one loop does the work; otherwise the area is painted cell by cell.
uint32_t do_auto_clone(const Rect& rect_in, Rect* changed, bool limited, int32_t count) {
    picture* doc = current_picture;
    if (!doc) return 0;
    const method_block& m = current_method();
    if (m.wet_method && !doc->wet_paint_on) {
        stop_alert_centered(kNoWetLayerAlert);
        return 0;
    }
    if (!clone_offsets_ready() || !nozzle_ready()) return 0;
    if (m.method >= 28 && m.method <= 33) select_frisket_display_mode(1);
    // A group cannot take dabs. A shape must have a fill or a visible stroke and is turned into a
    // floater first. This is done before select_stroke_target so that the target is chosen from
    // the converted node.
    if (cruiser* node = doc->current_cruiser; node && node != &doc->node) {
        if (node->type == cruiser_group) return 0;
        if (node->type == cruiser_shape) {
            const shape_node* s = as_shape(node);
            const bool filled = (s->shape_flags & shape_filled) != 0;
            const bool stroked = (s->shape_flags & shape_stroked) != 0 && s->stroke_width > 0;
            if (!(filled || stroked) || !convert_shape_to_floater(node)) return 0;
        } else if (node->type == cruiser_picture && as_picture(node)->reference_kind != 0) {
            commit_floater_transform();
        }
    }
    watch_cursor();
    select_stroke_target();
    stroke_state& st = stroke_engine();
    if (!st.target) return 0;
    disable_all_menus();
    Rect grown;
    const bool fits = dabs_fit_in_tiles(rect_in, &grown);
    if (changed) *changed = grown;
    begin_stroke_undo(73);
    begin_single_dabs();
    // Dabs go into target coordinates.
    const Rect rect = moved_rect(rect_in, st.origin_dv, st.origin_dh);
    uint32_t laid = 0;
    if (fits) {
        state.auto_clone_running = 1;
        uint32_t deadline = TickCount() + kRedrawTicks;
        // The tests follow the dab, so at least one is laid. The redraw is held to an interval
        // because redrawing after each dab would slow the run.
        while (state.auto_clone_running) {
            lay_random_dab(rect);
            ++laid;
            if (TickCount() > deadline) {
                redraw_document_rect(st.window_picture, grown);
                deadline = TickCount() + kRedrawTicks;
            }
            if (mouse_click_pending()) state.auto_clone_running = 0;
            else if (limited && int64_t(laid) >= count) state.auto_clone_running = 0;
        }
        adjust_menus();
        InitCursor();
        return laid;
    }
    // Split run: cells small enough for the tile pool, grown by their shape.
    const int height = rect.bottom - rect.top, width = rect.right - rect.left;
    // Size of the target in tiles of 120 pixels, rounded up: a height of 600 gives 719 / 120 = 5,
    // and 601 gives 6.
    const int tile_rows = std::max(1, (st.target->height + 119) / 120), tile_columns = std::max(1, (st.target->width + 119) / 120);
    int rows = 1, columns = 1;
    // Captures rows and columns by reference, so the same call gives smaller cells as the search
    // below raises them.
    auto cell = [&](int c, int r) {
        const int ch = height / rows, cw = width / columns;
        Rect out{int16_t(rect.top + r * ch), int16_t(rect.left + c * cw), int16_t(rect.top + (r + 1) * ch),
                 int16_t(rect.left + (c + 1) * cw)};
        out.bottom = std::min(out.bottom, rect.bottom);
        out.right = std::min(out.right, rect.right);
        return out;
    };
    // The 1 x 1 split has already failed, so each turn splits first and tests after, cutting the
    // longer side of the cell. In a large target an area 300 high and 600 wide goes to 2 columns
    // (300 x 300), 3 columns (300 x 200), then 2 rows (150 x 200). It ends when all cells fit or
    // neither number may grow further.
    for (;;) {
        const int ch = height / rows, cw = width / columns;
        bool stop = false;
        if (ch <= cw || rows >= tile_columns) {
            if (columns < tile_rows) ++columns;
            else if (rows >= tile_columns) stop = true;
            else ++rows;
        } else {
            ++rows;
        }
        if (stop) break;
        bool all = true;
        for (int c = 0; c < columns && all; ++c)
            for (int r = 0; r < rows && all; ++r) {
                Rect g;
                // Cells are in target coordinates but the test expects window coordinates and adds
                // the origin itself, so the origin is taken off first.
                all = dabs_fit_in_tiles(moved_rect(cell(c, r), -st.origin_dv, -st.origin_dh), &g);
            }
        if (all) break;
    }
    state.split_rows = int16_t(rows);
    state.split_columns = int16_t(columns);
    const int64_t cells = int64_t(rows) * columns;
    // A limited run shares its count out in whole dabs: 1000 over 12 cells gives 83 each, 996 in
    // all. For an unlimited run the share is not known yet; -1 stands until the first cell has
    // been timed.
    int64_t per_cell = limited ? count / cells : -1;
    bool first_pass = true;
    for (;;) {
        for (int c = 0; c < columns; ++c)
            for (int r = 0; r < rows; ++r) {
                const Rect one = cell(c, r);
                // The first cell of an unlimited run is painted for about 60 ticks, and the number
                // of dabs that took becomes the share of each later cell. Timing each cell
                // separately would make the density vary with the speed of the moment.
                const bool timed = first_pass && c == 0 && r == 0 && !limited;
                const uint32_t until = TickCount() + kRedrawTicks;
                int64_t n = 0;
                do {
                    lay_random_dab(one);
                    ++laid;
                    ++n;
                    if (mouse_click_pending()) {
                        InitCursor();
                        return laid;
                    }
                } while (timed ? TickCount() <= until : n < per_cell);
                if (timed) per_cell = n;
                Rect g;
                // Called for g alone, the area to redraw once the cell is done; the answer is not
                // needed.
                dabs_fit_in_tiles(moved_rect(one, -st.origin_dv, -st.origin_dh), &g);
                redraw_document_rect(st.window_picture, g);
            }
        first_pass = false;
        // A limited run makes one pass. An unlimited one repeats its passes with the same share
        // and leaves only through the click test.
        if (limited) break;
    }
    adjust_menus();
    InitCursor();
    return laid;
}

namespace {

struct pattern_point {
    double x, y;
};

// The placement pattern: 'PST2' 1 of the application, x and y of each record as fractions.
bool load_pattern(std::vector<pattern_point>& out) {
    Handle h = GetResource(kPatternType, 1);
    if (!h) return false;
    const Size bytes = GetHandleSize(h);
    int16_t n = 0;
    if (bytes >= 2) std::memcpy(&n, *h, 2);
    // The count in the resource is held to the 12-byte records that are really there: 602 bytes
    // hold (602 - 2) / 12 = 50, whatever a larger count says. A negative count gives an empty
    // pattern, still reported as loaded.
    const int64_t count = std::min<int64_t>(n, bytes >= 2 ? (bytes - 2) / 12 : 0);
    for (int64_t k = 0; k < count; ++k) {
        uint32_t xy[2];
        std::memcpy(xy, *h + 2 + 12 * k, 8);
        // Coordinates are 32-bit fractions of the area, so 0x80000000 becomes 0.5 and the result
        // stays below 1.
        out.push_back({xy[0] / 4294967296.0, xy[1] / 4294967296.0});
    }
    ReleaseResource(h);
    return true;
}

// Does no range check: y and x must lie inside the picture.
uint8_t top_byte_at(picture* p, int32_t y, int32_t x) {
    uint32_t v = 0;
    read_tile_row(&p->canvas, int16_t(y), int16_t(x), 1, &v);
    return uint8_t(v >> 24);
}

// The contrast of the brightness channel over distance d: up and minus right, true when
// their sizes add up to 15 at least.
bool sample_contrast(picture* p, const Rect& r, double fx, double fy, int d, int* up, int* right) {
    int32_t x = r.left + int32_t((r.right - r.left) * fx), y = r.top + int32_t((r.bottom - r.top) * fy);
    if (x >= p->width) x = p->width - 1;
    if (y >= p->height) y = p->height - 1;
    const int c = top_byte_at(p, y, x);
    // Neighbours past the top or right edge are replaced by the edge pixel. With 100 at the
    // centre, 110 above and 94 to the right, u is 10 and rt is -6; the sizes add up to 16, enough
    // to count as contrast.
    const int u = top_byte_at(p, std::max(y - d, 0), x) - c;
    const int rt = top_byte_at(p, y, std::min<int32_t>(x + d, p->width - 1)) - c;
    *up = u;
    *right = -rt;
    return std::abs(u) + std::abs(rt) >= 15;
}

}  // namespace

// Looks farther and farther from the point until the brightness changes enough, then returns a
// direction across that change, in half turns. Brighter above only gives 0.5 - 0.5 = 0; brighter
// to the right only gives 0.5. The result runs from -0.5 to 1.5 and the caller wraps it. A flat
// neighbourhood, or an area less than 6 pixels wide, gives 0.
double auto_dab_direction(picture* p, const Rect& r, double fx, double fy) {
    const int width = r.right - r.left;
    for (int d = 2; d < std::min(width / 2, 119); ++d) {
        int up = 0, right = 0;
        if (sample_contrast(p, r, fx, fy, d, &up, &right)) return 0.5 - std::atan2(double(up), double(-right)) / M_PI;
    }
    return 0;
}

namespace {

// The top bytes back from the undo record's copies.
void restore_top_bytes(picture* p, const Rect& r) {
    const int width = r.right - r.left;
    std::vector<uint32_t> now(static_cast<size_t>(width)), before(static_cast<size_t>(width));
    for (int y = r.top; y < r.bottom; ++y) {
        read_tile_row(&p->canvas, int16_t(y), r.left, int16_t(width), now.data());
        read_tile_row_before(p, int16_t(y), r.left, int16_t(width), before.data());
        // Colour is kept from the painted canvas and only the top byte is taken from the saved
        // copy, so the dabs survive. The undo record must cover r.
        for (int x = 0; x < width; ++x) now[size_t(x)] = (now[size_t(x)] & 0xFFFFFF) | (before[size_t(x)] & 0xFF000000u);
        write_tile_row(&p->canvas, int16_t(y), r.left, int16_t(width), now.data());
    }
}

// Takes back the whole run, dabs and borrowed top bytes alike, through the record auto_paint_area
// began.
void cancel_auto_paint() {
    progress_end();
    apply_undo(true);
}

}  // namespace

// Replaces each top byte in r by the mean over a disc, `passes` times. On a cancel it returns
// false with the canvas half done, and the caller must undo.
bool blur_top_byte_disc(picture* p, const Rect& r, double radius, int16_t passes) {
    const int R = int(std::floor(radius));
    std::vector<int> half(size_t(2 * R + 1));
    for (int i = 0; i < R; ++i) {
        // Half width of the disc in row i, from the circle equation. Radius 4 gives 0, 2, 3, 3, 4,
        // 3, 3, 2, 0, so count is 49 pixels.
        half[size_t(i)] = int(std::floor(std::sqrt(double(i) * (2 * radius - i))));
        half[size_t(2 * R - i)] = half[size_t(i)];
    }
    half[size_t(R)] = R;
    int count = 0;
    for (int w : half) count += 2 * w + 1;
    const int height = r.bottom - r.top, width = r.right - r.left;
    const int sh = height + 2 * R, sw = width + 2 * R;
    // A copy of the top bytes, R wider than r on each side. Sums are taken from it because rows
    // are written back during the pass and would otherwise feed into their neighbours.
    std::vector<uint8_t> window(size_t(sh) * sw);
    std::vector<uint32_t> row(size_t(std::max(sw, width)));
    Str255 caption;
    GetIndString(caption, 1, 3);
    for (int pass = 0; pass < passes; ++pass) {
        if (pass == 0) progress_start(caption);
        // The window of the previous pass's values, edges repeated.
        for (int y = 0; y < sh; ++y) {
            const int py = std::clamp(r.top - R + y, 0, p->height - 1);
            const int x0 = std::max(r.left - R, 0), x1 = std::min(r.right + R, int(p->width));
            read_tile_row(&p->canvas, int16_t(py), int16_t(x0), int16_t(x1 - x0), row.data());
            for (int x = 0; x < sw; ++x) {
                const int px = std::clamp(r.left - R + x, x0, x1 - 1);
                window[size_t(y) * sw + x] = uint8_t(row[size_t(px - x0)] >> 24);
            }
        }
        for (int y = 0; y < height; ++y) {
            // Progress runs over all passes together: row 50 of 100 in the second of 4 passes is
            // 150 / 400 of 65535, or 24575.
            const uint32_t fraction = uint32_t((int64_t(y) + int64_t(height) * pass) * 65535 / (int64_t(height) * passes));
            if (progress_update(uint16_t(fraction))) {
                progress_end();
                return false;
            }
            read_tile_row(&p->canvas, int16_t(r.top + y), r.left, int16_t(width), row.data());
            for (int x = 0; x < width; ++x) {
                int sum = 0;
                for (int i = 0; i <= 2 * R; ++i) {
                    const uint8_t* line = &window[size_t(y + i) * sw + size_t(x + R)];
                    for (int j = -half[size_t(i)]; j <= half[size_t(i)]; ++j) sum += line[j];
                }
                // Adding half the count rounds the mean to the nearest value; it cannot pass 255,
                // so the shift leaves the colour bits alone.
                row[size_t(x)] = (row[size_t(x)] & 0xFFFFFF) | (uint32_t((sum + count / 2) / count) << 24);
            }
            write_tile_row(&p->canvas, int16_t(r.top + y), r.left, int16_t(width), row.data());
        }
    }
    if (passes > 0) progress_end();
    return true;
}

// False means the user cancelled and the canvas was undone. A refusal, such as a missing source or
// a selection that is not a plain rectangle, returns true with `changed` empty.
bool auto_paint_area(float coverage, float blur_radius, int16_t blur_passes, Rect* changed) {
    *changed = Rect{0, 0, 0, 0};
    picture* doc = current_picture;
    picture* source = clone_state().clone_source;
    if (!doc || !source) return true;
    if (current_method().wet_method) {
        message_alert(kWetMethodMessage);
        return true;
    }
    bool is_rect = false, floating = false;
    if (!get_selection_kind_or_all(doc, &is_rect, &floating) || !is_rect || floating) return true;
    Rect r = doc->node.bounds;
    r.top = std::max<int16_t>(r.top, 0);
    r.left = std::max<int16_t>(r.left, 0);
    r.bottom = std::min(r.bottom, doc->height);
    r.right = std::min(r.right, doc->width);
    const int height = r.bottom - r.top, width = r.right - r.left;
    if (height < 1 || width < 1) return true;
    std::vector<pattern_point> pattern;
    if (!load_pattern(pattern)) return true;
    if (!begin_canvas_undo_rect(doc, &r, id_auto_mardel) || user_abort()) {
        progress_end();
        if (user_abort()) return true;
    }
    // Both the cancel and the restoring of the top bytes depend on this record, so nothing is
    // written unless the newest one belongs to this command.
    const undo_record* newest = newest_undo_record(doc);
    if (!newest || newest->command_id != id_auto_mardel) {
        message_alert(kNoUndoMessage);
        return true;
    }
    // The brightness channel: each canvas pixel's top byte takes the brightness of the source
    // pixel the clone offsets map it to (0 outside the source).
    const clone_source_state& c = clone_state();
    std::vector<uint32_t> row(static_cast<size_t>(width));
    for (int y = r.top; y < r.bottom; ++y) {
        read_tile_row(&doc->canvas, int16_t(y), r.left, int16_t(width), row.data());
        const int sy = y + c.clone_offset_v;
        for (int x = 0; x < width; ++x) {
            const int sx = r.left + x + c.clone_offset_h;
            uint32_t s = 0;
            if (sy >= 0 && sy < source->height && sx >= 0 && sx < source->width)
                read_tile_row(&source->canvas, int16_t(sy), int16_t(sx), 1, &s);
            // The weights add up to 100 and the 50 rounds: white gives 255, pure green (59 x 255 +
            // 50) / 100 = 150.
            const uint32_t light = (30 * ((s >> 16) & 0xFF) + 59 * ((s >> 8) & 0xFF) + 11 * (s & 0xFF) + 50) / 100;
            row[size_t(x)] = (row[size_t(x)] & 0xFFFFFF) | (light << 24);
        }
        write_tile_row(&doc->canvas, int16_t(y), r.left, int16_t(width), row.data());
    }
    if (!blur_top_byte_disc(doc, r, blur_radius, blur_passes)) {
        cancel_auto_paint();
        return false;
    }

    const pen_block& pen = current_pen();
    // Dab radius in pixels: a min_size of 10.0 gives 5, or 7.5 with tip 4.
    const double rr = pen.min_size / 65536.0 * (pen.brush_tip == 4 ? 0.75 : 0.5);
    const double thinness = pen.thinness / 65536.0;
    const int n = int(pattern.size());
    // A zero size, thinness or pattern lays nothing.
    if (rr > 0 && thinness > 0 && n > 0) {
        // v is how many copies of the pattern give the wanted coverage. For 400 x 300 pixels,
        // radius 5, thinness 1, coverage 2 and 100 points it is about 30.6, so G is 6 and step
        // 0.181. Six steps reach 1.09, and points at 1 or beyond are skipped. When v is below 1
        // the step exceeds 1 and only part of the single copy falls inside, which keeps the
        // density.
        const double v = double(width) * height / (thinness * rr * rr * M_PI) * coverage / n;
        const int G = std::max(1, int(std::ceil(std::sqrt(v))));
        const double step = 1 / std::sqrt(v);
        stroke_state& st = stroke_engine();
        // The canvas itself is the target with no origin shift, so dab positions are canvas
        // coordinates. This has to be set before begin_single_dabs.
        st.target = st.window_picture = doc;
        st.origin_dh = st.origin_dv = 0;
        begin_single_dabs();
        Str255 caption;
        GetIndString(caption, 1, 4);
        progress_start(caption);
        const int64_t total = int64_t(n) * G * G;
        int64_t done = 0;
        bool fresh = true;
        for (int gy = 0; gy < G; ++gy)
            for (int gx = 0; gx < G; ++gx)
                for (const pattern_point& pp : pattern) {
                    if (progress_update(uint16_t(done++ * 65535 / total))) {
                        cancel_auto_paint();
                        *changed = Rect{0, 0, 0, 0};
                        return false;
                    }
                    const double fx = pp.x * step + gx * step, fy = pp.y * step + gy * step;
                    if (!(fx < 1.0 && fy < 1.0)) continue;
                    // Read from the blurred brightness in the canvas's top byte, which is why the
                    // old bytes are put back only after the last dab.
                    const double direction = auto_dab_direction(doc, r, fx, fy);
                    const FixedPoint at{Fixed(std::floor((r.left + fx * width) * 65536.0 + 0.5)),
                                        Fixed(std::floor((r.top + fy * height) * 65536.0 + 0.5))};
                    // Keeping the low 16 bits wraps the direction into one half turn: 1.25 is
                    // 81920, which becomes 16384, or 0.25. Opposite directions thus give the same
                    // dab angle.
                    const Fixed angle = Fixed(uint16_t(int32_t(direction * 65536.0 + 0.5)));
                    union_rect(*changed, fresh, lay_auto_dab(at, 0, angle, true));
                }
        progress_end();
    }
    restore_top_bytes(doc, r);
    return true;
}

// Runs the pattern painting with coverage 2 and four blur passes of radius 4. The command is
// recorded for scripts only after a run that was not cancelled, and a pending abort is cleared so
// it does not stop the next command.
bool do_auto_mardel() {
    picture* doc = current_picture;
    if (!doc || doc->node.type == cruiser_group) return false;
    Rect changed;
    const bool done = auto_paint_area(2.0f, 4.0f, 4, &changed);
    if (!done || user_abort()) {
        set_user_abort(0);
        return false;
    }
    record_command(id_auto_mardel);
    if (changed.bottom > changed.top && changed.right > changed.left) invalidate_image_rect(doc, &changed);
    doc->modified = 1;
    adjust_menus();
    return true;
}

void auto_mardel_item(int16_t, uint16_t) { do_auto_mardel(); }

// Playing runs the command directly; the other script operations are left to the shared handler
// for commands without arguments.
bool auto_mardel(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    if (op == op_play) return do_auto_mardel();
    return bare_command(op, s, arg, "auto_mardel", id_auto_mardel, requires_picture, auto_mardel, "auto_mardel\n",
                        [] {}, 2);
}
