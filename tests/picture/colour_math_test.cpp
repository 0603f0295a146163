/*
 * Checks the pixel colour arithmetic: blends dithered with noise, extrapolation, and conversions
 * between RGB and HLS, HSV and a 12-bit HSL. The dithered blends draw their noise from one global
 * ring and advance its cursor, so the fixture fills the ring with known values and the tests
 * rewind the cursor wherever a result depends on it. The conversions are held to hand-worked
 * values and then, over every 24-bit input, to plain step-by-step versions kept here. Results are
 * compared bit for bit, so truncation and the order of operations are part of what is tested.
 */
#include "picture/pixelops/colour_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Nothing is masked, so each component must already be 0 to 255; the mask byte on top stays 0.
uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
    return (r << 16) | (g << 8) | b;
}
// Takes the bytes from the top down. An RGB pixel has its mask byte first, while the HLS and HSV
// forms have hue first and the mask last.
uint32_t packed(uint32_t hi, uint32_t b2, uint32_t b1, uint32_t lo) {
    return (hi << 24) | (b2 << 16) | (b1 << 8) | lo;
}

// The conversions written out step by step, with branches and integer divisions, against
// which the library's branch-free forms are checked over every input.
namespace reference {

// Limits the upper end only; a negative value passes through.
int32_t cap(int32_t v) {
    return v > 255 ? 255 : v;
}

// Example: (200, 100, 50) has l = 251 >> 1 = 125 and delta 150, so s = 38400 / 250 = 153 and h =
// (300 + 50) x 256 / 900 = 99.
uint32_t rgb_to_hls(uint32_t p) {
    int32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    int32_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
    int32_t l = (mx + mn + 1) >> 1, delta = mx - mn, s = 0, h = 0;
    if (delta != 0) {
        // Full saturation comes to 256, as for pure red with 255 x 256 / 255, and would spill out
        // of its byte without the cap. Greys skip this block, since delta 0 would divide by zero
        // in the hue.
        s = cap((delta * 256) / (l <= 128 ? mx + mn : 511 - (mx + mn)));
        if (r == mx)
            h = (2 * delta + g - b) * 256 / (6 * delta);
        else if (g == mx)
            h = (4 * delta + b - r) * 256 / (6 * delta);
        else
            h = (r - g) * 256 / (6 * delta);
    }
    // With blue largest and green above red the hue is negative; the mask wraps it round the
    // circle, -16 becoming 240.
    return packed(uint32_t(h) & 255, uint32_t(s), uint32_t(l), p >> 24);
}

// Example: h 99, s 153, l 125 gives m2 = 409 x 125 >> 8 = 199, m1 = 250 - 199 = 51 and d = 148;
// green is 51 + (14 x 6 x 148 >> 8) = 99, so the pixel is (199, 99, 51).
uint32_t hls_to_rgb(uint32_t x) {
    int32_t h = x >> 24, s = (x >> 16) & 255, l = (x >> 8) & 255;
    int32_t m2 = l <= 128 ? ((s + 256) * l) >> 8 : s - ((s * l) >> 8) + l;
    // d is taken before the caps below. At s and l both 255, m2 is 256 and m1 is 254, so d is 2
    // although the capped values differ by 1.
    int32_t m1 = 2 * l - m2, d = m2 - m1, r, g, b;
    m2 = cap(m2), m1 = cap(m1);
    // Six bands of hue, running from blue through red and green back to blue. In each, one channel
    // holds m2, one holds m1 and the third ramps between them. The third band shifts by 8 where
    // the others divide by 255, and the results depend on that.
    if (h < 43)
        r = cap(m1 + (6 * d * h) / 255), g = m1, b = m2;
    else if (h < 85)
        r = m2, g = m1, b = cap(m1 + 2 * d - (6 * d * h) / 255);
    else if (h < 128)
        r = m2, g = m1 + (((h - 85) * 6 * d) >> 8), b = m1;
    else if (h < 171)
        r = cap(m1 + 4 * d - (6 * d * h) / 255), g = m2, b = m1;
    else if (h < 213)
        r = m1, g = m2, b = cap(m1 + (6 * d * h) / 255 - 4 * d);
    else
        r = m1, g = cap(m1 + 6 * d - (6 * d * h) / 255), b = m2;
    return packed(x & 255, uint32_t(r), uint32_t(g), uint32_t(b));
}

// Here the offsets 85 and 171 are added after the division, while HLS has them inside it, so the
// hues can differ by one: pure green is 171 here and 170 there.
uint32_t rgb_to_hsv(uint32_t p) {
    int32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    int32_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
    int32_t delta = mx - mn, s = 0, h = 0;
    if (delta != 0) s = (delta * 255) / mx;
    // s is nonzero whenever delta is, because delta x 255 is at least 255 and mx at most 255. This
    // test therefore also keeps delta 0 out of the divisions.
    if (s != 0) {
        if (r == mx)
            h = (g - b) * 256 / (6 * delta) + 85;
        else if (g == mx)
            h = (b - r) * 256 / (6 * delta) + 171;
        else
            h = (r - g) * 256 / (6 * delta);
    }
    return packed(uint32_t(h) & 255, uint32_t(s), uint32_t(mx), p >> 24);
}

// Example: h 99, s 191, v 200 gives m = 38200 / 255 = 149, lo = 51 and k = 894; green is 51 + (14
// x 894 >> 8) = 99.
uint32_t hsv_to_rgb(uint32_t x) {
    int32_t h = x >> 24, s = (x >> 16) & 255, v = (x >> 8) & 255;
    int32_t m = (s * v) / 255, lo = v - m, k = 6 * m, r, g, b;
    // No cap is needed: the hue's distance into a ramp is at most 42, and 42 x 6 x m >> 8 never
    // exceeds m, so the channel stays between lo and v.
    if (h < 43)
        r = lo + ((h * k) >> 8), g = lo, b = v;
    else if (h < 85)
        r = v, g = lo, b = lo + (((85 - h) * k) >> 8);
    else if (h < 128)
        r = v, g = lo + (((h - 85) * k) >> 8), b = lo;
    else if (h < 171)
        r = lo + (((170 - h) * k) >> 8), g = v, b = lo;
    else if (h < 213)
        r = lo, g = v, b = lo + (((h - 171) * k) >> 8);
    else
        r = lo, g = lo + (((255 - h) * k) >> 8), b = v;
    return packed(x & 255, uint32_t(r), uint32_t(g), uint32_t(b));
}

}  // namespace reference

