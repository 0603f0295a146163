#pragma once
// Quick warp: the whole floater or picture bent through one of five fixed mappings (lens,
// pinch, bulge, twirl, ripple) of a power and an angle factor, through the effect frame's
// two passes over the target's scratch tile map.
#include <cstdint>

#include "platform/core/types.h"
#include "script/handler.h"

constexpr uint16_t quick_warp_command_id = 221;

struct quick_warp_settings {
    int16_t type = 0;  // 0 lens, 1 pinch, 2 bulge, 3 twirl, 4 ripple
    double power = 2.0;
    double angle_factor = 2.0;
};
quick_warp_settings& quick_warp_state();
void reset_quick_warp();

// The dialog's (and a text line's) range of power and angle factor for a type, 16.16.
struct quick_warp_range {
    Fixed power_min, power_max, angle_min, angle_max;
};
quick_warp_range quick_warp_range_of(int16_t type);

// (u, v) in 0..1, the output position; (su, sv) the source position.
void quick_warp_map(const quick_warp_settings& s, double u, double v, double* su, double* sv);

// Command-shift F and menu 170 item 9; from_script 1 from a played record.
void apply_quick_warp(int16_t from_script);
void record_quick_warp();
bool quick_warp(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t variant);
