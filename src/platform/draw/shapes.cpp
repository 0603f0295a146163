/*
 * Turns shape calls into pixman regions and passes them to the raster code for the current port.
 * Rectangle-based shapes go through rect_shape or arc_shape with a builder and a verb, polygons
 * through poly_shape, regions through rgn_shape; draw then picks pattern and mode from the verb.
 * While a region is being recorded, frames other than arcs become outlines in it and the other
 * verbs do nothing. An open polygon stops shapes from being drawn; its points gather in the shared
 * polys state, from OpenPoly through poly_record_line to ClosePoly.
 */
#include "platform/draw/shapes.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/core/memory.h"
#include "platform/draw/pict_record.h"
#include "platform/draw/ports.h"
#include "platform/draw/raster.h"
#include "platform/draw/region_data.h"
#include "platform/draw/regions.h"
#include "platform/draw/shape_regions.h"

namespace {

// The points gather here and reach the handle in ClosePoly, so until then the handle has a count
// of zero. The handle belongs to the caller of OpenPoly; poly remembers which one to fill.
struct PolyState {
    bool open = false;
    PolyHandle poly = nullptr;
    std::vector<Point> points;
};
PolyState polys;

// The numeric values are passed on to record_shape, so reordering the verbs changes what a picture
// is given.
enum class Verb { frame, paint, erase, invert, fill };

// A shape's pixels on a rectangle.
using Builder = std::function<void(const Rect&, pixman_region32_t*)>;

// The rectangle a frame's hole is built on. One that closes up becomes the empty rectangle, so the
// frame is then the whole shape: 3 wide with a pen 2 wide gives left + 2 past right - 2, hence no
// hole.
Rect inset(const Rect& r, int32_t dh, int32_t dv) {
    Rect t{int16_t(r.top + dv), int16_t(r.left + dh), int16_t(r.bottom - dv), int16_t(r.right - dh)};
    if (t.bottom <= t.top || t.right <= t.left) t = Rect{0, 0, 0, 0};
    return t;
}

// Owns a pixman region for one scope, so early returns release it. Copying is barred because two
// copies would free the same storage. The builders finalise their output before refilling it,
// which is why the region must be initialised from the start.
struct Px {
    pixman_region32_t r;
    Px() { pixman_region32_init(&r); }
    ~Px() { pixman_region32_fini(&r); }
    Px(const Px&) = delete;
    Px& operator=(const Px&) = delete;
};

// Frame and paint share a case because a frame's shape already has its hole cut out. A fill
// without a pattern draws nothing.
void draw(Verb verb, pixman_region32_t* shape, const Pattern* pat) {
    GrafPtr p = current_port();
    if (!p) return;
    switch (verb) {
        case Verb::frame:
        case Verb::paint:
            if (p->pnVis >= 0) fill_shape(p, shape, p->pnPat, p->pnMode);
            break;
        case Verb::erase: fill_shape(p, shape, p->bkPat, patCopy); break;
        case Verb::invert: invert_shape(p, shape); break;
        case Verb::fill:
            if (pat) fill_shape(p, shape, *pat, patCopy);
            break;
    }
}

// The shape made on r, or for a frame the shape less the shape made on r inset by the pen.
void shape_on(Verb verb, const Rect& r, const Builder& build, pixman_region32_t* out) {
    // The port is read without a check here, so callers must have made sure there is one.
    build(r, out);
    if (verb != Verb::frame) return;
    GrafPtr p = current_port();
    Px inner;
    build(inset(r, p->pnSize.h, p->pnSize.v), &inner.r);
    pixman_region32_subtract(out, out, &inner.r);
}

// kind: what a recorded picture stores it as (0 rectangle, 1 oval, -1 not stored).
void rect_shape(Verb verb, const Rect* r, const Builder& build, const Pattern* pat, int kind) {
    GrafPtr p = current_port();
    if (!r || !p) return;
    Px shape;
    // Recording is tested before drawing: a frame adds its full outer outline, with no pen-sized
    // hole, and the other verbs add nothing.
    if (rgn_recording()) {
        if (verb == Verb::frame) {
            build(*r, &shape.r);
            rgn_record_shape(&shape.r);
        }
        return;
    }
    if (polys.open) return;
    if (kind >= 0 && picture_recording()) record_shape(int(verb), kind == 1, *r, pat);
    shape_on(verb, *r, build, &shape.r);
    draw(verb, &shape.r, pat);
}

Builder rect_builder() { return [](const Rect& r, pixman_region32_t* out) { px_rect(r, out); }; }
Builder oval_builder() { return [](const Rect& r, pixman_region32_t* out) { px_oval(r, out); }; }
// The corner size is captured by value, so a frame's inner shape is built with the same corner
// oval as the outer one, limited by px_round_rect to the smaller rectangle.
Builder round_builder(int16_t ow, int16_t oh) {
    return [ow, oh](const Rect& r, pixman_region32_t* out) { px_round_rect(r, ow, oh, out); };
}

// The oval, or its ring for a frame, is built first and then cut to the angles, so a framed arc
// has no straight sides towards the centre.
void arc_shape(Verb verb, const Rect* r, int16_t start, int16_t arc, const Pattern* pat) {
    GrafPtr p = current_port();
    if (!r || !p || rgn_recording() || polys.open) return;
    Px shape, area;
    shape_on(verb, *r, oval_builder(), &shape.r);
    // Only the drawable part is tested pixel by pixel.
    if (!port_clip(p, &area.r)) return;
    pixman_region32_intersect(&shape.r, &shape.r, &area.r);
    // The angles are measured on the full rectangle, not on the clipped part, so clipping does not
    // change which pixels belong to the arc.
    px_clip_to_arc(*r, start, arc, &shape.r);
    draw(verb, &shape.r, pat);
}

// Checks that the handle's block is large enough for the count it claims before giving out its
// points. The pointer leads into the block itself, so it must not be kept across anything that may
// move or free the handle.
bool poly_points(PolyHandle poly, const Point** pts, int* count) {
    if (!poly || !*poly) return false;
    Size bytes = GetHandleSize(reinterpret_cast<Handle>(poly));
    int n = (*poly)->count;
    const Size head = Size(offsetof(Polygon, polyPoints));
    if (n < 0 || bytes < head || (bytes - head) / Size(sizeof(Point)) < n) return false;
    *pts = (*poly)->polyPoints;
    *count = n;
    return true;
}

void poly_shape(Verb verb, PolyHandle poly, const Pattern* pat) {
    GrafPtr p = current_port();
    const Point* pts = nullptr;
    int n = 0;
    if (!p || !poly_points(poly, &pts, &n) || polys.open) return;
    if (rgn_recording()) {
        // Edges run from point to point as stored, with no edge added from the last point back to
        // the first.
        if (verb == Verb::frame)
            for (int i = 0; i + 1 < n; ++i)
                rgn_record_edge(RgnEdge{pts[i].h, pts[i].v, pts[i + 1].h, pts[i + 1].v});
        return;
    }
    Px shape;
    if (verb == Verb::frame) {
        Px line;
        for (int i = 0; i + 1 < n; ++i) {
            px_line(pts[i], pts[i + 1], p->pnSize, &line.r);
            // The segments are joined before the single draw, so a pixel shared by two of them,
            // such as a corner, is combined with the port once. In an inverting pen mode separate
            // draws would undo it.
            pixman_region32_union(&shape.r, &shape.r, &line.r);
        }
    } else {
        px_polygon(pts, n, &shape.r);
    }
    draw(verb, &shape.r, pat);
}

// A null region has no pixels to fetch and ends the call early.
void rgn_shape(Verb verb, RgnHandle rgn, const Pattern* pat) {
    GrafPtr p = current_port();
    pixman_region32_t* src = rgn_px(rgn);
    if (!p || !src || polys.open) return;
    if (rgn_recording()) {
        if (verb == Verb::frame) rgn_record_shape(src);
        return;
    }
    Px shape;
    pixman_region32_copy(&shape.r, src);
    if (verb == Verb::frame) {
        RgnHandle inner = NewRgn();
        if (!inner) return;
        // InsetRgn works in place, so the hole is made on a copy and the caller's region stays as
        // it was.
        CopyRgn(rgn, inner);
        InsetRgn(inner, p->pnSize.h, p->pnSize.v);
        pixman_region32_subtract(&shape.r, &shape.r, rgn_px(inner));
        DisposeRgn(inner);
    }
    draw(verb, &shape.r, pat);
}

}  // namespace

