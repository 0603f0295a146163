#pragma once
// The two-stage box filter behind the mask feather and super soften: rows then columns with a
// running sum of width 2d + 1 through a division table, d = (71 r) / 100 in two stages above a
// radius of 2, else d = r in one.
#include <cstdint>

#include "platform/core/types.h"

struct picture;

struct soften_options {
    bool into_scratch = false;  // the third layer in place of the canvas
    bool colours = false;       // the three colour bytes, the mask byte kept; else the mask byte only
    bool wraps = false;         // lines continue across the picture's edges; else the edges repeat
    bool ask_memory = false;    // room is asked for before the buffers
    int16_t progress_string = 101;
};

// Filters round *area by the 16.16 radius; *area becomes the filtered area, clipped to the
// picture. False when the buffers cannot be had (message 11 shown); a cancel leaves user_abort
// set by the progress.
bool soften_area(Rect* area, Fixed radius, picture* p, const soften_options& options);

Rect grown_rect(const Rect& r, int32_t by);
