/*
 * Keeps one stroke's points in the script work buffer and paints them again as whole copies.
 * Points are appended one at a time, then centred, and the centring pass also records the bounds
 * and the way back from the first point, so it has to run before the shifts or the bounds are
 * used. A replay writes its offsets and colour into the stroke engine's state and sends the points
 * through the dab stream, where lay_dab picks them up. Bristle replays do this once per copy with
 * a random offset; a positioned play does it about a given point.
 */
#include "brush/stroke/collected_stroke.h"

#include <algorithm>
#include <climits>

#include "base/fixed_math.h"
#include "base/random.h"
#include "brush/stores/clone_source.h"
#include "brush/stroke/dab_laying.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "floater/composite_row.h"
#include "picture/pixelops/colour_math.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "script/script_setup.h"
#include "ui/current_document.h"

namespace {

collected_stroke_state state;

// At 24 bytes a point, 1200 points fill the 28800 bytes exactly. append_stroke_buffer tests the
// count alone, so this equality is what keeps its writes inside the buffer.
static_assert(kCollectedStrokeMax * sizeof(stroke_point) == 28800, "the work buffer holds the stroke");

// Adds in 64 bits and holds the sum at the ends of the 16.16 range, so a far point stops at the
// edge instead of wrapping to the other side.
Fixed moved(Fixed v, int64_t by) { return Fixed(std::clamp<int64_t>(int64_t(v) + by, INT32_MIN, INT32_MAX)); }

// The bounds move with the points, so stroke_buffer_bounds needs no new scan. The recorded centre
// and first-point offsets stay as they are, which lets a caller undo a shift with the same values
// negated.
void shift_all(Fixed dx, Fixed dy) {
    stroke_point* pts = stroke_buffer();
    if (!pts) return;
    for (int i = 0; i < state.count; ++i) {
        pts[i].x = moved(pts[i].x, dx);
        pts[i].y = moved(pts[i].y, dy);
    }
    state.left = moved(state.left, dx);
    state.right = moved(state.right, dx);
    state.top = moved(state.top, dy);
    state.bottom = moved(state.bottom, dy);
}

bool any_variability(const method_block& m) {
    return m.hue_variability > 0 || m.saturation_variability > 0 || m.value_variability > 0;
}

}  // namespace

collected_stroke_state& collected_stroke() { return state; }
void reset_collected_stroke() { state = collected_stroke_state{}; }

stroke_point* stroke_buffer() { return reinterpret_cast<stroke_point*>(script_setup().work_buffer); }

// The count alone is reset; bounds, centre and first-point offsets keep their old values until the
// next centring.
void clear_stroke_buffer() { state.count = 0; }

void append_stroke_buffer(const stroke_point& p) {
    stroke_point* pts = stroke_buffer();
    // Past 1200 points the rest of the stroke is dropped, so a long stroke keeps its beginning.
    if (!pts || state.count >= kCollectedStrokeMax) return;
    pts[state.count++] = p;
}

// Moves the points so that the middle of their bounds is at zero. With x from 2.0 to 10.0 the
// centre is 6.0 and the bounds become -4.0 and 4.0. A second call would record a centre near zero
// and lose the way back to the original place.
void center_stroke_buffer() {
    stroke_point* pts = stroke_buffer();
    if (!pts || state.count <= 0) return;
    Fixed min_x = pts[0].x, max_x = pts[0].x, min_y = pts[0].y, max_y = pts[0].y;
    for (int i = 1; i < state.count; ++i) {
        min_x = std::min(min_x, pts[i].x);
        max_x = std::max(max_x, pts[i].x);
        min_y = std::min(min_y, pts[i].y);
        max_y = std::max(max_y, pts[i].y);
    }
    state.centre_x = Fixed((int64_t(min_x) + max_x) / 2);
    state.centre_y = Fixed((int64_t(min_y) + max_y) / 2);
    for (int i = 0; i < state.count; ++i) {
        pts[i].x = moved(pts[i].x, -int64_t(state.centre_x));
        pts[i].y = moved(pts[i].y, -int64_t(state.centre_y));
    }
    state.left = moved(min_x, -int64_t(state.centre_x));
    state.right = moved(max_x, -int64_t(state.centre_x));
    state.top = moved(min_y, -int64_t(state.centre_y));
    state.bottom = moved(max_y, -int64_t(state.centre_y));
    // Read after the loop, from the centred point: a first point now at -4.0 gives 4.0, the shift
    // that brings it to zero.
    state.first_dx = -pts[0].x;
    state.first_dy = -pts[0].y;
}

