/*
 * Turns a raw freehand stroke into one path of cubic segments. The caller's points are thinned in
 * place and then copied into a table of per-point records, which the later stages read and update.
 * The order matters: tangents come first, turn and straightness are measured from them, and those
 * two are smoothed before anything looks for breaks. One walk along the records then cuts the
 * stroke at its breaks and hands each span to a recursive fitter, which halves a span that fits
 * badly. Segments are appended in stroke order, so the fitter must visit the first half before the
 * second.
 */
#include "shape/curve_fit.h"

#include <cmath>
#include <new>
#include <vector>

#include "platform/core/fixmath.h"
#include "shape/point_deletion.h"
#include "shape/point_selection.h"
#include "shape/shape_creation.h"
#include "shape/shape_node.h"

namespace {

// Both distances are in picture pixels, because the records hold 16.16 coordinates divided by
// 65536.
constexpr double smoothing_tolerance = 5.0;
constexpr double split_distance = 20.0;
constexpr double most_turn = 1.5707964;

// One record per point: position, value, chord then straightness, turn, tangents in and out.
struct fit_record {
    double x, y, value;
    double straight;
    double turn;
    double in_x, in_y, out_x, out_y;
};

double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

Fixed to_fixed(double v) { return Fixed(v * 65536.0 + 0.5); }

// Fits the records from a to b and appends the result to s. A closed stroke has n distinct points,
// and record n repeats the position of the first.
struct fitter {
    std::vector<fit_record>& r;
    int n;
    shape_node* s;

    // A record holds a segment's start and its two controls; the segment's end is the position of
    // the record appended next.
    bool append(double ax, double ay, double c1x, double c1y, double c2x, double c2y) {
        const int16_t count = shape_points(s) ? s->point_count : 0;
        if (!resize_points(s, int16_t(count + 1))) return false;
        s->point_count = int16_t(count + 1);
        control_point& p = shape_points(s)[count];
        p = control_point{};
        p.flags = point_segment;
        p.x = to_fixed(ax), p.y = to_fixed(ay);
        p.c1x = to_fixed(c1x), p.c1y = to_fixed(c1y);
        p.c2x = to_fixed(c2x), p.c2y = to_fixed(c2y);
        return true;
    }

