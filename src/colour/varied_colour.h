#pragma once
// A colour varied at random in hue, saturation and lightness within the three colour
// variabilities of the current brush variant, from the program's random generator.
#include <cstdint>

// `base` (0x00RRGGBB) varied; the result's top byte is 0.
uint32_t varied_color(uint32_t base);
// The current colour varied.
uint32_t varied_current_color();
