// The per-pixel rules of the colour effects against values worked by hand: the colour mask's
// bands, the shift tables and hue steps of adjust colours, the overlay, dye concentration,
// screen and video-legal rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "effects/colour/adjust_colours.h"
#include "effects/colour/colour_mask.h"
#include "effects/colour/surface_effects.h"
#include "effects/colour/video_legal.h"
#include "picture/pixelops/blend_noise.h"
#include "picture/pixelops/colour_math.h"
#include "picture/pixelops/density_tables.h"
#include "colour_effects_fixture.h"

namespace {

int channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }
int max_channel_change(uint32_t a, uint32_t b) {
    int d = 0;
    for (int s : {0, 8, 16}) d = std::max(d, std::abs(channel(a, s) - channel(b, s)));
    return d;
}
uint16_t hue_of(uint32_t p) {
    hsl12_triple t{};
    rgb_to_hsl12(p, &t);
    return t.hue;
}

// The defaults' bands: hue 0.2 of the scale (818 steps) with a soft edge as wide again.
const Fixed default_bands[6] = {13107, 65536, 65536, 65536, 65536, 65536};

TEST(colour_mask_rule, TheMaskColourFarHuesTheWrapAndGreys) {
    membership_tables t;
    const uint32_t blue = 0x0000FF;
    build_band_tables(&t, blue, default_bands);
    EXPECT_EQ(pixel_membership(t, blue), 65536);
    // Yellow lies 2047 steps from blue, past 818 + 818.
    EXPECT_EQ(hue_of(0xFFFF00), 2047);
    EXPECT_EQ(pixel_membership(t, 0xFFFF00), 0);
    // The band round hue 0 is symmetric across the wrap, and ends after 1636 steps.
    for (int k = 1; k <= 2047; ++k) ASSERT_EQ(t.hue[4096 - k], t.hue[k]) << k;
    EXPECT_GT(t.hue[1500], 0);
    EXPECT_EQ(t.hue[1636], 0);
    EXPECT_EQ(t.hue[1637], 0);
    EXPECT_EQ(t.hue[4096 - 1637], 0);
    // At t = 0.5 of the edge the falloff gives one half.
    EXPECT_EQ(membership_falloff(32768), 32768);
    EXPECT_EQ(membership_falloff(65536), 0);
    // A grey has hue 0: in hue it counts as blue.
    EXPECT_EQ(hue_of(0x808080), 0);
    EXPECT_EQ(t.hue[hue_of(0x808080)], 65536);
    membership_tables red;
    build_band_tables(&red, 0xFF0000, default_bands);
    EXPECT_GT(pixel_membership(t, 0x808080), pixel_membership(red, 0x808080));
    // An edge of 0 keeps the band's last step inside it.
    build_membership_tables(&t, blue, 100, 0, 4095, 0, 4095, 0);
    EXPECT_EQ(t.hue[100], 65536);
    EXPECT_EQ(t.hue[101], 0);
    EXPECT_EQ(t.hue[4096 - 100], 65536);
}

TEST(adjust_colours_rule, ShiftTablesAndHueSteps) {
    int16_t t[4096];
    build_saturation_table(t, 0);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(t[i], i);
    build_saturation_table(t, -shift_limit);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(t[i], 0) << i;
    // Raising saturation keeps the ends and lifts the middle.
    build_saturation_table(t, 45416);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[4095], 4095);
    EXPECT_GT(t[2048], 2048);
    build_lightness_table(t, -45416);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[4095], 4095);
    EXPECT_LT(t[2048], 2048);
    // Half a turn either way is the same step; a modulated amount truncates toward zero on
    // both sides, so the two differ by one.
    const Fixed plus = 32768, minus = -32767;  // 0.5 and -0.5 as the settings give them
    EXPECT_EQ(hue_step(plus, true, 0), -2048);
    EXPECT_EQ(hue_step(minus, true, 0), -2048);
    EXPECT_EQ(hue_step(plus, false, 255) & 4095, 2048);
    EXPECT_EQ(hue_step(minus, false, 255) & 4095, 2048);
    EXPECT_EQ(hue_step(plus, false, 0), 0);
    EXPECT_EQ(hue_step(plus, false, 128), 1028);   // 16448 >> 4
    EXPECT_EQ(hue_step(minus, false, 128), -1028); // -16447 >> 4
}

class colour_effect_rules : public colour_effects_fixture {};

TEST_F(colour_effect_rules, OverlayCoverDensityAndPushingAway) {
    reset_blend_noise();
    const uint32_t k = 0x2060C0;
    for (uint32_t p : {0x00000000u, 0x7F102030u, 0xFFFFFFFFu, 0x12C08040u}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(overlay_pixel(p, k, 0, false, true, true, 0), p);
        const uint32_t full = overlay_pixel(p, k, 65535, false, true, true, 0);
        EXPECT_LE(max_channel_change(full, k), 1);
        EXPECT_EQ(full >> 24, p >> 24);
        // An empty mask as the source weighs every pixel 0, in either model.
        EXPECT_EQ(overlay_pixel(p, k, 65535, false, true, false, 0), p);
        EXPECT_EQ(overlay_pixel(p, k, 65535, false, false, false, 0), p);
    }
    // Pushed half away from 0x20, 0x60, 0xC0: red 0x10 to 0x08, green 0x80 to 0x90, blue 0xF0
    // to 0x108, clamped.
    EXPECT_EQ(overlay_pixel(0x801080F0u, k, 32768, true, true, true, 0), 0x800890FFu);
}

