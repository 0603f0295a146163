/*
 * Works on closed polygons in 16.16 picture coordinates, each with count corners and a repeat of
 * the first at points[count]. Code that moves, drops or reorders corners must keep that repeat,
 * since edge i is read as points[i] to points[i + 1]. Offsetting and insetting share one corner
 * rule and hand their raw result to loop removal. Cutting gathers paired crossings of both
 * outlines, links them into a ring per outline and walks from crossing to crossing to collect
 * pieces; it reverses b for the walk and turns it back before returning. Several tests rely on the
 * stored bounds, so these must be current.
 */
#include "mosaic/tile_outlines.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "base/fixed_math.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "ui/alerts.h"

namespace {

constexpr Fixed one = 65536;
constexpr Fract frac_one = 0x40000000;
constexpr double to_px = 1.0 / 65536.0;

size_t outline_bytes(int16_t n) { return offsetof(tile_outline, points) + size_t(n + 1) * sizeof(FixedPoint); }

bool boxes_meet(Fixed ax0, Fixed ay0, Fixed ax1, Fixed ay1, Fixed bx0, Fixed by0, Fixed bx1, Fixed by1) {
    return ax0 <= bx1 && bx0 <= ax1 && ay0 <= by1 && by0 <= ay1;
}

struct box {
    Fixed x0, y0, x1, y1;
};
box edge_box(FixedPoint a, FixedPoint b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}
bool meet(const box& a, const box& b) { return boxes_meet(a.x0, a.y0, a.x1, a.y1, b.x0, b.y0, b.x1, b.y1); }
bool contains(const box& outer, const box& inner) {
    return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}
void widen(box& b, FixedPoint p) {
    b.x0 = std::min(b.x0, p.x);
    b.y0 = std::min(b.y0, p.y);
    b.x1 = std::max(b.x1, p.x);
    b.y1 = std::max(b.y1, p.y);
}

// The corner rule shared by offsetting and insetting: unit directions in and out of a corner.
struct corner_terms {
    Fixed ux, uy, wx, wy, cross, dot;
};
// Cross and dot are the sine and cosine of the turn at c. Going right and then down gives u = (1,
// 0), w = (0, 1), cross 1 and dot 0; a positive cross is a right turn on the screen. A zero length
// is replaced by the smallest Fixed, so FixDiv gets no zero divisor and the direction comes out as
// (0, 0).
corner_terms corner_at(FixedPoint p, FixedPoint c, FixedPoint q) {
    corner_terms t{};
    Fixed lu = fixed_hypot(c.x - p.x, c.y - p.y), lw = fixed_hypot(q.x - c.x, q.y - c.y);
    if (lu == 0) lu = 1;
    if (lw == 0) lw = 1;
    t.ux = FixDiv(c.x - p.x, lu);
    t.uy = FixDiv(c.y - p.y, lu);
    t.wx = FixDiv(q.x - c.x, lw);
    t.wy = FixDiv(q.y - c.y, lw);
    t.cross = FixMul(t.ux, t.wy) - FixMul(t.uy, t.wx);
    t.dot = FixMul(t.uy, t.wy) + FixMul(t.ux, t.wx);
    return t;
}

// The parallel and miter moves of a corner by d.
FixedPoint moved_corner(FixedPoint c, const corner_terms& t, Fixed d) {
    // For the corner (10, 0) between an edge going right and one going down, d = 2 gives k = -1
    // and the result (12, -2): both edges have moved 2 to their left.
    Fixed uxd = FixMul(t.ux, d), uyd = FixMul(t.uy, d);
    // Without a turn cross cannot serve as the divisor of k; the corner just moves square to the
    // outgoing edge.
    if (t.cross == 0) return {c.x + FixMul(t.wy, d), c.y - FixMul(t.wx, d)};
    Fixed k = FixDiv(t.dot - one, t.cross);
    return {c.x - (FixMul(k, uxd) - uyd), c.y - (uxd + FixMul(k, uyd))};
}

// Index count - 1, not count: points[count] is corner 0 again and would give an edge of no length.
FixedPoint prev_point(const tile_outline* o, int i) { return o->points[i == 0 ? o->count - 1 : i - 1]; }

}  // namespace

void outline_bounds(tile_outline* o) {
    int n = o->count < 2 ? 1 : o->count;
    box b{o->points[0].x, o->points[0].y, o->points[0].x, o->points[0].y};
    for (int i = 1; i < n; ++i) widen(b, o->points[i]);
    o->min_x = b.x0;
    o->min_y = b.y0;
    o->max_x = b.x1;
    o->max_y = b.y1;
}

