/*
 * Keeps the pen state of the current port and turns pen movement into drawn lines, polygon points
 * or region edges. Line goes through LineTo, which picks one of those outcomes; without a current
 * port the pen calls do nothing. GetIndPattern needs no port and reads a pattern from a resource.
 */
#include "platform/draw/pens.h"

#include <cstring>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/draw/ports.h"
#include "platform/draw/raster.h"
#include "platform/draw/region_data.h"
#include "platform/draw/shape_regions.h"
#include "platform/draw/shapes.h"
#include "platform/resources/resources.h"

void PenNormal() {
    if (GrafPtr p = current_port()) {
        p->pnSize = Point{1, 1};
        p->pnMode = patCopy;
        p->pnPat = qd.black;
    }
}

void PenSize(int16_t width, int16_t height) {
    // Point takes the vertical value first, so the height leads.
    if (GrafPtr p = current_port()) p->pnSize = Point{height, width};
}

void PenMode(int16_t mode) {
    if (GrafPtr p = current_port()) p->pnMode = mode;
}

void PenPat(const Pattern* pat) {
    if (GrafPtr p = current_port(); p && pat) p->pnPat = *pat;
}

void GetPenState(PenState* state) {
    GrafPtr p = current_port();
    if (!p || !state) return;
    *state = PenState{p->pnLoc, p->pnSize, p->pnMode, p->pnPat};
}

void SetPenState(const PenState* state) {
    GrafPtr p = current_port();
    if (!p || !state) return;
    p->pnLoc = state->pnLoc;
    p->pnSize = state->pnSize;
    p->pnMode = state->pnMode;
    p->pnPat = state->pnPat;
}

// A counter, so hides nest: two HidePen calls need two ShowPen calls before lines appear again.
void HidePen() {
    if (GrafPtr p = current_port()) --p->pnVis;
}

void ShowPen() {
    if (GrafPtr p = current_port()) ++p->pnVis;
}

void GetPen(Point* pt) {
    if (GrafPtr p = current_port(); p && pt) *pt = p->pnLoc;
}

void MoveTo(int16_t h, int16_t v) {
    if (GrafPtr p = current_port()) p->pnLoc = Point{v, h};
}

void Move(int16_t dh, int16_t dv) {
    if (GrafPtr p = current_port()) p->pnLoc = Point{int16_t(p->pnLoc.v + dv), int16_t(p->pnLoc.h + dh)};
}

void LineTo(int16_t h, int16_t v) {
    GrafPtr p = current_port();
    if (!p) return;
    Point from = p->pnLoc, to{v, h};
    // The pen moves even when the line is only recorded or the pen is hidden.
    p->pnLoc = to;
    // Recording is tested before visibility, so a hidden pen still adds to a shape. An open
    // polygon takes the line ahead of a region.
    if (poly_recording()) {
        poly_record_line(from, to);
        return;
    }
    if (rgn_recording()) {
        rgn_record_edge(RgnEdge{from.h, from.v, to.h, to.v});
        return;
    }
    if (p->pnVis < 0) return;
    pixman_region32_t line;
    pixman_region32_init(&line);
    px_line(from, to, p->pnSize, &line);
    fill_shape(p, &line, p->pnPat, p->pnMode);
    pixman_region32_fini(&line);
}

void Line(int16_t dh, int16_t dv) {
    if (GrafPtr p = current_port()) LineTo(int16_t(p->pnLoc.h + dh), int16_t(p->pnLoc.v + dv));
}

bool pattern_from_list(const uint8_t* data, size_t size, int index, Pattern* pat) {
    if (!data || !pat || size < 2 || index < 1) return false;
    int count = be::get16(data);
    if (index > count) return false;
    // Index 3 starts at byte 18 and needs 26 bytes, checked against the real size because the
    // stored count may claim more.
    size_t at = 2 + size_t(index - 1) * 8;
    if (at + 8 > size) return false;
    std::memcpy(pat->pat, data + at, 8);
    return true;
}

// Leaves pat unchanged when the resource or the index is not found.
void GetIndPattern(Pattern* pat, int16_t patListID, int16_t index) {
    if (!pat) return;
    Handle h = GetResource(four_cc("PAT#"), patListID);
    if (!h || !*h) return;
    pattern_from_list(reinterpret_cast<const uint8_t*>(*h), size_t(GetHandleSize(h)), index, pat);
}
