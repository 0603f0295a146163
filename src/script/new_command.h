#pragma once
// The `new` command: a new picture of the given size and paper colour becomes the current
// picture.
#include <cstdint>

#include "script/handler.h"

struct new_picture_settings_state {
    int16_t width = 0, height = 0;
    double resolution = 72.0;
    int16_t width_unit = 2, height_unit = 2, resolution_unit = 1;
    uint32_t paper_color = 0xFFFFFF;
};
new_picture_settings_state& new_picture_settings();

constexpr uint16_t id_new = 19;

bool new_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