tile_outline* copy_outline(const tile_outline* o) {
    tile_outline* c = alloc_tile_outline(o->count);
    if (!c) return nullptr;
    std::memcpy(static_cast<void*>(c), o, outline_bytes(o->count));
    // The memcpy brought the source's list links along; cleared, the copy belongs to no list.
    c->next = c->prev = nullptr;
    return c;
}

// Takes the sign of a trapezoid sum, with heights measured from the first corner to keep the terms
// small. The square (0, 0), (10, 0), (10, 10), (0, 10), clockwise on the screen, sums to -200 and
// gives 0.
int outline_orientation(const tile_outline* o) {
    double s = 0;
    double y0 = o->points[0].y * to_px;
    for (int i = 0; i < o->count; ++i) {
        const FixedPoint& a = o->points[i];
        const FixedPoint& b = o->points[i + 1];
        s += (a.y * to_px + b.y * to_px - 2 * y0) * ((b.x - a.x) * to_px);
    }
    return s >= 0 ? 1 : 0;
}

void set_outline_orientation(tile_outline* o, int wanted) {
    if (outline_orientation(o) != wanted) reverse_outline(o);
}

// Corner 0 and its closing repeat stay in place and the corners between them swap, so the outline
// still closes and a second call restores the first order.
void reverse_outline(tile_outline* o) { std::reverse(o->points + 1, o->points + o->count); }

// The same sum as for the orientation, without its sign: a 10 by 10 square gives 200.0. Extents of
// up to 128 pixels by the stored bounds are summed in fixed point, larger ones in double and
// clamped before the conversion to Fixed.
Fixed outline_area2(const tile_outline* o) {
    const Fixed y0 = o->points[0].y;
    double s;
    if (int64_t(o->max_x) - o->min_x < 0x800001 && int64_t(o->max_y) - o->min_y < 0x800001) {
        Fixed f = 0;
        for (int i = 0; i < o->count; ++i)
            f += FixMul(o->points[i + 1].x - o->points[i].x, (o->points[i].y - y0) + (o->points[i + 1].y - y0));
        return f < 0 ? -f : f;
    }
    s = 0;
    for (int i = 0; i < o->count; ++i)
        s += ((double(o->points[i].y) + o->points[i + 1].y - 2.0 * y0) * to_px) *
             ((double(o->points[i + 1].x) - o->points[i].x) * to_px);
    Fixed f;
    if (s >= 32767.0) f = 0x7FFF0000;
    else if (s >= -32767.0) f = Fixed(std::trunc(s * 65536.0 + 0.5));
    else f = Fixed(0x80010000u);
    return f < 0 ? -f : f;
}

bool point_in_outline(FixedPoint p, const tile_outline* o) {
    int sum = 0;
    for (int i = 0; i < o->count; ++i) {
        FixedPoint e1 = o->points[i + 1], e2 = o->points[i];
        if (e1.y == e2.y) continue;
        FixedPoint h = e1.y > e2.y ? e1 : e2, l = e1.y > e2.y ? e2 : e1;
        if ((h.x < p.x && l.x < p.x) || p.y < l.y || p.y > h.y) continue;
        if (h.x > p.x && l.x > p.x) {
            if (p.y != l.y) ++sum;
            continue;
        }
        // Both products place p against the edge without a division. For h = (10, 10), l = (0, 0)
        // and p = (2, 5), a is 80 and b is 50; the positive difference says that the edge, at x =
        // 5 on this height, lies right of p. Equal products put p on the edge, which is not
        // counted.
        Fixed a = FixMul(p.x - h.x, l.y - h.y), b = FixMul(p.y - h.y, l.x - h.x);
        if (a == b) continue;
        if (p.y != l.y && a - b > 0) ++sum;
    }
    return sum & 1;
}

// Writing at kept never overtakes reading at i, so the corners are compacted in place. The stored
// bounds stay as they were.
tile_outline* drop_short_edges(tile_outline* o) {
    int kept = 0;
    int n = o->count;
    bool any = false;
    for (int i = 0; i < n; ++i) {
        FixedPoint a = o->points[i], b = o->points[i + 1];
        if (std::abs(int64_t(b.x) - a.x) > 256 || std::abs(int64_t(b.y) - a.y) > 256)
            o->points[kept++] = a;
        else
            any = true;
    }
    if (!any) return o;
    if (kept == 0) o->points[kept++] = o->points[0];
    o->points[kept] = o->points[0];
    o->count = int16_t(kept);
    return o;
}

