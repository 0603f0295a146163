#pragma once
// Brightness and contrast: a gamma for brightness, then a power S-curve about one half for
// contrast, previewed in the document window through the preview tables (dialog 2) and
// applied with apply_preview_tables. Both settings start at 0 and go back to 0 after a run.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/dialogs/dialogs.h"
#include "script/handler.h"

constexpr uint16_t brightness_contrast_command_id = 67;
// The dialog's range of both settings, about -1.386 .. 1.386 in 16.16.
constexpr Fixed brightness_contrast_limit = 90832;

struct brightness_contrast_settings {
    Fixed brightness = 0;
    Fixed contrast = 0;
};
brightness_contrast_settings& brightness_contrast_state();

// x and the result 16.16 fractions of full scale.
Fixed brightness_contrast_curve(Fixed x);
// Fills the tables from the settings, sets preview_identity at 0 and 0, shows the result.
void build_brightness_contrast_tables();
// Both settings to 0 (the open dialog's sliders too), the tables to the identity.
void reset_tone_preview();

// from_script 0: the dialog; 1: the two values are applied.
void brightness_contrast_command(int16_t from_script, const Fixed* brightness, const Fixed* contrast);
// Menu 169 item 4: asks first when the tracing view shows a clone source.
void do_brightness_contrast();
void brightness_contrast_item_proc(DialogPtr dialog, int16_t item);
void record_brightness_contrast(Fixed brightness, Fixed contrast);
bool brightness_contrast(int16_t op, script_session* script, script_record_header* header, void* arg,
                         uint8_t variant);
