#pragma once
// The colour picker's style (0 to 2): bits 5-6 of the preferences' option byte, chosen with
// items 1 to 3 of menu 17 and stored with the preferences record at once.
#include <cstdint>

// Stores the style in bits 5-6 (bits 0, 2, 3 and 4 kept, 1 and 7 cleared) and writes the
// preferences record. A style outside 0..2 is refused.
void set_color_picker_style(int16_t style);
// Checks item style + 1 of menu 17 and unchecks the other two.
void check_color_picker_style();
// Menu 17 items 1 to 3: the style, the colour palette shown in its first state without its
// colour drawers torn off, the triangle redrawn and the check mark moved.
void color_picker_style_item(int16_t item);
