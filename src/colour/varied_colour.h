#pragma once
// A colour varied at random in hue, saturation and lightness within the three colour
// variabilities of the current brush variant, from the program's random generator.
#include <cstdint>

// `base` (0x00RRGGBB) varied; the result's top byte is 0.
uint32_t varied_color(uint32_t base);
// The same from the colour's HLS form (hue, saturation, lightness in the top three bytes).
uint32_t varied_color_hls(uint32_t hls);
// The current colour varied.
uint32_t varied_current_color();