// The bounds are scaled along with the points instead of being found again. That holds for factors
// that are not negative; a negative one would swap min and max.
void scale_outline(tile_outline* o, Fixed sx, Fixed sy) {
    for (int i = 0; i <= o->count; ++i) {
        o->points[i].x = FixMul(o->points[i].x, sx);
        o->points[i].y = FixMul(o->points[i].y, sy);
    }
    o->min_x = FixMul(o->min_x, sx);
    o->max_x = FixMul(o->max_x, sx);
    o->min_y = FixMul(o->min_y, sy);
    o->max_y = FixMul(o->max_y, sy);
}

void translate_outline(tile_outline* o, Fixed dx, Fixed dy) {
    for (int i = 0; i <= o->count; ++i) {
        o->points[i].x += dx;
        o->points[i].y += dy;
    }
    o->min_x += dx;
    o->max_x += dx;
    o->min_y += dy;
    o->max_y += dy;
}

tile_outline* offset_outline(tile_outline* a, Fixed d) {
    drop_short_edges(a);
    const int n = a->count;
    if (n < 2) return nullptr;
    // A first pass works out the corners and counts the sharp ones, which need two points each,
    // because the size must be known before allocating.
    std::vector<corner_terms> terms(static_cast<size_t>(n));
    int sharp = 0;
    for (int i = 0; i < n; ++i) {
        terms[size_t(i)] = corner_at(prev_point(a, i), a->points[i], a->points[i + 1]);
        if (terms[size_t(i)].cross >= 1 && terms[size_t(i)].dot < 0) ++sharp;
    }
    if (n + sharp > outline_points_max) return nullptr;
    tile_outline* o = alloc_tile_outline(int16_t(n + sharp));
    if (!o) return nullptr;
    int k = 0;
    for (int i = 0; i < n; ++i) {
        const corner_terms& t = terms[size_t(i)];
        FixedPoint c = a->points[i];
        if (t.cross >= 1 && t.dot < 0) {
            Fixed uxd = FixMul(t.ux, d), uyd = FixMul(t.uy, d), wxd = FixMul(t.wx, d), wyd = FixMul(t.wy, d);
            // The two bevel points lie d to the left of their edges, each edge being run on past
            // the corner by d. At (100, 100) with d = 10, u = (1, 0) and w = (-0.6, 0.8) they are
            // (110, 90) and (114, 98); the miter would have been (120, 90).
            o->points[k++] = {c.x + uyd + uxd, c.y + uyd - uxd};
            o->points[k++] = {c.x + wyd - wxd, c.y - wyd - wxd};
        } else {
            o->points[k++] = moved_corner(c, t, d);
        }
    }
    // The bevel formula above follows the stored program: u.y·d + u.x·d for x and so on.
    o->points[k] = o->points[0];
    outline_bounds(o);
    return remove_outline_loops(o, a->min_x, a->min_y, a->max_x, a->max_y);
}

