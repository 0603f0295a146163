#include "brush/kernels/two_color_ramp.h"

#include "brush/kernels/row_kernels.h"
#include "colour/current_colors.h"
#include "picture/pixelops/colour_math.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"

namespace {
uint32_t* ramp = nullptr;
}

void build_two_color_ramp() {
    if (!ramp) ramp = reinterpret_cast<uint32_t*>(NewPtr(256 * sizeof(uint32_t)));
    if (!ramp) {
        row_kernels().two_color_ramp = nullptr;
        return;
    }
    const uint32_t background = current_colors().current_background_color & 0xFFFFFF;
    const uint32_t colour = current_colors().current_color & 0xFFFFFF;
    for (int i = 0; i < 256; ++i) {
        uint16_t weight = i < 255 ? uint16_t(FixRatio(int16_t(i), 255)) : uint16_t(0xFFFF);
        ramp[i] = blend_rgb_dithered(background, colour, weight) & 0xFFFFFF;
    }
    row_kernels().two_color_ramp = ramp;
}

void reset_two_color_ramp() {
    if (row_kernels().two_color_ramp == ramp) row_kernels().two_color_ramp = nullptr;
    if (ramp) DisposePtr(reinterpret_cast<Ptr>(ramp));
    ramp = nullptr;
}
