/*
 * Moves friskets between curve and polygon form and cleans polygons up by simplifying, untangling
 * and smoothing them. A polygon of n points is stored as n + 1 entries with the first repeated at
 * the end; functions that shorten or replace it restore that entry, because edge loops read p[i +
 * 1] up to n. The commands for selected friskets work on the current picture: they change the
 * outlines, rerender the mask where needed, record the selection and refresh the menus. Smoothing
 * ends by fitting a new curve, while untangling changes the polygon and leaves the curve alone.
 */
#include "selection/frisket_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/fixed_math.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/ports.h"
#include "platform/windows/windows.h"
#include "selection/frisket.h"
#include "selection/frisket_commands.h"
#include "selection/frisket_services.h"
#include "selection/selection_state.h"
#include "shape/bezier_flatten.h"
#include "shape/shape_buffers.h"
#include "ui/menu_requests.h"
#include "ui/tool_state.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

constexpr uint16_t untangle_command = 240;

const frisket_curve_point* curve_points(const frisket* f) {
    return f->curve && *f->curve ? reinterpret_cast<const frisket_curve_point*>(*f->curve) : nullptr;
}

void invalidate_window_rect(const Rect& r) { invalidate_in_window(current_picture, r); }

// Puts a frisket and its children in the mask or takes them out. Going in needs a polygon, so one
// is made from the curve when it is absent or when frisket_curve is set; going out clears one flag
// and keeps the polygon.
void reflatten_tree(frisket* f, bool on) {
    if (on) {
        if (!frisket_points(f) && f->curve_count > 0 && f->curve && !f->is_group) {
            if (!(f->flags & frisket_closed_curve)) return;
            Rect was;
            const bool none = frisket_curve_window_rect(f, &was);
            f->flags = uint16_t((f->flags | frisket_in_mask) & ~(frisket_traced | frisket_curve));
            flatten_frisket(f);
            compute_frisket_bounds(f);
            if (!none) invalidate_window_rect(was);
            invalidate_frisket(f);
        } else {
            if (f->flags & frisket_curve) {
                flatten_frisket(f);
                compute_frisket_bounds(f);
            }
            f->flags = uint16_t((f->flags | frisket_in_mask) & ~(frisket_traced | frisket_curve));
        }
    } else {
        f->flags &= uint16_t(~frisket_in_mask);
    }
    for_frisket_children(f, [on](frisket* c) { reflatten_tree(c, on); });
}

// Replaces f's polygon by pts (the closing point added); false when out of memory.
bool replace_polygon(frisket* f, const std::vector<FixedPoint>& pts) {
    if (!size_frisket_points(f, int32_t(pts.size()))) return false;
    auto* out = reinterpret_cast<FixedPoint*>(*f->points);
    if (!pts.empty()) std::memcpy(out, pts.data(), pts.size() * sizeof(FixedPoint));
    out[pts.size()] = pts.empty() ? FixedPoint{0, 0} : pts.front();
    f->point_count = int16_t(pts.size());
    return true;
}

// Removes points first + 1 .. last of the polygon (count + 1 entries), shrinking the handle.
void erase_points(frisket* f, int first, int count_removed) {
    FixedPoint* p = frisket_points(f);
    const int entries = f->point_count + 1;
    // With 5 points (6 entries), removing 1 at index 2 moves entries 3 .. 5 down by one, closing
    // entry included. The resize can move the block, so callers fetch the pointer again.
    std::memmove(p + first, p + first + count_removed, size_t(entries - first - count_removed) * sizeof(FixedPoint));
    f->point_count = int16_t(f->point_count - count_removed);
    SetHandleSize(f->points, Size(f->point_count + 1) * Size(sizeof(FixedPoint)));
}

// --- untangling ---

double edge_length(FixedPoint a, FixedPoint b) { return std::hypot(double(b.x) - a.x, double(b.y) - a.y); }

struct crossing {
    // Edges with i < j, where edge k runs from point k to k + 1; i stays -1 when nothing crosses.
    int i = -1, j = -1;
    FixedPoint at{};
};