tile_outline* inset_outline(tile_outline* a, Fixed d) {
    drop_short_edges(a);
    const int n = a->count;
    if (n < 3) return nullptr;
    tile_outline* o = alloc_tile_outline(int16_t(n));
    if (!o) return nullptr;
    for (int i = 0; i < n; ++i)
        o->points[i] = moved_corner(a->points[i], corner_at(prev_point(a, i), a->points[i], a->points[i + 1]), -d);
    o->points[n] = o->points[0];
    // An edge whose direction turned against the original one has collapsed.
    std::vector<char> marked(size_t(n), 0);
    int marks = 0;
    for (int i = 0; i < n; ++i) {
        FixedPoint e{a->points[i + 1].x - a->points[i].x, a->points[i + 1].y - a->points[i].y};
        FixedPoint f{o->points[i + 1].x - o->points[i].x, o->points[i + 1].y - o->points[i].y};
        Fixed len = fixed_hypot(f.x, f.y);
        Fract dot = 0;
        // Edge e is 16.16 and the unit direction 2.30, so FracMul gives a 16.16 projection. For a
        // square of side 10 inset by 6, the top edge runs from (6, 6) to (4, 6) and its projection
        // is -10: turned round. A length of 0 leaves dot at 0, which counts as collapsed too.
        if (len != 0) dot = FracMul(e.x, FracDiv(f.x, len)) + FracMul(e.y, FracDiv(f.y, len));
        if (dot < 1) {
            marked[size_t(i)] = 1;
            ++marks;
        }
    }
    // At most two edges would remain, too few to enclose an area.
    if (marks >= n - 2) {
        free_tile_outline(o);
        return nullptr;
    }
    if (marks) {
        auto unit = [&](int i) {
            FixedPoint e{o->points[(i + 1) % n].x - o->points[i % n].x, o->points[(i + 1) % n].y - o->points[i % n].y};
            Fixed len = fixed_hypot(e.x, e.y);
            if (len == 0) len = 1;
            return FixedPoint{FracDiv(e.x, len), FracDiv(e.y, len)};  // 2.30
        };
        std::vector<FixedPoint> pts(o->points, o->points + n);
        int start = 0;
        // A run of marked edges may wrap past the end of the array, and starting at its first edge
        // keeps it whole. Some edge is unmarked here, so the backward search has a place to stop.
        if (marked[0]) {
            start = n - 1;
            while (start > 0 && marked[size_t(start)]) --start;
            start = (start + 1) % n;
        }
        for (int step = 0, i = start; step < n;) {
            if (!marked[size_t(i % n)]) {
                ++step;
                ++i;
                continue;
            }
            int run = i % n, len = 0;
            while (len < n && marked[size_t((run + len) % n)]) ++len;
            int pe = (run - 1 + n) % n, ne = (run + len) % n;
            for (int guard = 0; guard < 2 * n; ++guard) {
                FixedPoint up = unit(pe), un = unit(ne);
                FixedPoint a0 = pts[size_t(pe)], n0 = pts[size_t(ne)];
                // Lines a0 + sP·up and n0 + sN·un; quotients of cross products.
                double den = double(up.x) * un.y - double(up.y) * un.x;
                double dx = double(n0.x) - a0.x, dy = double(n0.y) - a0.y;
                double sp = den == 0 ? 1.0 : (dx * un.y - dy * un.x) / den;
                double sn = den == 0 ? 1.0 : (dx * up.y - dy * up.x) / den;
                if (sp < 0) {
                    pe = (pe - 1 + n) % n;
                    continue;
                }
                if (sn < 0 && ne != (run + len + n - 1) % n) {
                    ne = (ne + 1) % n;
                    continue;
                }
                FixedPoint nxt = pts[size_t((pe + 1) % n)];
                double lp = std::hypot(double(nxt.x) - a0.x, double(nxt.y) - a0.y);
                double t = lp == 0 ? 0 : sp / lp;  // sp in 16.16 along the unit direction
                pts[size_t(ne)] = {Fixed(a0.x + (double(nxt.x) - a0.x) * t), Fixed(a0.y + (double(nxt.y) - a0.y) * t)};
                break;
            }
            step += len;
            i += len;
        }
        int k = 0;
        // Each edge owns its start point, so leaving out a marked edge leaves out that point. At
        // least three stay, by the test on marks above.
        for (int i = 0; i < n; ++i)
            if (!marked[size_t(i)]) o->points[k++] = pts[size_t(i)];
        o->points[k] = o->points[0];
        o->count = int16_t(k);
    }
    outline_bounds(o);
    // The reference is the outline's own extent, which both sides of a crossing fit in, so the
    // length of the two paths decides.
    return remove_outline_loops(o, o->min_x, o->min_y, o->max_x, o->max_y);
}

