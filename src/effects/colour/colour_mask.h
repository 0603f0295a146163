#pragma once
// The colour mask: the mask byte of every pixel of the target from how close its colour lies
// to the mask colour in 12-bit hue, saturation and lightness, each through a band with a soft
// edge, the three memberships multiplied. With a frisket selection the new mask is multiplied
// into the old. Also the membership tables adjust selected colours weighs its change by.
#include <cstdint>

#include "effects/effect_frame.h"
#include "platform/core/types.h"
#include "script/handler.h"

constexpr uint16_t color_mask_command_id = 109;

struct color_mask_settings {
    double hf = 0.2, he = 1.0, sf = 1.0, se = 1.0, vf = 1.0, ve = 1.0;
    uint32_t color = 0;  // 0x00RRGGBB
    uint8_t inv = 0;
};
color_mask_settings& color_mask_state();
void reset_color_mask();

// Three tables of 4096 16.16 memberships, indexed by 12-bit hue, saturation, lightness.
struct membership_tables {
    Fixed hue[4096];
    Fixed saturation[4096];
    Fixed lightness[4096];
};
// 2t^3 - 3t^2 + 1 in 16.16: 1.0 at 0, 0 at 1.0.
Fixed membership_falloff(Fixed t);
// Bands round the colour: half-widths E and edges F in 12-bit units.
void build_membership_tables(membership_tables* t, uint32_t colour, int16_t hue_e, int16_t hue_f, int16_t sat_e,
                             int16_t sat_f, int16_t light_e, int16_t light_f);
// From 16.16 widths and edges (fractions of the scale, and of the width).
void build_band_tables(membership_tables* t, uint32_t colour, const Fixed widths_edges[6]);
// The product of the three memberships of a pixel, 16.16.
Fixed pixel_membership(const membership_tables& t, uint32_t pixel);

// The pass over the rectangle: the mask bytes, multiplied into the old with `combine`.
effect_pass_result color_mask_rows(picture* target, const Rect& rect, bool combine, bool preview);
// Mask > Colour Mask (from_script 0) and play back (1).
void color_mask_dialog(int16_t from_script);
void record_color_mask();
bool color_mask(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t variant);