// Where edge (a, a2) meets edge (b, b2), each parameter in (0, 1]; exact in 128 bits.
bool edges_cross(FixedPoint a, FixedPoint a2, FixedPoint b, FixedPoint b2, FixedPoint* at) {
    using wide = __int128;
    const wide dax = wide(a2.x) - a.x, day = wide(a2.y) - a.y;
    const wide dbx = wide(b2.x) - b.x, dby = wide(b2.y) - b.y;
    // Differences of 32-bit coordinates can come close to 2^32, so their products can pass 64
    // bits.
    wide den = dax * dby - day * dbx;
    if (den == 0) return false;  // parallel lines never cross
    const wide ex = wide(b.x) - a.x, ey = wide(b.y) - a.y;
    wide s = ex * dby - ey * dbx;  // along a, over den
    wide t = ex * day - ey * dax;  // along b, over den
    // A positive den lets the range be tested without dividing. For (0,0)-(4,0) against
    // (2,-1)-(2,1), den is 8 and s and t are 4, so the edges meet halfway, at (2,0).
    if (den < 0) {
        den = -den;
        s = -s;
        t = -t;
    }
    // Leaving out 0 but taking 1 keeps neighbouring edges from counting as crossed: at their
    // shared point one has parameter 1 and the next has 0.
    if (s <= 0 || s > den || t <= 0 || t > den) return false;
    const long double f = static_cast<long double>(s) / static_cast<long double>(den);
    at->x = s == den ? a2.x : Fixed(std::llround(static_cast<long double>(a.x) + f * static_cast<long double>(dax)));
    at->y = s == den ? a2.y : Fixed(std::llround(static_cast<long double>(a.y) + f * static_cast<long double>(day)));
    return true;
}

// Touching boxes pass, because edges may meet at an end point.
bool boxes_overlap(FixedPoint a, FixedPoint a2, FixedPoint b, FixedPoint b2) {
    return std::max(a.x, a2.x) >= std::min(b.x, b2.x) && std::max(b.x, b2.x) >= std::min(a.x, a2.x) &&
           std::max(a.y, a2.y) >= std::min(b.y, b2.y) && std::max(b.y, b2.y) >= std::min(a.y, a2.y);
}

// The first crossing pair with i at or after `from`.
crossing find_crossing(const FixedPoint* p, int n, int from) {
    crossing c;
    for (int i = from; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            if (!boxes_overlap(p[i], p[i + 1], p[j], p[j + 1])) continue;
            if (edges_cross(p[i], p[i + 1], p[j], p[j + 1], &c.at)) {
                c.i = i;
                c.j = j;
                return c;
            }
        }
    return c;
}

// --- smoothing ---

struct smoothed_point {
    double x, y;
};

}  // namespace

void reflatten_frisket(frisket* f, bool on) {
    if (!f) return;
    reflatten_tree(f, on);
    invalidate_frisket(f);
}

// Returns true when there is no rectangle, and window is then not written. Otherwise it is the box
// around the four transformed corners, enlarged by 4 pixels on each side.
bool frisket_curve_window_rect(const frisket* f, Rect* window) {
    if (!f || f->curve_count < 1 || !curve_points(f)) return true;
    LongRect b;
    frisket_curve_bounds(const_cast<frisket*>(f), &b);
    if (b.right < b.left || b.bottom < b.top) return true;
    picture* p = current_picture;
    if (!p) return true;
    const FixedPoint corners[4] = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
    Rect r{32767, 32767, -32768, -32768};
    for (const FixedPoint& c : corners) {
        Point w;
        image_fixed_to_window_pt(p, c, &w);
        r.top = std::min(r.top, w.v);
        r.left = std::min(r.left, w.h);
        r.bottom = std::max(r.bottom, w.v);
        r.right = std::max(r.right, w.h);
    }
    InsetRect(&r, -4, -4);
    *window = r;
    return false;
}

void simplify_frisket_polygon(frisket* f) {
    if (!f || f->is_group || !frisket_points(f) || f->point_count < 1) return;
    // Drops the next point while it is within 4096 units, 1/16 pixel, on both axes. i stays put
    // after a removal so that the new neighbour is compared too. The closing entry can go as well;
    // the assignment at the end restores it.
    for (int i = 0; i + 1 <= f->point_count;) {
        const FixedPoint* p = frisket_points(f);
        if (std::llabs(int64_t(p[i + 1].x) - p[i].x) <= 4096 && std::llabs(int64_t(p[i + 1].y) - p[i].y) <= 4096 &&
            f->point_count > 1)
            erase_points(f, i + 1, 1);
        else
            ++i;
    }
    for (int i = 0; i + 2 <= f->point_count;) {
        const FixedPoint* p = frisket_points(f);
        // When both products agree, to 16.16 precision, the middle point lies on the line through
        // the other two and can go.
        if (FixMul(p[i + 2].x - p[i + 1].x, p[i + 1].y - p[i].y) == FixMul(p[i + 1].x - p[i].x, p[i + 2].y - p[i + 1].y) &&
            f->point_count > 1)
            erase_points(f, i + 1, 1);
        else
            ++i;
    }
    FixedPoint* p = frisket_points(f);
    p[f->point_count] = p[0];
}

