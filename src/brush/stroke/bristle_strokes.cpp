/*
 * Paints a stroke as a ring of bristles, each following its own track beside the path.
 * bristle_stroke_begin must run first: it seeds every track, settles undo and copies the pen's
 * matrix. Each further point goes to bristle_stroke_to, which works out which bristles touch and
 * where, then has the segment walk drop dabs at even spacing through lay_bristle_dab. The tracks
 * share one state, and the global current colour serves as a scratch value that the track
 * functions restore after their dabs.
 */
#include "brush/stroke/bristle_strokes.h"

#include <algorithm>
#include <cmath>

#include "brush/brush_sample.h"
#include "brush/dabs/dab_masks.h"
#include "brush/dabs/dab_set.h"
#include "brush/kernels/row_kernels.h"
#include "brush/stores/clone_source.h"
#include "brush/stores/dab_stores.h"
#include "brush/stroke/collected_stroke.h"
#include "brush/stroke/dab_laying.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "picture/pixelops/colour_math.h"
#include "picture/tiles/picture.h"
#include "platform/core/fixmath.h"
#include "base/fixed_math.h"

namespace {

// The matrix in here is shared by all tracks. With two or more angle steps each dab overwrites it
// with its own, so the spacing of one track can follow the angle chosen last by another.
bristle_stroke_state state;

constexpr Fixed kOne = 0x10000;
// A first dab has no travelled segment to measure a speed from, so its expressions are given this
// fixed 10 pixels per tick.
constexpr Fixed kFirstDabSpeed = 10 << 16;
// A quarter turn as the ring's 16.16 radians have it (102944), so that a track a quarter turn
// round touches.
constexpr double kQuarterTurn = 102944 / 65536.0;

double radians(Fixed v) { return v / 65536.0; }
double pixels(Fixed v) { return v / 65536.0; }
// Rounds to the nearest 1/65536 and clamps first, because converting a double beyond the integer's
// range is undefined.
Fixed to_fixed(double v) { return Fixed(std::clamp(std::floor(v * 65536.0 + 0.5), -2147483648.0, 2147483647.0)); }

// Brought into -pi..pi by one whole turn, as the ring angles are.
Fixed wrapped(Fixed a) {
    // One turn is enough only for inputs within three half turns of zero. Ring angles (0 up to a
    // full turn) less a wrapped rotation stay inside that: 5.0 radians becomes about -1.28.
    if (a > kFixedPi) return a - kFixedTwoPi;
    if (a < -kFixedPi) return a + kFixedTwoPi;
    return a;
}

// A zero or negative n_multi gives no tracks, and the stroke then lays nothing.
int track_count() { return std::clamp<int>(current_method().n_multi, 0, kMostBristleTracks); }

double length(const stroke_point& a, const stroke_point& b) {
    return std::hypot(pixels(b.x) - pixels(a.x), pixels(b.y) - pixels(a.y));
}

// The extent of the dab in the direction of travel, in dab radii.
double forward_extent(double ux, double uy) {
    // Runs the unit travel vector through the 2x2 matrix and takes its length. The identity gives
    // 1; a matrix that halves x gives 0.5 for travel along x, so dabs there sit twice as close.
    const Fixed* f = state.matrix;
    const double a = radians(f[0]) * ux + radians(f[2]) * uy, b = radians(f[1]) * ux + radians(f[3]) * uy;
    return std::hypot(a, b);
}

double spacing_for(double ux, double uy, Fixed dab_size) {
    const method_block& m = current_method();
    // For example, an advance of 0.25 with an extent of 1 and a dab radius of 8 pixels gives a
    // step of 2 pixels.
    const double s = pixels(m.advance) * forward_extent(ux, uy) * pixels(dab_size);
    // A zero advance still moves on by the walk's smallest step.
    return std::max({s, pixels(m.min_advance), pixels(kMinimumDabStep)});
}

bool has_variation() {
    const method_block& m = current_method();
    return m.hue_variability > 0 || m.saturation_variability > 0 || m.value_variability > 0;
}

// The colour paint starts from at a point: the clone source's, the target's towards the
// current colour by the resaturation complement, or the current colour.
bool start_color_at(const stroke_point& p, Fixed size, uint32_t* out) {
    const method_block& m = current_method();
    stroke_state& st = stroke_engine();
    const int32_t h = p.x >> 16, v = p.y >> 16;
    const uint32_t current = current_colors().current_color & 0xFFFFFF;
    if (m.use_clone_color) {
        const clone_source_state& c = clone_state();
        // The only failure. `out` is left untouched, so bristle_stroke_begin keeps the current
        // colour it put there, while a first dab is skipped.
        if (!c.clone_source) return false;
        *out = sample_composite_color_at(c.clone_source, h + c.clone_offset_h, v + c.clone_offset_v, size) & 0xFFFFFF;
        return true;
    }
    if (m.resaturation_complement != 0) {
        const uint32_t under = target_pixel_at(st.target, h, v) & 0xFFFFFF;
        *out = m.resaturation_complement == 0xFFFF ? under : blend_rgb_dithered(current, under, m.resaturation_complement);
        return true;
    }
    *out = current;
    return true;
}

}  // namespace

