#pragma once
// Hit tests of the handles the frisket tool draws on the selected friskets.
#include "platform/core/types.h"

struct picture;

// The frisket handle (0 to 7 round a frisket's frame) under a window point of the current
// picture's window while the frisket tool is current, or -1 (frisket_tool.cpp).
int16_t frisket_handle_at(picture* p, Point window_point);
