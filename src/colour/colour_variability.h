#pragma once
// The colour palette's variability sliders: how far each dab's colour may stray from the base
// colour in hue (slider 2), saturation (3) and value (4); sliders 46 to 48 and 49 to 51 show
// the same three again. The values are the current variant's, in its method block; a slider
// shows a copy and writes it back while it moves, and letting go records the setting (35 hue,
// 36 saturation, 34 value). Also the palette's two 16-bit settings: `get_color` (which colour
// the palette edits, 0 the current, 1 the background colour; recorded by a press on a colour
// display) and `put_color` (the colour being edited into colour-set entry n).
#include <cstdint>

#include "script/handler.h"

enum : uint16_t {
    setting_value_variability = 34,
    setting_hue_variability = 35,
    setting_saturation_variability = 36,
    setting_put_color = 72,
    setting_get_color = 73,
};

// Binds sliders 2 to 4 and 46 to 51.
void bind_variability_sliders();
// The sliders take their values again from the current variant (after a variant loads or a
// script sets them) and are redrawn.
void refresh_variability_sliders();

// The script settings: value_variability_slider, hue_variability_slider,
// saturation_variability_slider, put_color and get_color.
bool variability_settings(int16_t op, script_session* script, script_record_header* header, void* arg,
                          uint8_t variant);
bool put_get_color_settings(int16_t op, script_session* script, script_record_header* header, void* arg,
                            uint8_t variant);