bristle_stroke_state& bristle_strokes() { return state; }

void lay_bristle_ring() {
    state.count = int16_t(track_count());
    // Spreads the tracks evenly over a full turn: four of them sit at 0, 90, 180 and 270 degrees.
    for (int i = 0; i < state.count; ++i)
        state.tracks[i].ring_angle = float(int64_t(kFixedTwoPi) * i / state.count);
}

void bristle_stroke_begin(const stroke_point& p) {
    const method_block& m = current_method();
    const pen_block& pen = current_pen();
    stroke_state& st = stroke_engine();
    state.color_variation = has_variation() ? 1 : 0;
    state.rotation = 0;
    state.previous_direction = 0;
    const bool sample = st.target && st.target == brush_sample_picture();
    dab_stores().undo_owner = st.target && st.window_picture && st.target != st.window_picture ? st.window_picture : nullptr;
    // An undo step opened by the caller is used as it is. The brush sample picture and
    // multiple-bristle methods get none from here; any other stroke opens its own. The switch
    // below is copied only after this choice is made.
    if (st.caller_began_undo) st.stroke_undo_ok = 1;
    else if (sample || m.multiple_bristles) st.stroke_undo_ok = 0;
    else begin_stroke_undo(1);
    dab_stores().undo_switch = st.stroke_undo_ok;
    st.velocity_memory = 0;
    st.resaturation_level = m.resaturation_complement;

    Fixed base = FixMul(m.bristle_scale, pen.max_size);
    // With spread bristles, pressure scales the size here just as it scales the ring's reach in
    // bristle_stroke_to.
    if (m.spread_bristles) base = FixMul(base, p.pressure);
    lay_bristle_ring();

    uint32_t base_color = current_colors().current_color & 0xFFFFFF;
    (void)start_color_at(p, base, &base_color);
    for (int i = 0; i < state.count; ++i) {
        bristle_track& t = state.tracks[i];
        t.started = t.spacing_started = 0;
        t.distance = 0;
        t.now = bristle_track_state{};
        t.now.p = p;
        t.now.dab_size = base;
        t.previous = t.now;
        // Varied once per track, not per dab, so that each bristle keeps its own shade along the
        // whole stroke.
        t.color = state.color_variation ? vary_color(base_color) : base_color;
        t.last_dab_color = t.color;
    }
    for (int i = 0; i < 4; ++i) state.matrix[i] = pen.forward_shape_matrix[i];
    state.previous_centre = p;
}

