/*
 * Drives a stroke from its first point to its end, spacing dabs along the path or drawing one
 * continuous line. Points are rounded as the recording stores them, moved into the target's
 * coordinates, recorded, and then painted at once or, with multiple bristles, buffered and
 * replayed when the stroke ends. All of it works on one shared state, so a stroke must run as
 * first point, next points, end; later points and the end do nothing unless a stroke has started.
 * Touched rectangles gather in that state for redraw, wet paint and mask upkeep.
 */
#include "brush/stroke/stroke_engine.h"

#include <algorithm>
#include <climits>

#include "brush/brush_sample.h"
#include "brush/kernels/kernel_selection.h"
#include "materials/image_hose.h"
#include "selection/frisket_draw.h"
#include "selection/frisket_palette.h"
#include "ui/alerts.h"
#include "selection/frisket_services.h"
#include "selection/mask_tracer.h"
#include "selection/selection_state.h"
#include "floater/floater_commands.h"
#include "floater/layer_walks.h"
#include "brush/stores/clone_source.h"
#include "brush/stores/dab_stores.h"
#include "brush/stroke/bristle_strokes.h"
#include "brush/stroke/collected_stroke.h"
#include "brush/stroke/dab_laying.h"
#include "brush/stroke/thick_segments.h"
#include "brush/kernels/row_kernels.h"
#include "platform/events/events.h"
#include "shell/commands/painting_modes.h"
#include "brush/wet_layer.h"
#include "floater/composite_row.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "picture/pixelops/colour_math.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/fixmath.h"
#include "platform/core/rects.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/windows/windows.h"
#include "script/playback.h"
#include "picture/display/view_geometry.h"
#include "platform/time/ticks.h"
#include "ui/preferences.h"
#include "base/fixed_math.h"
#include "ui/current_document.h"
#include "shell/windows/document_redraw.h"

