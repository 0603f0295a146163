#pragma once
// Express in image: each pixel's luminance, shifted cyclically by the bias, picks its colour
// from the current gradation's ramp; mask bytes stay. Through the mask for a frisket selection.
#include <cstdint>

#include "script/handler.h"

struct express_settings_state {
    double bias = 0.0;  // 0.0 to 1.0
};
express_settings_state& express_settings();

// The ramp colour of one pixel at the bias (add = bias x 65536, rounded).
uint32_t express_pixel(uint32_t pixel, int32_t add);
void run_new_express_in_image(bool from_script);
bool new_express_in_image(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t flags);