void bristle_stroke_to(const stroke_point& p, Fixed direction) {
    const method_block& m = current_method();
    const pen_block& pen = current_pen();
    // Has to be measured before previous_centre is replaced at the end. A repeated point gives 0,
    // and the swing test below then lifts every bristle.
    const double centre_move = length(state.previous_centre, p);
    if (m.turn_angle != 0) {
        // The wrap makes a heading that crosses half a turn count as a small change: from 3.1 to
        // -3.1 radians is about +0.08, not -6.2. The ring turns by the turn_angle share of that
        // change.
        const Fixed d = wrapped(direction - state.previous_direction);
        state.rotation = wrapped(state.rotation + FixMul(m.turn_angle, d));
        state.previous_direction = direction;
    }
    const double spread_base = pixels(m.bristle_scale) * pixels(pen.max_size);
    double D, Z;
    // D is the ring's radius in pixels and Z the half-width of the contact zone in radians.
    // Pressure widens the ring when bristles spread; otherwise the ring stays fixed and pressure
    // widens the zone, bringing more bristles down.
    if (m.spread_bristles) {
        D = spread_base * pixels(p.pressure);
        Z = radians(m.contact);
    } else {
        D = spread_base;
        Z = radians(m.contact) * pixels(p.pressure);
    }
    // No contact zone: no bristle touches, and nothing is divided by it.
    const bool no_zone = Z <= 0;
    // Stretches the zone so that its edge falls on a quarter turn. With Z at 0.785 k is about 2,
    // so a bristle at 0.5 radians gets a = 1.0 and touches, while one at 0.9 gets 1.8 and does
    // not.
    const double k = no_zone ? 0 : kQuarterTurn / Z;
    const double dir = radians(direction);
    // Unit vector at right angles to the travel: direction 0 gives (0, 1).
    const double across_x = -std::sin(dir), across_y = std::cos(dir);
    for (int i = 0; i < state.count; ++i) {
        bristle_track& t = state.tracks[i];
        const double rel = radians(wrapped(Fixed(t.ring_angle) - state.rotation));
        const double a = no_zone ? rel : rel * k;
        bristle_track_state& now = t.now;
        now.contact = !no_zone && a >= -kQuarterTurn && a <= kQuarterTurn ? 1 : 0;
        now.dab_size = kOne;
        if (now.contact) {
            // Full strength in the middle of the zone, half at a = 60 degrees, and nothing at its
            // edge.
            const double fall = (m.method_flags & method_edge_soften) ? std::cos(a) : 1.0;
            now.opacity = to_fixed(pixels(m.penetration) * fall);
            now.grain = to_fixed(pixels(m.concentration) * fall);
        } else {
            now.opacity = now.grain = 0;
        }
        if (!t.previous.contact) t.previous.opacity = t.previous.grain = 0;
        // The offset is an arc length, the ring unrolled flat across the path: 0.5 radians on a 10
        // pixel radius puts the track 5 pixels to the side.
        const double o = D * (m.spread_bristles ? a : rel);
        now.p.x = to_fixed(pixels(p.x) + across_x * o);
        now.p.y = to_fixed(pixels(p.y) + across_y * o);
        // Swung further than twice the centre's move: lifted for this segment.
        if (length(t.previous.p, now.p) >= 2 * centre_move) {
            now.contact = 0;
            now.opacity = now.grain = 0;
        }
        now.p.time = p.time;
        now.p.pressure = p.pressure;
        now.p.tilt = p.tilt;
        now.p.bearing = p.bearing;
        // A bristle that has just lifted still gets this segment, its strengths running down to
        // zero. One that comes down starts from its previous position.
        if (now.contact || t.previous.contact) {
            if (!t.started) {
                bristle_track_first_dab(t);
                t.started = 1;
            }
            bristle_track_segment(t);
        } else {
            // Cleared only when both ends of a segment are lifted, so a bristle lifted at a single
            // point carries on without a new first dab.
            t.started = 0;
        }
        t.previous = t.now;
    }
    state.previous_centre = p;
}

// Lays the dab at the track's previous position, where the coming segment starts. The direction
// passed is zero because nothing has been travelled yet.
void bristle_track_first_dab(bristle_track& t) {
    uint32_t& colour = current_colors().current_color;
    const uint32_t saved = colour;
    const method_block& m = current_method();
    uint32_t dab_color = t.color;
    // Clone and resaturation colours depend on the place, so they are read again where the bristle
    // comes down. The track's own `color` stays as it was.
    if (m.use_clone_color || m.resaturation_complement != 0) {
        if (!start_color_at(t.previous.p, t.previous.dab_size, &dab_color)) return;
    }
    t.last_dab_color = dab_color;
    colour = dab_color;
    // Its strengths are those of the contact it comes back with.
    lay_bristle_dab(t.previous, kFirstDabSpeed, 0, 0, t, t.now.opacity, t.now.grain);
    colour = saved;
    // Makes the segment that follows begin with a full spacing, so its first dab does not land on
    // this one.
    t.spacing_started = 0;
    t.distance = 0;
}

