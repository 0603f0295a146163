#pragma once
// Colour correction: a tone curve for each of red, green and blue, then a master curve over
// all three (and over the mask byte in mask view), shaped in dialog 307 in four modes (slider
// brightness and contrast, bending with colours, freehand, spline handles) and shown in the
// document window through the preview tables. The correct_colors command stores the four
// resulting tables.
#include <cstdint>

#include "platform/core/types.h"
#include "script/handler.h"

constexpr uint16_t correct_colors_command_id = 220;
constexpr int16_t curve_master = 3;

struct channel_curve {
    int16_t contrast = 50;    // 0 .. 100, 50 neutral
    int16_t brightness = 50;  // 0 .. 100, 50 neutral
    int16_t handles[5] = {};  // -100 .. 100 percent, at inputs 0, 1/4, 1/2, 3/4, 1
    Fixed values[256] = {};   // 16.16 output for input i / 255
    uint16_t levels[256] = {};
};

struct curves_state {
    channel_curve curves[4];  // red, green, blue, master
    int16_t mode = 1;         // 1 sliders, 2 bend and colours, 3 freehand, 4 handles
    int16_t channel = curve_master;
    int16_t bend_width = 128;  // 1 .. 256
    uint32_t dark = 0x000000, light = 0xFFFFFF;
    bool levels_units = true;  // read-outs in levels, else percentages
};
curves_state& curves();
void reset_curves_state();  // the whole state back to its start (tests)

void reset_channel_curve(channel_curve& c);
void reset_all_curves();
// The tables for inputs lo .. hi: each colour through its curve, then the master; the mask
// through the master. preview_identity follows.
void build_curve_tables(int lo, int hi);
inline void build_curve_tables_all() { build_curve_tables(0, 255); }
bool test_curves_identity();

// From the curve's brightness and contrast settings.
void build_channel_bc_curve(channel_curve& c);
// The natural cubic spline through the five handles, for red, green and blue or one of them.
void build_spline_curves(int channel);
// The channel's curve from its saved values bent by d (16.16) about the centre column, falling
// off over the bend width.
void bend_curve(int channel, const Fixed saved[256], int centre, Fixed d);
void set_curve_point(channel_curve& c, int x, int y);
// The straight segment from (x1, y1) to (x2, y2), in either order.
void set_curve_line(channel_curve& c, int x1, int y1, int x2, int y2);
// Each colour curve a ramp from the dark colour's channel value to the light colour's.
void apply_curve_colors();

// Menu 169 item 1 and its key.
void color_correction_dialog(int16_t from_script);
void record_correct_colors();
bool correct_colors(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t variant);