// Every test starts from a ring it knows: all entries `low` except entry 1, which is `high`.
class picture_colour : public ::testing::Test {
protected:
    // The two values are about 1/6 and 5/6 of 32768, the unit that the blend's shift by 15 divides
    // by.
    void SetUp() override { fill(5461, 27306); }
    // The ring is global, so it is put back for whatever test runs next.
    void TearDown() override { reset_blend_noise(); }
    static void fill(uint32_t low, uint32_t high) {
        for (auto& n : blend_noise_ring.ring) n = low;
        blend_noise_ring.ring[1] = high;
        blend_noise_ring.cursor = 0;
    }
};

TEST_F(picture_colour, DitheredBlendIsExactAtTheEndWeights) {
    // Every channel pair, under both extremes of the noise.
    for (uint32_t noise : {5461u, 27306u}) {
        for (auto& n : blend_noise_ring.ring) n = noise;
        for (uint32_t x = 0; x < 256; ++x) {
            for (uint32_t y = 0; y < 256; ++y) {
                // Red alone runs through every pair of x and y; the other channels vary along with
                // it.
                uint32_t a = packed(0xA5, x, y, 255 - x);
                uint32_t b = packed(0x3C, y, 255 - y, x);
                ASSERT_EQ(blend_rgb_dithered(a, b, 0), a & 0xFFFFFF) << x << "," << y;
                // Weight 65535 halves to 32767, just short of 1.0. For a difference of 255 the
                // product is 255 too small, which a noise of at least 5461 makes up; for -255 it
                // is 255 too large, and 27306 + 255 still stays under 32768.
                ASSERT_EQ(blend_rgb_dithered(a, b, 65535), b & 0xFFFFFF) << x << "," << y;
                ASSERT_EQ(blend_argb_dithered(a, b, 0), a);
                ASSERT_EQ(blend_argb_dithered(a, b, 65535), b);
            }
        }
    }
}

