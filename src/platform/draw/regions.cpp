/*
 * Wraps pixman regions in handles that carry a bounding box and size for callers to read. Calls
 * reach the pixman data through rgn_px, which refuses null or untagged handles, and those that
 * change a region finish with rgn_sync so the visible fields match. Between OpenRgn and CloseRgn,
 * outline edges and whole shapes gather in one shared recording, which closing turns into a
 * region. The two px_from functions build pixel areas from row spans and from closed outlines.
 */
#include "platform/draw/regions.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/core/memory.h"
#include "platform/draw/region_data.h"

namespace {

constexpr uint32_t kRegionTag = 0x52474E21;  // 'RGN!'

// The handle's block holds the Region record followed by a tag, so a stray handle is refused.
struct RegionBlock {
    // Must stay first: the same block is read both as a Region through RgnHandle and as a
    // RegionBlock.
    Region rgn;
    uint32_t tag;
};

// shapes is an initialised pixman region only while open is true, so it may be used or finalised
// only then. Edges wait in their list until closing because the inside of an outline is known only
// once it is complete.
struct RecordingState {
    bool open = false;
    std::vector<RgnEdge> edges;
    pixman_region32_t shapes;
};
RecordingState recording;

// pixman works in 32 bits, and a plain cast would wrap: 40000 gives 32767 here rather than a
// negative number.
int16_t clamp16(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); }

// Erosion (intersect) or dilation (unite) along one axis by the segment [-d, d].
void morph_axis(pixman_region32_t* r, int32_t d, bool horizontal, bool erode) {
    // Builds the segment by doubling, so a large inset takes a few region operations instead of
    // one per pixel.
    if (d <= 0) return;
    // Y holds X eroded (dilated) by [0, a]; [0, 2a] = [0, a] + {0, a} and [0, a + 1] = [0, a] + {0, 1}.
    auto step = [&](int32_t s) {
        // A separate copy is shifted because r is also needed in its old place. In an erosion the
        // copy moves back by s, so a pixel p stays only if p and p + s were both inside.
        pixman_region32_t t;
        pixman_region32_init(&t);
        pixman_region32_copy(&t, r);
        if (horizontal)
            pixman_region32_translate(&t, erode ? -s : s, 0);
        else
            pixman_region32_translate(&t, 0, erode ? -s : s);
        if (erode)
            pixman_region32_intersect(r, r, &t);
        else
            pixman_region32_union(r, r, &t);
        pixman_region32_fini(&t);
    };
    // The segment [-d, d] is handled as [0, 2d] and recentred at the end. For a span [0, 10) and d
    // = 2, eroding by [0, 4] leaves [0, 6), and the last shift makes it [2, 8).
    int32_t target = 2 * d, a = 0;
    int top_bit = 31;
    while (top_bit >= 0 && !((target >> top_bit) & 1)) --top_bit;
    // Reads target from its highest set bit down, doubling a and adding 1 where a bit is set. For
    // d = 3, target is 6 (binary 110) and a runs 1, 2, 3, 6.
    for (int bit = top_bit; bit >= 0; --bit) {
        if (a > 0) {
            // The shift must be the length reached so far, so it comes before a is doubled.
            step(a);
            a *= 2;
        }
        if ((target >> bit) & 1) {
            step(1);
            a += 1;
        }
    }
    // X eroded by [0, 2d] sits d to the left of X eroded by [-d, d]; the dilation d to the right.
    if (horizontal)
        pixman_region32_translate(r, erode ? d : -d, 0);
    else
        pixman_region32_translate(r, 0, erode ? d : -d);
}

}  // namespace

// The tag lies behind the Region record, so a handle passed here must have a block at least as
// large as RegionBlock.
pixman_region32_t* rgn_px(RgnHandle rgn) {
    if (!rgn || !*rgn) return nullptr;
    auto* block = reinterpret_cast<RegionBlock*>(*rgn);
    if (block->tag != kRegionTag || !block->rgn.data) return nullptr;
    return &block->rgn.data->r;
}

