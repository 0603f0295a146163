#include "brush/stroke/stroke_engine.h"

#include <algorithm>
#include <climits>

#include "brush/kernels/kernel_selection.h"
#include "brush/stores/clone_source.h"
#include "brush/stores/dab_stores.h"
#include "brush/stroke/dab_laying.h"
#include "floater/composite_row.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "picture/pixelops/colour_math.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/fixmath.h"
#include "platform/time/ticks.h"
#include "shell/prefs/preferences.h"
#include "base/fixed_math.h"
#include "shell/windows/current_document.h"
#include "shell/windows/document_redraw.h"

namespace {

stroke_state state;

constexpr Fixed kStartSpeed = 10 << 16;
constexpr int64_t kLongestStep = int64_t(1) << 30;  // 16384 pixels

Fixed held(int64_t v) { return Fixed(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

void union_into(Rect& into, uint8_t& fresh, const Rect& r) {
    if (fresh) {
        into = r;
        fresh = 0;
        return;
    }
    into.top = std::min(into.top, r.top);
    into.left = std::min(into.left, r.left);
    into.bottom = std::max(into.bottom, r.bottom);
    into.right = std::max(into.right, r.right);
}

void draw_pending() {
    redraw_document_rect(state.window_picture, state.pending);
    state.pending_fresh = 1;
    union_into(state.drawn, state.drawn_fresh, state.pending);
}

uint32_t pixel_at(picture* p, int32_t h, int32_t v) {
    uint32_t value = 0;
    if (!p || h < 0 || v < 0 || h >= p->width || v >= p->height) return 0;
    tile_map* map = current_method().wet_method && p->wet_layer.entries ? &p->wet_layer : &p->canvas;
    read_tile_row(map, int16_t(v), int16_t(h), 1, &value);
    return value;
}

Fixed step_for(Fixed ux, Fixed uy) {
    const method_block& m = current_method();
    Fixed e = fixed_hypot(FixMul(state.matrix[0], ux) + FixMul(state.matrix[2], uy),
                          FixMul(state.matrix[1], ux) + FixMul(state.matrix[3], uy));
    Fixed step = FixMul(FixMul(m.advance, e), state.dab_size);
    if (step < m.min_advance) step = m.min_advance;
    return std::max(step, kMinimumDabStep);
}

}  // namespace

stroke_state& stroke_engine() { return state; }
void reset_stroke_engine() { state = stroke_state{}; }

bool begin_stroke_undo(uint16_t code) {
    picture* t = state.target;
    const method_block& m = current_method();
    uint8_t option = (m.method >= 28 && m.method <= 33) || (t && t->mask_view) ? 1 : 0;
    state.stroke_undo_ok = t && begin_canvas_undo(t, option, code) ? 1 : 0;
    return state.stroke_undo_ok != 0;
}

void stroke_first_point(stroke_point& p) {
    state.started = 1;
    state.painting = 0;
    state.target = state.window_picture = current_picture;
    record_stroke_start();
    record_stroke_point(p);
    if (!state.target) return;
    const method_block& m = current_method();
    state.redraw_enabled = 1;
    const int32_t h = p.x >> 16, v = p.y >> 16;
    uint32_t colour = current_colors().current_color;
    if (m.use_clone_color) {
        // Without a clone source a clone-colour stroke lays nothing; its points still record.
        picture* source = clone_state().clone_source;
        if (!source) return;
        colour = composite_pixel_at(source, h, v) & 0xFFFFFF;
    } else if (m.resaturation_complement != 0) {
        uint32_t under = pixel_at(state.target, h, v);
        colour = m.resaturation_complement == 0xFFFF ? under & 0xFFFFFF
                                                     : blend_rgb_dithered(colour, under, m.resaturation_complement);
    }
    state.previous_color = colour;
    if (prefs().prefs_flags & prefs_clone_crosshair) forget_clone_source_marker();
    state.painting = 1;
    state.pending_fresh = state.drawn_fresh = state.bounds_fresh = 1;
    state.last_redraw = TickCount();
    state.dab_counter = 0;
    stroke_dabs_begin(p);
}

void stroke_next_point(stroke_point& p) {
    if (!state.started) return;
    record_stroke_point(p);
    if (state.painting) stroke_dabs_to(p);
}

void stroke_dabs_begin(stroke_point& p) {
    select_brush_kernels();
    state.direction = 100 << 16;
    dab_stores().direction = state.direction;
    dab_stores().tile_failed = 0;
    dab_stores().trailing_source = state.trailing_source;
    dab_stores().trailing_distance = state.trailing_distance;
    const method_block& m = current_method();
    state.last = p;
    if (m.method_flags & method_new_brush_model) {
        // The bristle stroke method is not part of this build: it lays nothing.
        state.painting = 0;
        return;
    }
    state.stroke_undo_ok = 0;
    if (!state.caller_began_undo) begin_stroke_undo(1);
    else state.stroke_undo_ok = 1;
    dab_stores().undo_switch = state.stroke_undo_ok;
    state.resaturation_level = m.resaturation_complement;
    state.faded_distance = 0;
    state.velocity_memory = 0;
    state.speed = kStartSpeed;
    for (int i = 0; i < 4; ++i) state.matrix[i] = current_pen().forward_shape_matrix[i];
    lay_dab(p, kStartSpeed, 0, 0);
    state.last = p;
    state.first_segment = 0;
    for (int i = 0; i < 4; ++i) state.matrix[i] = current_pen().forward_shape_matrix[i];
}

void stroke_dabs_to(stroke_point& p) {
    const int64_t wide_dx = int64_t(p.x) - state.last.x, wide_dy = int64_t(p.y) - state.last.y;
    if (wide_dx >= kLongestStep || wide_dx <= -kLongestStep || wide_dy >= kLongestStep || wide_dy <= -kLongestStep) {
        // A jump this long would overflow the 16.16 geometry: walk it in two halves.
        const stroke_point& a = state.last;
        stroke_point mid;
        mid.x = Fixed((int64_t(a.x) + p.x) / 2);
        mid.y = Fixed((int64_t(a.y) + p.y) / 2);
        mid.time = a.time + (p.time - a.time) / 2;
        mid.pressure = Fixed((int64_t(a.pressure) + p.pressure) / 2);
        mid.tilt = Fixed((int64_t(a.tilt) + p.tilt) / 2);
        mid.bearing = Fixed((int64_t(a.bearing) + p.bearing) / 2);
        stroke_dabs_to(mid);
        stroke_dabs_to(p);
        return;
    }
    Fixed dx = Fixed(wide_dx), dy = Fixed(wide_dy);
    if (dx == 0 && dy == 0) return;
    state.direction = FixATan2(dx, dy);
    dab_stores().direction = state.direction;
    Fixed d = fixed_hypot(dx, dy);
    if (d == 0) return;
    const method_block& m = current_method();
    const pen_block& pen = current_pen();
    // Fade: the resaturation level climbs from the complement to 65535 over the distance.
    if (m.resat_taper_on) {
        state.faded_distance = held(int64_t(state.faded_distance) + d);  // a long stroke passes 32,768 pixels
        Fixed f = m.resat_taper;
        if (f > 0 && state.faded_distance < f) {
            Fixed part = FixMul(Fixed(65535 - m.resaturation_complement), FixDiv(f - state.faded_distance, f));
            state.resaturation_level = uint16_t(~uint16_t(part));
        } else {
            state.resaturation_level = 65535;
        }
    }
    stroke_point& last = state.last;
    Fixed dp = FixDiv(p.pressure - last.pressure, d);
    Fixed dt = FixDiv(p.tilt - last.tilt, d);
    if (p.bearing - last.bearing >= 32769) last.bearing += 0x10000;
    else if (p.bearing - last.bearing < -32768) last.bearing -= 0x10000;
    Fixed db = FixDiv(p.bearing - last.bearing, d);
    // Two points of the same tick are taken as one tick apart.
    uint32_t ticks = p.time - last.time;
    if (ticks == 0) ticks = 1;
    Fixed s = FixDiv(d, Fixed(ticks << 16));
    // Wrapped tick counts give speeds at both ends of the range: the difference is held.
    Fixed ds = FixDiv(held(int64_t(s) - state.speed), d);
    last.time = p.time;
    Fixed ux = FixDiv(dx, d), uy = FixDiv(dy, d);
    Fixed step = step_for(ux, uy);
    if (!state.first_segment) {
        state.distance_to_next = step;
        state.first_segment = 1;
    }
    while (d >= state.distance_to_next) {
        Fixed n = state.distance_to_next;
        last.x += FixMul(ux, n);
        last.y += FixMul(uy, n);
        last.pressure += FixMul(dp, n);
        last.tilt += FixMul(dt, n);
        last.bearing += FixMul(db, n);
        state.speed = held(int64_t(state.speed) + FixMul(ds, n));
        lay_dab(last, state.speed, ux, uy);
        if (pen.angle_steps >= 2 || pen.size_steps >= 2) step = step_for(ux, uy);
        d -= n;
        state.distance_to_next = step;
    }
    state.distance_to_next -= d;
    last = p;
    state.speed = s;
}

void note_dab_rect(const Rect& r, int16_t weight) {
    if (current_method().wet_method && state.target) state.target->wet_holds_paint = 1;
    union_into(state.bounds, state.bounds_fresh, r);
    union_into(state.pending, state.pending_fresh, r);
    if (!state.redraw_enabled) return;
    ++state.dab_counter;
    if (state.dab_counter <= 7 * weight && TickCount() <= state.last_redraw + 5) return;
    draw_pending();
    state.dab_counter = 0;
    state.last_redraw = TickCount();
}

void redraw_stroke_area() {
    if (!state.pending_fresh) draw_pending();
}

void end_stroke() {
    if (!state.started) return;
    record_stroke_end();
    if (prefs().prefs_flags & prefs_clone_crosshair) erase_clone_source_marker();
    if (state.painting) {
        redraw_stroke_area();
        if (current_method().wet_method && state.target) clamp_dirty_rect(state.target);
    }
    state.drawn_fresh = 1;
    state.started = state.painting = 0;
    state.caller_began_undo = 0;
}