TEST_F(picture_colour, DitheredBlendMidWeights) {
    // Worked by hand: c = a + (((b - a) * (w >> 1) + noise) >> 15), the shift arithmetic.
    struct Case {
        uint32_t a, b;
        uint16_t weight;
        uint32_t low_noise, high_noise;  // results with noise 5461 and 27306
    };
    // First row, red: -255 x 24576 + 5461 shifts down to -192, giving 63, and with 27306 to -191,
    // giving 64. In the third row 10 x 500 + 27306 is still below 32768, so neither noise moves
    // the colour.
    const Case cases[] = {
        {rgb(255, 0, 10), rgb(0, 255, 20), 49152, rgb(63, 191, 17), rgb(64, 192, 18)},
        {rgb(0, 255, 0), rgb(255, 0, 255), 32768, rgb(127, 127, 127), rgb(128, 128, 128)},
        {rgb(10, 10, 10), rgb(20, 20, 20), 1000, rgb(10, 10, 10), rgb(10, 10, 10)},
        {packed(0x80, 1, 2, 3), packed(0x40, 1, 2, 3), 30000, rgb(1, 2, 3), rgb(1, 2, 3)},
    };
    for (const Case& c : cases) {
        blend_noise_ring.cursor = 0;  // entry 0 is low, entry 1 high
        EXPECT_EQ(blend_rgb_dithered(c.a, c.b, c.weight), c.low_noise);
        EXPECT_EQ(blend_rgb_dithered(c.a, c.b, c.weight), c.high_noise);
    }
    // The mask byte goes with the colour in the four-byte blend, under the same noise value.
    blend_noise_ring.cursor = 0;
    EXPECT_EQ(blend_argb_dithered(packed(255, 0, 255, 0), packed(0, 255, 0, 0), 32768),
              packed(127, 127, 127, 0));
    EXPECT_EQ(blend_argb_dithered(packed(255, 0, 255, 0), packed(0, 255, 0, 0), 32768),
              packed(128, 128, 128, 0));
}

TEST_F(picture_colour, RowBlendTakesTheNoiseLikeSingleBlends) {
    // Random ring, a row that wraps the ring twice, starting mid-ring, in place.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    // Keeps the noise within 5461 to 27306, the range between the fixture's two values.
    for (auto& n : blend_noise_ring.ring) n = 5461 + (next() >> 8) % 21846;
    const int count = 500;
    std::vector<uint32_t> a(count), b(count), expect(count);
    for (int i = 0; i < count; ++i) a[i] = next(), b[i] = next();
    blend_noise_ring.cursor = 150;
    // The single blends must run first, because the row call below overwrites a with its result.
    for (int i = 0; i < count; ++i) expect[i] = blend_rgb_dithered(a[i], b[i], 40000);
    uint32_t cursor_after = blend_noise_ring.cursor;
    // The ring has 191 entries: 650 % 191 = 77.
    EXPECT_EQ(cursor_after, uint32_t((150 + count) % 191));

    blend_noise_ring.cursor = 150;
    blend_rgb_dithered_row(a.data(), b.data(), a.data(), count, 40000);
    EXPECT_EQ(a, expect);
    EXPECT_EQ(blend_noise_ring.cursor, cursor_after);

    // A zero or negative count must take no noise.
    blend_rgb_dithered_row(a.data(), b.data(), a.data(), 0, 40000);
    blend_rgb_dithered_row(a.data(), b.data(), a.data(), -3, 40000);
    EXPECT_EQ(blend_noise_ring.cursor, cursor_after);
}