TEST_F(colour_effect_rules, DyeConcentrationUniformZeroAndInverted) {
    const uint32_t p = 0x33406080;
    EXPECT_EQ(dye_weight(1.0), 8192);
    EXPECT_EQ(dye_weight(8.0), 65535);
    EXPECT_EQ(dye_weight(12.0), 65535);
    EXPECT_EQ(dye_weight(-1.0), 0);
    EXPECT_EQ(dye_pixel(p, 8192, 0, true, 9), dye_pixel(p, 8192, 60000, true, 200));
    EXPECT_EQ(dye_pixel(p, 0, 0, true, 0), 0x33FFFFFFu);
    // Unchanged density at 1.0.
    EXPECT_EQ(dye_pixel(p, 8192, 8192, true, 0) & 0xFFFFFF, table_blend_scaled(0xFFFFFF, p, 8192));
    // Minimum above maximum: a bright source gets the lower concentration, the lighter result.
    const uint32_t bright = dye_pixel(p, 4096, 16384, false, 255), dark = dye_pixel(p, 4096, 16384, false, 0);
    EXPECT_GT(channel(bright, 0), channel(dark, 0));
}

TEST(screen_rule, ThresholdsAtTheDefaultsAndTheEnds) {
    const uint32_t colours[3] = {0xFFFFFF, 0x008000, 0x000000};
    EXPECT_EQ(screen_threshold(1.1), 281);
    EXPECT_EQ(screen_threshold(0.8), 204);
    EXPECT_EQ(screen_threshold(1e9), 32767);
    EXPECT_EQ(screen_threshold(-1e9), -32768);
    for (int g = 0; g < 256; g += 5)
        for (int m = 0; m < 256; m += 3) {
            const uint32_t p = 0xAB000000u | uint32_t(g) * 0x010101u;
            const int v = g + m;
            const uint32_t want = v > 281 ? 0xFFFFFF : v >= 205 ? 0x008000 : 0x000000;
            ASSERT_EQ(screen_pixel(p, uint8_t(m), 281, 204, colours), 0xAB000000u | want) << g << " " << m;
            ASSERT_EQ(screen_pixel(p, uint8_t(m), 0, 0, colours) & 0xFFFFFF, v == 0 ? 0u : 0xFFFFFFu);
            ASSERT_NE(screen_pixel(p, uint8_t(m), 200, 300, colours) & 0xFFFFFF, 0x008000u);
        }
}

TEST(video_legal_rule, GreysStaySaturatedRedDarkensAndTinyFactorsGiveBlack) {
    video_legal_tables t;
    for (int16_t system : {1, 2}) {
        build_video_legal_tables(&t, system);
        EXPECT_EQ(t.composite_limit, system == 1 ? 9963 : 9830);
        EXPECT_EQ(t.chroma_limit, system == 1 ? 4428 : 4096);
        EXPECT_EQ(t.gamma, system == 1 ? 144179 : 183501);
        std::vector<uint32_t> greys, out(256);
        for (uint32_t g = 0; g < 256; ++g) greys.push_back((g << 24) | g * 0x010101u);
        limit_video_row(t, greys.data(), out.data(), 256);
        EXPECT_EQ(out, greys) << system;
    }
    build_video_legal_tables(&t, 1);
    // Red's chroma: 4881 and 1730, about 5178 together, past 4428.
    EXPECT_EQ(t.table[3][255], 4881);
    EXPECT_EQ(t.table[6][255], 1730);
    EXPECT_NEAR(isqrt_table(4881 * 4881 + 1730 * 1730), 5178, 1);
    const uint32_t red = 0x5AFF0000;
    uint32_t out = 0;
    limit_video_row(t, &red, &out, 1);
    EXPECT_EQ(out & 0xFF00FFFFu, 0x5A000000u);
    // k = 4428 / 5178 raised to 2.2: about 0.708 of 255.
    EXPECT_NEAR(channel(out, 16), 255 * std::pow(4428.0 / 5178.0, 2.2), 2);
    // A limit so small that the factor falls under 20/65536: black, the top byte kept.
    t.chroma_limit = 1;
    t.chroma_limit_squared = 1;
    limit_video_row(t, &red, &out, 1);
    EXPECT_EQ(out, 0x5A000000u);
    for (int32_t v : {1, 2, 3, 4, 99, 100, 65535, 1 << 20, 26810224, 536870912}) {
        const double r = std::sqrt(double(v));
        EXPECT_NEAR(isqrt_table(v), r, 1.0) << v;
    }
    EXPECT_EQ(isqrt_table(0), 0);
    EXPECT_EQ(isqrt_table(-5), 0);
}

}  // namespace
