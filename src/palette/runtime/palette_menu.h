#pragma once
// The window menu's palette items and the menu items that tear a palette state off.
#include <cstdint>

// Window menu items 8-12, 14 and 15 show or hide palette-table entries 1, 2, 3, 6, 5, 4 and 7;
// item 13 is the colour set's, item 17 (Full Screen) the current document's.
constexpr int16_t full_screen_item = 17;
void window_menu_palette_item(int16_t item);
// The palette-table entry an item of the window menu shows (0 for none), and the item of an
// entry (0 for none).
int16_t palette_entry_of_window_item(int16_t item);
int16_t window_item_of_palette_entry(int16_t entry);
// Tears state `state` of palette-table entry `entry` off 16 pixels right of and below the
// window of entry `reference`; when it is torn off already, its window comes forward.
void tear_off_state_item(int16_t entry, int16_t state, int16_t reference);
