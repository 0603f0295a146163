#pragma once
// What each of the 26 object kinds draws in each pass, and how the clickable kinds follow the
// mouse. Entered into the kind tables by build_palette_tables.
#include <cstdint>

#include "palette/model/palette_records.h"
#include "platform/events/events.h"

void install_kind_handlers();

// The look values in force (shadow, relief, opacities).
struct palette_look {
    Fixed shadow_amount = 0x8000;
    Fixed relief_amount = 0x6000;
    uint32_t two_state_frame = 0xFFFFFF;
    uint16_t dimmed_opacity = 0x8000;
    Fixed bevel_amount = 0xAAAA;
    Fixed pressed_amount = 0x2000;
    uint16_t overlay_opacity = 0x9999;
    uint32_t tint_colour = 0x0000FF;
    Fixed tint_amount = 0x5000;
};
palette_look& look();

// Double clicks of radio buttons: the second press within 15 ticks and under 3 pixels.
bool is_radio_double_click(uint32_t when, Point where);
void reset_radio_click_memory();

bool radio_button_click(palette_object* button, EventRecord* event);
// The narrow slider's step pitch and the step a thumb position falls on.
int16_t narrow_slider_pitch(const palette_object* slider);
int16_t narrow_slider_step_at(const palette_object* slider, int16_t position);
