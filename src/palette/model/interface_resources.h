#pragma once
// The look of the palettes beyond the palettes themselves: the two backdrop patterns, the
// standard button pieces and the interface settings, read from the resource chain.
#include <cstdint>

#include "platform/core/types.h"

struct interface_settings {
    int16_t shadow_dh = 3, shadow_dv = 3, shadow_width = 6;
    int16_t emphasis_dh = 2, emphasis_dv = 2, emphasis_width = 4;
    uint32_t highlight_colour = 0xFF0000;
    uint32_t desktop_colour = 0x606060;
};

struct backdrop_pattern {
    Handle picture = nullptr;  // a quick pic (8-bit when eight_bit), or null
    uint8_t eight_bit = 0;
    uint32_t first_colour = 0, second_colour = 0;
};

struct interface_resources_state {
    backdrop_pattern patterns[2];  // 0 and 7
    Handle face_left = nullptr, face_right = nullptr, face_middle = nullptr, narrow_thumb = nullptr;
    Handle shadow_left = nullptr, shadow_right = nullptr, shadow_middle = nullptr;
    int16_t left_height = 0, left_width = 0, right_width = 0;
    int16_t thumb_height = 0, thumb_width = 0;
    int16_t shadow_left_width = 0, shadow_right_width = 0;
    interface_settings settings;
};
interface_resources_state& interface_resources();
void reset_interface_resources();

backdrop_pattern& backdrop(int number);  // 0 or 7

void load_backdrop_pattern_0();
void load_backdrop_pattern_7();
void load_interface_bitmaps();
// 'T3IN' 0 into the settings; none leaves them as they are. `own_file_only`: from the current
// file alone (an interface file being loaded), not the preferences or application below it.
void load_interface_settings(bool own_file_only = false);
void save_interface_settings();
