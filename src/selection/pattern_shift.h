#pragma once
// Pattern shift: the whole picture rotated cyclically so that it stays a seamless tile, rows
// crossing the edge moved sideways by the offset in the brick tilings; and its script command.
#include <cstdint>

#include "platform/core/types.h"
#include "script/handler.h"

struct picture;

// dx into [-W/2, W/2], dy into [-H/2, H/2], then the rotations of the picture's tiling mode.
// False, nothing shifted, without line buffers.
bool offset_pattern(picture* p, int32_t dx, int32_t dy);

// The shift drag of the grabber with shift on a wrapping picture: while the button is down the
// picture follows the mouse by whole picture pixels; one undo record for the drag, and on
// release `shift_pattern` is recorded with the totals.
void shift_pattern_drag(picture* p, Point window_point);

bool shift_pattern(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t flags);