namespace {

// Parameters of the crossing of edges i and j as exact quotients; 1.0 exactly at an end.
struct segment_cross {
    bool crosses = false;
    double ti = 0, tj = 0;
    FixedPoint at{};
};

// The parameters are compared as numerators over a common positive den, and 128 bits hold the
// products exactly, so no rounding enters the tests. The accepted range runs from above 0 up to
// and including 1, which leaves out the corner that neighbouring edges share: it is parameter 0 on
// the edge that starts there. Parallel edges report no crossing.
segment_cross cross_segments(FixedPoint p, FixedPoint p2, FixedPoint q, FixedPoint q2) {
    segment_cross c{};
    __int128 rx = int64_t(p2.x) - p.x, ry = int64_t(p2.y) - p.y;
    __int128 sx = int64_t(q2.x) - q.x, sy = int64_t(q2.y) - q.y;
    __int128 den = rx * sy - ry * sx;
    if (den == 0) return c;
    __int128 qx = int64_t(q.x) - p.x, qy = int64_t(q.y) - p.y;
    __int128 ni = qx * sy - qy * sx, nj = qx * ry - qy * rx;
    if (den < 0) {
        den = -den;
        ni = -ni;
        nj = -nj;
    }
    bool ti_inside = ni > 0 && ni < den, ti_end = ni == den;
    bool tj_ok = nj > 0 && nj <= den;
    c.crosses = (ti_inside && tj_ok) || (ti_end && tj_ok);
    if (!c.crosses) return c;
    c.ti = double(ni) / double(den);
    c.tj = double(nj) / double(den);
    c.at = {Fixed(std::llround(p.x + double(rx) * c.ti)), Fixed(std::llround(p.y + double(ry) * c.ti))};
    if (ti_end) c.at = p2;
    return c;
}

double path_length(const std::vector<FixedPoint>& pts) {
    double s = 0;
    for (size_t i = 0; i + 1 < pts.size(); ++i) s += std::hypot(double(pts[i + 1].x) - pts[i].x, double(pts[i + 1].y) - pts[i].y);
    return s;
}

box points_box(const std::vector<FixedPoint>& pts) {
    box b{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const FixedPoint& p : pts) widen(b, p);
    return b;
}

tile_outline* outline_from(const std::vector<FixedPoint>& pts) {
    // pts closes on itself: the last repeats the first
    int n = int(pts.size()) - 1;
    if (n < 1 || n > outline_points_max) return nullptr;
    tile_outline* o = alloc_tile_outline(int16_t(n));
    if (!o) return nullptr;
    std::copy(pts.begin(), pts.end(), o->points);
    outline_bounds(o);
    return o;
}

}  // namespace

// Each round finds one crossing of edges ci < cj and splits the path there. If edges 1 and 4 of
// six cross, the loop has corners 2, 3 and 4 and the rest has 0, 1 and 5, each joined by the
// crossing point. The cap on rounds ends the work in any case.
tile_outline* remove_outline_loops(tile_outline* o, Fixed min_x, Fixed min_y, Fixed max_x, Fixed max_y) {
    const box ref{min_x, min_y, max_x, max_y};
    for (int rounds = 0; rounds < 4 * outline_points_max; ++rounds) {
        const int n = o->count;
        int ci = -1, cj = -1;
        segment_cross x{};
        for (int i = 0; i < n && ci < 0; ++i) {
            box bi = edge_box(o->points[i], o->points[i + 1]);
            for (int j = i + 1; j < n; ++j) {
                if (!meet(bi, edge_box(o->points[j], o->points[j + 1]))) continue;
                x = cross_segments(o->points[i], o->points[i + 1], o->points[j], o->points[j + 1]);
                if (x.crosses) {
                    ci = i;
                    cj = j;
                    break;
                }
            }
        }
        if (ci < 0) return o;
        std::vector<FixedPoint> loop{x.at};
        for (int k = ci + 1; k <= cj; ++k) loop.push_back(o->points[k]);
        loop.push_back(x.at);
        std::vector<FixedPoint> rest;
        for (int k = 0; k <= ci; ++k) rest.push_back(o->points[k]);
        rest.push_back(x.at);
        for (int k = cj + 1; k <= n; ++k) rest.push_back(o->points[k]);
        box lb = points_box(loop), rb = points_box(rest);
        double loop_len = path_length(loop), rest_len = path_length(rest);
        // The loop is chosen if it fits the reference bounds, unless the rest fits as well and is
        // longer.
        bool keep_loop = contains(ref, lb) && !(contains(ref, rb) && rest_len > loop_len);
        const std::vector<FixedPoint>& kept = keep_loop ? loop : rest;
        if (int(kept.size()) - 1 < 3) {
            // Nothing of area left on that side: keep the other.
            const std::vector<FixedPoint>& other = keep_loop ? rest : loop;
            if (int(other.size()) - 1 < 3) return o;
        }
        if (keep_loop) {
            tile_outline* l = outline_from(loop);
            free_tile_outline(o);
            if (!l) return nullptr;
            o = l;
        } else {
            // The rest has at most n corners, because the crossing stands in for one or more of
            // them, and so fits where it came from.
            std::copy(rest.begin(), rest.end(), o->points);
            o->count = int16_t(rest.size() - 1);
            outline_bounds(o);
        }
    }
    return o;
}

void outline_box::widen(const tile_outline* o) {
    if (!o) return;
    // The first outline sets the box outright; widening from the zero defaults would pull the
    // origin into it.
    if (!any) {
        *this = {o->min_x, o->min_y, o->max_x, o->max_y, true};
        return;
    }
    min_x = std::min(min_x, o->min_x);
    min_y = std::min(min_y, o->min_y);
    max_x = std::max(max_x, o->max_x);
    max_y = std::max(max_y, o->max_y);
}