void drop_close_points(frisket* f) {
    if (!f || f->is_group || !frisket_points(f) || f->point_count < 1) return;
    FixedPoint* p = frisket_points(f);
    const int n = f->point_count;
    int kept = 0;
    // Compares each point with its original successor, so a chain of tiny steps keeps its last
    // point. The limit is 256 units, 1/256 pixel, on both axes. Writing in place works because
    // kept never passes i.
    for (int i = 0; i < n; ++i)
        if (std::llabs(int64_t(p[i + 1].x) - p[i].x) > 256 || std::llabs(int64_t(p[i + 1].y) - p[i].y) >= 257)
            p[kept++] = p[i];
    if (kept == 0) p[kept++] = p[0];
    p[kept] = p[0];
    f->point_count = int16_t(kept);
    SetHandleSize(f->points, Size(kept + 1) * Size(sizeof(FixedPoint)));
}

// A crossing X divides the outline into the loop X, p[i + 1] .. p[j] and the rest; the longer one
// is kept. With n 6, i 1 and j 4 the loop is X, p2, p3, p4 and the rest is p0, p1, X, p5. Crossing
// edges are never neighbours, so either choice has fewer points than before and the search ends.
void untangle_frisket(frisket* f) {
    if (!f || f->is_group) return;
    int from = 0;
    for (;;) {
        FixedPoint* p = frisket_points(f);
        const int n = f->point_count;
        if (!p || n < 3) return;
        const crossing c = find_crossing(p, n, from);
        if (c.i < 0) return;
        const int i = c.i, j = c.j;
        double whole = 0;
        for (int k = 0; k < n; ++k) whole += edge_length(p[k], p[k + 1]);
        double loop = edge_length(c.at, p[i + 1]) + edge_length(p[j], c.at);
        for (int k = i + 1; k < j; ++k) loop += edge_length(p[k], p[k + 1]);
        std::vector<FixedPoint> pts;
        // With an outline of 100 and a loop of 30 the rest is 70 and stays; a tie keeps the loop.
        if (whole - loop > loop) {
            // The rest: X in place of points i + 1 .. j. Edges before i had no crossing with
            // any later edge and still have none, so the search goes on from i.
            pts.assign(p, p + i + 1);
            pts.push_back(c.at);
            pts.insert(pts.end(), p + j + 1, p + n);
            from = i;
        } else {
            pts.push_back(c.at);
            pts.insert(pts.end(), p + i + 1, p + j + 1);
            // The points are renumbered from X, so the edges must be searched from the start
            // again.
            from = 0;
        }
        if (!replace_polygon(f, pts)) return;
    }
}

void untangle_selected_friskets() {
    picture* p = current_picture;
    if (!p || !picture_has_selected_frisket(p)) return;
    begin_frisket_undo(p, untangle_command);
    bool in_mask = false;
    if (p->frisket_list.next)
        for (list_node* n = p->frisket_list.next; n != &p->frisket_list; n = n->next) {
            frisket* f = as_frisket(n);
            if (f->is_group || !(f->flags & frisket_selected)) continue;
            // Invalidated before and after the change, as the old and new outlines can cover
            // different areas.
            invalidate_frisket(f);
            untangle_frisket(f);
            compute_frisket_bounds(f);
            f->flags &= uint16_t(~frisket_traced);
            invalidate_frisket(f);
            in_mask |= (f->flags & frisket_in_mask) != 0;
        }
    record_current_frisket_selection(1);
    if (in_mask) rerender_frisket_mask();
    adjust_menus();
}

// Appends the outline's points to out with extra ones between them, for smoothing to average.
// Lengths are in Fixed units like the radius. Edges up to a quarter radius get no extra points;
// the closing point comes last.
void resample_outline(const FixedPoint* p, int n, Fixed radius, std::vector<FixedPoint>& out) {
    const double r = radius;
    auto along = [&](FixedPoint a, FixedPoint b, double t) {
        return FixedPoint{Fixed(std::lround(a.x + (double(b.x) - a.x) * t)), Fixed(std::lround(a.y + (double(b.y) - a.y) * t))};
    };
    for (int i = 0; i < n; ++i) {
        const FixedPoint a = p[i], b = p[i + 1];
        const double len = fixed_hypot(b.x - a.x, b.y - a.y);
        out.push_back(a);
        if (len <= r / 4) continue;
        if (len > 2 * r) {
            // With radius 16 and length 40 the added points sit at 4, 8, 12, 16 and at 24, 28, 32,
            // 36, leaving the middle empty.
            const double d[4] = {r / 4, r / 2, 3 * r / 4, r};
            for (double k : d) out.push_back(along(a, b, k / len));
            for (int k = 3; k >= 0; --k) out.push_back(along(a, b, 1 - d[k] / len));
            continue;
        }
        // k equal parts: 2 up to R/2, then one more per quarter radius.
        const int parts = len <= r / 2 ? 2 : std::min(8, int(std::ceil(len / (r / 4))));
        for (int k = 1; k < parts; ++k) out.push_back(along(a, b, double(k) / parts));
    }
    if (n > 0) out.push_back(p[0]);
}

