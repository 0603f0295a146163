#pragma once
// The gradation and weave libraries and the colour set as start-up and quit use them.
#include <cstdint>

#include "platform/core/types.h"

struct colour_libraries_state {
    int16_t gradation_library = 0;  // resource files, 0 when none
    int16_t weave_library = 0;
    Str255 color_set_name{};
    bool color_set_changed = false;
};
colour_libraries_state& colour_libraries();
void reset_colour_libraries();

// Each makes the file the current library of its kind; false after alert 314 (gradations) or
// 313 (weaves) when it cannot be opened.
bool open_gradation_library(ConstStr255Param name, int16_t volume);
bool open_weave_library(ConstStr255Param name, int16_t volume);
// Loads the colour set into the colour-set palette. None exists yet: the name is kept.
void load_color_set_file(int16_t kind, ConstStr255Param name, int16_t volume);
// False when the user cancels saving a changed colour set (never, while none can change).
bool confirm_save_color_set();
