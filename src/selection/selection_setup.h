#pragma once
// Start-up of the selection subsystem: the frisket tool's records, the colour-range tables and
// the path library.
#include <cstdint>

#include "platform/core/types.h"

struct selection_setup_state {
    Ptr frisket_record = nullptr;  // 128 bytes
    Handle frisket_a = nullptr;    // 10,000 bytes
    Handle frisket_b = nullptr;    // 5,000 bytes
    Ptr colour_range_tables = nullptr;  // seven tables of 256 bytes
    int16_t path_library = 0;      // resource file of the path library, 0 when none
};
selection_setup_state& selection_setup();
void reset_selection_setup();

void init_frisket_tool();
void init_color_range_tables();
// Opens the path library read-write, else read-only. False after alert 119 (the name as the
// fourth parameter) when it cannot and none is open yet; false silently when one is open.
bool open_path_library(ConstStr255Param name, int16_t volume);
