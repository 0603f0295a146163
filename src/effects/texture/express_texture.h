#pragma once
// Express texture: the picture's luminance plus a scaled texture source (paper grain, the
// mask, the luminance, the clone source's luminance), less a threshold, times the square of a
// contrast, written as grey (or, in mask view, as the mask byte), through the effect frame.
#include <cstdint>

#include "script/handler.h"

constexpr uint16_t express_texture_command_id = 149;

struct express_texture_settings {
    int16_t using_source = 1;  // 1 grain, 2 mask, 3 luminance, 4 clone luminance; 5 to 7 none
    double thresh1 = 1.1;
    double thresh2 = 0.8;
    double contrast = 3.0;
};
express_texture_settings& express_texture_state();
void reset_express_texture();

// The run's integer factors: K1 = thresh1 x 255, K2 and K3 (contrast squared) 16.16.
struct express_factors {
    int32_t k1, k2, k3;
};
express_factors express_texture_factors(const express_texture_settings& s);
// One pixel p with source byte m; in mask view only the mask byte changes.
uint32_t express_texture_pixel(uint32_t p, uint8_t m, const express_factors& k, bool mask_view);

void do_express_texture(int16_t from_playback);
void record_express_texture();
bool express_texture(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t variant);
