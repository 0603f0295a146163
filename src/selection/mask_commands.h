#pragma once
// The mask commands on the current floater (when there is one) or the current picture:
// generate, feather, invert and clear, each one undo step, recorded as generate_mask,
// feather_mask, invert_the_mask and clear_the_mask. from_script 0: from a key or the menu,
// the dialog (where there is one) asks for values; otherwise the stored settings are used.
#include <cstdint>

#include "platform/core/types.h"
#include "script/handler.h"

struct picture;

struct mask_command_settings {
    uint16_t generate_source = 0;  // 1 grain, 2 clone difference, 3 clone mask, 4 luminance,
                                   // 5 clone luminance, 6 distance from the brush colour
    uint8_t generate_inverted = 0;
    Fixed feather = 0;
};
mask_command_settings& mask_settings();
void reset_mask_commands();

void clear_mask(int16_t from_script);
void invert_mask(int16_t from_script);
void generate_mask_dialog(int16_t from_script);
void feather_mask_command(int16_t from_script);

// The mask value of a pixel by generate source: 1 the grain value, 2 a third of the colour
// distance to the clone source's pixel, 3 that pixel's mask byte, 5 its luminance, 6 ten
// times the distance to the brush colour (at most 255); otherwise the pixel's luminance.
uint8_t generated_mask_value(uint16_t source, uint32_t pixel, uint32_t source_pixel, uint8_t grain,
                             uint32_t brush_colour);
// Every frisket in the mask (group members and holes searched) disposed.
void remove_mask_friskets(picture* p);

bool generate_mask_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool feather_mask_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool clear_the_mask(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool invert_the_mask(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
