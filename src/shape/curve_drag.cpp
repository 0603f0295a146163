/*
 * Reshapes a segment by dragging a point on it, and pulls handles out of anchors or flips the
 * corner state at a handle. Both edits run in two ways: with an event they track the mouse and
 * fill in the two positions, and with a null event they take those positions as input and apply
 * the change once. The fitting converts 16.16 points to doubles, solves for new handles along
 * their old directions and rounds back. The hit test comes before the undo step, so a miss leaves
 * nothing behind.
 */
#include "shape/curve_drag.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdlib>

#include "picture/tiles/picture.h"
#include "picture/tiles/undo_object_log.h"
#include "picture/tiles/undo_shape_saves.h"
#include "platform/events/events.h"
#include "shape/control_point_tool.h"
#include "shape/point_edit_records.h"
#include "shape/point_selection.h"
#include "shape/shape_hit_test.h"
#include "shape/shape_outlines.h"
#include "shape/shape_tracking.h"
#include "shell/windows/tool_readouts.h"
#include "ui/menu_requests.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

// One whole unit in 16.16; of divides by it and fixed_of multiplies by it and rounds to the
// nearest step.
constexpr double unit = 65536.0;

struct vec {
    double x, y;
};
vec of(FixedPoint p) { return {p.x / unit, p.y / unit}; }
FixedPoint fixed_of(vec v) { return {Fixed(std::lround(v.x * unit)), Fixed(std::lround(v.y * unit))}; }
vec operator+(vec a, vec b) { return {a.x + b.x, a.y + b.y}; }
vec operator-(vec a, vec b) { return {a.x - b.x, a.y - b.y}; }
vec operator*(vec a, double k) { return {a.x * k, a.y * k}; }
double dot(vec a, vec b) { return a.x * b.x + a.y * b.y; }
double cross(vec a, vec b) { return a.x * b.y - a.y * b.x; }
double length(vec a) { return std::hypot(a.x, a.y); }

FixedPoint anchor_of(const control_point& c) { return {c.x, c.y}; }

int16_t count_of(const shape_node* s) { return shape_points(s) ? s->point_count : 0; }


// The logarithm takes the magnitude, so zero is answered apart and the sign is put back at the
// end.
double cube_root(double x) {
    if (x == 0) return 0;
    const double r = std::exp(std::log(std::abs(x)) / 3.0);
    return x < 0 ? -r : r;
}

// Returns the number of distinct real roots, or 0xFFFF when a and b are both zero and there is no
// unknown left to solve for.
int solve_quadratic(double a, double b, double c, double roots[2]) {
    if (a == 0) {
        if (b == 0) return 0xFFFF;
        roots[0] = -c / b;
        return 1;
    }
    const double disc = b * b - 4 * a * c;
    if (disc < 0) return 0;
    const double s = std::sqrt(disc);
    roots[0] = (-b + s) / (2 * a);
    roots[1] = (-b - s) / (2 * a);
    return disc == 0 ? 1 : 2;
}

}  // namespace

// Returns the number of distinct real roots, in no sorted order; a zero leading coefficient falls
// through to the quadratic, including its 0xFFFF.
int solve_cubic(double a, double b, double c, double d, double roots[3]) {
    if (a == 0) return solve_quadratic(b, c, d, roots);
    // Depressed cubic x = y - b / 3a: y^3 + p y + q = 0.
    const double A = b / a, B = c / a, C = d / a;
    const double p = B - A * A / 3.0, q = 2.0 * A * A * A / 27.0 - A * B / 3.0 + C;
    const double shift = -A / 3.0;
    const double disc = q * q / 4.0 + p * p * p / 27.0;
    if (disc > 0) {
        const double s = std::sqrt(disc);
        roots[0] = cube_root(-q / 2.0 + s) + cube_root(-q / 2.0 - s) + shift;
        return 1;
    }
    // A repeated root: x^3 - 3x + 2 has p = -3 and q = 2, so u is -1 and the roots are -2 and 1.
    // With u zero all three coincide and one is reported.
    if (disc == 0) {
        const double u = cube_root(-q / 2.0);
        roots[0] = 2 * u + shift;
        roots[1] = -u + shift;
        return u == 0 ? 1 : 2;
    }
    // A negative disc means p is negative, so the square root is real. The clamp keeps rounding
    // from pushing the acos argument past 1 in magnitude.
    const double r = std::sqrt(-p / 3.0);
    const double phi = std::acos(std::clamp(-q / (2.0 * r * r * r), -1.0, 1.0));
    for (int k = 0; k < 3; ++k) roots[k] = 2 * r * std::cos((phi - 2 * M_PI * k) / 3.0) + shift;
    return 3;
}

