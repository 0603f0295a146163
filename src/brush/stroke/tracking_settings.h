#pragma once
// The brush tracking settings: how pen speed and pressure map to brush response (16.16
// settings), and the pressure table built from them. The pen sampling that uses them is in
// tablet_sampling.h.
#include <cstdint>
#include <vector>

#include "platform/core/types.h"

struct stroke_response_state {
    Fixed speed_scale = 36 << 16;
    Fixed speed_power = 55050;     // about 0.84
    Fixed pressure_scale = 1 << 16;
    Fixed pressure_power = 93061;  // about 1.42
    // Pressure table: raw tablet pressure 0..levels to 16.16 response.
    std::vector<Fixed> pressure_table;
    int16_t table_levels = -1;
    int32_t table_builds = 0;
};
stroke_response_state& stroke_response();
void reset_stroke_response();

// The response of a raw pressure (0..levels) through the table.
Fixed pressure_response(int32_t raw);
// The response of a speed (16.16 pixels a tick): 1 - min(speed / scale, 1) ^ power.
Fixed speed_response(Fixed speed);