void outline_list_append(outline_list* l, tile_outline* o) {
    o->next = nullptr;
    o->prev = l->last;
    if (l->last) l->last->next = o;
    else l->first = o;
    l->last = o;
}

void free_outline_list(outline_list* l) {
    for (tile_outline* o = l->first; o;) {
        tile_outline* next = o->next;
        free_tile_outline(o);
        o = next;
    }
    *l = outline_list{};
}

namespace {

// One crossing as seen from one of the two outlines; its twin is the same point on the other. next
// and prev form the ring along its own outline. visited is preset for kinds 1 and 3 and set as the
// walk passes, so a crossing still at 0 is where a piece can begin.
struct crossing {
    crossing* next = nullptr;
    crossing* prev = nullptr;
    FixedPoint at{};
    double position = 0;   // along its own edge, 0 to 1
    Fixed position16 = 0;
    int16_t edge = 0;
    const tile_outline* outline = nullptr;
    uint16_t kind = 0;
    uint8_t visited = 0;
    crossing* twin = nullptr;
};

struct dpt {
    double x, y;
};
dpt px(FixedPoint p) { return {p.x * to_px, p.y * to_px}; }

uint16_t classify_crossing(double t, double v, double s, double s2, dpt o, dpt e, dpt e2, dpt f, dpt f2) {
    // Away from both edge starts, the side on which this edge begins decides alone. For (10, 0) to
    // (10, 10) against (15, 5) to (5, 5) both parameters are 0.5; s is 50 for the first edge and
    // -50 for the second, so the pair gets kinds 0 and 1.
    if (t != 0 && v != 0) return s > 0 ? 0 : 1;
    if (t == 0 && v != 0) return s2 < 0 ? 0 : 1;
    if (t == 0 && v == 0) {
        double a = (o.x - f.x) * (e2.y - f.y) - (o.y - f.y) * (e2.x - f.x);
        double b = (e2.x - f.x) * (f2.y - f.y) - (f2.x - f.x) * (e2.y - f.y);
        double c = (o.x - f.x) * (f2.y - f.y) - (f2.x - f.x) * (o.y - f.y);
        if (c > 0) return a > 0 && b > 0 ? 0 : 1;
        if (a <= 0 && b <= 0) return a == 0 ? 3 : 1;
        return 0;
    }
    // The other outline has a corner inside this edge, so its edge before that corner, o to f,
    // matters as well as the one after. g is 0 when o lies in line with this edge; r, its place
    // along the edge, then tells from which end the other outline came.
    double g = (e.y - f.y) * (o.x - f.x) - (e.x - f.x) * (o.y - f.y);
    double h = (f2.x - f.x) * (o.y - f.y) - (f2.y - f.y) * (o.x - f.x);
    double r = e2.x != e.x ? (o.x - e.x) / (e2.x - e.x) : (e2.y != e.y ? (o.y - e.y) / (e2.y - e.y) : 0);
    if (s <= 0) {
        if (g < 0) return h > 0 ? 0 : 1;
        if (g > 0) return 1;
        return r < t ? 1 : 3;
    }
    if (g > 0) return h > 0 ? 0 : 1;
    if (g < 0) return 0;
    return t < r ? 3 : 0;
}

struct cut_state {
    std::deque<crossing> store;
    std::vector<crossing*> on_a, on_b;
    bool failed = false;
};

bool memory_for_crossing() {
    if (FreeMem() >= 30000) return true;
    release_tile_memory(60000);
    if (FreeMem() >= 30000) return true;
    message_alert(11);
    return false;
}

void add_pair(cut_state& st, const tile_outline* a, int i, FixedPoint at, double ta, uint16_t ka,
              const tile_outline* b, int j, double tb, uint16_t kb) {
    if (!memory_for_crossing()) {
        st.failed = true;
        return;
    }
    // A deque's push_back leaves earlier elements where they are, so the twin pointers and those
    // in on_a and on_b stay valid as pairs are added.
    st.store.push_back(crossing{});
    crossing* ca = &st.store.back();
    st.store.push_back(crossing{});
    crossing* cb = &st.store.back();
    *ca = crossing{nullptr, nullptr, at, ta, Fixed(ta * 65536.0 + 0.5), int16_t(i), a, ka, 0, cb};
    *cb = crossing{nullptr, nullptr, at, tb, Fixed(tb * 65536.0 + 0.5), int16_t(j), b, kb, 0, ca};
    st.on_a.push_back(ca);
    st.on_b.push_back(cb);
}

double along(dpt p, dpt p2, dpt q) {
    if (p2.x != p.x) return (q.x - p.x) / (p2.x - p.x);
    if (p2.y != p.y) return (q.y - p.y) / (p2.y - p.y);
    return 0;
}

// Positive when x lies right of the line from q to q2 as seen on the screen, 0 on it: (5, 5)
// against (0, 0) to (10, 0) gives 50.
double side(dpt x, dpt q, dpt q2) { return (x.y - q.y) * (q2.x - q.x) - (x.x - q.x) * (q2.y - q.y); }

void intersect_edges(cut_state& st, const tile_outline* a, int i, const tile_outline* b, int j) {
    FixedPoint P = a->points[i], P2 = a->points[i + 1], Q = b->points[j], Q2 = b->points[j + 1];
    dpt p = px(P), p2 = px(P2), q = px(Q), q2 = px(Q2);
    dpt ao = px(prev_point(a, i)), bo = px(prev_point(b, j));
    double sA = side(p, q, q2), sA2 = side(p2, q, q2);
    // A start on the other edge's line passes and an end on it does not, so a corner touching the
    // other outline is left to the edge that starts there.
    if ((sA < 0 && sA2 <= 0) || (sA > 0 && sA2 >= 0)) return;
    double sB = side(q, p, p2), sB2 = side(q2, p, p2);
    if ((sB < 0 && sB2 <= 0) || (sB > 0 && sB2 >= 0)) return;
    // Both edges lie on one line, and t0 and t1 place b's ends along a's edge. If both run the
    // same way, the pair gets kind 2 twice; if they run against each other, one side gets kind 3
    // and the other a side test of the preceding edge. With t0 = -1 and t1 = 1, b passes P at 0.5.
    if (sA == 0 && sA2 == 0) {
        double t0 = along(p, p2, q), t1 = along(p, p2, q2);
        auto b_at_p = [&] { return t0 != t1 ? t0 / (t0 - t1) : 0.0; };
        if (t0 < 0) {
            if (t1 > 0) add_pair(st, a, i, P, 0, 2, b, j, b_at_p(), 2);
        } else if (t0 < 1) {
            if (t1 > t0) {
                add_pair(st, a, i, Q, t0, 2, b, j, 0, 2);
            } else {
                if (t1 < 0) add_pair(st, a, i, P, 0, 3, b, j, b_at_p(), side(ao, p, p2) <= 0 ? 1 : 0);
                add_pair(st, a, i, Q, t0, side(bo, q, q2) <= 0 ? 1 : 0, b, j, 0, 3);
            }
        } else if (t1 < 0) {
            add_pair(st, a, i, P, 0, 3, b, j, b_at_p(), side(ao, p, p2) <= 0 ? 1 : 0);
        }
        return;
    }
    double t = sA / (sA - sA2), v = sB / (sB - sB2);
    FixedPoint at{Fixed(std::trunc((p.x + t * (p2.x - p.x)) * 65536.0 + 0.5)),
                  Fixed(std::trunc((p.y + t * (p2.y - p.y)) * 65536.0 + 0.5))};
    if (t == 0) at = P;
    else if (v == 0) at = Q;
    uint16_t ka = classify_crossing(t, v, sA, sA2, bo, p, p2, q, q2);
    uint16_t kb = classify_crossing(v, t, sB, sB2, ao, q, q2, p, p2);
    add_pair(st, a, i, at, t, ka, b, j, v, kb);
}

// Orders crossings as the outline runs, by edge and then by place on it; equal places keep the
// order in which they were found. A lone crossing becomes its own neighbour.
void link_ring(std::vector<crossing*>& v) {
    std::stable_sort(v.begin(), v.end(), [](const crossing* x, const crossing* y) {
        return x->edge != y->edge ? x->edge < y->edge : x->position16 < y->position16;
    });
    for (size_t k = 0; k < v.size(); ++k) {
        v[k]->next = v[(k + 1) % v.size()];
        v[k]->prev = v[(k + v.size() - 1) % v.size()];
    }
}

// A piece in the making, grown 20 points at a time.
struct piece_points {
    tile_outline* o = nullptr;
    int room = 0;
    // When full, moves the points to a larger outline and frees the old one. A false return leaves
    // o as it was, still for the caller to free.
    bool push(FixedPoint p) {
        if (o->count >= room) {
            if (room + 20 > outline_points_max) return false;
            tile_outline* bigger = alloc_tile_outline(int16_t(room + 20));
            if (!bigger) return false;
            std::memcpy(bigger->points, o->points, size_t(o->count) * sizeof(FixedPoint));
            bigger->count = o->count;
            free_tile_outline(o);
            o = bigger;
            room += 20;
        }
        o->points[o->count++] = p;
        return true;
    }
};

}  // namespace

