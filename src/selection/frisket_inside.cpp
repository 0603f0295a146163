/*
 * Decides whether a point lies inside a frisket by counting the edges that a ray towards +x
 * crosses; an odd count means inside. point_in_frisket uses the stored polygon and hands curve
 * outlines to point_in_frisket_curve, which flattens each segment into shared buffers and counts
 * the pieces the same way. Both then recurse into the children, which are holes of an outline but
 * members of a group.
 */
#include "selection/frisket_inside.h"

#include <cstdint>
#include <cstdlib>

#include "platform/core/fixmath.h"
#include "selection/frisket.h"
#include "selection/frisket_geometry.h"
#include "shape/bezier_flatten.h"
#include "shape/shape_buffers.h"

namespace {

template <typename F>
bool any_child(const frisket* f, F&& test) {
    const list_node* head = &f->children;
    if (!head->next) return false;
    for (const list_node* n = head->next; n != head; n = n->next)
        if (test(as_frisket(n))) return true;
    return false;
}

bool have_flatten_buffers() {
    const shape_buffers_state& b = shape_buffers();
    return b.flatten_output && b.flatten_stack;
}

}  // namespace

int16_t frisket_edge_crossing(FixedPoint p, FixedPoint end, FixedPoint start) {
    if (start.y == end.y) return 0;
    const bool upward = end.y < start.y;
    // hi is the end with the larger y, so both edge directions share the tests below.
    const FixedPoint hi = upward ? start : end, lo = upward ? end : start;
    if (hi.x < p.x && lo.x < p.x) return 0;
    if (p.y < lo.y || p.y > hi.y) return 0;
    bool crosses;
    if (hi.x > p.x && lo.x > p.x) {
        crosses = p.y != lo.y;
    } else {
        // The edge spans p.x, so a cross product tells the side. For p (1,2), hi (4,4) and lo
        // (0,0), t1 is 12 and t2 is 8: the edge lies to the right and counts. Equal products put p
        // on the edge.
        const Fixed t1 = FixMul(p.x - hi.x, lo.y - hi.y), t2 = FixMul(p.y - hi.y, lo.x - hi.x);
        crosses = t1 != t2 && p.y != lo.y && int64_t(t1) - t2 > 0;
    }
    if (!crosses) return 0;
    return upward ? 1 : -1;
}

bool point_in_frisket(FixedPoint p, const frisket* f) {
    if (!f || (f->flags & frisket_never_hit)) return false;
    if (f->is_group) return any_child(f, [p](const frisket* m) { return point_in_frisket(p, m); });
    if ((f->flags & frisket_curve) && f->curve_count >= 1 && f->curve) return point_in_frisket_curve(f, p);
    const FixedPoint* pts = frisket_points(f);
    if (!pts || f->point_count < 1 || (f->flags & frisket_curve)) return false;
    int16_t count = 0;
    for (int i = 0; i < f->point_count; ++i) count = int16_t(count + std::abs(frisket_edge_crossing(p, pts[i + 1], pts[i])));
    if (!(count & 1)) return false;
    // Recursion takes a hole's own holes into account, so a point on an island within a hole is
    // inside again.
    return !any_child(f, [p](const frisket* hole) { return point_in_frisket(p, hole); });
}

bool point_in_frisket_curve(const frisket* f, FixedPoint p) {
    if (!f) return false;
    if (f->is_group) return any_child(f, [p](const frisket* m) { return point_in_frisket_curve(m, p); });
    if (f->curve_count < 1 || !f->curve || !*f->curve || !(f->flags & frisket_closed_curve) || !have_flatten_buffers())
        return false;
    auto* g = const_cast<frisket*>(f);
    // Only the call that set the busy flag clears it, so a flag already set by a caller survives.
    const bool set_busy = !(g->flags & frisket_curve_busy);
    if (set_busy) g->flags |= frisket_curve_busy;
    const auto* c = reinterpret_cast<const frisket_curve_point*>(*f->curve);
    const int m = f->curve_count;
    int count = 0;
    for (int i = 0; i < m; ++i) {
        // The modulo closes the curve: with 3 points, segment 2 runs from point 2 back to point 0.
        const frisket_curve_point &from = c[i], &to = c[(i + 1) % m];
        flatten_bezier(from.anchor, from.first, from.second, to.anchor, flatten_tolerance_scan);
        const FixedPoint* out = flatten_output();
        for (int k = 0; k + 1 < flatten_count(); ++k) count += std::abs(frisket_edge_crossing(p, out[k], out[k + 1]));
        end_flatten_segment();
    }
    if (set_busy) g->flags &= uint16_t(~frisket_curve_busy);
    if (!(count & 1)) return false;
    return !any_child(f, [p](const frisket* hole) { return point_in_frisket_curve(hole, p); });
}
