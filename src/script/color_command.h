#pragma once
// The colour commands `color` and `background_color` (id 7).
#include <cstdint>

#include "script/handler.h"

bool color(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
// Writes a colour record (variant 1 colour, 0 background colour) into `session`, or through
// record_bytes when it is null.
void record_color(script_session* session, int variant, uint32_t rgb);