// Nearly parallel counts too: a cosine beyond 0.9 either way means within about 26 degrees. A
// handle of zero length has no direction and gives false.
bool handles_parallel(FixedPoint d1, FixedPoint d2) {
    const vec a = of(d1), b = of(d2);
    const double la = length(a), lb = length(b);
    if (la == 0 || lb == 0) return false;
    const double c = dot(a, b) / (la * lb);
    return c > 0.9 || c < -0.9;
}

// Handles a segment whose first handle sits on p0. The other handle keeps its direction from p3
// and has its length scaled by k, so that the curve passes through the grabbed point shifted by v,
// possibly at a parameter other than t.
bool fit_single_handle(FixedPoint p0f, FixedPoint hf, FixedPoint p3f, Fixed tf, FixedPoint vf, FixedPoint* out) {
    const vec p3 = of(p3f), h = of(hf), v = of(vf);
    const vec e1 = p3 - of(p0f), e2 = p3 - h;
    const double det = cross(e1, e2);
    // The handle lies on the line through both anchors, so v cannot be split along e1 and e2.
    if (det == 0) return false;
    const double a = cross(v, e2) / det, b = cross(e1, v) / det;
    const double t = tf / unit;
    double roots[3];
    // Matching the e1 parts gives 2s^3 - 3s^2 + 3t^2 - 2t^3 + a = 0 for the new parameter s. With
    // t = 0.5 and a = 0 the roots are about 1.366, 0.5 and -0.366, and the loop keeps 0.5. No drag
    // at all gives s = t and k = 1.
    const int n = solve_cubic(2, -3, 0, 3 * t * t - 2 * t * t * t + a, roots);
    if (n == 0xFFFF) return false;
    double best = -1, distance = 2;
    for (int i = 0; i < n; ++i)
        if (roots[i] >= 0 && roots[i] <= 1 && std::abs(roots[i] - t) < distance) {
            best = roots[i];
            distance = std::abs(roots[i] - t);
        }
    if (best < 0) return false;
    const double s = double(Fixed(best * unit + 0.5)) / unit;
    const double q = 3 * s * s * (s - 1);
    // At s = 0 or s = 1 the curve is on an anchor, where the handle has no influence, so no length
    // would fit.
    if (q == 0) return false;
    const double k = (b + 3 * t * t * (t - 1)) / q;
    *out = fixed_of(p3 - e2 * k);
    return true;
}

bool fit_handles_to_drag(FixedPoint p0f, FixedPoint h1f, FixedPoint h2f, FixedPoint p3f, Fixed tf, FixedPoint vf,
                         FixedPoint* new_h1, FixedPoint* new_h2) {
    // A handle lying on its anchor has no direction to scale, so it stays there and the other one
    // takes up the drag.
    if (h1f.x == p0f.x && h1f.y == p0f.y) {
        *new_h1 = h1f;
        return fit_single_handle(p0f, h2f, p3f, tf, vf, new_h2);
    }
    if (h2f.x == p3f.x && h2f.y == p3f.y) {
        *new_h2 = h2f;
        // The same fit on the reversed segment: the anchors trade places and the parameter becomes
        // 1 - t.
        return fit_single_handle(p3f, h1f, p0f, 65536 - tf, vf, new_h1);
    }
    const vec p0 = of(p0f), p3 = of(p3f), v = of(vf);
    const vec d1 = of(h1f) - p0, d2 = p3 - of(h2f);
    if (!handles_parallel({h1f.x - p0f.x, h1f.y - p0f.y}, {p3f.x - h2f.x, p3f.y - h2f.y})) {
        const double t = tf / unit;
        // Weights of the two handles at t, both 0.375 at the middle. The system scales d1 by a and
        // d2 by b so that the point at t moves by exactly v. With d1 = (0,4), d2 = (4,0) and v =
        // (0,1.5) it gives a = 2 and b = 1.
        const double b1 = 3 * t * (1 - t) * (1 - t), b2 = 3 * t * t * (1 - t);
        const vec col_a = d1 * b1, col_b = d2 * (-b2);
        const vec rhs = v + d1 * b1 - d2 * b2;
        const double det = cross(col_a, col_b);
        if (det == 0) return false;
        const double a = cross(rhs, col_b) / det, b = cross(col_a, rhs) / det;
        *new_h1 = fixed_of(p0 + d1 * a);
        *new_h2 = fixed_of(p3 - d2 * b);
        return true;
    }
    // For nearly parallel handles the system above would give huge lengths, so both are changed by
    // the drag distance instead, which approximates the drag. Neither length is zero, as handles
    // on their anchors were dealt with earlier.
    const double l = length(v), l1 = length(d1), l2 = length(d2);
    const vec u1 = d1 * (1 / l1), u2 = d2 * (1 / l2);
    *new_h1 = fixed_of(p0 + u1 * (dot(u1, v) > 0 ? l1 + l : l1 - l));
    *new_h2 = fixed_of(p3 - u2 * (dot(u2, v) < 1 / unit ? l2 + l : l2 - l));
    return true;
}

