/*
 * Does the rectangle and point arithmetic in int and narrows sums and differences back to 16 bits
 * through one helper, while a single emptiness test decides when an inset or intersection
 * collapses to zeros.
 */
#include "platform/core/rects.h"

#include <algorithm>

namespace {

// Going through uint16_t keeps the low 16 bits, so 32767 + 1 becomes -32768.
int16_t wrap16(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

void set_empty(Rect* r) { *r = Rect{0, 0, 0, 0}; }

}  // namespace

void SetRect(Rect* r, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    *r = Rect{top, left, bottom, right};
}

void OffsetRect(Rect* r, int16_t dh, int16_t dv) {
    r->top = wrap16(r->top + dv);
    r->bottom = wrap16(r->bottom + dv);
    r->left = wrap16(r->left + dh);
    r->right = wrap16(r->right + dh);
}

void InsetRect(Rect* r, int16_t dh, int16_t dv) {
    // Built in a temporary because the emptiness test needs the four new edges together: a 10-wide
    // rectangle inset by 5 has left equal to right and is stored as zeros.
    Rect t{wrap16(r->top + dv), wrap16(r->left + dh), wrap16(r->bottom - dv),
           wrap16(r->right - dh)};
    if (EmptyRect(&t))
        set_empty(r);
    else
        *r = t;
}

bool SectRect(const Rect* a, const Rect* b, Rect* dst) {
    // Computed before dst is written, so dst may be a or b. Rectangles that merely share an edge
    // give left equal to right and count as empty.
    Rect t{std::max(a->top, b->top), std::max(a->left, b->left),
           std::min(a->bottom, b->bottom), std::min(a->right, b->right)};
    if (EmptyRect(&t)) {
        set_empty(dst);
        return false;
    }
    *dst = t;
    return true;
}

void UnionRect(const Rect* a, const Rect* b, Rect* dst) {
    *dst = Rect{std::min(a->top, b->top), std::min(a->left, b->left),
                std::max(a->bottom, b->bottom), std::max(a->right, b->right)};
}

bool PtInRect(Point pt, const Rect* r) {
    return pt.v >= r->top && pt.v < r->bottom && pt.h >= r->left && pt.h < r->right;
}

void Pt2Rect(Point a, Point b, Rect* dst) {
    *dst = Rect{std::min(a.v, b.v), std::min(a.h, b.h), std::max(a.v, b.v), std::max(a.h, b.h)};
}

bool EqualRect(const Rect* a, const Rect* b) { return *a == *b; }

bool EmptyRect(const Rect* r) { return r->bottom <= r->top || r->right <= r->left; }

void SetPt(Point* pt, int16_t h, int16_t v) { *pt = Point{v, h}; }

void AddPt(Point src, Point* dst) {
    dst->v = wrap16(dst->v + src.v);
    dst->h = wrap16(dst->h + src.h);
}

void SubPt(Point src, Point* dst) {
    dst->v = wrap16(dst->v - src.v);
    dst->h = wrap16(dst->h - src.h);
}

bool EqualPt(Point a, Point b) { return a == b; }
