/*
 * Shifts a colour at random in HLS and turns it back to RGB. Both RGB entry points end in
 * varied_color_hls, which works in 16.16 fractions and draws one random number each for hue,
 * saturation and lightness, in that order. Hue goes round a circle; the other two stop at 0 and 1.
 */
#include "colour/varied_colour.h"

#include <algorithm>

#include "base/random.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "picture/pixelops/colour_math.h"
#include "platform/core/fixmath.h"

namespace {

constexpr Fixed kOne = 0x10000;
Fixed clamp_unit(int64_t v) { return Fixed(std::clamp<int64_t>(v, 0, kOne)); }
Fixed random_fraction() { return Fixed(random_word()); }

}  // namespace

uint32_t varied_color(uint32_t base) { return varied_color_hls(rgb_to_hls(base)); }

uint32_t varied_color_hls(uint32_t hls) {
    const method_block& m = brush_variant().method;
    // Hue divides by 256 because step 256 is step 0 again; the other two divide by 255 so that a
    // full byte is exactly 1.0.
    Fixed hue = FixRatio(int16_t((hls >> 24) & 0xFF), 256);
    Fixed sat = FixRatio(int16_t((hls >> 16) & 0xFF), 255);
    Fixed light = FixRatio(int16_t((hls >> 8) & 0xFF), 255);
    // Round the colour circle, as often as a variability past its slider takes it.
    int64_t turned = (int64_t(hue) + FixMul(2 * random_fraction() - kOne, m.hue_variability)) % kOne;
    // The remainder keeps a negative sign, so -0x4000 becomes 0xC000.
    hue = Fixed(turned < 0 ? turned + kOne : turned);
    sat = clamp_unit(int64_t(sat) + FixMul(2 * random_fraction() - kOne, m.saturation_variability));
    light = clamp_unit(int64_t(light) + FixMul(2 * random_fraction() - kOne, m.value_variability));
    // A hue just under 1.0 rounds to 256, which the mask turns into 0.
    uint32_t hb = uint32_t((FixMul(hue, 256 << 16) + 0x8000) >> 16) & 0xFF;
    uint32_t sb = uint32_t((FixMul(sat, 255 << 16) + 0x8000) >> 16);
    uint32_t lb = uint32_t((FixMul(light, 255 << 16) + 0x8000) >> 16);
    return hls_to_rgb((hb << 24) | (sb << 16) | (lb << 8)) & 0xFFFFFF;
}

uint32_t varied_current_color() { return varied_color(current_colors().current_color & 0xFFFFFF); }
