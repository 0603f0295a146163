#pragma once
// The pop-ups of the first two icons of a document window's icon strip: three pictures side by
// side, the one under the mouse highlighted; on release the choice sets the frisket draw mode
// (kind 0) or the frisket display mode (kind 1).
#include <cstdint>

constexpr int16_t frisket_popup_width = 158, frisket_popup_height = 54, frisket_popup_cell = 52;

void frisket_mode_popup(int16_t kind);
// The cell (0..2) of a point of the pop-up window, h its horizontal coordinate.
int16_t frisket_popup_cell_at(int16_t h);