// Resamples the outline, replaces each sample by a weighted mean of the samples within the radius
// along the outline, thins the result and fits a curve to it. The return value is 0 on every path.
// A failed allocation shows an alert and returns before the children are visited.
int16_t smooth_frisket(frisket* f) {
    if (!f) return 0;
    if (!f->is_group && frisket_points(f) && f->point_count >= 3) {
        std::vector<FixedPoint> samples;
        resample_outline(frisket_points(f), f->point_count, frisket_smoothing_radius, samples);
        // The two work handles of the resampled and the smoothed points.
        const Size bytes = Size(samples.size()) * Size(sizeof(FixedPoint));
        Handle a = NewHandle(bytes), b = NewHandle(bytes);
        if (!a || !b) {
            if (a) DisposeHandle(a);
            if (b) DisposeHandle(b);
            message_alert(11);
            return 0;
        }
        // The handles are freed unused: they only test that this much memory can be had before the
        // polygon is changed.
        DisposeHandle(a);
        DisposeHandle(b);
        const int m = int(samples.size()) - 1;  // without the closing point
        const double r = frisket_smoothing_radius / 65536.0;
        std::vector<smoothed_point> px(static_cast<size_t>(m));
        for (int i = 0; i < m; ++i) px[size_t(i)] = {samples[size_t(i)].x / 65536.0, samples[size_t(i)].y / 65536.0};
        std::vector<FixedPoint> kept;
        for (int i = 0; i < m; ++i) {
            double sx = px[size_t(i)].x, sy = px[size_t(i)].y, sw = 1;
            for (int dir : {1, -1}) {
                double d = 0;
                int k = i;
                // The step limit ends the walk after one round when the whole outline is shorter
                // than the radius.
                for (int step = 0; step < m && d < r; ++step) {
                    // The weight falls from 1 at distance 0 through 0.5 at half the radius to 0 at
                    // the radius. Point i counts 3 times, once from the start values and once from
                    // each direction.
                    const double w = (1 + std::cos(M_PI * d / r)) / 2;
                    sx += w * px[size_t(k)].x;
                    sy += w * px[size_t(k)].y;
                    sw += w;
                    const int next = ((k + dir) % m + m) % m;
                    d += std::hypot(px[size_t(next)].x - px[size_t(k)].x, px[size_t(next)].y - px[size_t(k)].y);
                    k = next;
                }
            }
            const FixedPoint q{X2Fix(sx / sw), X2Fix(sy / sw)};
            if (!kept.empty() && std::llabs(int64_t(q.x) - kept.back().x) < 32768 &&
                std::llabs(int64_t(q.y) - kept.back().y) < 32768)
                continue;
            if (kept.size() >= 2) {
                const FixedPoint u = kept[kept.size() - 2], v = kept.back();
                const double len = std::hypot(double(q.x) - u.x, double(q.y) - u.y);
                const double cross = (double(q.x) - u.x) * (double(v.y) - u.y) - (double(q.y) - u.y) * (double(v.x) - u.x);
                // The quotient is how far v lies off the line from u to q; under 4096 units, 1/16
                // pixel, q takes its place.
                if (len > 0 && std::fabs(cross) / len < 4096) {
                    kept.back() = q;
                    continue;
                }
            }
            kept.push_back(q);
        }
        // Fewer than 3 points enclose nothing, so the old polygon stays. Otherwise it is replaced
        // before the fit, which reads it.
        if (kept.size() >= 3) {
            if (!replace_polygon(f, kept)) {
                message_alert(11);
                return 0;
            }
            f->flags &= uint16_t(~frisket_traced);
            fit_frisket_outline(f);
        }
    }
    for_frisket_children(f, [](frisket* c) { smooth_frisket(c); });
    compute_frisket_bounds(f);
    return 0;
}

void smooth_selected_friskets() {
    picture* p = current_picture;
    if (!p || !picture_has_selected_frisket(p)) return;
    if (CursHandle c = GetCursor(watchCursor)) {
        SetCursor(*c);
        DisposeHandle(reinterpret_cast<Handle>(c));
    }
    // Decided once, so that the two drawing calls around the change stay paired.
    const bool tool = current_tool() == tool_layer && tool7_variant() == 1;
    if (tool) draw_frisket_handles();
    for_selected_friskets(&p->frisket_list, [](frisket* f) { smooth_frisket(f); });
    if (tool) draw_frisket_handles();
    rerender_frisket_mask();
    record_current_frisket_selection(1);
    adjust_menus();
}