void shift_stroke_buffer_by_start(bool forward) {
    shift_all(forward ? state.first_dx : -state.first_dx, forward ? state.first_dy : -state.first_dy);
}

// Forward takes a centred stroke back to where it was collected; backward centres it again.
void shift_stroke_buffer_by_center(bool forward) {
    shift_all(forward ? state.centre_x : -state.centre_x, forward ? state.centre_y : -state.centre_y);
}

void stroke_buffer_bounds(Rect* out) {
    if (!out) return;
    // Adds half a pixel and floors, in 64 bits so that a bound near the top of the range does not
    // overflow. A left of -4.0 and a right of 4.0 come out as -5 and 5 after the one-pixel margin.
    auto round = [](Fixed v) { return int32_t((int64_t(v) + 32768) >> 16); };
    auto held = [](int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); };
    out->top = held(round(state.top) - 1);
    out->left = held(round(state.left) - 1);
    out->bottom = held(round(state.bottom) + 1);
    out->right = held(round(state.right) + 1);
}

void replay_stroke_buffer(Fixed x, Fixed y, Fixed dx, Fixed dy, uint32_t colour) {
    stroke_state& st = stroke_engine();
    stroke_point* pts = stroke_buffer();
    if (!pts || state.count <= 0 || !st.target) return;
    const method_block& m = current_method();
    st.replay_x = x;
    st.replay_y = y;
    st.bristle_dx = dx;
    st.bristle_dy = dy;
    st.bristle_color = colour;
    const int32_t h = pts[0].x >> 16, v = pts[0].y >> 16;
    // Chooses the colour the first dab may blend with: the clone source's pixel, the target's own
    // pixel (whole at 0xFFFF, otherwise mixed with the stroke colour), or the stroke colour
    // itself. A clone brush without a source stops here, before laying anything.
    if (!m.multiple_bristles && m.use_clone_color) {
        picture* source = clone_state().clone_source;
        if (!source) return;
        st.previous_color = composite_pixel_at(source, h + clone_state().clone_offset_h, v + clone_state().clone_offset_v) & 0xFFFFFF;
    } else if (m.resaturation_complement != 0) {
        uint32_t under = target_pixel_at(st.target, h, v) & 0xFFFFFF;
        st.previous_color = m.resaturation_complement == 0xFFFF ? under : blend_rgb_dithered(colour, under, m.resaturation_complement);
    } else {
        st.previous_color = colour;
    }
    replay_points(pts, state.count);
    if (state.stroke_playback_mode && st.redraw_enabled) redraw_stroke_area();
}

void replay_points(const stroke_point* pts, int count) {
    stroke_state& st = stroke_engine();
    if (!pts || count <= 0) return;
    // Stays set until the closing cap is drawn, because lay_dab reads it to apply the replay and
    // bristle offsets.
    st.replay = 1;
    stroke_point p = pts[0];
    stroke_dabs_begin(p);
    for (int i = 1; i < count; ++i) {
        p = pts[i];
        stroke_dabs_to(p);
    }
    finish_continuous_line();  // a copy drawn as one thick line ends with its cap
    st.replay = 0;
}

