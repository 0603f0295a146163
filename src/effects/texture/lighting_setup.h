#pragma once
// The lighting library and the default lighting values.
#include <cstdint>

#include "platform/core/types.h"

struct lighting_setup_state {
    int16_t lighting_library = 0;  // resource file, 0 when none
    int32_t light_count = 0;
    Fixed defaults[4] = {};        // three of 0.3 and one of 1.0
};
lighting_setup_state& lighting_setup();
void reset_lighting_setup();

// Makes the file the current lighting library; false after alert 312.
bool open_lighting_library(ConstStr255Param name, int16_t volume);
void init_lighting_defaults();
