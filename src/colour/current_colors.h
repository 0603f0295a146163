#pragma once
// The current colour and the current background colour, packed 0x00RRGGBB, and the brush's
// view of them: the primary colour with its hue-lightness-saturation form (the base of the
// colour expression and of the variability) and the secondary colour (the expression's other
// end). Whoever stores a current colour calls take_current_colors, so that the three follow;
// a dab changes them only for its own duration.
#include <cstdint>

struct current_colors_state {
    uint32_t current_color = 0x000000;
    uint32_t current_background_color = 0xFFFFFF;
    uint32_t primary_color_rgb = 0x000000;
    uint32_t primary_color_hls = 0x00000000;  // hue 24-31, saturation 16-23, lightness 8-15
    uint32_t secondary_color_rgb = 0xFFFFFF;
};
current_colors_state& current_colors();

// The primary and secondary colours from the current and background colours (and, while
// printable colours only is on, the copies it puts back).
void take_current_colors();

// Printable colours only: while on, the colours as chosen are kept before they are limited,
// and turning it off puts them back. No printable gamut is known, so no colour is ever limited.
struct printable_colors_state {
    uint8_t printable_colors_only = 0;
    uint32_t saved_color = 0x000000;
    uint32_t saved_background_color = 0xFFFFFF;
};
printable_colors_state& printable_colors();
// Turns the state on or off (off puts both colours back from the saved copies).
void set_printable_colors_only(bool on);

void reset_current_colors();