void rgn_sync(RgnHandle rgn) {
    pixman_region32_t* px = rgn_px(rgn);
    if (!px) return;
    Region& r = **rgn;
    int n = pixman_region32_n_rects(px);
    if (n == 0) {
        r.rgnBBox = Rect{0, 0, 0, 0};
    } else {
        const pixman_box32_t* e = pixman_region32_extents(px);
        r.rgnBBox = Rect{clamp16(e->y1), clamp16(e->x1), clamp16(e->y2), clamp16(e->x2)};
    }
    // Ten bytes for an empty or single-rectangle region, otherwise 8 more per rectangle (3 give
    // 34), capped to fit 16 bits. It is a reported figure; the rectangles themselves live in
    // pixman's storage.
    r.rgnSize = int16_t(n <= 1 ? 10 : std::min(10 + n * 8, 32760));
}

RgnHandle NewRgn() {
    RegionData* data = new (std::nothrow) RegionData;
    if (!data) return nullptr;
    Handle h = NewHandleClear(Size(sizeof(RegionBlock)));
    // The data was allocated first and nothing owns it yet, so it is freed here.
    if (!h) {
        delete data;
        return nullptr;
    }
    auto* block = new (*h) RegionBlock{};
    // The tag, the data pointer and the pixman region must all be in place before rgn_sync, which
    // goes through rgn_px.
    block->tag = kRegionTag;
    block->rgn.data = data;
    pixman_region32_init(&data->r);
    auto rgn = reinterpret_cast<RgnHandle>(h);
    rgn_sync(rgn);
    return rgn;
}

void DisposeRgn(RgnHandle rgn) {
    pixman_region32_t* px = rgn_px(rgn);
    if (!px) return;
    auto* block = reinterpret_cast<RegionBlock*>(*rgn);
    // pixman may hold the rectangles in storage of its own, so it is finalised before the
    // structure around it is deleted.
    pixman_region32_fini(px);
    delete block->rgn.data;
    block->rgn.data = nullptr;
    block->tag = 0;
    DisposeHandle(reinterpret_cast<Handle>(rgn));
}

void SetEmptyRgn(RgnHandle rgn) {
    if (auto px = rgn_px(rgn)) {
        pixman_region32_clear(px);
        rgn_sync(rgn);
    }
}

void SetRectRgn(RgnHandle rgn, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    pixman_region32_t* px = rgn_px(rgn);
    if (!px) return;
    // The init calls overwrite the structure without freeing, so the old rectangles go first.
    // Empty or reversed edges then give an empty region, not an error.
    pixman_region32_fini(px);
    if (right <= left || bottom <= top)
        pixman_region32_init(px);
    else
        pixman_region32_init_rect(px, left, top, unsigned(right - left), unsigned(bottom - top));
    rgn_sync(rgn);
}

void RectRgn(RgnHandle rgn, const Rect* r) {
    if (r) SetRectRgn(rgn, r->left, r->top, r->right, r->bottom);
}

void CopyRgn(RgnHandle src, RgnHandle dst) {
    pixman_region32_t *s = rgn_px(src), *d = rgn_px(dst);
    // An unusable handle on either side leaves dst as it was; copying a region to itself needs no
    // work.
    if (!s || !d || s == d) return;
    pixman_region32_copy(d, s);
    rgn_sync(dst);
}

namespace {

// Shared by the four set operations. An unusable operand counts as empty, so a union with null
// yields the other operand, while an unusable dst makes the call do nothing. dst may be one of the
// operands.
template <typename Op>
void binary(RgnHandle a, RgnHandle b, RgnHandle dst, Op op) {
    pixman_region32_t *pa = rgn_px(a), *pb = rgn_px(b), *pd = rgn_px(dst);
    if (!pd) return;
    pixman_region32_t empty;
    pixman_region32_init(&empty);
    op(pd, pa ? pa : &empty, pb ? pb : &empty);
    pixman_region32_fini(&empty);
    rgn_sync(dst);
}

}  // namespace

void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
    binary(a, b, dst, [](auto d, auto x, auto y) { pixman_region32_union(d, x, y); });
}

void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
    binary(a, b, dst, [](auto d, auto x, auto y) { pixman_region32_subtract(d, x, y); });
}

void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
    binary(a, b, dst, [](auto d, auto x, auto y) { pixman_region32_intersect(d, x, y); });
}

void XorRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
    binary(a, b, dst, [](auto d, auto x, auto y) {
        // Both differences are finished before d is written, because d may be x or y. [0, 10) and
        // [5, 15) give [0, 5) and [10, 15).
        pixman_region32_t ab, ba;
        pixman_region32_init(&ab);
        pixman_region32_init(&ba);
        pixman_region32_subtract(&ab, x, y);
        pixman_region32_subtract(&ba, y, x);
        pixman_region32_union(d, &ab, &ba);
        pixman_region32_fini(&ab);
        pixman_region32_fini(&ba);
    });
}