// Returns false before opening an undo step when no segment is hit, which lets the control-point
// tool go on to selecting. With a null event, *from and *to must be set.
bool curve_drag(EventRecord* event, FixedPoint* from, FixedPoint* to) {
    picture* p = current_picture;
    if (!p) return false;
    if (event) *from = picture_position(p, event->where);
    if (!find_segment_at(p, *from, 2 * view_image_scale(p), false)) return false;
    const segment_hit_record hit = last_segment_hit();
    // A hit at either end of the segment is an anchor, where the handles cannot move the curve.
    if (hit.t < 1 || hit.t > 65535) return false;
    shape_node* s = hit.node;
    const int16_t n = count_of(s), i = hit.index;
    if (i < 0 || i >= n || (!shape_is_closed(s) && i == n - 1)) return false;
    shape_node* top = top_shape_of(p, s);
    begin_object_undo(id_curve_move);
    undo_save_shape_points(&top->node);
    clear_point_selection();
    control_point* pts = shape_points(s);
    // Copies from before the drag: each step is computed from them and the total movement, so
    // rounding does not build up.
    const control_point start_i = pts[i];
    const control_point start_next = pts[i + 1];
    const FixedPoint p0 = anchor_of(start_i), h1{start_i.c1x, start_i.c1y}, h2{start_i.c2x, start_i.c2y},
                     p3 = anchor_of(start_next);
    // With both handles on their anchors the segment is a straight line; it is shifted as a whole
    // instead of being bent.
    const bool straight = h1.x == p0.x && h1.y == p0.y && h2.x == p3.x && h2.y == p3.y;
    const int16_t prev = i > 0 ? int16_t(i - 1) : (shape_is_closed(s) ? int16_t(n - 1) : int16_t(-1));
    // Wraps to record 0 and not to the closing record, which copy_closing_record would overwrite.
    const int16_t next = (i + 1 < n) ? int16_t(i + 1) : int16_t(0);
    const control_point prev_start = prev >= 0 ? pts[prev] : control_point{};
    const control_point next_start = pts[next];
    if (!straight) pts[i].flags |= point_segment_selected;
    bool stopped = false;
    auto apply = [&](FixedPoint m) {
        if (stopped) return;
        const FixedPoint v{m.x - from->x, m.y - from->y};
        if (straight) {
            pts[i].x = pts[i].c1x = p0.x + v.x;
            pts[i].y = pts[i].c1y = p0.y + v.y;
            pts[i].c2x = p3.x + v.x;
            pts[i].c2y = p3.y + v.y;
            // In a closed path of one point prev is i itself, whose c2 has already been moved.
            if (prev >= 0 && prev != i) {
                pts[prev].c2x = prev_start.c2x + v.x;
                pts[prev].c2y = prev_start.c2y + v.y;
            }
            pts[next].x = next_start.x + v.x;
            pts[next].y = next_start.y + v.y;
            pts[next].c1x = next_start.c1x + v.x;
            pts[next].c1y = next_start.c1y + v.y;
        } else {
            FixedPoint a{}, b{};
            if (!fit_handles_to_drag(p0, h1, h2, p3, hit.t, v, &a, &b)) {
                // After a failed fit the segment keeps the last shape that worked, and later mouse
                // steps are ignored.
                stopped = true;
                return;
            }
            pts[i].c1x = a.x;
            pts[i].c1y = a.y;
            pts[i].c2x = b.x;
            pts[i].c2y = b.y;
        }
        copy_closing_record(s);
    };
    invalidate_shape(p, top);
    if (event) {
        draw_shape_feedback(p, top);
        const Point release = track_shape_mouse(p, event->where, [&](Point w) {
            draw_shape_feedback(p, top);
            const FixedPoint m = picture_position(p, w);
            tool_position_readout(10, m);
            apply(m);
            draw_shape_feedback(p, top);
        });
        draw_shape_feedback(p, top);
        *to = picture_position(p, release);
    } else {
        apply(*to);
    }
    copy_closing_record(s);
    compute_shape_bounds(top);
    invalidate_shape(p, top);
    record_fixed_command(id_curve_move, {from->x, from->y, to->x, to->y});
    p->modified = 1;
    adjust_menus();
    return true;
}

