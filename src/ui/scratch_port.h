#pragma once
// A scratch drawing port for building regions and measuring text: local bounds -4000 to 4000
// on both axes, 32-bit direct colour, and no pixels of its own (what is drawn into it without
// a map of the caller's goes nowhere; SetPortPix gives it one).
#include "platform/draw/draw_types.h"

constexpr int16_t scratch_port_extent = 4000;

// Saves the current port and device, makes the scratch port current and returns it; null
// when memory is short (the saved port and device stay current then).
CGrafPtr open_scratch_port();
// Disposes of the port and makes the port and device saved when it was opened current again.
void close_scratch_port(CGrafPtr port);