void bristle_track_segment(bristle_track& t) {
    bristle_track_state& from = t.previous;
    const bristle_track_state& to = t.now;
    double L = length(from.p, to.p);
    // Everything below divides by L. Returning here also leaves the distance to the next dab
    // unchanged.
    if (L == 0) return;
    const pen_block& pen = current_pen();
    const double ux = (pixels(to.p.x) - pixels(from.p.x)) / L, uy = (pixels(to.p.y) - pixels(from.p.y)) / L;
    // Bearings count 65536 to the turn, and this picks the shorter way round. From 60000 to 5000
    // the start becomes -5536, a walk of 10536 instead of -55000. Interpolated bearings can
    // therefore lie outside 0 to 65535.
    if (to.p.bearing - from.p.bearing > 32768) from.p.bearing += 0x10000;
    else if (to.p.bearing - from.p.bearing < -32768) from.p.bearing -= 0x10000;
    const double dp = (to.p.pressure - from.p.pressure) / L, dt = (to.p.tilt - from.p.tilt) / L;
    const double db = (to.p.bearing - from.p.bearing) / L;
    const double dop = (to.opacity - from.opacity) / L, dgr = (to.grain - from.grain) / L;
    const double dsz = (to.dab_size - from.dab_size) / L;
    // Points of the same tick count one tick apart.
    const uint32_t ticks = std::max<uint32_t>(to.p.time - from.p.time, 1);
    const double speed_now = L / ticks * 65536.0;
    const double speed_step = (speed_now - from.speed) / L;
    double s = spacing_for(ux, uy, from.dab_size);
    if (!t.spacing_started) {
        t.distance = s;
        t.spacing_started = 1;
    }
    uint32_t& colour = current_colors().current_color;
    const uint32_t saved = colour;
    const Fixed fux = to_fixed(ux), fuy = to_fixed(uy);
    // The running values are kept as doubles, so that cutting them to 16.16 for each dab does not
    // add up along the segment.
    double x = pixels(from.p.x), y = pixels(from.p.y);
    double pressure = from.p.pressure, tilt = from.p.tilt, bearing = from.p.bearing;
    double opacity = from.opacity, grain = from.grain, size = from.dab_size, speed = from.speed;
    // L is what remains of the segment. With L = 10 and a spacing of 4, dabs fall at 4 and 8; the
    // 2 pixels left over reduce the next distance to 2, so spacing runs evenly across points. The
    // lower bound in spacing_for keeps this loop moving.
    while (L >= t.distance) {
        const double n = t.distance;
        x += ux * n;
        y += uy * n;
        pressure += dp * n;
        tilt += dt * n;
        bearing += db * n;
        opacity += dop * n;
        grain += dgr * n;
        size += dsz * n;
        speed += speed_step;
        from.p.x = to_fixed(x);
        from.p.y = to_fixed(y);
        from.p.pressure = Fixed(pressure);
        from.p.tilt = Fixed(tilt);
        from.p.bearing = Fixed(bearing);
        from.opacity = Fixed(std::clamp(opacity, 0.0, 65535.0));
        from.grain = Fixed(std::clamp(grain, 0.0, 65535.0));
        from.dab_size = Fixed(size);
        from.speed = Fixed(std::clamp(speed, -2147483648.0, 2147483647.0));
        // Set anew for each dab, since lay_bristle_dab can change the current colour through
        // expression, resaturation or bleed.
        colour = t.color;
        lay_bristle_dab(from, from.speed, fux, fuy, t, from.opacity, from.grain);
        size = from.dab_size;
        // With several sizes or angles, the dab just laid may have changed both the radius and the
        // matrix that spacing depends on.
        if (pen.angle_steps >= 2 || pen.size_steps >= 2) s = spacing_for(ux, uy, from.dab_size);
        L -= n;
        t.distance = s;
    }
    t.distance -= L;
    colour = saved;
}