    // An end of 0 stands for record n, the return to the start of a closed stroke. This is
    // unambiguous because a midpoint is at least a + 1 and so can never be 0.
    void span(int a, int b) {
        const int end = b == 0 ? n : b;
        const fit_record& A = r[size_t(a)];
        const fit_record& B = r[size_t(end)];
        const double t0x = A.out_x, t0y = A.out_y, t3x = B.in_x, t3y = B.in_y;
        const double dx = B.x - A.x, dy = B.y - A.y, len = std::hypot(dx, dy);
        double total = 0;
        // The turns are sines of the angles between neighbouring tangents, taken without sign so
        // that opposite bends do not cancel. Three inner points of 0.6 each add up to 1.8, which
        // is over the limit and splits the span before any fitting.
        for (int k = a + 1; k < end; ++k) total += std::fabs(r[size_t(k)].turn);
        bool split = total > most_turn;
        // Handles of a third of the chord stand when there is no inner point, or when no inner
        // point gives two handle lengths that are not negative. Such a span is not split any
        // further.
        double alpha = len / 3, beta = len / 3;
        if (!split) {
            double best = 1e6, best_normal = 0;
            bool chosen = false;
            // Each inner point Q in turn is taken as the curve's middle, t = 1/2, with its own
            // tangent there. The handles follow from how far the two ends lie from that tangent
            // line, and the candidate whose middle lands nearest its Q wins.
            for (int k = a + 1; k < end; ++k) {
                const fit_record& Q = r[size_t(k)];
                const double tkx = Q.out_x, tky = Q.out_y;
                const double d0 = cross(tkx, tky, t0x, t0y), d3 = cross(t3x, t3y, tkx, tky);
                // Each handle must reach across Q's tangent by 4/3 of its end's distance from it.
                // With A (0,0), B (10,0), Q (5,3), a level tangent at Q and upright end tangents,
                // both lengths become 4, and the middle rises 0.375 * (4 + 4) = 3, exactly to Q.
                double al = (4.0 / 3.0) * cross(A.x - Q.x, A.y - Q.y, tkx, tky);
                double be = (4.0 / 3.0) * cross(B.x - Q.x, B.y - Q.y, tkx, tky);
                if (d0 != 0) al /= d0;
                if (d3 != 0) be /= d3;
                // This is the curve's direction at t = 1/2 apart from a constant factor. It
                // divides the miss into a part along the curve and a part across it.
                double mx = dx - (al * t0x + be * t3x) / 2, my = dy - (al * t0y + be * t3y) / 2;
                const double ml = std::hypot(mx, my);
                if (ml > 0) mx /= ml, my /= ml;
                const double Mx = (A.x + B.x) / 2 + 0.375 * (al * t0x - be * t3x);
                const double My = (A.y + B.y) / 2 + 0.375 * (al * t0y - be * t3y);
                const double ex = Q.x - Mx, ey = Q.y - My;
                const double normal = std::fabs(cross(ex, ey, mx, my)), tangential = std::fabs(ex * mx + ey * my);
                if (normal + tangential < best && al >= 0 && be >= 0) {
                    best = normal + tangential;
                    best_normal = normal;
                    alpha = al, beta = be;
                    chosen = true;
                }
            }
            // Only the miss across the curve can force a split; the part along it merely helps to
            // rank the candidates.
            if (chosen && best_normal > smoothing_tolerance) split = true;
            if (!split && len != 0) {
                const double cx = dx / len, cy = dy / len;
                // A handle that reaches along the chord beyond its whole length would overshoot
                // the other end, so the span is split instead.
                if ((cx * t0x + cy * t0y) * alpha > len || (cx * t3x + cy * t3y) * beta > len) split = true;
            }
        }
        // A span without inner points cannot be halved and is always emitted, which ends the
        // recursion.
        if (split && end - a > 1) {
            const int mid = (a + end) / 2;
            span(a, mid);
            span(mid, b);
            return;
        }
        append(A.x, A.y, A.x + alpha * t0x, A.y + alpha * t0y, B.x - beta * t3x, B.y - beta * t3y);
    }
};

// A zero vector is left as it is, so coinciding points or exactly opposed chords do not cause a
// division by zero.
void unit(double& x, double& y) {
    const double l = std::hypot(x, y);
    if (l > 0) x /= l, y /= l;
}

shape_node* fit_curve_segments(std::vector<fit_record>& r, int n, bool closed, list_node* list) {
    shape_node* s = make_shape_node(nullptr, shape_type_path, 0, 0);
    if (!s) return nullptr;
    list_insert(list->prev, &s->node.links);
    const int last = n - 1;
    // Tangents: each chord sets its ends' tangents, then inner points take the mean.
    for (int i = 0; i <= last; ++i) {
        // In an open stroke the first point has no chord before it. Its missing tangent, and the
        // last point's outgoing one, are copied from the other side below.
        const int prev = i > 0 ? i - 1 : (closed ? n - 1 : -1);
        if (prev < 0) continue;
        double ux = r[size_t(i)].x - r[size_t(prev)].x, uy = r[size_t(i)].y - r[size_t(prev)].y;
        unit(ux, uy);
        r[size_t(i)].in_x = ux, r[size_t(i)].in_y = uy;
        r[size_t(prev)].out_x = ux, r[size_t(prev)].out_y = uy;
    }
    if (!closed) {
        r[0].in_x = r[0].out_x, r[0].in_y = r[0].out_y;
        r[size_t(last)].out_x = r[size_t(last)].in_x, r[size_t(last)].out_y = r[size_t(last)].in_y;
    }
    for (int i = closed ? 0 : 1; i < (closed ? n : last); ++i) {
        fit_record& q = r[size_t(i)];
        double tx = q.in_x + q.out_x, ty = q.in_y + q.out_y;
        unit(tx, ty);
        q.in_x = q.out_x = tx, q.in_y = q.out_y = ty;
    }
    // Turn and straightness towards each successor.
    for (int i = 0; i < (closed ? n : last); ++i) {
        const fit_record& nx = r[size_t(closed ? (i + 1) % n : i + 1)];
        fit_record& q = r[size_t(i)];
        q.turn = cross(q.out_x, q.out_y, nx.in_x, nx.in_y);
        // The cosine is raised to the 32nd power by five squarings, which makes the measure sharp:
        // 0.99 gives about 0.73, but 0.9 only about 0.03. Negative cosines are set to 0, since
        // squaring would make a reversal look straight.
        float d = float(q.out_x * nx.in_x + q.out_y * nx.in_y);
        if (d >= 0) {
            for (int k = 0; k < 5; ++k) d *= d;
            q.straight = d;
        } else {
            q.straight = 0;
        }
    }
    // Smoothing of straightness and turn, each from its neighbours as they were.
    {
        // An open stroke keeps the two records at each end unsmoothed, and the inflection test
        // below leaves them out as well.
        const int from = closed ? 0 : 2, to = closed ? n : n - 2;
        if (closed || n > 4) {
            float prev_s = float(r[size_t(closed ? n - 1 : from - 1)].straight);
            float prev_t = float(r[size_t(closed ? n - 1 : from - 1)].turn);
            const float first_s = float(r[0].straight), first_t = float(r[0].turn);
            for (int i = from; i < to; ++i) {
                fit_record& q = r[size_t(i)];
                const bool wraps = closed && i == n - 1;
                const float next_s = wraps ? first_s : float(r[size_t(i + 1)].straight);
                const float next_t = wraps ? first_t : float(r[size_t(i + 1)].turn);
                const float own_s = float(q.straight), own_t = float(q.turn);
                // Weights 1, 2, 1 over 4. The neighbour before comes from the saved old values,
                // because its record has already been overwritten; for the same reason a closed
                // stroke saves its first record for the wrap.
                q.straight = (2 * own_s + next_s + prev_s) / 4;
                q.turn = (2 * own_t + next_t + prev_t) / 4;
                prev_s = own_s, prev_t = own_t;
            }
        }
    }
    fitter f{r, n, s};
    int start = 0;
    for (int i = 1; i <= n - 1; ++i) {
        const bool at_last = i == n - 1;
        const double far = std::hypot(r[size_t(i)].x - r[size_t(start)].x, r[size_t(i)].y - r[size_t(start)].y);
        // The distance is measured straight from the last break, so a stroke curling back near it
        // gets no new break there.
        if (!at_last && far < split_distance) continue;
        if (at_last) break;
        const fit_record& q = r[size_t(i)];
        const fit_record& pv = r[size_t(i - 1)];
        const fit_record& nx = r[size_t(i + 1)];
        const bool inner = closed || (i >= 2 && i < n - 2);
        // An inflection is a local peak of straightness where the turn changes sign against either
        // neighbour.
        if (inner && q.straight > pv.straight && q.straight > nx.straight &&
            ((q.turn > 0) != (pv.turn > 0) || (q.turn > 0) != (nx.turn > 0))) {
            f.span(start, i);
            start = i;
            continue;
        }
        const bool mx = (q.x > pv.x && q.x < nx.x) || (q.x < pv.x && q.x > nx.x);
        const bool my = (q.y > pv.y && q.y < nx.y) || (q.y < pv.y && q.y > nx.y);
        // Exactly one axis reverses at a level or upright tangent: (0,0), (30,10), (60,0) goes on
        // in x but turns back in y, so the middle point becomes a break. When both axes reverse,
        // or neither does, there is none.
        if (mx != my) {
            f.span(start, i);
            start = i;
        }
    }
    if (closed) {
        f.span(start, 0);
    } else {
        f.span(start, n - 1);
        const fit_record& e = r[size_t(n - 1)];
        // An open path needs a last record to give the final segment its end. It starts no segment
        // itself, so its segment flag bits are cleared.
        f.append(e.x, e.y, e.x, e.y, e.x, e.y);
        if (shape_points(s)) shape_points(s)[s->point_count - 1].flags &= ~uint32_t(point_segment_mask);
        s->shape_flags |= shape_open;
    }
    if (s->point_count == 0) {
        list_remove(&s->node.links);
        shape_node_dispose(s);
        return nullptr;
    }
    copy_closing_record(s);
    compute_shape_bounds(s);
    return s;
}

}  // namespace