void OffsetRgn(RgnHandle rgn, int16_t dh, int16_t dv) {
    if (auto px = rgn_px(rgn)) {
        // The rectangles move in 32 bits and only the bounding box is clamped, so moving a
        // wide-open region out and back does not trim it.
        pixman_region32_translate(px, dh, dv);
        rgn_sync(rgn);
    }
}

// Positive amounts shrink and negative ones grow, separately on each axis. The widening to 32 bits
// lets abs take -32768.
void InsetRgn(RgnHandle rgn, int16_t dh, int16_t dv) {
    pixman_region32_t* px = rgn_px(rgn);
    if (!px) return;
    morph_axis(px, std::abs(int32_t(dh)), true, dh > 0);
    morph_axis(px, std::abs(int32_t(dv)), false, dv > 0);
    rgn_sync(rgn);
}

bool EmptyRgn(RgnHandle rgn) {
    pixman_region32_t* px = rgn_px(rgn);
    return !px || !pixman_region32_not_empty(px);
}

bool EqualRgn(RgnHandle a, RgnHandle b) {
    pixman_region32_t *pa = rgn_px(a), *pb = rgn_px(b);
    // With an unusable handle on either side, the regions are equal only if both count as empty,
    // so null equals an empty region.
    if (!pa || !pb) return EmptyRgn(a) && EmptyRgn(b);
    return pixman_region32_equal(pa, pb);
}

bool PtInRgn(Point pt, RgnHandle rgn) {
    pixman_region32_t* px = rgn_px(rgn);
    // Tests the pixel to the lower right of the point, so a point on a rectangle's right or bottom
    // edge is outside.
    return px && pixman_region32_contains_point(px, pt.h, pt.v, nullptr);
}

bool RectInRgn(const Rect* r, RgnHandle rgn) {
    pixman_region32_t* px = rgn_px(rgn);
    if (!px || !r || r->right <= r->left || r->bottom <= r->top) return false;
    pixman_box32_t box{r->left, r->top, r->right, r->bottom};
    // A partial overlap counts as inside, and the real area is tested: a rectangle lying wholly in
    // a hole gives false.
    return pixman_region32_contains_rectangle(px, &box) != PIXMAN_REGION_OUT;
}

int rgn_rect_count(RgnHandle rgn) {
    pixman_region32_t* px = rgn_px(rgn);
    return px ? pixman_region32_n_rects(px) : 0;
}

// Indexes run from 0 to rgn_rect_count - 1 and hold until the region changes.
bool rgn_rect(RgnHandle rgn, int index, Rect* out) {
    pixman_region32_t* px = rgn_px(rgn);
    if (!px || !out) return false;
    int n = 0;
    const pixman_box32_t* b = pixman_region32_rectangles(px, &n);
    if (index < 0 || index >= n) return false;
    *out = Rect{clamp16(b[index].y1), clamp16(b[index].x1), clamp16(b[index].y2), clamp16(b[index].x2)};
    return true;
}

void px_from_spans(int32_t top, const std::vector<std::pair<int32_t, int32_t>>& spans,
                   pixman_region32_t* out) {
    std::vector<pixman_box32_t> boxes;
    boxes.reserve(spans.size());
    for (size_t i = 0; i < spans.size(); ++i) {
        auto [l, r] = spans[i];
        // A skipped row still uses up its y. With top 5 and spans [0, 4), [0, 4), none, [0, 4),
        // the boxes cover rows 5 to 6 and row 8.
        if (r <= l) continue;
        int32_t y = top + int32_t(i);
        // Rows with the same span make one box.
        if (!boxes.empty() && boxes.back().y2 == y && boxes.back().x1 == l && boxes.back().x2 == r)
            boxes.back().y2 = y + 1;
        else
            boxes.push_back({l, y, r, y + 1});
    }
    // out must come in initialised; its old contents are dropped here before the new boxes are
    // stored.
    pixman_region32_fini(out);
    pixman_region32_init_rects(out, boxes.data(), int(boxes.size()));
}