void corner_tool_mouse_down(EventRecord* event) {
    if (event->modifiers & cmdKey) {
        control_point_tool_mouse_down(event);
        return;
    }
    FixedPoint click{}, release{};
    corner_tool_click(event, &click, &release);
}

// A press on an anchor draws both its handles out symmetrically; a press on a handle flips the
// owning anchor's corner bit and then drags the handle.
void corner_tool_click(EventRecord* event, FixedPoint* click, FixedPoint* release) {
    picture* p = current_picture;
    if (!p) return;
    if (event) *click = snapped_position(p, event->where);
    if (event) tool_position_readout(14, *click);
    if (!hit_point_or_handle(p, *click)) return;
    const point_hit_record hit = last_point_hit();
    shape_node* s = hit.shape;
    shape_node* top = top_shape_of(p, s);
    const int16_t i = hit.index, n = count_of(s);
    begin_object_undo(id_corner_click);
    undo_save_shape_points(&top->node);
    clear_point_selection();
    control_point* pts = shape_points(s);
    const uint8_t locked = lock_shape(s);
    // Set in one of the two branches below and called after they end, so the lambdas may capture
    // just variables of the function's own scope.
    std::function<void(FixedPoint)> apply;
    bool last_open = false;
    FixedPoint offset{};
    const int16_t pred = i > 0 ? int16_t(i - 1) : (shape_is_closed(s) ? int16_t(n - 1) : int16_t(-1));
    const bool shift = event && (event->modifiers & shiftKey);
    if (hit.kind == hit_anchor) {
        pts[i].flags |= point_selected | point_segment_selected;
        if (pred >= 0) pts[pred].flags |= point_segment_selected;
        last_open = !shape_is_closed(s) && i == n - 1 && pred >= 0;
        if (last_open) offset = {pts[i].x - pts[pred].c2x, pts[i].y - pts[pred].c2y};
        apply = [&](FixedPoint m) {
            const FixedPoint a = anchor_of(pts[i]);
            // A position within hit distance of the anchor snaps onto it, so a plain click pulls
            // both handles in.
            if (point_hit(p, m, a)) m = a;
            pts[i].c1x = m.x;
            pts[i].c1y = m.y;
            if (pred >= 0) {
                // Mirrors the incoming handle: with the anchor at 10 and the mouse at 14 it goes
                // to 6.
                pts[pred].c2x = a.x - (m.x - a.x);
                pts[pred].c2y = a.y - (m.y - a.y);
            }
            copy_closing_record(s);
        };
    } else {
        // A second control belongs to the anchor after it, which for the last record of a closed
        // path is anchor 0.
        const int16_t owner = hit.kind == hit_first_control ? i : (i + 1 < n ? int16_t(i + 1) : int16_t(0));
        const int16_t other = hit.kind == hit_first_control ? pred : i;
        pts[owner].flags ^= point_corner;
        pts[owner].flags |= point_selected | point_segment_selected;
        if (other >= 0) pts[other].flags |= point_segment_selected;
        apply = [&](FixedPoint m) {
            FixedPoint at{};
            if (!shape_handle_position(s, i, hit.kind, &at)) return;
            // The corner bit has already been flipped once above, so the move must not flip it
            // again.
            move_shape_handle(s, i, hit.kind, {m.x - at.x, m.y - at.y}, false, !shift);
        };
    }
    copy_closing_record(s);
    bool moved = false;
    if (event) {
        if (hit.kind == hit_anchor) apply(*click);
        draw_shape_feedback(p, top);
        const Point up = track_shape_mouse(p, event->where, [&](Point w) {
            moved = true;
            draw_shape_feedback(p, top);
            const FixedPoint m = snapped_position(p, w);
            tool_position_readout(14, m);
            apply(m);
            draw_shape_feedback(p, top);
        });
        draw_shape_feedback(p, top);
        *release = moved ? snapped_position(p, up) : *click;
    } else if (hit.kind == hit_anchor || !(release->x == click->x && release->y == click->y)) {
        // A handle clicked without movement changes just the corner bit, so equal positions skip
        // the move; an anchor is applied regardless, as it is at a live press.
        apply(*release);
    }
    if (last_open) {
        pts[i].c1x = pts[i].x + offset.x;
        pts[i].c1y = pts[i].y + offset.y;
    }
    copy_closing_record(s);
    unlock_shape(s, locked);
    compute_shape_bounds(top);
    invalidate_shape(p, top);
    p->modified = 1;
    record_fixed_command(id_corner_click, {click->x, click->y, release->x, release->y});
    adjust_menus();
}