// Works in place on both arrays, so the caller's points and values are changed as well. After each
// removal the index steps back one, because the point before now has a new neighbour to be tested
// against.
int prefilter_freehand_points(FixedPoint* p, int32_t* v, int count) {
    auto remove_at = [&](int i) {
        for (int k = i; k + 1 < count; ++k) p[k] = p[k + 1], v[k] = v[k + 1];
        --count;
    };
    for (int i = 0; i + 1 < count;) {
        if (std::abs(p[i + 1].x - p[i].x) <= 4096 && std::abs(p[i + 1].y - p[i].y) <= 4096) {
            remove_at(i);
            if (i > 0) --i;
        } else {
            ++i;
        }
    }
    for (int i = 0; i + 2 < count;) {
        // Equal cross products mean equal slopes. Comparing products rather than quotients also
        // handles upright chords without dividing.
        if (FixMul(p[i + 2].x - p[i + 1].x, p[i + 1].y - p[i].y) == FixMul(p[i + 1].x - p[i].x, p[i + 2].y - p[i + 1].y)) {
            remove_at(i + 1);
            if (i > 0) --i;
        } else {
            ++i;
        }
    }
    return count;
}

shape_node* fit_freehand_points(FixedPoint* points, int32_t* values, int count, Fixed close_distance,
                                list_node* list) {
    if (!list || count < 2) return nullptr;
    int m = prefilter_freehand_points(points, values, count);
    if (m < 2) return nullptr;
    std::vector<fit_record> r;
    try {
        r.assign(size_t(m + 1), fit_record{});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    for (int i = 0; i < m; ++i) {
        r[size_t(i)].x = points[i].x / 65536.0;
        r[size_t(i)].y = points[i].y / 65536.0;
        r[size_t(i)].value = values[i] / 65536.0;
    }
    bool closed = m > 2 && std::abs(points[m - 1].x - points[0].x) < close_distance &&
                  std::abs(points[m - 1].y - points[0].y) < close_distance;
    int n = m;
    if (closed) {
        n = m - 1;
        // The last point, lying near the first, is dropped, and its slot takes a copy of the first
        // record as the place where the final span ends.
        r[size_t(n)] = r[0];
    }
    return fit_curve_segments(r, n, closed, list);
}
