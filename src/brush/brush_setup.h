#pragma once
// Start-up and quit of the brush engine as the shell calls them: the dab buffer, tablet
// sampling, the brush-variant library and the sample stroke.
#include <cstdint>

#include "brush/brush_sample.h"
#include "brush/stroke/tablet_sampling.h"
#include "platform/core/types.h"

struct brush_setup_state {
    Ptr dab_buffer = nullptr;      // 3,840 bytes
    int16_t variant_library = 0;   // resource file, 0 when none
    Str255 variant_library_name{};
    int16_t variant_library_volume = 0;
};
brush_setup_state& brush_setup();
void reset_brush_setup();

void init_dab_buffer();
// Opens the brush-variant library read-write; false after alert 117 (the name as text ^3) when
// it cannot be opened, after alert 143 when it holds no variants. Remembers name and volume,
// and takes the library's first variant over as the current brush (a damaged one leaves the
// brush as it was).
bool open_variant_library(ConstStr255Param name, int16_t volume);
// Start-up's clearing of the pen and method blocks to the start-up brush: both zero, sizes
// 1.0 and 4.0, size-step ratio 1.01, thinness 0.01. Start-up opens the variant library first,
// so once its variant has been taken over the blocks are left as they are.
void set_startup_brush_blocks();
