#pragma once
// Hit tests of the handles the frisket tool draws on the selected friskets.
#include "platform/core/types.h"

struct picture;

// The frisket handle (0 to 7 round a frisket's frame) under a window point, or -1. Frisket
// handles are not drawn yet, so none is ever hit.
int16_t frisket_handle_at(picture* p, Point window_point);