void FrameRect(const Rect* r) { rect_shape(Verb::frame, r, rect_builder(), nullptr, 0); }
void PaintRect(const Rect* r) { rect_shape(Verb::paint, r, rect_builder(), nullptr, 0); }
void EraseRect(const Rect* r) { rect_shape(Verb::erase, r, rect_builder(), nullptr, 0); }
void InvertRect(const Rect* r) { rect_shape(Verb::invert, r, rect_builder(), nullptr, 0); }
void FillRect(const Rect* r, const Pattern* pat) { rect_shape(Verb::fill, r, rect_builder(), pat, 0); }

void FrameOval(const Rect* r) { rect_shape(Verb::frame, r, oval_builder(), nullptr, 1); }
void PaintOval(const Rect* r) { rect_shape(Verb::paint, r, oval_builder(), nullptr, 1); }
void EraseOval(const Rect* r) { rect_shape(Verb::erase, r, oval_builder(), nullptr, 1); }
void InvertOval(const Rect* r) { rect_shape(Verb::invert, r, oval_builder(), nullptr, 1); }
void FillOval(const Rect* r, const Pattern* pat) { rect_shape(Verb::fill, r, oval_builder(), pat, 1); }

// The kind -1 keeps round rectangles out of record_shape, which has a flag for ovals but none for
// corner sizes.
void FrameRoundRect(const Rect* r, int16_t ow, int16_t oh) {
    rect_shape(Verb::frame, r, round_builder(ow, oh), nullptr, -1);
}
void PaintRoundRect(const Rect* r, int16_t ow, int16_t oh) {
    rect_shape(Verb::paint, r, round_builder(ow, oh), nullptr, -1);
}
void EraseRoundRect(const Rect* r, int16_t ow, int16_t oh) {
    rect_shape(Verb::erase, r, round_builder(ow, oh), nullptr, -1);
}
void InvertRoundRect(const Rect* r, int16_t ow, int16_t oh) {
    rect_shape(Verb::invert, r, round_builder(ow, oh), nullptr, -1);
}
void FillRoundRect(const Rect* r, int16_t ow, int16_t oh, const Pattern* pat) {
    rect_shape(Verb::fill, r, round_builder(ow, oh), pat, -1);
}

