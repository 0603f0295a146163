#pragma once
// Wet-paint settings of the brush that pixel code outside the brush engine reads.
#include "platform/core/types.h"

// Brush setting 16, 16.16: the power of the wet-paint fringe weights (65,535 reads as 1.0).
extern Fixed wet_fringe;
