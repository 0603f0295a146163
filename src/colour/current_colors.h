#pragma once
// The current colour and the current background colour, packed 0x00RRGGBB.
#include <cstdint>

struct current_colors_state {
    uint32_t current_color = 0x000000;
    uint32_t current_background_color = 0xFFFFFF;
};
current_colors_state& current_colors();
