#pragma once
// Make Fractal Pattern: a new square document filled with a seamless spectral texture, from
// dialog 64 or a played make_fractal_texture record, marked as a pattern that wraps.
#include <cstdint>

#include "script/handler.h"

constexpr uint16_t make_fractal_texture_command_id = 146;

// The remembered settings: the dialog starts from them, OK stores into them, a played record
// overwrites all but the output mode.
struct spectral_settings {
    int16_t edge = 512;  // a power of two (a script may give another, which is refused)
    double power = -1.5;
    double feature_size = 1.0;
    double softness = 0.0;
    int16_t output_mode = 1;  // 1 grey, 2 grey and slope direction, 3 direction and slopes
};
spectral_settings& spectral_state();
void reset_spectral_settings();

// Menu 181 item 3 with 0 (dialog 64 first); 1 from a played record.
void do_make_fractal_texture(int16_t from_playback);
// Names, makes, renders and opens the new document; nothing is opened when it fails.
void make_spectral_document(int16_t edge, float power, float softness, float feature_size, int16_t mode);
void record_make_fractal_texture();
bool make_fractal_texture(int16_t op, script_session* script, script_record_header* header, void* arg,
                          uint8_t variant);
