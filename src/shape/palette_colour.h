#pragma once
// The current colour given to the selected shapes from the colour controls: a double
// activation of the fill (or stroke) control sets their fill (or stroke) colour.
#include <cstdint>

struct cruiser;

// The palette push buttons the two actions are bound to.
constexpr int16_t fill_colour_button = 21, stroke_colour_button = 22;

void fill_color_action();
void stroke_color_action();
void apply_fill_from_color(cruiser* item);
void apply_stroke_from_color(cruiser* item);
// Played shape_fill_color (stroke false) and shape_stroke_color: one undo step, recorded.
void play_shape_colour(bool stroke);
void reset_palette_colour();
