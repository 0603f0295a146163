#pragma once
// Modal dialogs made centred across the main screen and placed down the free height below
// the menu bar.
#include <cstdint>

#include "platform/dialogs/dialogs.h"

// GetNewDialog, then moves the dialog to the centre across and `percent` percent down the
// height below the menu bar, in front; null when the dialog cannot be made.
DialogPtr get_new_dialog_placed(int16_t dialog_id, void* storage, WindowPtr behind, int16_t percent);
// The same, half-way down.
DialogPtr get_new_dialog_centered(int16_t dialog_id, void* storage, WindowPtr behind);

// Moves a window that a shown palette covers to the first place, row by row in 16-pixel steps
// from the top left below the menu bar, where none does; it stays where it is when there is
// no such place.
void move_clear_of_palettes(WindowPtr w);

// Where a window of width w and height v goes on a screen under a menu bar of height h.
void placed_position(const Rect& screen, int16_t h, int16_t w, int16_t v, int16_t percent,
                     int16_t* left, int16_t* top);
