#pragma once
// Interface controls bound to program values. The palettes are not built yet: setting a
// check box changes nothing on screen.
#include <cstdint>

// Check box `number` (14: show selection marquee) shows `value`.
void set_check_box(int16_t number, int16_t value, bool redraw);
