/*
 * Clips, moves, joins and compares rectangles, and finds the bounds and order of four corners.
 * Functions with a non-const rectangle change it in place, and none of them checks that the result
 * still has its edges in order. The 16-bit overlap test treats touching edges as apart, while the
 * 32-bit tests count edges as part of the rectangle.
 */
#include "base/geometry.h"

#include <algorithm>

bool rects_overlap(const Rect& a, const Rect& b) {
    return b.bottom > a.top && a.bottom > b.top && a.left < b.right && b.left < a.right;
}

// Trims r to the bounds and moves the matching edges of s by the same number of pixels, without
// scaling. With r.left -10, bounds.left 0 and s.left 5, s.left becomes 15. Each edge of s is set
// first because the difference needs the old edge of r. An r wholly outside the bounds ends with
// reversed edges.
void clip_rect_pair(Rect& r, Rect& s, const Rect& bounds) {
    if (r.top < bounds.top) { s.top = int16_t(s.top + bounds.top - r.top); r.top = bounds.top; }
    if (r.left < bounds.left) { s.left = int16_t(s.left + bounds.left - r.left); r.left = bounds.left; }
    if (r.bottom > bounds.bottom) { s.bottom = int16_t(s.bottom - (r.bottom - bounds.bottom)); r.bottom = bounds.bottom; }
    if (r.right > bounds.right) { s.right = int16_t(s.right - (r.right - bounds.right)); r.right = bounds.right; }
}

void offset_rect(Rect& r, int16_t dh, int16_t dv) {
    r.top = int16_t(r.top + dv);
    r.bottom = int16_t(r.bottom + dv);
    r.left = int16_t(r.left + dh);
    r.right = int16_t(r.right + dh);
}

void inset_rect(Rect& r, int16_t dh, int16_t dv) {
    r.top = int16_t(r.top + dv);
    r.left = int16_t(r.left + dh);
    r.bottom = int16_t(r.bottom - dv);
    r.right = int16_t(r.right - dh);
}

void union_rect_into(const Rect& a, Rect& b) {
    b.top = std::min(a.top, b.top);
    b.left = std::min(a.left, b.left);
    b.bottom = std::max(a.bottom, b.bottom);
    b.right = std::max(a.right, b.right);
}

// Rectangles that do not meet leave b with top above bottom or left above right reversed, not
// zeroed, so callers must test for that.
void sect_rect_into(const Rect& a, Rect& b) {
    b.top = std::max(a.top, b.top);
    b.left = std::max(a.left, b.left);
    b.bottom = std::min(a.bottom, b.bottom);
    b.right = std::min(a.right, b.right);
}

// True when a lies inside b, not the other way round; shared edges count as inside.
bool lrect_contains(const LongRect& a, const LongRect& b) {
    return b.top <= a.top && b.left <= a.left && b.bottom >= a.bottom && b.right >= a.right;
}

bool lrects_disjoint(const LongRect& a, const LongRect& b) {
    return a.bottom < b.top || a.right < b.left || b.bottom < a.top || b.right < a.left;
}

bool lpoint_in_lrect(const LongPoint& p, const LongRect& r) {
    return p.v >= r.top && p.v <= r.bottom && p.h >= r.left && p.h <= r.right;
}

// Reversed extremes let the first union or added point replace the edges: adding v = 5 gives top 5
// and bottom 5.
void lrect_set_empty(LongRect& r) { r = {0x7FFFFFFF, 0x7FFFFFFF, int32_t(0x80000001), int32_t(0x80000001)}; }

void lrect_union_into(const LongRect& a, LongRect& b) {
    b.top = std::min(a.top, b.top);
    b.left = std::min(a.left, b.left);
    b.bottom = std::max(a.bottom, b.bottom);
    b.right = std::max(a.right, b.right);
}

void lrect_add_point(const LongPoint& p, LongRect& r) {
    r.top = std::min(p.v, r.top);
    r.left = std::min(p.h, r.left);
    r.bottom = std::max(p.v, r.bottom);
    r.right = std::max(p.h, r.right);
}

void quad_bounds_to_rect(const FixedPoint q[4], Rect* r) {
    Fixed minx = q[0].x, maxx = q[0].x, miny = q[0].y, maxy = q[0].y;
    for (int i = 1; i < 4; ++i) {
        minx = std::min(minx, q[i].x);
        maxx = std::max(maxx, q[i].x);
        miny = std::min(miny, q[i].y);
        maxy = std::max(maxy, q[i].y);
    }
    // Held to 16 bits: the quad of a picture's last rows reaches 32767.
    auto held = [](int32_t v) { return int16_t(std::min<int32_t>(v, 32767)); };
    // The shift rounds down, also below zero, so -0.5 gives -1. The far edges get one more to take
    // in the last pixel touched: 7.25 gives 8, and so does exactly 7.0.
    r->top = int16_t(miny >> 16);
    r->left = int16_t(minx >> 16);
    r->bottom = held((maxy >> 16) + 1);
    r->right = held((maxx >> 16) + 1);
}

void quad_bounds_to_lrect(const LongXY q[4], LongRect* r) {
    *r = {q[0].y, q[0].x, q[0].y, q[0].x};
    for (int i = 1; i < 4; ++i) {
        r->top = std::min(r->top, q[i].y);
        r->left = std::min(r->left, q[i].x);
        r->bottom = std::max(r->bottom, q[i].y);
        r->right = std::max(r->right, q[i].x);
    }
}

// Insertion sort by y, then by x among equal y, done in `out` after the copy.
void sort_quad_corners(const LongXY in[4], LongXY out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = in[i];
    for (int i = 1; i < 4; ++i) {
        LongXY key = out[i];
        int j = i - 1;
        while (j >= 0 && (out[j].y > key.y || (out[j].y == key.y && out[j].x > key.x))) {
            out[j + 1] = out[j];
            --j;
        }
        out[j + 1] = key;
    }
}
