#pragma once
// The fill settings and the fill kernels: a rectangle of a picture's canvas moved toward the
// fill source (the fill colour, the current gradation over the rectangle, the clone source as
// a pattern at picture coordinates, or the current weave at picture coordinates) by an
// opacity, straight, weighted by the mask, or into the mask bytes as the source's luminance.
// Main thread only.
#include <cstdint>

#include "colour/gradation.h"
#include "platform/core/types.h"

struct picture;

enum : uint16_t { fill_with_colour = 0, fill_with_gradation = 1, fill_with_pattern = 2, fill_with_weave = 3 };

struct fill_settings_state {
    uint16_t fill_source = fill_with_colour;
    double fill_opacity = 1.0;
    uint32_t fill_colour = 0x000000;  // 0x00RRGGBB, copied from the current colour
    int16_t fill_centre_h = 0, fill_centre_v = 0;
};
fill_settings_state& fill_settings();
void reset_fill_settings();

// 16.16 weight of an opacity, clamped to 0..1.
uint32_t fill_weight(double opacity);
// Row kernels over n pixels: colour bytes toward `source` by `weight` (65536 = all the way),
// mask bytes kept; the masked form scales the weight by (255 - mask) / 255 per pixel; the
// mask form moves the mask byte toward the source's (30 R + 59 G + 11 B) / 100.
void fill_row_toward(uint32_t* row, const uint32_t* source, int32_t n, uint32_t weight);
void fill_row_through_mask(uint32_t* row, const uint32_t* source, int32_t n, uint32_t weight);
void fill_row_mask(uint32_t* row, const uint32_t* source, int32_t n, uint32_t weight);

// The fill source's pixels for row y from column x on, n of them, in a fill of `area`; false
// (with a stop alert) for a source there is nothing to fill with.
bool fill_source_row(int16_t y, int16_t x, int32_t n, const Rect& area, uint32_t* out);
// Whether the source can be filled with now (the dialog dims the others).
bool fill_source_available(uint16_t source);

// The kernels: the rectangle of the picture's canvas (or, previewing, the dialog preview's
// buffer) by the current fill source at the opacity. Not previewing, each begins its undo
// record with the command id first (for the document, or for its current floater when
// `target` is that floater). False on failure (no memory, undo refused, source refused).
bool fill_rect_kernel(picture* target, const Rect* rect, double opacity, bool preview, uint16_t command);
bool fill_through_mask_kernel(picture* target, const Rect* rect, double opacity, bool preview, uint16_t command);
bool fill_mask_kernel(picture* target, const Rect* rect, double opacity, bool preview, uint16_t command);

// The paint bucket's fill: only the pixels of the rectangle that `marks` sets to 1 for their
// row (n bytes from column x) change, by the form: straight, through the mask, or into the mask.
enum class fill_form { rect, through_mask, mask };
using row_marks_proc = void (*)(int16_t y, int16_t x, int32_t n, uint8_t* marks);
bool fill_marked_kernel(picture* target, const Rect* rect, double opacity, fill_form form, uint16_t command,
                        row_marks_proc marks);
