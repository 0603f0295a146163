#include "platform/draw/shape_regions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/draw/region_data.h"

namespace {

using Spans = std::vector<std::pair<int32_t, int32_t>>;

// The columns [l + inset, r - inset) of an ellipse row: row `y` (0-based) of an oval w x h,
// inset from each side. The pixel (x, y) is inside when, in doubled coordinates around the
// centre, (dx / w)^2 + (dy / h)^2 <= 1, dx = 2x + 1 - w, dy = 2y + 1 - h.
int32_t oval_inset(int64_t w, int64_t h, int64_t y) {
    using Wide = __int128;  // w^2 h^2 reaches 2^64 for the largest rectangles
    Wide dy = 2 * y + 1 - h;
    Wide rhs = Wide(w) * w * h * h - dy * dy * w * w;  // dx^2 * h^2 <= rhs
    if (rhs < 0 || h == 0) return int32_t(w);          // the row has no pixel
    Wide hh = Wide(h) * h;
    // The largest |dx| allowed, then the first column whose centre is inside.
    int64_t lim = int64_t(std::floor(std::sqrt(double(rhs) / double(hh))));
    while (lim > 0 && Wide(lim) * lim * hh > rhs) --lim;
    while (Wide(lim + 1) * (lim + 1) * hh <= rhs) ++lim;
    // dx = 2x + 1 - w >= -lim  ->  x >= (w - 1 - lim) / 2
    int64_t x = w - 1 - lim;
    x = x <= 0 ? 0 : (x + 1) / 2;
    return int32_t(std::min<int64_t>(x, w));
}

}  // namespace

void px_rect(const Rect& r, pixman_region32_t* out) {
    pixman_region32_fini(out);
    if (r.right <= r.left || r.bottom <= r.top)
        pixman_region32_init(out);
    else
        pixman_region32_init_rect(out, r.left, r.top, unsigned(r.right - r.left), unsigned(r.bottom - r.top));
}

void px_oval(const Rect& r, pixman_region32_t* out) { px_round_rect(r, r.right - r.left, r.bottom - r.top, out); }

void px_round_rect(const Rect& r, int32_t ow, int32_t oh, pixman_region32_t* out) {
    int32_t w = int32_t(r.right) - r.left, h = int32_t(r.bottom) - r.top;
    if (w <= 0 || h <= 0) {
        pixman_region32_fini(out);
        pixman_region32_init(out);
        return;
    }
    ow = std::clamp(ow, 0, w);
    oh = std::clamp(oh, 0, h);
    if (ow == 0 || oh == 0) return px_rect(r, out);
    Spans spans(static_cast<size_t>(h));
    int32_t top_rows = oh / 2;  // the rows in the oval's top half
    for (int32_t y = 0; y < h; ++y) {
        int32_t inset = 0;
        if (y < top_rows)
            inset = oval_inset(ow, oh, y);
        else if (h - 1 - y < top_rows)
            inset = oval_inset(ow, oh, oh - (h - y));
        spans[size_t(y)] = {r.left + inset, r.right - inset};
    }
    px_from_spans(r.top, spans, out);
}

