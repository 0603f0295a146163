#pragma once
// Table-driven angle and length of a vector, for the effects and the dab tables. Both tables
// (ratio of the smaller component to the larger, in steps of 1/4096, to an angle in 1/65536
// turn; angle to the fraction of the secant above 1.0) are made on first use and kept.
#include <cstdint>

#include "platform/core/types.h"

// The angle of (dx, dy) as a 16-bit fraction of a full turn: 0 along +x, 16384 along +y
// (downwards on screen), 32768 along -x, 49152 along -y; (0, 0) gives 0.
uint16_t fast_angle(int32_t dy, int32_t dx);

// The 16.16 length of (dx, dy): a x (1 + f) with a the larger component and f the tabulated
// secant fraction of the ratio; 0 for (0, 0). Lengths past the 16.16 range give its maximum.
Fixed fast_distance(int32_t dx, int32_t dy);
