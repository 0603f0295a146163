#pragma once
// The current colour given to the selected shapes from the colour controls: a double
// activation of the fill (or stroke) control sets their fill (or stroke) colour.
#include <cstdint>

struct cruiser;

// The rect programs of the shape attribute squares: a pair each for the fill and the stroke,
// the first square showing the current colour, the second the background colour.
constexpr int16_t fill_colour_squares[2] = {24, 25}, stroke_colour_squares[2] = {26, 27};

void fill_color_action();
void stroke_color_action();
void apply_fill_from_color(cruiser* item);
void apply_stroke_from_color(cruiser* item);
// Played shape_fill_color (stroke false) and shape_stroke_color: one undo step, recorded.
void play_shape_colour(bool stroke);
void reset_palette_colour();
// Enters the squares' draw and click procedures in the palette tables.
void bind_shape_colour_controls();
