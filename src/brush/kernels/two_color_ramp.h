#pragma once
// The two-colour ramp of methods 16 and 34: 256 colours from the background colour (entry 0)
// to the current colour (entry 255), which their kernels look up by an 8-bit value.
#include <cstdint>

// Fills the ramp from the current colours (allocating its 1,024 bytes on first use) and hands
// it to the row kernels; when it cannot be allocated the kernels find no ramp.
void build_two_color_ramp();
// Frees the ramp (tests).
void reset_two_color_ramp();
