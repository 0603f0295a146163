#pragma once
// The transforms between picture and window coordinates of a document view.
//
// Zoom level 0 shows one picture pixel per window pixel; level k > 0 magnifies by factor[k],
// level -k reduces by factor[k], factor = 1, 2, 3, 4, 5, 6, 8, 10, 12. Divisions add half the
// factor (rounded up) in raw 16.16 units away from zero first, then truncate, so a point maps
// to the nearest 1/65536; 16-bit results floor (arithmetic shift). A rotated view uses its
// matrices and ignores the level.
#include <cstdint>

#include "base/geometry.h"
#include "platform/core/types.h"

struct picture;

int16_t zoom_factor(int16_t level);  // factor of |level|, 1 outside -8..8

// View transforms.
void image_to_window_fixed(const picture* p, FixedPoint image, FixedPoint* window);
void window_to_image_fixed(const picture* p, FixedPoint window, FixedPoint* image);
void image_pt_to_window_fixed(const picture* p, Point image, FixedPoint* window);
void image_fixed_to_window_pt(const picture* p, FixedPoint image, Point* window);
void image_to_window_pt(const picture* p, Point image, Point* window);
void window_pt_to_image_fixed(const picture* p, Point window, FixedPoint* image);
void window_to_image_pt(const picture* p, Point window, Point* image);
// A drag of `size` (window pixels) centred on a global point: the image point under its
// top-left corner in the picture's window.
void drop_corner_to_image(const picture* p, Point global, Point size, Point* image);
// Corners in the order top-left, top-right, bottom-left, bottom-right.
void image_rect_to_window_quad(const picture* p, const Rect& image, FixedPoint corners[4]);
void window_rect_to_image_quad(const picture* p, const Rect& window, FixedPoint corners[4]);
// Null image rectangle: the whole picture. The result lies within the view rectangle.
void image_rect_to_window(const picture* p, const Rect* image, Rect* window);
// Marks the window area of a picture rectangle (grown by 1) for redrawing.
void invalidate_image_rect(picture* p, const Rect* image);
void window_to_image_extent(const picture* p, int16_t* dv, int16_t* dh);
void image_to_window_extent(const picture* p, int16_t* dv, int16_t* dh);
Fixed view_image_scale(const picture* p);
Fixed view_reduction_fixed(const picture* p);

// Centred transforms (the picture centre at the view centre); window values with 8 fraction
// bits.
void image_to_window_centered(const picture* p, FixedPoint image, LongXY* window);
void image_fixed_to_window_rounded(const picture* p, FixedPoint image, LongPoint* window);
void window_to_image_centered(const picture* p, LongPoint window, FixedPoint* image);
void image_rect_to_window_lrect_centered(const picture* p, const Rect* image, LongRect* window);

// Fills the parts of the canvas tiles beyond the picture's edge with the interface background
// colour (top byte 0xFF).
void fill_tile_margins(picture* p);
void set_interface_background_colour(uint32_t colour);  // 0x606060 by default
