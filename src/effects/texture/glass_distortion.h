#pragma once
// Glass distortion: every pixel of the area moved by a displacement read from a grey map of
// one of five sources (its slope, a fixed direction, or an angle read from the map), scaled by
// scale^2 over the map's mean; the renderer, the command and its script record.
#include <cstdint>

#include "effects/effect_frame.h"
#include "platform/core/types.h"

struct script_session;
struct script_record_header;

constexpr uint16_t glass_command_id = 63;

struct glass_settings {
    float scale = 1.0f;
    int16_t using_value = 1;  // 1 grain, 2 clone difference, 3 mask, 4 luminance, 5 clone luminance
    float normalize = 0.0f;   // the map's mean; 0 measures
    int16_t nsamples = 1;
    uint8_t inv = 0;
    Fixed direc = 0;          // 16.16 radians
    int16_t quality = 2;      // 1 nearest pixel, 2 bilinear
    Fixed soften = 3 << 16;
    int16_t map = 1;          // 1 slope, 2 direction, 3 angle from the map
};
glass_settings& glass_state();
void reset_glass_distortion();

// The map value of a raw source value (relief_maps.h).
int16_t glass_map_value(int16_t raw, int16_t using_value, bool invert);

// The smoothing rounds of a soften value (16.16): radius r, then 71 r / 100 above 2.
int glass_rounds(Fixed soften, int16_t radii[2]);
// The table index of map value v in the angle mode, t the direction in 1/256 turns; a
// softened map carries its values times 64.
int32_t glass_angle_index(int32_t v, int32_t t, bool softened);

// The renderer over the area (in preview over the preview's buffer): the mean used into
// `mean` (measured unless `given` points to a non-zero value). Outside preview the newest undo
// record must be this command's; rows go into its tiles and are swapped in at the end.
// A cancel undoes the change and clears user_abort.
effect_pass_result glass_render(const effect_area& area, bool preview, const glass_settings& s, const float* given,
                                float* mean);

// From the menu 0 (dialog 90 first), from playback 1.
void do_glass_distortion(int16_t from_playback);
void record_glass_distortion();
bool glass_distortion(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t flags);