void FrameArc(const Rect* r, int16_t s, int16_t a) { arc_shape(Verb::frame, r, s, a, nullptr); }
void PaintArc(const Rect* r, int16_t s, int16_t a) { arc_shape(Verb::paint, r, s, a, nullptr); }
void EraseArc(const Rect* r, int16_t s, int16_t a) { arc_shape(Verb::erase, r, s, a, nullptr); }
void InvertArc(const Rect* r, int16_t s, int16_t a) { arc_shape(Verb::invert, r, s, a, nullptr); }
void FillArc(const Rect* r, int16_t s, int16_t a, const Pattern* pat) { arc_shape(Verb::fill, r, s, a, pat); }

PolyHandle OpenPoly() {
    auto h = reinterpret_cast<PolyHandle>(NewHandleClear(Size(sizeof(Polygon))));
    if (!h) return nullptr;
    (*h)->polySize = 10;
    polys.open = true;
    polys.poly = h;
    polys.points.clear();
    return h;
}

bool poly_recording() { return polys.open; }

// The starting point is stored for the first line alone; later lines add just their end. Lines A
// to B and B to C give A, B, C.
void poly_record_line(Point from, Point to) {
    if (!polys.open) return;
    if (polys.points.empty()) polys.points.push_back(from);
    polys.points.push_back(to);
}

