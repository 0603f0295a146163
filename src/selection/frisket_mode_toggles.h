#pragma once
// The frisket toggles of a document window's icon strip: `which` 0 turns the current
// picture's frisket drawing on or off, 1 its frisket display. Friskets are not built yet: a
// mode that is on goes off, one that is off comes on as its first mode.
#include <cstdint>

void toggle_frisket_mode(int16_t which);
