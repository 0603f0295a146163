#pragma once
// The mask traced into friskets: the selected pixels (mask byte 0) of a rectangle become
// outlines along the pixel edges, holes inverted, gathered in one new selected group at the
// end of the current picture's frisket list; the mask is then rendered from them and the
// frisket selection recorded.
#include <cstdint>
#include <vector>

#include "platform/core/types.h"

struct picture;

// One closed contour, corner vertices only, in picture pixels; the selected pixels lie on the
// right of its travel (y growing downwards).
using pixel_contour = std::vector<Point>;

// Every contour of the rectangle's selected pixels, 4-connected, outer ones before the holes
// they hold. Throws std::bad_alloc when memory runs out.
std::vector<pixel_contour> trace_mask_contours(picture* p, const Rect& rect);
// Twice the signed area, in square pixels.
int64_t contour_area2(const pixel_contour& c);

// True on success; false (nothing made) when memory runs out.
bool make_friskets_from_mask(const Rect& rect);
