/*
 * Finds the frisket outline under or nearest to a point, captures a freehand outline into the
 * scratch frisket, and marks or invalidates areas of the picture's window. The nearest search
 * keeps its running state in one file-wide record: hit_frisket_outline fills it for each frisket
 * and feeds it polygon edges or flattened curve pieces, and outline_segment_distance tightens the
 * limit whenever one is nearer. Capture must start with begin_scratch_outline, because
 * extend_scratch_outline ignores calls while the outline has no point. Code that draws saves the
 * current port and restores it afterwards.
 */
#include "selection/frisket_hits.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "picture/tiles/picture.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/windows/windows.h"
#include "selection/frisket.h"
#include "selection/frisket_geometry.h"
#include "selection/selection_setup.h"
#include "shape/bezier_flatten.h"
#include "shape/shape_buffers.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t pen_xor = 10;

// The running nearest-outline search.
struct outline_search {
    FixedPoint p{};
    double best = 0;        // pixels
    Fixed best_fixed = 0;   // 16.16
    // Reaches best_fixed from p on all four sides, so a segment wholly beyond one side is skipped
    // without computing a distance.
    LongRect box{};
    frisket* under_test = nullptr;
    void* item = nullptr;
    Fixed* tolerance = nullptr;
    void** item_hit = nullptr;
    frisket** hit = nullptr;
    int16_t* segment = nullptr;
    int32_t* position = nullptr;
};
outline_search search;

void curve_piece(FixedPoint from, FixedPoint to, int16_t index, void*) { outline_segment_distance(from, to, index); }

Fixed to_fixed_rounded(double pixels) {
    // Clamped before the cast, since converting an out-of-range double to an integer is undefined.
    // Adding 0.5 rounds the non-negative values passed here: 0.25 becomes 16384.
    return Fixed(std::clamp(pixels * 65536.0 + 0.5, -2147483647.0, 2147483647.0));
}

// The sum is made in 64 bits and saturates, so a box near the coordinate limits does not wrap
// round.
Fixed grow(Fixed v, Fixed by) { return Fixed(std::clamp<int64_t>(int64_t(v) + by, INT32_MIN, INT32_MAX)); }

void draw_xor_to(FixedPoint window_point, bool move_first) {
    picture* p = current_picture;
    if (!p || !p->port) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(p->port);
    PenNormal();
    PenMode(pen_xor);
    // Rounds to the nearest pixel: 2.5 is 163840, plus 32768 is 196608, which shifts to 3. The
    // 64-bit sum cannot overflow.
    const int16_t h = int16_t((int64_t(window_point.x) + 32768) >> 16);
    const int16_t v = int16_t((int64_t(window_point.y) + 32768) >> 16);
    // Later calls draw from wherever the pen was left in this port, so moving it between two
    // captured points would misplace the next line.
    if (move_first) MoveTo(h, v);
    LineTo(h, v);
    PenNormal();
    SetPort(saved);
}

}  // namespace

frisket* find_frisket_at_point(list_node* list, FixedPoint p) {
    if (!list || !list->next) return nullptr;
    for (list_node* n = list->next; n != list; n = n->next) {
        frisket* f = as_frisket(n);
        if (f->is_group) {
            // A group yields the member that was hit, not itself, and its own mask flag is not
            // consulted.
            if (frisket* found = find_frisket_at_point(&f->children, p)) return found;
        } else if ((f->flags & frisket_in_mask) && point_in_frisket(p, f)) {
            return f;
        }
    }
    return nullptr;
}