TEST_F(picture_colour, ExtrapolationMovesAwayAndClamps) {
    struct Case {
        uint32_t a, b;
        uint16_t weight;
        uint32_t expect;
    };
    // The step is subtracted instead of added. First row, red: 100 - (100 x 16384 >> 15) = 50, and
    // green goes the other way to 150. In the second, red would reach 400 and green -154, so both
    // are clamped.
    const Case cases[] = {
        {rgb(100, 100, 100), rgb(200, 0, 100), 32768, rgb(50, 150, 100)},
        {rgb(200, 50, 0), rgb(0, 255, 0), 65535, rgb(255, 0, 0)},
        {rgb(100, 0, 0), rgb(99, 0, 0), 65535, rgb(101, 0, 0)},  // -32767 >> 15 is -1
        {packed(0xFF, 1, 2, 3), rgb(9, 9, 9), 0, rgb(1, 2, 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(extrapolate_rgb(c.a, c.b, c.weight), c.expect);
    EXPECT_EQ(blend_noise_ring.cursor, 0u);  // no noise taken
}

TEST_F(picture_colour, HueCircle) {
    struct Case {
        uint32_t pixel, hsv, hls;
    };
    const Case cases[] = {
        {rgb(0, 0, 255), packed(0, 255, 255, 0), packed(0, 255, 128, 0)},
        {rgb(255, 0, 0), packed(85, 255, 255, 0), packed(85, 255, 128, 0)},
        {rgb(0, 255, 0), packed(171, 255, 255, 0), packed(170, 255, 128, 0)},
        // red wins the tie: HLS (2 x 255 + 0 - 255) x 256 / 1530 = 42, HSV -255 x 256 / 1530
        // truncated to -42, plus 85
        {rgb(255, 0, 255), packed(43, 255, 255, 0), packed(42, 255, 128, 0)},
        // a negative hue wraps: -100 x 256 / 1530 = -16, kept as 240
        {rgb(0, 100, 255), packed(240, 255, 255, 0), packed(240, 255, 128, 0)},
        {rgb(200, 100, 50), packed(99, 191, 200, 0), packed(99, 153, 125, 0)},
        {packed(0x7E, 200, 100, 50), packed(99, 191, 200, 0x7E), packed(99, 153, 125, 0x7E)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rgb_to_hsv(c.pixel), c.hsv) << std::hex << c.pixel;
        EXPECT_EQ(rgb_to_hls(c.pixel), c.hls) << std::hex << c.pixel;
    }
}

TEST_F(picture_colour, ConversionsBack) {
    struct Case {
        uint32_t packed_form, pixel;
    };
    // The way back is not exact, since both directions truncate: (200, 100, 50) returns as (200,
    // 99, 51), and hue 240 gives green 15 x 1530 >> 8 = 89 where 100 went in.
    const Case hsv[] = {
        {packed(0, 255, 255, 0), rgb(0, 0, 255)},
        {packed(85, 255, 255, 0), rgb(255, 0, 0)},
        {packed(171, 255, 255, 0), rgb(0, 255, 0)},
        {packed(99, 191, 200, 0x33), packed(0x33, 200, 99, 51)},
        {packed(240, 255, 255, 0), rgb(0, 89, 255)},
    };
    for (const Case& c : hsv) EXPECT_EQ(hsv_to_rgb(c.packed_form), c.pixel) << std::hex << c.pixel;
    // Pure red returns as (255, 1, 1): lightness 128 gives m2 = 511 x 128 >> 8 = 255 and m1 = 256
    // - 255 = 1.
    const Case hls[] = {
        {packed(85, 255, 128, 0), rgb(255, 1, 1)},
        {packed(99, 153, 125, 0x44), packed(0x44, 199, 99, 51)},
    };
    for (const Case& c : hls) EXPECT_EQ(hls_to_rgb(c.packed_form), c.pixel) << std::hex << c.pixel;
}

TEST_F(picture_colour, GreysRoundTripExactly) {
    for (uint32_t v = 0; v < 256; ++v) {
        uint32_t grey = packed(255 - v, v, v, v);
        // Lightness is (2v + 1) >> 1 = v, and with saturation 0 all three channels come back as v,
        // so greys lose nothing. The mask byte differs from v, except that no v equals 255 - v, so
        // a mix-up would show.
        ASSERT_EQ(rgb_to_hls(grey), packed(0, 0, v, 255 - v));
        ASSERT_EQ(rgb_to_hsv(grey), packed(0, 0, v, 255 - v));
        ASSERT_EQ(hls_to_rgb(rgb_to_hls(grey)), grey);
        ASSERT_EQ(hsv_to_rgb(rgb_to_hsv(grey)), grey);
    }
}

// The first input at which a row conversion differs from the step-by-step form, or -1.
template <typename Row, typename Pixel>
int64_t first_difference(Row row, Pixel reference_form, const std::vector<uint32_t>& in,
                         bool in_place) {
    std::vector<uint32_t> out(in.size());
    if (in_place) {
        out = in;
        row(out.data(), out.data(), int32_t(in.size()));
    } else {
        row(in.data(), out.data(), int32_t(in.size()));
    }
    // Returns the input itself, not its index. Widened from 32 unsigned bits it is never negative,
    // so it cannot be taken for the -1 of a full match.
    for (size_t i = 0; i < in.size(); ++i)
        if (out[i] != reference_form(in[i])) return int64_t(in[i]);
    return -1;
}

TEST_F(picture_colour, ConversionsMatchTheStepByStepFormsEverywhere) {
    // Every 24-bit input, a row of 4096 at a time, with a mask byte that varies along the row.
    const int n = 4096;
    std::vector<uint32_t> pixels(n), forms(n);
    for (uint32_t base = 0; base < (1u << 24); base += n) {
        for (int i = 0; i < n; ++i) {
            // 37 is odd, so the mask runs through all 256 values in every 256 pixels.
            uint32_t mask = uint32_t(i * 37) & 255;
            pixels[i] = (base + uint32_t(i)) | (mask << 24);
            // These forms include hue, saturation and lightness combinations that no RGB pixel
            // converts to.
            forms[i] = ((base + uint32_t(i)) << 8) | mask;  // hue on top, mask below
        }
        // Every second row is converted in place, so both ways of calling are covered without
        // doubling the run.
        bool in_place = (base / n) % 2 == 1;
        ASSERT_EQ(first_difference(rgb_to_hls_row, reference::rgb_to_hls, pixels, in_place), -1);
        ASSERT_EQ(first_difference(rgb_to_hsv_row, reference::rgb_to_hsv, pixels, in_place), -1);
        ASSERT_EQ(first_difference(hls_to_rgb_row, reference::hls_to_rgb, forms, in_place), -1);
        ASSERT_EQ(first_difference(hsv_to_rgb_row, reference::hsv_to_rgb, forms, in_place), -1);
        // The single calls share the row bodies; a sample of them.
        for (int i = 0; i < n; i += 251) {
            ASSERT_EQ(rgb_to_hls(pixels[i]), reference::rgb_to_hls(pixels[i]));
            ASSERT_EQ(rgb_to_hsv(pixels[i]), reference::rgb_to_hsv(pixels[i]));
            ASSERT_EQ(hls_to_rgb(forms[i]), reference::hls_to_rgb(forms[i]));
            ASSERT_EQ(hsv_to_rgb(forms[i]), reference::hsv_to_rgb(forms[i]));
        }
    }
}

TEST_F(picture_colour, Hsl12) {
    struct Case {
        uint32_t colour;
        hsl12_triple hsl;
    };
    // Each component runs from 0 to 4095, with blue at hue 0, red at a third of the circle (1365)
    // and green at two thirds (2731).
    const Case cases[] = {
        {rgb(255, 255, 255), {0, 0, 4095}},
        {packed(0xFF, 0, 0, 0), {0, 0, 0}},  // the top byte is ignored
        {rgb(0, 0, 255), {0, 4095, 2048}},
        {rgb(255, 0, 0), {1365, 4095, 2048}},
        {rgb(0, 255, 0), {2731, 4095, 2048}},
        {rgb(255, 255, 0), {2047, 4095, 2048}},
        {rgb(0, 255, 255), {3413, 4095, 2048}},  // a green-blue tie counts as green
        {rgb(200, 100, 50), {1592, 2457, 2007}},
    };
    for (const Case& c : cases) {
        hsl12_triple t{};
        rgb_to_hsl12(c.colour, &t);
        EXPECT_EQ(t.hue, c.hsl.hue) << std::hex << c.colour;
        EXPECT_EQ(t.saturation, c.hsl.saturation) << std::hex << c.colour;
        EXPECT_EQ(t.lightness, c.hsl.lightness) << std::hex << c.colour;
    }
    EXPECT_EQ(hsl12_to_rgb({1365, 4095, 2048}), rgb(255, 0, 0));
    // The finer steps bring this colour back exactly, where the 8-bit forms return 99 and 51 for
    // green and blue.
    EXPECT_EQ(hsl12_to_rgb({1592, 2457, 2007}), rgb(200, 100, 50));
    EXPECT_EQ(hsl12_to_rgb({0, 0, 4095}), rgb(255, 255, 255));
    // Lightness 0 must be black whatever the hue and saturation.
    for (uint16_t h = 0; h < 4096; h += 13)
        for (uint16_t s = 0; s < 4096; s += 105) ASSERT_EQ(hsl12_to_rgb({h, s, 0}), 0u);
    // Components out of range give some colour and nothing worse.
    for (uint32_t v : {4096u, 30000u, 65535u}) {
        uint16_t x = uint16_t(v);
        // Just the clear top byte is required here; the colour itself is left open.
        EXPECT_EQ(hsl12_to_rgb({x, x, x}) >> 24, 0u);
    }
}

}  // namespace