void px_clip_to_arc(const Rect& r, int32_t start, int32_t arc, pixman_region32_t* shape) {
    if (std::abs(arc) >= 360) return;
    if (arc == 0) {
        pixman_region32_clear(shape);
        return;
    }
    if (arc < 0) {
        start += arc;
        arc = -arc;
    }
    start %= 360;
    if (start < 0) start += 360;
    double w = double(r.right - r.left), h = double(r.bottom - r.top);
    double cx = (double(r.left) + r.right) / 2, cy = (double(r.top) + r.bottom) / 2;
    if (w <= 0 || h <= 0) {
        pixman_region32_clear(shape);
        return;
    }
    int n = 0;
    const pixman_box32_t* b = pixman_region32_rectangles(shape, &n);
    std::vector<pixman_box32_t> keep;
    for (int i = 0; i < n; ++i)
        for (int32_t y = b[i].y1; y < b[i].y2; ++y) {
            int32_t run = INT32_MIN;
            for (int32_t x = b[i].x1; x <= b[i].x2; ++x) {
                bool in = false;
                if (x < b[i].x2) {
                    // The angle of the pixel centre, on the rectangle made square.
                    double dx = (x + 0.5 - cx) / w, dy = (y + 0.5 - cy) / h;
                    double a = std::atan2(dx, -dy) * 180.0 / M_PI;
                    if (a < 0) a += 360;
                    double rel = a - start;
                    if (rel < 0) rel += 360;
                    in = rel < arc;
                }
                if (in && run == INT32_MIN) run = x;
                if (!in && run != INT32_MIN) {
                    keep.push_back({run, y, x, y + 1});
                    run = INT32_MIN;
                }
            }
        }
    pixman_region32_fini(shape);
    pixman_region32_init_rects(shape, keep.data(), int(keep.size()));
}

void px_polygon(const Point* pts, int count, pixman_region32_t* out) {
    std::vector<RgnEdge> edges;
    for (int i = 0; i + 1 < count; ++i)
        edges.push_back({pts[i].h, pts[i].v, pts[i + 1].h, pts[i + 1].v});
    if (count > 2 && !(pts[0] == pts[count - 1]))
        edges.push_back({pts[count - 1].h, pts[count - 1].v, pts[0].h, pts[0].v});
    px_from_edges(edges, out);
}

void px_line(Point a, Point b, Point pen, pixman_region32_t* out) {
    pixman_region32_fini(out);
    pixman_region32_init(out);
    if (pen.h <= 0 || pen.v <= 0) return;
    int32_t dh = int32_t(b.h) - a.h, dv = int32_t(b.v) - a.v;
    if (dh == 0 || dv == 0) {
        int32_t l = std::min(a.h, b.h), t = std::min(a.v, b.v);
        pixman_region32_fini(out);
        pixman_region32_init_rect(out, l, t, unsigned(std::abs(dh) + pen.h), unsigned(std::abs(dv) + pen.v));
        return;
    }
    // Walk from the upper end, so both directions give the same pixels.
    if (b.v < a.v) {
        std::swap(a, b);
        dh = -dh;
        dv = -dv;
    }
    // The pen's corner visits one lattice point a step; a step moves at most one pixel each
    // way, so a row's pixels are one span, and since h and v move together monotonically the
    // span comes from the first and last pen rows over it.
    int32_t steps = std::max(std::abs(dh), std::abs(dv));
    const int32_t vlo = std::min(a.v, b.v), n = std::abs(dv) + 1;
    std::vector<int32_t> minh(size_t(n), INT32_MAX), maxh(size_t(n), INT32_MIN);
    for (int32_t i = 0; i <= steps; ++i) {
        // Nearest lattice point along the line, halves rounded away from the upper end.
        int32_t h = a.h + int32_t(std::lround(double(dh) * i / steps));
        int32_t v = a.v + int32_t(std::lround(double(dv) * i / steps));
        size_t k = size_t(v - vlo);
        minh[k] = std::min(minh[k], h);
        maxh[k] = std::max(maxh[k], h);
    }
    const int32_t rows = n - 1 + pen.v;
    std::vector<std::pair<int32_t, int32_t>> spans(static_cast<size_t>(rows));
    for (int32_t y = 0; y < rows; ++y) {
        int32_t first = std::max(0, y - pen.v + 1), last = std::min(y, n - 1);
        int32_t l = std::min(minh[size_t(first)], minh[size_t(last)]);
        int32_t r = std::max(maxh[size_t(first)], maxh[size_t(last)]) + pen.h;
        spans[size_t(y)] = {l, r};
    }
    px_from_spans(vlo, spans, out);
}

void px_frame(pixman_region32_t* outer, pixman_region32_t* inner, pixman_region32_t* out) {
    pixman_region32_subtract(out, outer, inner);
}
