#pragma once
// The pixel sets of shapes, as pixman regions in local coordinates, for the drawing modules.
//
// An oval holds the pixels whose centres lie inside the ellipse inscribed in its rectangle;
// a round rectangle is its rectangle with the four quarters of an oval of the corner size as
// corners; an arc is the part of the oval (or of the oval's frame) between two angles measured
// clockwise from 12 o'clock, 45 degrees pointing at the rectangle's top-right corner; a
// polygon holds the pixels whose centres an odd number of its edges enclose.
#include <pixman.h>

#include "platform/draw/draw_types.h"

void px_rect(const Rect& r, pixman_region32_t* out);
void px_oval(const Rect& r, pixman_region32_t* out);
void px_round_rect(const Rect& r, int32_t oval_width, int32_t oval_height, pixman_region32_t* out);
// Keeps only the pixels of `shape` between the angles (degrees; a negative arc runs
// anticlockwise; 360 or more keeps everything).
void px_clip_to_arc(const Rect& r, int32_t start, int32_t arc, pixman_region32_t* shape);
void px_polygon(const Point* pts, int count, pixman_region32_t* out);
// The pixels a pen of the given size covers moving from a to b: its top-left corner on every
// pixel of the line between them, both ends included.
void px_line(Point a, Point b, Point pen, pixman_region32_t* out);
// The frame of a shape: the shape less the same shape made on the rectangle inset by the pen.
void px_frame(pixman_region32_t* outer, pixman_region32_t* inner, pixman_region32_t* out);
