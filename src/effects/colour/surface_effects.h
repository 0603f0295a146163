#pragma once
// The colour effects of the surface menu: colour overlay (the current colour laid on by dye
// density or by cover, weighted per pixel by a modulation source), dye concentration (each
// pixel's dye density scaled between a minimum and a maximum by the source) and the screen
// (three flat colours by two thresholds on luminance plus the source).
#include <cstdint>

#include "effects/effect_frame.h"
#include "platform/core/types.h"
#include "script/handler.h"

constexpr uint16_t color_overlay_command_id = 18;
constexpr uint16_t dye_concentration_command_id = 17;
constexpr uint16_t apply_screen_command_id = 15;

struct color_overlay_settings {
    double opacity = 1.0;
    int16_t using_source = 2;
    int16_t model = 0;  // 0 density, 1 cover
};
struct dye_concentration_settings {
    double maximum = 1.0, minimum = 0.5;
    int16_t using_source = 1;
};
struct screen_settings {
    uint32_t colors[3] = {0xFFFFFF, 0x008000, 0x000000};
    double threshold1 = 1.1, threshold2 = 0.8;
    int16_t using_source = 1;
};
color_overlay_settings& color_overlay_state();
dye_concentration_settings& dye_concentration_state();
screen_settings& screen_state();
void reset_surface_effects();

// The per-pixel rules, for a modulation byte b (ignored when uniform).
uint32_t overlay_pixel(uint32_t p, uint32_t colour, uint16_t W, bool away, bool cover, bool uniform, uint8_t b);
uint32_t dye_pixel(uint32_t p, int32_t hi, int32_t lo, bool uniform, uint8_t s);
uint32_t screen_pixel(uint32_t p, uint8_t m, int16_t t1, int16_t t2, const uint32_t colors[3]);
// The screen's thresholds as 16-bit integers, saturating.
int16_t screen_threshold(double t);
// The dye concentration's 13-bit weight of a factor held to 0 .. 8.0.
int32_t dye_weight(double factor);

effect_pass_result color_overlay_rows(const effect_area& area, bool preview);
effect_pass_result dye_concentration_rows(const effect_area& area, bool preview);
effect_pass_result screen_rows(const effect_area& area, bool preview);

void color_overlay_dialog(int16_t from_script);
void adjust_dye_concentration_command(int16_t from_script);
void screen_effect(int16_t from_script);
void record_color_overlay();
void record_dye_concentration();
void record_screen();
bool color_overlay(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t variant);
bool adjust_dye_concentration(int16_t op, script_session* script, script_record_header* header, void* arg,
                              uint8_t variant);
bool apply_screen(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t variant);
