#pragma once
// Glyph outlines as shapes: a character of the text font traced through the path builder,
// each contour a closed path, a counter nested as the child of the contour that holds it.
#include <cstdint>

#include "base/geometry.h"
#include "base/lists.h"
#include "platform/core/types.h"

void set_text_style(int16_t font, uint8_t style, int16_t size);
// Origin (x0, y0) and scale s with y flipped: glyph space grows up, pictures down.
void set_glyph_scale(Fixed x0, Fixed y0, Fixed s);
void set_glyph_transform(Fixed x0, Fixed y0, Fixed sx, Fixed sy);
FixedPoint glyph_transform_point(FixedPoint p);
FixedPoint glyph_transform_vector(FixedPoint v);
// Appends the character's contours to `list` (a list of shape nodes); advance_out gets the
// 16.16 advance at the glyph scale. False when the font could not trace it or memory ran out.
bool text_glyph_outline(uint8_t ch, list_node* list, FixedPoint* advance_out);
