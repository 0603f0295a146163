// Flattening of frisket curves into their polygons, and the walk over the flattened pieces.
#include <cstring>
#include <vector>

#include "platform/core/memory.h"
#include "selection/frisket.h"
#include "selection/frisket_geometry.h"
#include "shape/bezier_flatten.h"
#include "shape/shape_buffers.h"

namespace {

bool have_flatten_buffers() {
    const shape_buffers_state& b = shape_buffers();
    return b.flatten_output && b.flatten_stack;
}

frisket_curve_point* curve_points(const frisket* f) {
    return f->curve && *f->curve ? reinterpret_cast<frisket_curve_point*>(*f->curve) : nullptr;
}

// Sets the busy flag for the length of a scope when it was clear.
class curve_busy {
public:
    explicit curve_busy(frisket* f) : f_(f), set_(!(f->flags & frisket_curve_busy)) {
        if (set_) f_->flags |= frisket_curve_busy;
    }
    // Clears the flag only if this object set it, so an inner scope on the same frisket leaves the
    // outer scope's mark alone.
    ~curve_busy() {
        if (set_) f_->flags &= uint16_t(~frisket_curve_busy);
    }
    curve_busy(const curve_busy&) = delete;
    curve_busy& operator=(const curve_busy&) = delete;

private:
    frisket* f_;
    bool set_;
};

// Flattens segment i (to control point i + 1, wrapping) into the shared output.
int flatten_segment(const frisket_curve_point* c, int m, int i) {
    const frisket_curve_point& from = c[i];
    // After the last control point comes the first again: with m 4, segment 3 ends at c[0].
    const frisket_curve_point& to = c[(i + 1) % m];
    flatten_bezier(from.anchor, from.first, from.second, to.anchor, flatten_tolerance_scan);
    return flatten_count();
}

}  // namespace

// n leaves out the closing entry, so 4 points take 5 entries. Resizing can move the block, which
// makes pointers taken before the call stale.
bool size_frisket_points(frisket* f, int32_t n) {
    const Size bytes = Size(n + 1) * Size(sizeof(FixedPoint));
    if (f->points) {
        SetHandleSize(f->points, bytes);
        return MemError() == noErr;
    }
    f->points = NewHandle(bytes);
    return f->points != nullptr;
}

namespace {

// Flattens twice with the same input: the first pass counts the points so that the handle is sized
// once, the second copies them. The polygon, count and flags stay as they were if a segment yields
// nothing or the total is out of range.
bool flatten_own(frisket* f) {
    if (f->is_group || f->curve_count < 1 || !curve_points(f) || !have_flatten_buffers()) return false;
    curve_busy busy(f);
    const int m = f->curve_count;
    int64_t total = 0;
    for (int i = 0; i < m; ++i) {
        const int count = flatten_segment(curve_points(f), m, i);
        end_flatten_segment();
        if (count < 1) return false;
        // The last point of a segment is the first of the next and is left out: four segments of 5
        // points give 16, plus the closing entry.
        total += count - 1;
    }
    // N = total + 1 points with the closing one; point_count keeps 16 bits.
    if (total < 1 || total > frisket_max_flattened_points) return false;
    if (!size_frisket_points(f, int32_t(total))) return false;
    auto* out = reinterpret_cast<FixedPoint*>(*f->points);
    int at = 0;
    for (int i = 0; i < m; ++i) {
        const int count = flatten_segment(curve_points(f), m, i);
        std::memcpy(out + at, flatten_output(), size_t(count - 1) * sizeof(FixedPoint));
        at += count - 1;
        end_flatten_segment();
    }
    out[at] = out[0];
    f->point_count = int16_t(total);
    f->flags = uint16_t((f->flags | frisket_in_mask) & ~(frisket_traced | frisket_curve));
    return true;
}

}  // namespace

// The result speaks for f alone: a group gives false even when its children were flattened.
bool flatten_frisket(frisket* f) {
    if (!f) return false;
    const bool own = flatten_own(f);
    for_frisket_children(f, [](frisket* c) { flatten_frisket(c); });
    return own;
}

// Passes on the lines of the flattened curve without touching the polygon. The index starts again
// at 0 in each segment, so a segment of 5 points gives pieces 0 .. 3.
void walk_frisket_curve(frisket* f, curve_piece_visitor piece, void* context) {
    if (!f || f->curve_count < 1 || !curve_points(f) || !have_flatten_buffers()) return;
    curve_busy busy(f);
    const int m = f->curve_count;
    for (int i = 0; i < m; ++i) {
        const int count = flatten_segment(curve_points(f), m, i);
        // The consumer may flatten curves of its own: take the segment's points first.
        std::vector<FixedPoint> pts(flatten_output(), flatten_output() + std::max(count, 0));
        end_flatten_segment();
        for (int k = 0; k + 1 < count; ++k) piece(pts[size_t(k)], pts[size_t(k + 1)], int16_t(k), context);
    }
}