namespace {

stroke_state state;

// Speeds are pixels per tick in 16.16; the first dab has no movement to measure, so it takes 10.
constexpr Fixed kStartSpeed = 10 << 16;
// With both components below this, a segment is at most about 23170 pixels long, which still fits
// the 32768 of a 16.16 value.
constexpr int64_t kLongestStep = int64_t(1) << 30;  // 16384 pixels

// Holds a wide result at the ends of the 32-bit range where a plain cast would wrap to the other
// sign.
Fixed held(int64_t v) { return Fixed(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A set `fresh` means `into` holds nothing yet. Its old contents are then replaced, not joined, so
// flagging a rectangle fresh is enough to empty it.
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

// From target to window picture coordinates. A floater whose left edge is at 40 has origin_dh -40,
// so its column 10 becomes 50.
Rect less_origin(Rect r) {
    r.top = int16_t(r.top - state.origin_dv);
    r.bottom = int16_t(r.bottom - state.origin_dv);
    r.left = int16_t(r.left - state.origin_dh);
    r.right = int16_t(r.right - state.origin_dh);
    return r;
}

// Marking `pending` fresh leaves its coordinates in place, so they can still be joined into
// `drawn` afterwards. `drawn` stays in target coordinates.
void draw_pending() {
    redraw_document_rect(state.window_picture, less_origin(state.pending));
    state.pending_fresh = 1;
    union_into(state.drawn, state.drawn_fresh, state.pending);
}

}  // namespace

// Reads the wet layer for a wet method once that layer has entries, otherwise the canvas. A null
// picture or a point outside it gives 0.
uint32_t target_pixel_at(picture* p, int32_t h, int32_t v) {
    uint32_t value = 0;
    if (!p || h < 0 || v < 0 || h >= p->width || v >= p->height) return 0;
    tile_map* map = current_method().wet_method && p->wet_layer.entries ? &p->wet_layer : &p->canvas;
    read_tile_row(map, int16_t(v), int16_t(h), 1, &value);
    return value;
}

namespace {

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

// Opens the stroke's undo record and returns whether that worked. For the document's current
// floater the record belongs to the document and is marked as a floater's; otherwise it belongs to
// the target itself and undo_owner is null.
bool begin_stroke_undo(uint16_t code) {
    picture* t = state.target;
    const method_block& m = current_method();
    uint8_t option = (m.method >= 28 && m.method <= 33) || (t && t->mask_view) ? 1 : 0;
    picture* doc = state.window_picture;
    if (t && doc && t != doc && doc->current_cruiser == &t->node) {
        state.stroke_undo_ok = begin_floater_undo(doc, option, code) ? 1 : 0;
        if (state.stroke_undo_ok) {
            if (undo_record* r = newest_undo_record(doc)) r->floater = 1;
        }
        dab_stores().undo_owner = doc;
    } else {
        state.stroke_undo_ok = t && begin_canvas_undo(t, option, code) ? 1 : 0;
        dab_stores().undo_owner = nullptr;
    }
    return state.stroke_undo_ok != 0;
}

// Rounds a live point to what the point run can hold, so painting now and playing the recording
// back start from the same values. Position loses its low 8 bits (0x14CCD becomes 0x14C00),
// pressure keeps one byte, with 0xFF00 and up becoming 1.0, and the time gap from `previous` is
// held to 0..255. `previous` must itself be a rounded point, or the times would drift from the
// decoded ones.
stroke_point as_recorded(const stroke_point& p, const stroke_point* previous) {
    stroke_point q = p;
    q.x = Fixed(uint32_t(p.x) & ~0xFFu);
    q.y = Fixed(uint32_t(p.y) & ~0xFFu);
    auto byte_unit = [](Fixed v) {
        if (v >= 0x10000) return Fixed(0x10000);
        uint32_t b = (uint32_t(std::max(v, 0)) & 0xFFFF) >> 8;
        return b == 255 ? Fixed(0x10000) : Fixed(b << 8);
    };
    auto word_unit = [](Fixed v) {
        if (v >= 0xFFFF) return Fixed(0x10000);
        return Fixed(std::max(v, 0));
    };
    q.pressure = byte_unit(p.pressure);
    q.tilt = word_unit(p.tilt);
    q.bearing = word_unit(p.bearing);
    if (previous) {
        int32_t gap = std::clamp<int32_t>(int32_t(p.time - previous->time), 0, 255);
        q.time = previous->time + uint32_t(gap);
    }
    return q;
}

// Chooses where the stroke paints: the current picture, or its current floater when that is a
// picture and the method is not wet. The origin is the shift from document to target coordinates
// and stays zero unless a floater is chosen. With no current picture the target is null.
void select_stroke_target() {
    take_current_colors();  // a stroke starts from the colours as they stand
    picture* p = current_picture;
    state.origin_dh = state.origin_dv = 0;
    state.target = state.window_picture = p;
    if (!p || p == brush_sample_picture()) return;
    cruiser* node = p->current_cruiser;
    if (node && node->type == cruiser_picture && node != &p->node && !current_method().wet_method) {
        state.target = as_picture(node);
        state.origin_dh = int16_t(-p->node.bounds.left);
        state.origin_dv = int16_t(-p->node.bounds.top);
    }
}

namespace {

bool target_is_floater() { return state.target && state.window_picture && state.target != state.window_picture; }

// Extends the bristles' outline to a target point, unless it falls on the scroll bars.
void outline_to(const stroke_point& p, bool first) {
    if ((playback_depth() > 0) || !state.window_picture || !state.window_picture->port) return;
    // Points are held in target coordinates, so the origin comes off before the change to window
    // coordinates.
    FixedPoint image{p.x - Fixed(state.origin_dh) * 65536, p.y - Fixed(state.origin_dv) * 65536};
    Point w{};
    image_fixed_to_window_pt(state.window_picture, image, &w);
    GrafPtr port = state.window_picture->port;
    Rect inside = port->portRect;
    inside.right = int16_t(inside.right - 15);
    inside.bottom = int16_t(inside.bottom - 15);
    if (w.v < inside.top || w.v >= inside.bottom || w.h < inside.left || w.h >= inside.right) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(port);
    // The line continues from where the port's pen was left, so the pen must not be moved between
    // points. Moving to the first point and drawing to it marks a single dot.
    if (first) MoveTo(w.h, w.v);
    LineTo(w.h, w.v);
    SetPort(saved);
    Rect dot{w.v, w.h, int16_t(w.v + 1), int16_t(w.h + 1)};
    union_into(state.feedback, state.feedback_fresh, dot);
}

}  // namespace

// Starts a stroke and rewrites `p` as recorded, in target coordinates. `started` is set before the
// early returns, so a stroke that cannot paint still records its points and is closed by
// end_stroke.
void stroke_first_point(stroke_point& p) {
    state.started = 1;
    state.painting = 0;
    state.collecting = state.collect_only = 0;
    select_stroke_target();
    p = as_recorded(p, nullptr);
    // The origin is whole pixels, so the shift leaves the low bits cleared by as_recorded at zero.
    p.x += Fixed(state.origin_dh) * 65536;
    p.y += Fixed(state.origin_dv) * 65536;
    state.recorded_last = p;
    record_stroke_start();
    record_stroke_point(p);
    state.sample_stroke = drawing_in_brush_sample() ? 1 : 0;
    if (state.sample_stroke) {
        brush_sample_reset();
        brush_sample_add_point(p);
    }
    if (!state.target) return;
    const method_block& m = current_method();
    const int32_t h = p.x >> 16, v = p.y >> 16;
    if (m.multiple_bristles) {
        picture* source = clone_state().clone_source;
        if (m.use_clone_color) {
            if (!source) return;
            state.bristle_base = sample_composite_color_at(source, h + clone_state().clone_offset_h,
                                                           v + clone_state().clone_offset_v, state.dab_size) & 0xFFFFFF;
        }
        // Nothing is painted yet: the points are only gathered and outlined in the window, and
        // end_stroke replays them for the bristles.
        state.feedback_fresh = 1;
        outline_to(p, true);
        state.collecting = state.collect_only = 1;
    } else {
        state.redraw_enabled = 1;
        state.collecting = collected_stroke().stroke_record_armed;
        uint32_t colour = current_colors().current_color;
        if (m.use_clone_color) {
            // Without a clone source a clone-colour stroke lays nothing; its points still record.
            picture* source = clone_state().clone_source;
            if (!source) return;
            colour = composite_pixel_at(source, h, v) & 0xFFFFFF;
        } else if (m.resaturation_complement != 0) {
            uint32_t under = target_pixel_at(state.target, h, v);
            // A complement of 0xFFFF takes the pixel beneath whole; smaller ones mix it with the
            // current colour.
            colour = m.resaturation_complement == 0xFFFF ? under & 0xFFFFFF
                                                         : blend_rgb_dithered(colour, under, m.resaturation_complement);
        }
        // The first colour that resaturation mixes with; afterwards each continuous segment leaves
        // its own colour here.
        state.previous_color = colour;
    }
    if (prefs().prefs_flags & prefs_clone_crosshair) forget_clone_source_marker();
    if (state.collecting) {
        clear_stroke_buffer();
        append_stroke_buffer(p);
        if (state.collect_only) return;
    }
    // The rectangles, counter and redraw time must be reset before stroke_dabs_begin, as the first
    // dab may already report its rectangle.
    state.painting = 1;
    state.replay = 0;
    state.pending_fresh = state.drawn_fresh = state.bounds_fresh = 1;
    state.last_redraw = TickCount();
    state.dab_counter = 0;
    stroke_dabs_begin(p);
}

// Takes the next point through the same rounding and shift as the first. Only the time of
// recorded_last is used for the rounding, so it does not matter that its position is already
// shifted.
void stroke_next_point(stroke_point& p) {
    if (!state.started) return;
    p = as_recorded(p, &state.recorded_last);
    if (target_is_floater()) {
        p.x += Fixed(state.origin_dh) * 65536;
        p.y += Fixed(state.origin_dv) * 65536;
    }
    state.recorded_last = p;
    record_stroke_point(p);
    if (state.sample_stroke) brush_sample_add_point(p);
    if (state.collecting) {
        append_stroke_buffer(p);
        if (state.collect_only) {
            outline_to(p, false);
            // Adding 32768, half a pixel, rounds to the nearest pixel: 10.5 gives 11.
            if ((prefs().prefs_flags & prefs_clone_crosshair) && current_method().use_clone_color)
                draw_clone_source_marker(int16_t(((p.x + 32768) >> 16) + clone_state().clone_offset_h),
                                         int16_t(((p.y + 32768) >> 16) + clone_state().clone_offset_v));
            return;
        }
    }
    if (state.painting) stroke_dabs_to(p);
}

// Prepares the kernels and per-stroke values, then lays the first dab or opens the continuous
// line. The kernel tables armed here are released by end_stroke. The new brush model leaves early,
// before the undo record and spacing state are set up.
void stroke_dabs_begin(stroke_point& p) {
    select_brush_kernels();
    arm_kernel_tables(true);
    // FixATan2 gives radians, within pi of zero, so 100 cannot be mistaken for a measured
    // direction; it stays until the stroke first moves.
    state.direction = 100 << 16;
    dab_stores().direction = state.direction;
    dab_stores().tile_failed = 0;
    dab_stores().trailing_source = state.trailing_source;
    dab_stores().trailing_distance = state.trailing_distance;
    const method_block& m = current_method();
    state.last = p;
    if (m.method_flags & method_new_brush_model) {
        bristle_stroke_begin(p);
        return;
    }
    const bool sample = state.target && state.target == brush_sample_picture();
    dab_stores().undo_owner = target_is_floater() ? state.window_picture : nullptr;
    // With multiple bristles the undo record was begun once for all the copies.
    if (state.caller_began_undo) state.stroke_undo_ok = 1;
    else if (sample) state.stroke_undo_ok = 0;
    else if (!m.multiple_bristles) begin_stroke_undo(1);
    // Copied only now, after the choice above has settled whether this stroke has an undo record.
    dab_stores().undo_switch = state.stroke_undo_ok;
    state.resaturation_level = m.resaturation_complement;
    state.faded_distance = 0;
    state.velocity_memory = 0;
    state.speed = kStartSpeed;
    for (int i = 0; i < 4; ++i) state.matrix[i] = current_pen().forward_shape_matrix[i];
    // The first dab is laid without waiting for movement, so a single point can leave a mark. The
    // continuous line is opened only when there is an undo record, and beeps otherwise.
    if (!continuous_stroke_mode) {
        lay_dab(p, kStartSpeed, 0, 0);
    } else if (state.stroke_undo_ok) {
        // The stroke draws into its target, whose pixels the undo record holds.
        state.continuous = segment_raster_begin(state.target, state.target, true, true) ? 1 : 0;
    } else {
        SysBeep(1);
    }
    state.last = p;
    // Zero means no segment has set the spacing yet; stroke_dabs_to then starts with a whole step
    // from the first dab.
    state.first_segment = 0;
    for (int i = 0; i < 4; ++i) state.matrix[i] = current_pen().forward_shape_matrix[i];
}

// Moves the stroke from the last point to `p`, laying the dabs that fall between them. The
// distance left after the last dab carries into the next call, so spacing runs evenly across
// points.
void stroke_dabs_to(stroke_point& p) {
    const int64_t wide_dx = int64_t(p.x) - state.last.x, wide_dy = int64_t(p.y) - state.last.y;
    if (wide_dx >= kLongestStep || wide_dx <= -kLongestStep || wide_dy >= kLongestStep || wide_dy <= -kLongestStep) {
        // A jump this long would overflow the 16.16 geometry: walk it in two halves.
        const stroke_point& a = state.last;
        // `a` refers to state.last, which the first recursive call changes, so the midpoint is
        // complete before that call. A half that is still too long is halved again.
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
    // Without movement state.last is left alone, time included, so a pause at one spot counts
    // towards the speed of the next move.
    if (dx == 0 && dy == 0) return;
    state.direction = FixATan2(dx, dy);
    dab_stores().direction = state.direction;
    // Pressure 0 .. 1.0 becomes 0 .. 10.0; half pressure gives 5.0.
    if (stroke_pressure_store) dab_stores().store_pressure = FixMul(p.pressure, 10 << 16);
    if (current_method().method_flags & method_new_brush_model) {
        state.last = p;
        bristle_stroke_to(p, state.direction);
        return;
    }
    Fixed d = fixed_hypot(dx, dy);
    if (d == 0) return;
    const method_block& m = current_method();
    const pen_block& pen = current_pen();
    // Fade: the resaturation level climbs from the complement to 65535 over the distance.
    if (m.resat_taper_on) {
        state.faded_distance = held(int64_t(state.faded_distance) + d);  // a long stroke passes 32,768 pixels
        Fixed f = m.resat_taper;
        if (f > 0 && state.faded_distance < f) {
            // The part still missing from 65535 shrinks in proportion to the distance left. With a
            // complement of 15535, halfway along, it is 50000 x 0.5 = 25000, and inverting the
            // bits gives 65535 - 25000 = 40535.
            Fixed part = FixMul(Fixed(65535 - m.resaturation_complement), FixDiv(f - state.faded_distance, f));
            state.resaturation_level = uint16_t(~uint16_t(part));
        } else {
            state.resaturation_level = 65535;
        }
    }
    stroke_point& last = state.last;
    // Rates of change per pixel travelled, so the loop below can advance each value by the
    // distance between dabs.
    Fixed dp = FixDiv(p.pressure - last.pressure, d);
    Fixed dt = FixDiv(p.tilt - last.tilt, d);
    // Bearing is a fraction of a turn, so it goes the short way round. From 0.9 to 0.1 the start
    // becomes -0.1 and rises by 0.2 through zero instead of falling by 0.8. Dabs in between can
    // thus get a bearing outside 0 .. 1.0.
    if (p.bearing - last.bearing >= 32769) last.bearing += 0x10000;
    else if (p.bearing - last.bearing < -32768) last.bearing -= 0x10000;
    Fixed db = FixDiv(p.bearing - last.bearing, d);
    // Two points of the same tick are taken as one tick apart.
    uint32_t ticks = p.time - last.time;
    if (ticks == 0) ticks = 1;
    // Pixels per tick: 12 pixels in 4 ticks give 3.0.
    Fixed s = FixDiv(d, Fixed(ticks << 16));
    // Wrapped tick counts give speeds at both ends of the range: the difference is held.
    Fixed ds = FixDiv(held(int64_t(s) - state.speed), d);
    // Time is not interpolated: the dabs of this segment all carry the end point's time.
    last.time = p.time;
    // The unit direction; a move of (30, 40) has length 50 and gives (0.6, 0.8).
    Fixed ux = FixDiv(dx, d), uy = FixDiv(dy, d);
    Fixed step = step_for(ux, uy);
    if (!state.first_segment) {
        state.distance_to_next = step;
        state.first_segment = 1;
    } else if (state.distance_to_next > step) {
        // The distance left over was counted in the last segment's step. Where this direction's
        // step is shorter (a squeezed brush turning onto its narrow side) the next dab comes
        // within this step of the join, or the turn leaves a gap.
        state.distance_to_next = step;
    }
    if (continuous_stroke_mode) {
        if (state.stroke_undo_ok && state.continuous) lay_continuous_segment(last, p, state.speed, s, ux, uy);
        d = 0;  // the line has no dabs to space
    }
    // `last` walks along the segment from dab to dab. With 12 pixels to go and a step of 5, dabs
    // fall at 5 and 10 and 2 pixels remain; the subtraction after the loop leaves 3, so the next
    // segment's first dab comes 3 pixels in.
    while (d >= state.distance_to_next) {
        Fixed n = state.distance_to_next;
        last.x += FixMul(ux, n);
        last.y += FixMul(uy, n);
        last.pressure += FixMul(dp, n);
        last.tilt += FixMul(dt, n);
        last.bearing += FixMul(db, n);
        state.speed = held(int64_t(state.speed) + FixMul(ds, n));
        lay_dab(last, state.speed, ux, uy);
        // With more than one angle or size step a dab may differ from the one before, so the
        // spacing is measured again from the size and matrix now in the state.
        if (pen.angle_steps >= 2 || pen.size_steps >= 2) step = step_for(ux, uy);
        d -= n;
        state.distance_to_next = step;
    }
    state.distance_to_next -= d;
    // Taking the true end point drops the rounding gathered by the repeated additions and any
    // shift made to the bearing.
    last = p;
    state.speed = s;
}

// Draws one piece of the continuous line, its width running from the start point's expression
// value to the end point's. Colour and strengths are taken at the start and hold for the whole
// piece. The shared current colour is changed while drawing and put back at the end.
void lay_continuous_segment(const stroke_point& from_point, const stroke_point& to_point, Fixed speed0, Fixed speed1,
                            Fixed ux, Fixed uy) {
    const method_block& m = current_method();
    const pen_block& pen = current_pen();
    picture* target = state.target;
    if (!target) return;
    stroke_point from = from_point, to = to_point;
    if (state.replay && collected_stroke().stroke_playback_mode) {
        from.x += state.replay_x;
        from.y += state.replay_y;
        to.x += state.replay_x;
        to.y += state.replay_y;
    }
    const Fixed quarter = 0x4000;
    // Width runs from a quarter pixel to max_size: with a maximum of 20.25 and a value of 0.5 it
    // is 0.25 + 0.5 x 20 = 10.25.
    const Fixed w0 = quarter + FixMul(expression_value(m.expression_radius, speed0, ux, uy, from), pen.max_size - quarter);
    const Fixed w1 = quarter + FixMul(expression_value(m.expression_radius, speed1, ux, uy, to), pen.max_size - quarter);
    state.dab_size = w0;
    dab_stores().dab_size = w0;
    uint32_t& colour = current_colors().current_color;
    const uint32_t saved = colour;
    const bool bristle_copy = state.replay && (!collected_stroke().stroke_playback_mode || m.multiple_bristles);
    const bool varied = m.hue_variability > 0 || m.saturation_variability > 0 || m.value_variability > 0;
    if (bristle_copy) {
        // Bristle offsets are fractions of the width at their own end, so the bristles spread and
        // close with the line. An offset of 0.5 at width 8 moves the point 4 pixels.
        from.x += FixMul(state.bristle_dx, w0);
        from.y += FixMul(state.bristle_dy, w0);
        to.x += FixMul(state.bristle_dx, w1);
        to.y += FixMul(state.bristle_dy, w1);
        if (varied || m.use_clone_color) colour = state.bristle_color;
    } else {
        uint32_t primary = saved & 0xFFFFFF;
        if (m.use_clone_color) {
            const clone_source_state& c = clone_state();
            // Returning here is possible without restoring the colour, as it has not been changed
            // yet.
            if (!c.clone_source) return;
            primary = sample_composite_color_at(c.clone_source, ((from.x + 0x8000) >> 16) + c.clone_offset_h,
                                                ((from.y + 0x8000) >> 16) + c.clone_offset_v, w0) & 0xFFFFFF;
            colour = primary;
        }
        // Variability takes precedence over the two-colour expression, which applies only for
        // codes 2 to 8, code 1 being none.
        if (varied)
            colour = vary_color(primary);
        else if (m.expression_color >= 2 && m.expression_color <= 8)
            colour = expression_color(expression_value(m.expression_color, speed0, ux, uy, from), primary,
                                      current_colors().current_background_color & 0xFFFFFF);
    }
    set_dab_strengths(FixMul(expression_value(m.expression_penetration, speed0, ux, uy, from), m.penetration),
                      FixMul(expression_value(m.expression_concentration, speed0, ux, uy, from), m.concentration));
    const int16_t h = int16_t(std::clamp(from.x >> 16, -32768, 32767)), v = int16_t(std::clamp(from.y >> 16, -32768, 32767));
    uint32_t pickup = 0;
    // Read before the line is drawn, so the bleed picks up what was there and not this segment's
    // own paint.
    if (m.bleed) pickup = sample_density_color_at(target, h, v, w0);
    if (state.resaturation_level) {
        // The expression scales how far the weight falls from 65535 towards the level. With level
        // 40535 and value 0.5 it is 65535 - 12500 = 53035; a value of 0 keeps 65535.
        const int64_t w = 65535 - FixMul(expression_value(m.expression_resaturation, speed0, ux, uy, from),
                                         Fixed(65535 - state.resaturation_level));
        colour = blend_rgb_dithered(colour, state.previous_color, uint16_t(std::clamp<int64_t>(w, 0, 65535)));
    }
    const FixedPoint a{from.x, from.y}, b{to.x, to.y};
    Rect r;
    if (segment_bounds_clipped(a, b, w0, w1, &r, true)) {
        target->modified = 1;
        const bool save = state.stroke_undo_ok != 0;
        // Tiles are 120 pixels square and a partial one counts: a width of 250 gives 369 / 120 = 3
        // columns.
        const int32_t columns = (target->width + 119) / 120, rows = (target->height + 119) / 120;
        // The tiles under the segment go to undo before the drawing below changes them, with the
        // range cut to those the target has.
        for (int32_t row = std::max(r.top / 120, 0); row <= std::min((r.bottom - 1) / 120, rows - 1); ++row)
            for (int32_t column = std::max(r.left / 120, 0); column <= std::min((r.right - 1) / 120, columns - 1); ++column)
                undo_save_tile_into(dab_stores().undo_owner, target, column, row, save);
        if (thick_polyline_to(a, b, w0, w1, &r, pen.brush_tip == 6, (colour & 0xFFFFFF) == 0xFFFFFF)) note_dab_rect(r, 1);
    }
    if (m.bleed) {
        // The picked-up colour enters after this piece is drawn, so it shows from the next one on,
        // through previous_color.
        const Fixed w = FixMul(expression_value(m.expression_bleed, speed0, ux, uy, from), m.bleed);
        colour = blend_rgb_dithered(colour, pickup, uint16_t(std::clamp<Fixed>(w, 0, 65535)));
    }
    state.previous_color = colour;
    colour = saved;
}

// Draws the end of the line still outstanding and closes the raster. Clearing `continuous` makes a
// second call harmless to the raster.
void finish_continuous_line() {
    if (!state.continuous) return;
    Rect r;
    if (end_thick_polyline(&r, current_pen().brush_tip == 6, (current_colors().current_color & 0xFFFFFF) == 0xFFFFFF))
        note_dab_rect(r, 1);
    segment_raster_end();
    state.continuous = 0;
}

// Adds a drawn rectangle to the stroke's totals and redraws now and then, not for every dab. At
// weight 1 the eighth dab brings a redraw, at weight 2 the fifteenth, or an earlier one once more
// than 5 ticks have passed. With redraw off, the area waits in `pending` for redraw_stroke_area.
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

// `drawn` is a copy because the diffusion gets a pointer to it, and the freeze and redraw use
// whatever it leaves there. It needs no origin shift, since select_stroke_target gives wet methods
// the document itself.
void settle_wet_paint(picture* target, picture* window_picture, bool nothing_drawn, Rect drawn) {
    if (!target) return;
    const int16_t passes = current_method().post_diffuse;
    if (passes >= 1 && !nothing_drawn) {
        diffuse_wet_layer(target, &drawn, passes, 1);
        freeze_wet_rect(target, drawn);
        if (window_picture) redraw_document_rect(window_picture, drawn);
    }
    clamp_dirty_rect(target);
}

namespace {

// Whether a stroke's dabs reach the mask: a nozzle brush's only with add_to_mask, others'
// with a mask-painting method or the mask shown.
bool stroke_paints_mask(const method_block& m, const picture* target) {
    if (current_pen().pen_flags & pen_nozzle) return image_hose().add_to_mask != 0;
    return (m.method >= 28 && m.method <= 33) || target->mask_view;
}

// The mask a stroke painted: marked painted, its selection rectangle holding what was drawn in
// a colour that selects (a clone colour or any but white), its outline traced again.
void note_stroke_mask(picture* target, picture* window_picture, const Rect& drawn) {
    // Painting white does not select, so in the cases below where a selection already exists it
    // leaves the selection rectangle as it was.
    const bool selects =
        current_method().use_clone_color || (current_colors().current_color & 0xFFFFFF) != 0xFFFFFF;
    const Rect whole{0, 0, target->height, target->width};
    const bool floater = window_picture && window_picture != target && window_picture->current_cruiser == &target->node;
    bool with_list = false;
    if (!target->mask_changed) {
        if (floater) {
            invalidate_floater_area(window_picture, &target->node);
            target->mask_bounds = whole;
        }
        target->mask_changed = 1;
        // An existing selection is extended by the stroke; without one the stroke's own rectangle
        // becomes the bounds.
        if (picture_has_frisket_selection(target)) {
            clear_frisket_marks(target);
            with_list = true;
            if (selects) UnionRect(&target->mask_bounds, &drawn, &target->mask_bounds);
        } else {
            target->mask_bounds = drawn;
        }
    } else if (selects) {
        UnionRect(&target->mask_bounds, &drawn, &target->mask_bounds);
    }
    // The old outline no longer matches the mask. It is traced again here only for a target other
    // than the window picture, with the marquee shown.
    target->mask_traced = 0;
    SectRect(&target->mask_bounds, &whole, &target->mask_bounds);
    if (target != window_picture && floater_commands().show_selection_marquee) {
        clear_frisket_marks(target);
        trace_mask_outline(target, target->mask_bounds);
    }
    refresh_frisket_buttons(with_list);
}

// After a stroke away from the selection while the frisket limits drawing to outside it and the
// mask is still unpainted, a hint (unless the preferences turn it off or a script plays).
void caution_outside_selection(const method_block& m, picture* target) {
    constexpr int16_t outside_selection_alert = 29;
    if (!target || frisket_draw_mode(target) != 2 || target->mask_changed || playback_depth() > 0) return;
    if (!(prefs().prefs_flags & prefs_stroke_caution) || (m.method >= 28 && m.method <= 33)) return;
    if (picture_has_frisket_selection(target) && !state.bounds_fresh) {
        // A stroke within 10 pixels of the selection's rectangle counts as near enough and brings
        // no hint; the negative inset enlarges the rectangle.
        Rect near = target->mask_bounds, met;
        InsetRect(&near, -10, -10);
        if (SectRect(&state.bounds, &near, &met)) return;
    }
    caution_alert_centered(outside_selection_alert);
}

}  // namespace

// Finishes the stroke: the last of the line, the recording, the replay or final redraw, then the
// mask and the collected stroke. The line's end comes first, so that its rectangle is part of that
// final redraw.
void end_stroke() {
    if (!state.started) return;
    finish_continuous_line();
    record_stroke_end();
    if (state.sample_stroke) brush_sample_end();
    // The locals keep what kind of stroke this was, as the shared flags are cleared before the
    // replay.
    const uint8_t collecting = state.collecting, collect_only = state.collect_only;
    state.collecting = state.collect_only = 0;
    if (prefs().prefs_flags & prefs_clone_crosshair) erase_clone_source_marker();
    const method_block& m = current_method();
    if (collect_only) {
        replay_bristles(0, 0);
        if (!(playback_depth() > 0) && !state.feedback_fresh && state.window_picture && state.window_picture->port) {
            GrafPtr saved;
            GetPort(&saved);
            SetPort(state.window_picture->port);
            Rect r = state.feedback;
            // The window outline is removed by invalidating its area, one pixel larger to the
            // right and below.
            r.bottom = int16_t(r.bottom + 1);
            r.right = int16_t(r.right + 1);
            InvalRect(&r);
            SetPort(saved);
        }
        state.feedback_fresh = 1;
        clear_stroke_buffer();
    } else if (state.painting) {
        // This must precede the wet and mask steps: `drawn` grows only when pending areas are
        // drawn, and both steps rely on it. The caution also comes before note_stroke_mask, which
        // would set mask_changed and so silence it.
        redraw_stroke_area();
        caution_outside_selection(m, state.target);
        if (m.wet_method && state.target) settle_wet_paint(state.target, state.window_picture, state.drawn_fresh, state.drawn);
    }
    if (state.target && !state.drawn_fresh && stroke_paints_mask(m, state.target))
        note_stroke_mask(state.target, state.window_picture, state.drawn);
    // A stroke that was painted while being collected stays in the buffer, and disarming means one
    // arming captures one stroke.
    if (collecting && !collect_only) {
        center_stroke_buffer();
        collected_stroke().zoom = state.target ? state.target->zoom : 0;
        collected_stroke().stroke_record_armed = 0;
    }
    state.drawn_fresh = 1;
    state.started = state.painting = 0;
    state.sample_stroke = 0;
    state.caller_began_undo = 0;
    arm_kernel_tables(false);
}

