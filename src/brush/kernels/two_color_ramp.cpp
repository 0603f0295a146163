/*
 * Blends the background colour into the current colour over 256 entries and lends the table to the
 * row kernels through their shared state. The buffer stays owned here and later builds refill it
 * in place, so a colour change reaches the ramp only with another build.
 */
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
    for (int i = 1; i < 255; ++i)
        ramp[i] = blend_rgb_dithered(background, colour, uint16_t(FixRatio(int16_t(i), 255))) & 0xFFFFFF;
    // The dithered blend can stop a step short of either end: the ends are the colours.
    ramp[0] = background;
    ramp[255] = colour;
    row_kernels().two_color_ramp = ramp;
}

void reset_two_color_ramp() {
    // Withdrawn before the block is freed, so the kernels keep no pointer to it.
    if (row_kernels().two_color_ramp == ramp) row_kernels().two_color_ramp = nullptr;
    if (ramp) DisposePtr(reinterpret_cast<Ptr>(ramp));
    ramp = nullptr;
}