// Picks a dab from the set by size and angle, settles strengths and colour, then stores the mask
// at its subpixel phase. It may leave the current colour changed, also on an early return, so
// callers must save and restore it.
void lay_bristle_dab(bristle_track_state& ts, Fixed speed, Fixed ux, Fixed uy, bristle_track& track, Fixed opacity,
                     Fixed grain) {
    stroke_state& st = stroke_engine();
    picture* target = st.target;
    const method_block& m = current_method();
    const pen_block& pen = current_pen();
    const dab_set_state& sets = dab_sets();
    if (!target || dab_stores().tile_failed || !sets.dab_set) return;
    const int ns = std::max<int>(pen.size_steps, 1), na = std::max<int>(pen.angle_steps, 1);
    // The table must hold every size and angle combination before it is indexed. Sizes run
    // fastest: with 3 sizes, angle 2 and size 1 select entry 7.
    if (int64_t(ns) * na > sets.dab_set_count) return;
    const stroke_point& p = ts.p;
    const int is = ns == 1 ? 0 : step_index(expression_value(m.expression_radius, speed, ux, uy, p), ns);
    const int ia = na == 1 ? 0 : step_index(expression_value_angle(m.expression_angle, speed, ux, uy, p), na);
    const dab_phase_set* set = sets.dab_set[ns * ia + is];
    if (!set || set->phases < 1 || set->phases > kMaxDabPhases) return;
    ts.dab_size = set->size;
    st.dab_size = set->size;
    dab_stores().dab_size = set->size;
    if (na >= 2)
        for (int i = 0; i < 4; ++i) state.matrix[i] = set->forward_matrix[i];
    int64_t x = p.x, y = p.y;
    if (st.replay && collected_stroke().stroke_playback_mode) {
        x += st.replay_x;
        y += st.replay_y;
    }
    uint32_t& colour = current_colors().current_color;
    if (!st.replay && m.expression_color != 1 && m.expression_color >= 1 && m.expression_color <= 8)
        colour = expression_color(expression_value(m.expression_color, speed, ux, uy, p), colour,
                                  current_colors().current_background_color & 0xFFFFFF);
    const Fixed G = std::min<Fixed>(FixMul(expression_value(m.expression_penetration, speed, ux, uy, p), opacity), kOne);
    const Fixed O = std::min<Fixed>(FixMul(expression_value(m.expression_concentration, speed, ux, uy, p), grain), kOne);
    set_dab_strengths(G, O);
    // Positions are rounded to 1/k pixel, then split into a whole pixel and a phase, which relies
    // on k being a power of two. With k = 4, x = 10.3 gives X = 41: pixel 10, phase column 1. A
    // phase row of 2 then selects mask 2 * 4 + 1 = 9.
    const int k = set->phases;
    int shift = 0;
    while ((1 << shift) < k) ++shift;
    const int64_t X = (x * k + 0x8000) >> 16, Y = (y * k + 0x8000) >> 16;
    const int64_t h = X >> shift, v = Y >> shift;
    // Checked before the casts to 16 bits below, which would otherwise wrap a far-off dab back
    // into range.
    if (h < -32768 || h > 32767 || v < -32768 || v > 32767) return;
    const int phase = k == 1 ? 0 : int((Y & (k - 1)) * k + (X & (k - 1)));
    Handle mask = set->masks[phase];
    if (!mask || !*mask) return;
    uint32_t pickup = 0;
    // Read before the mask is stored, so the pickup is the colour beneath the dab and not its own
    // mark.
    if (m.bleed) pickup = sample_density_color_at(target, int16_t(h), int16_t(v), set->size);
    if (m.resaturation_complement != 0) {
        // The weight of the track's last colour. With a complement of 49151 and an expression of
        // 1.0 it is 49151, about three quarters; an expression of 0 gives 65535, leaving only the
        // last colour.
        const int64_t w = 65535 - FixMul(expression_value(m.expression_resaturation, speed, ux, uy, p),
                                         Fixed(65535 - m.resaturation_complement));
        colour = blend_rgb_dithered(colour, track.last_dab_color, uint16_t(std::clamp<int64_t>(w, 0, 65535)));
    }
    store_wrapped(*mask, int16_t(h), int16_t(v), target, int16_t(std::max(state.count, int16_t(1))));
    if (m.bleed) {
        // Blended after the mask is stored, so the picked-up colour is carried in last_dab_color.
        // A later dab reads that only when resaturation_complement is not zero.
        const Fixed w = FixMul(expression_value(m.expression_bleed, speed, ux, uy, p), m.bleed);
        colour = blend_rgb_dithered(colour, pickup, uint16_t(std::clamp<Fixed>(w, 0, 65535)));
    }
    track.last_dab_color = colour;
}