// The handle is not freed: its owner still has it, with a count of zero.
void reset_poly_recording() {
    polys = PolyState{};
}

// Moves the gathered points into the handle and works out their bounding box. Without an open
// polygon it does nothing.
void ClosePoly() {
    if (!polys.open) return;
    polys.open = false;
    PolyHandle h = polys.poly;
    polys.poly = nullptr;
    const size_t n = polys.points.size();
    const Size head = Size(offsetof(Polygon, polyPoints));
    // Room for one point is kept even when none was recorded.
    SetHandleSize(reinterpret_cast<Handle>(h), head + Size(std::max<size_t>(n, 1) * sizeof(Point)));
    if (MemError() != noErr) return;  // the polygon stays empty
    // The handle is dereferenced after the resize because resizing may move its block.
    Polygon* p = *h;
    p->count = int16_t(n);
    // Ten bytes of header plus four per point, so three points give 22; the cap keeps the value
    // within 16 bits.
    p->polySize = int16_t(std::min<size_t>(10 + 4 * n, 32766));
    Rect box{0, 0, 0, 0};
    for (size_t i = 0; i < n; ++i) {
        const Point& pt = polys.points[i];
        p->polyPoints[i] = pt;
        if (i == 0) {
            // The first point starts the box. Starting from zeros would stretch it to the origin
            // for a polygon that lies elsewhere.
            box = Rect{pt.v, pt.h, pt.v, pt.h};
        } else {
            box.top = std::min(box.top, pt.v);
            box.left = std::min(box.left, pt.h);
            box.bottom = std::max(box.bottom, pt.v);
            box.right = std::max(box.right, pt.h);
        }
    }
    p->polyBBox = box;
    polys.points.clear();
}

void KillPoly(PolyHandle poly) {
    if (!poly) return;
    // Killing the polygon being recorded also ends the recording; otherwise ClosePoly would write
    // to a freed handle.
    if (polys.poly == poly) {
        polys = PolyState{};
    }
    DisposeHandle(reinterpret_cast<Handle>(poly));
}

// poly_points serves as the check that the block really holds n points; the changes are then made
// in place, to the points and the box alike.
void OffsetPoly(PolyHandle poly, int16_t dh, int16_t dv) {
    const Point* pts = nullptr;
    int n = 0;
    if (!poly_points(poly, &pts, &n)) return;
    Polygon* p = *poly;
    for (int i = 0; i < n; ++i) {
        p->polyPoints[i].h = int16_t(p->polyPoints[i].h + dh);
        p->polyPoints[i].v = int16_t(p->polyPoints[i].v + dv);
    }
    p->polyBBox = Rect{int16_t(p->polyBBox.top + dv), int16_t(p->polyBBox.left + dh),
                       int16_t(p->polyBBox.bottom + dv), int16_t(p->polyBBox.right + dh)};
}

void FramePoly(PolyHandle poly) { poly_shape(Verb::frame, poly, nullptr); }
void PaintPoly(PolyHandle poly) { poly_shape(Verb::paint, poly, nullptr); }
void ErasePoly(PolyHandle poly) { poly_shape(Verb::erase, poly, nullptr); }
void InvertPoly(PolyHandle poly) { poly_shape(Verb::invert, poly, nullptr); }
void FillPoly(PolyHandle poly, const Pattern* pat) { poly_shape(Verb::fill, poly, pat); }

void FrameRgn(RgnHandle rgn) { rgn_shape(Verb::frame, rgn, nullptr); }
void PaintRgn(RgnHandle rgn) { rgn_shape(Verb::paint, rgn, nullptr); }
void EraseRgn(RgnHandle rgn) { rgn_shape(Verb::erase, rgn, nullptr); }
void InvertRgn(RgnHandle rgn) { rgn_shape(Verb::invert, rgn, nullptr); }
void FillRgn(RgnHandle rgn, const Pattern* pat) { rgn_shape(Verb::fill, rgn, pat); }
