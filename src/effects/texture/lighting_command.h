#pragma once
// Apply lighting: the target lit by the lights of the light list, placed in the lighting
// dialog or read from a played record, and recorded with every light.
#include <cstdint>

#include "platform/core/types.h"
#include "script/handler.h"

struct picture;

constexpr uint16_t apply_lighting_command_id = 62;

// Menu 170 item 1 with 0 (the dialog first); 1 from a played record. The light list is empty
// afterwards, whatever happened.
void do_apply_lighting(int16_t from_playback);
// Dialog 87 over `rect` of the target; true for OK, the lights left on the light list.
bool lighting_dialog(picture* target, const Rect& rect, bool blend);
void record_apply_lighting();
bool apply_lighting(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t variant);