void random_bristle_offset(Fixed* dx, Fixed* dy) {
    // Small radii are the likeliest: the deviation, not a uniform fraction, sets the radius.
    Fixed theta = FixMul(Fixed(random_word()), kFixedTwoPi);
    // FracCos and FracSin return 2.30 numbers; the shift by 14 below makes them 16.16, so
    // 0x40000000 becomes 0x10000, or 1.0.
    Fixed r = FixMul(Fixed(random_deviation()), current_method().jitter);
    *dx = FixMul(r, FracCos(theta) >> 14);
    *dy = FixMul(r, FracSin(theta) >> 14);
}

void replay_bristles(Fixed x, Fixed y) {
    stroke_state& st = stroke_engine();
    const method_block& m = current_method();
    if (CursHandle watch = GetCursor(watchCursor)) {
        SetCursor(*watch);  // copied: the handle can go
        DisposeHandle(reinterpret_cast<Handle>(watch));
    }
    // One record for every copy: the dab stream leaves it to this call with multiple bristles.
    begin_stroke_undo(1);
    const uint32_t base = m.use_clone_color ? st.bristle_base : current_colors().current_color & 0xFFFFFF;
    const bool varied = any_variability(m);
    st.pending_fresh = st.drawn_fresh = st.bounds_fresh = 1;
    for (int i = 0; i < std::min<int>(m.n_multi, kMostBristleTracks); ++i) {
        Fixed dx, dy;
        random_bristle_offset(&dx, &dy);
        // Chosen once per copy, so the dabs of one bristle share a colour.
        uint32_t colour = varied ? vary_color(base) : base;
        // Holds back the redraw at the end of replay_stroke_buffer; one redraw after the loop
        // covers all the copies.
        st.redraw_enabled = 0;
        replay_stroke_buffer(x, y, dx, dy, colour);
    }
    redraw_stroke_area();
    st.redraw_enabled = 1;
    InitCursor();
}

void stroke_dab_at(FixedPoint point, bool centered) {
    stroke_state& st = stroke_engine();
    picture* p = current_picture;
    if (!p || state.count <= 0) return;
    const method_block& m = current_method();
    select_stroke_target();
    // The origin shift is in whole pixels, so 3 becomes 196608 in 16.16. It is read after the
    // target has been selected.
    point.x = moved(point.x, int64_t(st.origin_dh) * 65536);
    point.y = moved(point.y, int64_t(st.origin_dv) * 65536);
    // The replay offset applies to dabs only in stroke playback mode: a positioned play is one.
    const uint8_t kept_mode = state.stroke_playback_mode;
    state.stroke_playback_mode = 1;
    st.pending_fresh = st.drawn_fresh = st.bounds_fresh = 1;
    if (m.multiple_bristles) {
        if (m.use_clone_color) {
            picture* source = clone_state().clone_source;
            if (!source) {
                // The mode is put back on this exit too. The points have not been shifted yet, so
                // they need no undoing.
                state.stroke_playback_mode = kept_mode;
                return;
            }
            st.bristle_base = sample_composite_color_at(source, (point.x >> 16) + clone_state().clone_offset_h,
                                                        (point.y >> 16) + clone_state().clone_offset_v, st.dab_size) & 0xFFFFFF;
        }
        if (!centered) shift_stroke_buffer_by_start(true);
        replay_bristles(point.x, point.y);
    } else {
        st.redraw_enabled = 1;
        if (!centered) shift_stroke_buffer_by_start(true);
        replay_stroke_buffer(point.x, point.y, 0, 0, current_colors().current_color & 0xFFFFFF);
    }
    // Undoes the shift made before the replay, so the kept stroke is centred again for its next
    // play.
    if (!centered) shift_stroke_buffer_by_start(false);
    state.stroke_playback_mode = kept_mode;
    if (m.wet_method && st.target) settle_wet_paint(st.target, st.window_picture, st.drawn_fresh, st.drawn);
    st.drawn_fresh = 1;
}
