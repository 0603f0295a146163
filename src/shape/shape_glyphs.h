#pragma once
// Glyph outlines as shapes: a character of the text font traced through the path builder,
// each contour a closed path, a counter nested as the child of the contour that holds it.
#include <cstdint>

#include "base/geometry.h"
#include "base/lists.h"
#include "platform/core/types.h"

void set_text_style(int16_t font, uint8_t style, int16_t size);
int16_t text_style_size();
// Origin (x0, y0) and scale s with y flipped: glyph space grows up, pictures down.
void set_glyph_scale(Fixed x0, Fixed y0, Fixed s);
void set_glyph_transform(Fixed x0, Fixed y0, Fixed sx, Fixed sy);
FixedPoint glyph_transform_point(FixedPoint p);
FixedPoint glyph_transform_vector(FixedPoint v);
// Appends the character's contours to `list` (a list of shape nodes); advance_out gets the
// 16.16 advance at the glyph scale, origin_out the glyph origin (both through the transform,
// without its translation). In the system's glyph mode the work goes to
// glyph_outline_to_shapes; otherwise the outline-font service traces the text style's font at
// its size, the transform scaling those pixels. False when the font could not trace it or
// memory ran out.
bool text_glyph_outline(uint16_t ch, list_node* list, FixedPoint* advance_out, FixedPoint* origin_out = nullptr);

// The outline source: the system's glyph outlines of a font number (read at size 31 by
// glyph_outline_to_shapes), or the outline-font service with the text style.
void use_windows_font(int16_t font);
void use_atm_font_mode();
bool windows_glyph_mode();
constexpr int16_t windows_outline_size = 31;
// The system's outline of `ch` in its native form, as nested contours appended to `list`.
bool glyph_outline_to_shapes(uint16_t ch, list_node* list, FixedPoint* origin_out, FixedPoint* advance_out);
