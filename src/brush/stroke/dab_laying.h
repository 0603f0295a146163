#pragma once
// Laying one dab of a stroke: the dab's size and angle steps from their expression sources,
// jitter, colour (variability, the two-colour expression, resaturation and bleed), strengths
// and sub-pixel phase, then the store into the target. Main thread only.
#include <cstdint>

#include "base/geometry.h"
#include "brush/stroke/stroke_records.h"
#include "platform/core/types.h"

struct picture;

// Expression sources.
enum : uint16_t {
    expression_none = 1,
    expression_velocity = 2,
    expression_direction = 3,
    expression_pressure = 4,
    expression_tilt = 5,
    expression_bearing = 6,
    expression_source = 7,
    expression_random = 8,
};

// 16.16 values 0 .. 1.0. Codes outside 1..8 count as none.
Fixed expression_value(uint16_t code, Fixed speed, Fixed ux, Fixed uy, const stroke_point& p);
Fixed expression_value_angle(uint16_t code, Fixed speed, Fixed ux, Fixed uy, const stroke_point& p);
// The nozzle form: direction over a whole turn.
Fixed expression_value_nozzle(uint16_t code, Fixed speed, Fixed ux, Fixed uy, const stroke_point& p);

void lay_dab(const stroke_point& p, Fixed speed, Fixed ux, Fixed uy);
// The colour varied by the brush's hue, saturation and value variability.
uint32_t vary_color(uint32_t base);
// The same from a colour's hue-lightness-saturation form.
uint32_t vary_color_hls(uint32_t hls);

// Places `mask` with its centre at (v, h) and stores it; false when it misses the target,
// else true with the clipped rectangle.
bool store_dab(const char* mask, int16_t h, int16_t v, picture* target, Rect* rect);

// The colour under a dab: the pixel itself below size 1.5, else the rounded mean of five.
uint32_t sample_color_at(picture* p, int16_t h, int16_t v, Fixed size);
// The same over a document as displayed, its floaters composited (cloning reads it so).
uint32_t sample_composite_color_at(picture* document, int32_t h, int32_t v, Fixed size);
// The same mean taken in paint density (the density tables), as bleed picks colour up.
uint32_t sample_density_color_at(picture* p, int16_t h, int16_t v, Fixed size);

// Shared with the other dab layers. Each channel secondary + t x (primary - secondary).
uint32_t expression_color(Fixed t, uint32_t primary, uint32_t secondary);
// round(value x (steps - 1)) within 0 .. steps - 1.
int step_index(Fixed value, int steps);
// Stores the mask at (h, v), and over a pattern-wrapped target at the eight neighbouring
// repeats too, noting each drawn rectangle with `weight` for redraw; with `into`, only for the
// wet layer, each gathered into *into instead.
void store_wrapped(const char* mask, int16_t h, int16_t v, picture* target, int16_t weight, Rect* into = nullptr);

// One dab of automatic painting and auto clone at a 16.16 point into the stroke target: the
// given size and angle values (16.16 fractions) choose its steps (the clone source's brightness
// where those expressions take it, the angle only without keep_angle); no jitter, bleed or
// resaturation. Returns the rectangle it touched (the rounded point when nothing was laid).
Rect lay_auto_dab(FixedPoint point, Fixed size_value, Fixed angle_value, bool keep_angle);
// The union of the bounds of every mask of the dab set about its centre.
Rect brush_extent_rect();