bool cut_outline(tile_outline* a, tile_outline* b, outline_list* result, bool* crossed) {
    *result = outline_list{};
    *crossed = false;
    reverse_outline(b);
    cut_state st;
    auto fail = [&] {
        reverse_outline(b);
        free_outline_list(result);
        *crossed = false;
        return false;
    };
    if (boxes_meet(a->min_x, a->min_y, a->max_x, a->max_y, b->min_x, b->min_y, b->max_x, b->max_y)) {
        for (int i = 0; i < a->count && !st.failed; ++i) {
            box ea = edge_box(a->points[i], a->points[i + 1]);
            for (int j = 0; j < b->count && !st.failed; ++j)
                if (meet(ea, edge_box(b->points[j], b->points[j + 1]))) intersect_edges(st, a, i, b, j);
        }
    }
    if (st.failed) return fail();
    if (st.on_a.empty()) {
        // Without crossings one corner tells for the whole outline. An a inside b leaves the
        // result empty and still returns true; otherwise a copy of a goes in, joined by a copy of
        // b, still reversed, if b lies inside a.
        if (!point_in_outline(a->points[0], b)) {
            tile_outline* c = copy_outline(a);
            if (!c) return fail();
            set_outline_orientation(c, 0);
            outline_list_append(result, c);
            if (point_in_outline(b->points[0], a)) {
                tile_outline* h = copy_outline(b);
                if (!h) return fail();
                outline_list_append(result, h);
            }
        }
        reverse_outline(b);
        return true;
    }
    *crossed = true;
    link_ring(st.on_a);
    link_ring(st.on_b);
    for (crossing& c : st.store)
        if (c.kind == 1 || c.kind == 3) c.visited = 1;
    auto next_unvisited = [&]() -> crossing* {
        for (crossing* c : st.on_a) if (!c->visited) return c;
        for (crossing* c : st.on_b) if (!c->visited) return c;
        return nullptr;
    };
    while (crossing* start = next_unvisited()) {
        if (FreeMem() < 30000) release_tile_memory(60000);
        piece_points piece;
        piece.o = alloc_tile_outline(20);
        if (!piece.o) {
            message_alert(11);
            return fail();
        }
        piece.o->count = 0;
        piece.room = 20;
        crossing* n = start;
        bool ok = true;
        // At a crossing the walk goes over to the twin while that is unvisited, and the piece is
        // finished when both are used up. The guard bounds the number of steps.
        for (size_t guard = 0; ok && guard < 4 * st.store.size() + 8; ++guard) {
            if (!n->twin->visited) n = n->twin;
            else if (n->visited) break;
            ok = piece.push(n->at);
            n->visited = 1;
            if (n->kind == 2) n->twin->visited = 1;
            const tile_outline* o = n->outline;
            crossing* m = n->next;
            // The next crossing lies further on along the same edge, so no corner comes between. A
            // lone crossing is its own next and needs the full way round.
            bool same_edge_ahead = m != n && m->edge == n->edge && m->position16 >= n->position16;
            if (!same_edge_ahead) {
                int k = n->edge + 1;
                for (int steps = 0; ok && steps <= o->count; ++steps) {
                    int idx = k % o->count;
                    bool last = idx == m->edge;
                    // Adds corner edge + 1 up to the corner that starts m's edge: from edge 1 to a
                    // crossing halfway along edge 3 these are corners 2 and 3. If m sits on that
                    // last corner, it is left out here, because the crossing point itself stands
                    // for it.
                    if (!(last && m->position16 == 0)) ok = piece.push(o->points[idx]);
                    if (last) break;
                    ++k;
                }
            }
            n = m;
        }
        if (!ok) {
            free_tile_outline(piece.o);
            message_alert(11);
            return fail();
        }
        if (piece.o->count >= 3) {
            if (!piece.push(piece.o->points[0])) {
                free_tile_outline(piece.o);
                message_alert(11);
                return fail();
            }
            piece.o->count--;  // the closing point is points[count]
            set_outline_orientation(piece.o, 0);
            outline_bounds(piece.o);
            outline_list_append(result, piece.o);
        } else {
            free_tile_outline(piece.o);
        }
    }
    reverse_outline(b);
    return true;
}
