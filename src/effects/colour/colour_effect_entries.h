#pragma once
// Entry points of the colour and tone effects that the shell's keys and menus call. The
// effect dialogs are not built yet: each entry does nothing.
#include <cstdint>

// from_script 0: from the menu or a key, the dialog asks for the values.
void adjust_colors_dialog(int16_t from_script);
