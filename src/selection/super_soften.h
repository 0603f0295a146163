#pragma once
// Super soften (command-shift S, dialog 192): the selection blurred by the two-stage box
// filter, on the colour bytes or, where the mask is shown for editing, on the mask; edges
// repeat or wrap round the picture. Recorded as `super_soften` (127).
#include <cstdint>

#include "platform/core/types.h"

struct picture;
struct script_session;
struct script_record_header;

struct super_soften_settings {
    Fixed radius = 5 << 16;
    uint8_t wraps = 0;
};
super_soften_settings& super_soften_state();

void super_soften_command(bool from_playback);
// The area filtered in the target's canvas; false when its buffers cannot be had (message 11),
// user_abort set after a cancel. *area becomes the filtered area.
bool super_soften_area(Rect* area, Fixed radius, bool wraps, picture* target);

bool super_soften(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
