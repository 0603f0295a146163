#pragma once
// Pen sampling for a tracking loop, with the brush tracking settings it reads.
#include <cstdint>

#include "brush/stroke/tracking_settings.h"
#include "platform/core/types.h"

// Pen sampling for a tracking loop. stroke_point gives true when a new point is there: the
// pen's position in 16.16 global coordinates, the time in ticks and the pressure (1.0 for the
// mouse); tilt and bearing 0 without a tablet.
void start_sampling();
void stop_sampling();
bool stroke_point(Fixed* x, Fixed* y, uint32_t* time, Fixed* pressure, Fixed* tilt, Fixed* bearing);
