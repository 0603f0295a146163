#pragma once
// Start-up of the selection subsystem: the frisket tool's records, the colour-range tables and
// the path library.
#include <cstdint>

#include "platform/core/types.h"

struct frisket;

struct selection_setup_state {
    frisket* scratch_frisket = nullptr;  // its points handle of 10,000 bytes: 1,250 points
    Handle scratch_values = nullptr;     // 5,000 bytes: a 32-bit value beside each point
    Ptr colour_range_tables = nullptr;  // seven tables of 256 bytes
    int16_t path_library = 0;      // resource file of the path library, 0 when none
    Str63 path_library_name{};     // its file name
    int16_t path_library_volume = 0;
};
selection_setup_state& selection_setup();
void reset_selection_setup();

// The scratch frisket of the frisket tool and of freehand capture, made once.
void init_frisket_tool();
// The scratch frisket emptied: flags, curve and lists cleared, both counts 0, named anew.
void reset_scratch_frisket();
void init_color_range_tables();
// Opens the path library read-write, else read-only. False after alert 119 (the name as the
// fourth parameter) when it cannot and none is open yet; false silently when one is open.
bool open_path_library(ConstStr255Param name, int16_t volume);
