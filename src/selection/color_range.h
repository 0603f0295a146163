#pragma once
// The colour range: sampled hues, a saturation band and a lightness band, the closing of the
// hue range around the colour circle, the lookup tables and the per-pixel membership test.
// One range for the program; the colour-range selection and the paint bucket share it.
#include <cstdint>

struct color_range_state {
    int16_t hue_low = 0, hue_high = 0;
    int16_t saturation_low = 0, saturation_high = 0;
    int16_t lightness_low = 0, lightness_high = 0;
    uint8_t hue_wrap = 0;  // 1: the range runs hue_high..255 then 0..hue_low
    int16_t outline_counter = 1, group_counter = 0;  // names of the friskets the selection makes
};
color_range_state& color_range();

// The seven-table block of the selection's start-up: hue marks (table 0), saturation (2) and
// lightness (3). Null until start-up made it, and then every call below does nothing.
uint8_t* color_range_hue_marks();
uint8_t* color_range_saturation_table();
uint8_t* color_range_lightness_table();

// A new sample from one pixel: every extent its own, wrap 0, only its hue marked.
void start_color_range(uint32_t pixel);
void add_color_to_range(uint32_t pixel);
// Hue low, hue high and the wrap flag from the hue marks.
void close_hue_range();
void build_color_range_tables();
bool color_in_range(uint32_t pixel);
