#pragma once
// The brush tool's size drag in a document window (Command and Option with the brush tool):
// the distance dragged becomes the geometric mean radius of the dabs. Main thread only.
#include <cstdint>

#include "platform/core/types.h"

struct picture;

// A drag of `distance` window pixels at `scale` image pixels per window pixel (16.16): the
// size value set (a radius of at most 750 image pixels) and recorded as setting 25. Nothing
// for a distance of 0.
void size_from_drag(Fixed scale, int32_t distance);
// Tracks the press at `press` (window-local) in the picture's window while the button is held,
// framing the circle dragged, then sizes the brush from it.
void size_by_drag(picture* p, Point press);
