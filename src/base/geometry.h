#pragma once
// Rectangle and point arithmetic on 16-bit and 32-bit rectangles and on the 16.16 corners of
// quadrilaterals.
#include <cstdint>

#include "platform/core/types.h"

struct FixedPoint {  // 16.16, horizontal first
    Fixed x;
    Fixed y;
};

struct LongPoint {   // vertical first
    int32_t v;
    int32_t h;
};

struct LongRect {
    int32_t top;     // minimum of the first coordinate
    int32_t left;
    int32_t bottom;  // maximum of the first coordinate
    int32_t right;
};

struct LongXY {      // a 32-bit point as (x, y)
    int32_t x;
    int32_t y;
};

// 16-bit rectangles.
bool rects_overlap(const Rect& a, const Rect& b);
void clip_rect_pair(Rect& r, Rect& s, const Rect& bounds);
void offset_rect(Rect& r, int16_t dh, int16_t dv);
void inset_rect(Rect& r, int16_t dh, int16_t dv);
void union_rect_into(const Rect& a, Rect& b);
void sect_rect_into(const Rect& a, Rect& b);

// 32-bit rectangles.
bool lrect_contains(const LongRect& a, const LongRect& b);
bool lrects_disjoint(const LongRect& a, const LongRect& b);
bool lpoint_in_lrect(const LongPoint& p, const LongRect& r);
void lrect_set_empty(LongRect& r);
void lrect_union_into(const LongRect& a, LongRect& b);
void lrect_add_point(const LongPoint& p, LongRect& r);

// Bounds of four corners; the 16-bit form takes whole pixels, held to 32,767.
void quad_bounds_to_rect(const FixedPoint corners[4], Rect* r);
void quad_bounds_to_lrect(const LongXY corners[4], LongRect* r);
void sort_quad_corners(const LongXY in[4], LongXY out[4]);
