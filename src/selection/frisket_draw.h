#pragma once
// How drawing is limited by the frisket: 0 not limited, 1 weighted by the mask byte, 2 by its
// complement (the mode-2 flag).
#include <cstdint>

struct picture;

// The picture's frisket draw mode; 0 for no picture or a value outside 0..2.
uint8_t frisket_draw_mode(const picture* p);