void px_from_edges(const std::vector<RgnEdge>& edges, pixman_region32_t* out) {
    // Leaves out as a valid empty region for the early returns below.
    pixman_region32_fini(out);
    pixman_region32_init(out);
    if (edges.empty()) return;
    int32_t top = INT32_MAX, bottom = INT32_MIN;
    for (const RgnEdge& e : edges) {
        // A horizontal edge cannot cross a line through pixel centres, so it has no part in the
        // row range or the crossings.
        if (e.v0 == e.v1) continue;
        top = std::min({top, e.v0, e.v1});
        bottom = std::max({bottom, e.v0, e.v1});
    }
    // True when every edge was horizontal, since top and bottom then keep their starting values.
    if (top >= bottom) return;
    std::vector<pixman_box32_t> boxes;
    std::vector<int32_t> xs;
    for (int32_t y = top; y < bottom; ++y) {
        xs.clear();
        // The row's pixel centres lie at y + 1/2: work in doubled coordinates to stay exact.
        int64_t cy2 = 2 * int64_t(y) + 1;
        for (const RgnEdge& e : edges) {
            int64_t ya = 2 * int64_t(e.v0), yb = 2 * int64_t(e.v1);
            if (ya == yb) continue;
            // A doubled centre is odd and doubled edge ends are even, so a row never passes
            // exactly through a corner and a shared corner is not counted twice. An edge from v 2
            // to 5 crosses rows 2, 3 and 4.
            if ((cy2 < std::min(ya, yb)) || (cy2 >= std::max(ya, yb))) continue;
            // x where the edge crosses the row, as a pixel column: the first pixel whose centre
            // lies right of the crossing, ceil(x - 1/2).
            double x = double(e.h0) + double(e.h1 - e.h0) * double(cy2 - ya) / double(yb - ya);
            // A crossing at 3.5 gives column 3, whose centre lies on it; one at 3.6 gives column
            // 4.
            xs.push_back(int32_t(std::ceil(x - 0.5)));
        }
        // Sorted crossings are taken in pairs, entering and leaving, which gives the odd-even
        // rule: crossings 2, 4, 6, 9 fill [2, 4) and [6, 9) and leave the gap as a hole.
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2)
            if (xs[i + 1] > xs[i]) boxes.push_back({xs[i], y, xs[i + 1], y + 1});
    }
    pixman_region32_fini(out);
    pixman_region32_init_rects(out, boxes.data(), int(boxes.size()));
}

bool rgn_recording() { return recording.open; }

void rgn_record_edge(const RgnEdge& e) {
    if (recording.open) recording.edges.push_back(e);
}

void rgn_record_shape(const pixman_region32_t* shape) {
    if (!recording.open) return;
    pixman_region32_t a, b;
    pixman_region32_init(&a);
    pixman_region32_init(&b);
    // Both differences are taken before shapes is overwritten. An area recorded twice cancels out,
    // so a shape recorded inside another cuts a hole. The casts only satisfy pixman's parameter
    // types; shape is read, not changed.
    pixman_region32_subtract(&a, &recording.shapes, const_cast<pixman_region32_t*>(shape));
    pixman_region32_subtract(&b, const_cast<pixman_region32_t*>(shape), &recording.shapes);
    pixman_region32_union(&recording.shapes, &a, &b);
    pixman_region32_fini(&a);
    pixman_region32_fini(&b);
}

void reset_region_recording() {
    // shapes holds a live pixman region only during a recording, so it is not finalised otherwise.
    if (recording.open) pixman_region32_fini(&recording.shapes);
    recording.open = false;
    recording.edges.clear();
}

void OpenRgn() {
    // Opening again during a recording discards what was gathered and starts afresh.
    if (recording.open) pixman_region32_fini(&recording.shapes);
    recording.open = true;
    recording.edges.clear();
    pixman_region32_init(&recording.shapes);
}

void CloseRgn(RgnHandle dst) {
    if (!recording.open) return;
    pixman_region32_t lines;
    pixman_region32_init(&lines);
    px_from_edges(recording.edges, &lines);
    // Must run while open is still true, or the outline would be ignored. Outlines are XORed with
    // the recorded shapes just as shapes are with one another.
    rgn_record_shape(&lines);
    pixman_region32_fini(&lines);
    // An unusable dst loses the result, but the recording still ends and its storage is released
    // below.
    if (auto px = rgn_px(dst)) {
        pixman_region32_copy(px, &recording.shapes);
        rgn_sync(dst);
    }
    pixman_region32_fini(&recording.shapes);
    recording.edges.clear();
    recording.open = false;
}
