#pragma once
// The window menu's palette items and the menu items that tear a palette state off.
#include <cstdint>

// Window menu items 8-12 show or hide palette-table entries 1, 2, 3, 6 and 5.
void window_menu_palette_item(int16_t item);
// The palette-table entry an item of the window menu shows (0 for none).
int16_t palette_entry_of_window_item(int16_t item);
// Tears state `state` of palette-table entry `entry` off 16 pixels right of and below the
// window of entry `reference`; when it is torn off already, its window comes forward.
void tear_off_state_item(int16_t entry, int16_t state, int16_t reference);