void hit_frisket_outline(FixedPoint p, Fixed* tolerance, void* item, frisket* f, void** item_hit, frisket** hit,
                         int16_t* segment, int32_t* position) {
    if (!f || !tolerance) return;
    if (f->is_group && f->group_open) {
        list_node* head = &f->children;
        // Members of an open group count as items of their own; those of a closed group are tested
        // further down under the caller's item.
        if (head->next)
            for (list_node* n = head->next; n != head; n = n->next)
                hit_frisket_outline(p, tolerance, as_frisket(n), as_frisket(n), item_hit, hit, segment, position);
        return;
    }
    // The record is reset for each frisket, but the limit comes from *tolerance, which earlier
    // finds have already reduced. That is how the nearest result carries across the whole tree.
    search = outline_search{};
    search.p = p;
    search.under_test = f;
    search.item = item;
    search.tolerance = tolerance;
    search.item_hit = item_hit;
    search.hit = hit;
    search.segment = segment;
    search.position = position;
    search.best_fixed = *tolerance;
    search.best = *tolerance / 65536.0;
    search.box = LongRect{grow(p.y, -*tolerance), grow(p.x, -*tolerance), grow(p.y, *tolerance), grow(p.x, *tolerance)};
    if (!f->is_group) {
        if (f->flags & frisket_curve) {
            walk_frisket_curve(f, curve_piece, nullptr);
        } else {
            const FixedPoint* pts = frisket_points(f);
            if (!pts || f->point_count < 1) return;
            // The last edge reads pts[point_count], so the polygon must store its closing point
            // after the counted ones.
            for (int k = 0; k < f->point_count; ++k) outline_segment_distance(pts[k], pts[k + 1], int16_t(k));
        }
    }
    list_node* head = &f->children;
    if (!head->next) return;
    for (list_node* n = head->next; n != head; n = n->next)
        hit_frisket_outline(p, tolerance, item, as_frisket(n), item_hit, hit, segment, position);
}

void outline_segment_distance(FixedPoint a, FixedPoint b, int16_t index) {
    outline_search& s = search;
    const LongRect& box = s.box;
    if (!((box.left <= a.x || box.left <= b.x) && (a.x <= box.right || b.x <= box.right))) return;
    if (!((box.top <= a.y || box.top <= b.y) && (a.y <= box.bottom || b.y <= box.bottom))) return;
    constexpr double unit = 1.0 / 65536.0;
    const double dx = (double(b.x) - a.x) * unit, dy = (double(b.y) - a.y) * unit;
    const double vx = (double(s.p.x) - a.x) * unit, vy = (double(s.p.y) - a.y) * unit;
    double distance;
    int16_t k = index;
    int32_t position = 0;
    const double vd = vx * dx + vy * dy;
    // The nearest place is the start point. A zero-length segment also ends up here, which keeps
    // len2 above zero in the division below.
    if (vd <= 0) {
        distance = std::hypot(vx, vy);
    } else {
        const double wx = (double(s.p.x) - b.x) * unit, wy = (double(s.p.y) - b.y) * unit;
        if (wx * dx + wy * dy >= 0) {
            distance = std::hypot(wx, wy);
            k = int16_t(index + 1);
            // The end of the last edge is point 0: with 5 points, edge 4 gives 5, which becomes 0.
            if (s.under_test && k == s.under_test->point_count) k = 0;
        } else {
            const double len2 = dx * dx + dy * dy;
            // The cross product over the length is the perpendicular distance. For a (0,0), b
            // (4,0) and p (1,3), that is 12 / 4 = 3, and the position is 4 / 16 = 0.25.
            distance = std::fabs(vy * dx - vx * dy) / std::sqrt(len2);
            position = to_fixed_rounded(vd / len2);
        }
    }
    // Strictly nearer, so on a tie the outline found first is kept.
    if (!(distance < s.best)) return;
    s.best = distance;
    s.best_fixed = to_fixed_rounded(distance);
    *s.tolerance = s.best_fixed;
    s.box = LongRect{grow(s.p.y, -s.best_fixed), grow(s.p.x, -s.best_fixed), grow(s.p.y, s.best_fixed),
                     grow(s.p.x, s.best_fixed)};
    if (s.segment) *s.segment = k;
    if (s.position) *s.position = position;
    if (s.item_hit) *s.item_hit = s.item;
    if (s.hit) *s.hit = s.under_test;
}

