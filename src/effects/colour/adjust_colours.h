#pragma once
// Adjust colours: the 12-bit hue turned (by a modulated amount), saturation and lightness
// through two 4096-entry shift tables. Adjust selected colours: the same change blended into
// each pixel by its membership round the selected colour.
#include <cstdint>

#include "effects/effect_frame.h"
#include "platform/core/types.h"
#include "script/handler.h"

constexpr uint16_t adjust_colors_command_id = 110;
constexpr uint16_t adjust_selected_colors_command_id = 111;
constexpr Fixed shift_limit = 90832;  // the sliders' saturation and lightness range, about 1.386

struct adjust_colors_settings {
    double h = 0, s = 0, v = 0;
    int16_t using_source = 1;
};
struct adjust_selected_settings {
    double h = 0, s = 0, v = 0;
    int16_t using_source = 1;
    double hf = 0.2, he = 0.1, sf = 1.0, se = 0.5, vf = 1.0, ve = 0.5;
    uint32_t color = 0;
};
adjust_colors_settings& adjust_colors_state();
adjust_selected_settings& adjust_selected_state();
void reset_adjust_colors();

// The shift tables of a 16.16 shift (0: the identity).
void build_saturation_table(int16_t table[4096], Fixed shift);
void build_lightness_table(int16_t table[4096], Fixed shift);
// The hue step added to a 12-bit hue for a modulation byte b (uniform: b ignored).
int16_t hue_step(Fixed amount, bool uniform, uint8_t b);

effect_pass_result adjust_colors_rows(const effect_area& area, bool preview);
effect_pass_result adjust_selected_colors_rows(const effect_area& area, bool preview);
// Tonal Control > Adjust Colours and command-shift A (0), play back (1).
void adjust_colors_dialog(int16_t from_script);
void adjust_selected_colors_dialog(int16_t from_script);
void record_adjust_colors();
void record_adjust_selected_colors();
bool adjust_colors(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t variant);
bool adjust_selected_colors(int16_t op, script_session* script, script_record_header* header, void* arg,
                            uint8_t variant);
