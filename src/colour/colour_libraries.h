#pragma once
// The gradation and weave libraries as start-up opens them.
#include <cstdint>

#include "platform/core/types.h"

struct colour_libraries_state {
    int16_t gradation_library = 0;  // resource files, 0 when none
    int16_t weave_library = 0;
};
colour_libraries_state& colour_libraries();
// Also forgets the colour set and its window, the current gradation and weave, and the paint
// bucket's settings.
void reset_colour_libraries();

// Each makes the file the current library of its kind; false after alert 314 (gradations) or
// 313 (weaves) when it cannot be opened.
bool open_gradation_library(ConstStr255Param name, int16_t volume);
bool open_weave_library(ConstStr255Param name, int16_t volume);