void begin_scratch_outline(FixedPoint window_point, int32_t value) {
    selection_setup_state& st = selection_setup();
    frisket* f = st.scratch_frisket;
    picture* p = current_picture;
    if (!f || !f->points || !*f->points || !st.scratch_values || !*st.scratch_values || !p) return;
    FixedPoint at;
    window_to_image_fixed(p, window_point, &at);
    const bool did_lock = lock_frisket(f);
    // An empty rectangle at the first point, which extend_scratch_outline then widens with each
    // point.
    f->bounds = LongRect{at.y, at.x, at.y, at.x};
    reinterpret_cast<FixedPoint*>(*f->points)[0] = at;
    std::memcpy(*st.scratch_values, &value, 4);
    f->point_count = 1;
    unlock_frisket(f, did_lock);
    draw_xor_to(window_point, true);
}

void extend_scratch_outline(FixedPoint window_point, int32_t value) {
    selection_setup_state& st = selection_setup();
    frisket* f = st.scratch_frisket;
    picture* p = current_picture;
    if (!f || !f->points || !*f->points || !st.scratch_values || !*st.scratch_values || !p) return;
    const int n = f->point_count;
    // Without a first point, or once the outline is full, the call is ignored and nothing is
    // drawn.
    if (n < 1 || n >= scratch_outline_max_points) return;
    // Both handles are made once at their full size; a smaller one holds fewer points.
    if (GetHandleSize(f->points) < Size(n + 1) * 8 || GetHandleSize(st.scratch_values) < Size(n + 1) * 4) return;
    FixedPoint at;
    window_to_image_fixed(p, window_point, &at);
    f->bounds.left = std::min(f->bounds.left, at.x);
    f->bounds.right = std::max(f->bounds.right, at.x);
    f->bounds.top = std::min(f->bounds.top, at.y);
    f->bounds.bottom = std::max(f->bounds.bottom, at.y);
    reinterpret_cast<FixedPoint*>(*f->points)[n] = at;
    std::memcpy(*st.scratch_values + size_t(n) * 4, &value, 4);
    f->point_count = int16_t(n + 1);
    draw_xor_to(window_point, false);
}

void inval_picture_rect(picture* p, const LongRect& r) {
    if (!p || !p->port) return;
    Point a, b;
    image_fixed_to_window_pt(p, FixedPoint{r.left, r.top}, &a);
    image_fixed_to_window_pt(p, FixedPoint{r.right, r.bottom}, &b);
    // The corners are put in order again after conversion, so the rectangle is well formed
    // whichever way they map.
    Rect w{std::min(a.v, b.v), std::min(a.h, b.h), std::max(a.v, b.v), std::max(a.h, b.h)};
    InsetRect(&w, -1, -1);
    GrafPtr saved;
    GetPort(&saved);
    // InvalRect acts on the current port, so the picture's port must be set first.
    SetPort(p->port);
    InvalRect(&w);
    SetPort(saved);
}

void draw_selected_frisket_points(list_node* list) {
    picture* p = current_picture;
    if (!list || !list->next || !p || !p->port) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(p->port);
    const RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    for (list_node* n = list->next; n != list; n = n->next) {
        frisket* f = as_frisket(n);
        const FixedPoint* pts = frisket_points(f);
        if (f->is_group || !(f->flags & frisket_selected) || !pts) continue;
        const bool did_lock = lock_frisket(f);
        for (int i = 0; i < f->point_count; ++i) {
            Point w;
            image_fixed_to_window_pt(p, pts[i], &w);
            // Bottom and right are exclusive: a point at row 10, column 20 paints rows 9 to 11 and
            // columns 19 to 21.
            const Rect r{int16_t(w.v - 1), int16_t(w.h - 1), int16_t(w.v + 2), int16_t(w.h + 2)};
            PaintRect(&r);
        }
        unlock_frisket(f, did_lock);
    }
    // The colour belongs to the port, so it is put back while the picture's port is still current.
    ForeColor(blackColor);
    SetPort(saved);
}
