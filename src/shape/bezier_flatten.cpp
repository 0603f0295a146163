/*
 * Turns one cubic Bezier into a run of points by halving it until each piece lies close to its
 * chord. The subdivision uses an explicit stack of frames and hands each point to a small writer,
 * so the plain and the t-carrying forms share one loop. Both forms fill the same output block and
 * the same count, so a reader must use the accessor that matches the last call, and before the
 * next one.
 */
#include "shape/bezier_flatten.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "base/fixed_math.h"
#include "platform/core/fixmath.h"
#include "shape/shape_buffers.h"

namespace {

// One level of the subdivision (19 words): its curve, the split results and its t range.
struct flatten_frame {
    int32_t state;  // 1 new, 2 left half issued, 3 both halves issued
    FixedPoint p0, p1, p2, p3;
    FixedPoint m, r1, r2;
    Fixed distance;
    Fixed t0, t1, tm;
};
// The frames live in a raw block, so their size sets what it must hold: nine frames of 76 bytes
// take 684 bytes.
static_assert(sizeof(flatten_frame) == 76);
constexpr int kFrames = 9;

int16_t point_count = 0;

// (a + b) / 2 truncated, without overflowing for far coordinates.
inline Fixed half(Fixed a, Fixed b) { return Fixed((int64_t(a) + b) / 2); }
inline FixedPoint mid(FixedPoint a, FixedPoint b) { return FixedPoint{half(a.x, b.x), half(a.y, b.y)}; }
inline bool same(FixedPoint a, FixedPoint b) { return a.x == b.x && a.y == b.y; }

// The perpendicular distance of the curve's midpoint from the chord. A chord of zero length
// (a loop) takes the midpoint's distance from its ends, so the loop is split further.
// Held to the 16.16 range: points at opposite ends of it are further apart than it holds.
inline Fixed apart(Fixed a, Fixed b) { return Fixed(std::clamp<int64_t>(int64_t(a) - b, INT32_MIN, INT32_MAX)); }

// Cross product of the chord's unit vector and the vector to the midpoint: a chord from (0,0) to
// (4,0) with a midpoint of (2,3) gives |1 x 3 - 0 x 2| = 3.
Fixed chord_distance(const flatten_frame& f) {
    const Fixed dx = apart(f.p3.x, f.p0.x), dy = apart(f.p3.y, f.p0.y);
    const Fixed mx = apart(f.m.x, f.p0.x), my = apart(f.m.y, f.p0.y);
    const Fixed len = fixed_hypot(dx, dy);
    if (len == 0) return fixed_hypot(mx, my);
    const Fixed ux = FixDiv(dx, len), uy = FixDiv(dy, len);
    return std::abs(FixMul(ux, my) - FixMul(uy, mx));
}

template <typename Out>
void flatten(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3, Fixed tolerance, Out out) {
    shape_buffers_state& b = shape_buffers();
    if (!b.flatten_output || !b.flatten_stack) {
        point_count = 0;
        return;
    }
    int n = 0;
    // With both handles on their ends the curve is a straight line, and its two ends are enough.
    if (same(p1, p0) && same(p2, p3)) {
        out(n++, p0, 0);
        out(n++, p3, 65536);
        point_count = int16_t(n);
        return;
    }
    auto* frames = reinterpret_cast<flatten_frame*>(*b.flatten_stack);
    int top = 0;
    frames[0] = flatten_frame{1, p0, p1, p2, p3, {}, {}, {}, 0, 0, 65536, 0};
    out(n++, p0, 0);
    for (;;) {
        flatten_frame& f = frames[top];
        const FixedPoint l1 = mid(f.p0, f.p1), h = mid(f.p1, f.p2);
        f.r2 = mid(f.p2, f.p3);
        const FixedPoint l2 = mid(l1, h);
        f.r1 = mid(h, f.r2);
        f.m = mid(l2, f.r1);
        f.tm = half(f.t0, f.t1);
        // The root takes the tolerance itself as its distance, so it is split at least once: an
        // S-shaped curve can have its midpoint right on the chord.
        f.distance = top == 0 ? tolerance : chord_distance(f);
        if (f.distance >= tolerance && top < kFrames - 1) {
            f.state = 2;
            frames[top + 1] = flatten_frame{1, f.p0, l1, l2, f.m, {}, {}, {}, 0, f.t0, f.tm, 0};
            ++top;
            continue;
        }
        out(n++, f.m, f.tm);
        out(n++, f.p3, f.t1);
        // Climbs to the nearest frame that still owes its right half, which then reuses the slot
        // of the left one. Once the root is passed the curve is complete.
        do {
            if (--top < 0) {
                point_count = int16_t(n);
                return;
            }
        } while (frames[top].state != 2);
        flatten_frame& parent = frames[top];
        parent.state = 3;
        frames[top + 1] = flatten_frame{1, parent.m, parent.r1, parent.r2, parent.p3, {}, {}, {}, 0,
                                        parent.tm, parent.t1, 0};
        ++top;
    }
}

}  // namespace

void reset_flatten_buffers() {}
void end_flatten_segment() {}

void flatten_bezier(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3, Fixed tolerance) {
    // Without a block this is null, but flatten then returns before it calls the writer.
    Handle h = shape_buffers().flatten_output;
    flatten(p0, p1, p2, p3, tolerance, [h](int i, FixedPoint p, Fixed) {
        reinterpret_cast<FixedPoint*>(*h)[i] = p;
    });
}

void flatten_bezier_t(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3, Fixed tolerance) {
    Handle h = shape_buffers().flatten_output;
    flatten(p0, p1, p2, p3, tolerance, [h](int i, FixedPoint p, Fixed t) {
        reinterpret_cast<flat_point*>(*h)[i] = flat_point{p.x, p.y, t};
    });
}

const FixedPoint* flatten_output() {
    Handle h = shape_buffers().flatten_output;
    return h ? reinterpret_cast<const FixedPoint*>(*h) : nullptr;
}
const flat_point* flatten_output_t() {
    Handle h = shape_buffers().flatten_output;
    return h ? reinterpret_cast<const flat_point*>(*h) : nullptr;
}
int16_t flatten_count() { return point_count; }
