#pragma once
// The colour being edited in the colour palette: the current colour or the current background
// colour, chosen on its display. The hue ring picks the hue and the colour triangle the mix of
// that hue with white and black; releasing either records `color` or `background_color`.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/events/events.h"

struct palette_object;

enum class edited_colour : uint8_t { current = 0, background = 1 };

struct colour_editing_state {
    edited_colour which = edited_colour::current;
    int32_t hue = 0;  // 0 to 359 degrees
};
colour_editing_state& colour_editing();
void reset_colour_editing();

uint32_t edited_colour_value();
void set_edited_colour(uint32_t rgb);

// The pure colour of a hue (0 to 359) and the hue of a colour (its own when grey: kept).
uint32_t hue_colour(int32_t hue);
int32_t colour_hue(uint32_t rgb, int32_t grey_hue);
// The colour at (hue weight, white weight) of the triangle, both 0 to 255, their sum at most 255.
uint32_t triangle_colour(int32_t hue, int32_t hue_weight, int32_t white_weight);

// The palette pieces of the colour palette.
void draw_hue_ring(Handle pixels, const Rect* rect);
void draw_color_triangle_pixels(Handle pixels, const Rect* rect);
bool hue_ring_click(palette_object* object, EventRecord* event);
bool color_triangle_click(palette_object* object, EventRecord* event);
// The two colour displays: a press makes its colour the edited one.
bool colour_display_click(palette_object* object, EventRecord* event);
void fill_colour_display(palette_object* object);

// Renders the triangle for the current hue and draws it.
void draw_color_triangle();
// After the colour being edited was stored: the brush's colours, the displays, the ring and
// the triangle follow.
void color_changed();
// Redraws the colour palette's read-outs (the group is 0: all of them).
void refresh_color_controls(int16_t which, int16_t);
// Binds the colour palette's pieces into the binding tables.
void bind_colour_palette();
