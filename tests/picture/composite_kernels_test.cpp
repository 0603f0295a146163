#include "picture/pixelops/composite_kernels.h"

#include <gtest/gtest.h>

#include <vector>

#include "picture/pixelops/blend_noise.h"
#include "picture/pixelops/colour_math.h"
#include "picture/pixelops/composite_mask_blends.h"
#include "picture/pixelops/density_tables.h"
#include "base/random.h"

namespace {

// Every noise value 16384: a blend at W = 65535 lands exactly on its target and the other
// weights give values worked out by hand.
class picture_composite : public ::testing::Test {
protected:
    void SetUp() override {
        reset_composite_state();
        set_noise(16384);
    }
    void TearDown() override {
        reset_composite_state();
        reset_blend_noise();
        reset_blend_tables();
        random_reset();
    }
    static void set_noise(uint32_t n) {
        for (auto& v : blend_noise_ring.ring) v = n;
        blend_noise_ring.cursor = 0;
    }
    static uint32_t run(composite_kernel k, uint32_t dst, uint32_t src, uint16_t op) {
        composite_state.opacity = op;
        k(&dst, &src, 1);
        return dst;
    }
};

// Destination (red 200, green 100, blue 30, mask 0x5A), source (50, 150, 250): the target of
// each method, reached exactly through the plain variant at opacity 65535.
TEST_F(picture_composite, MethodTargetsAtFullWeight) {
    const uint32_t dst = 0x5AC8641E, src = 0x003296FA;
    struct Case {
        int method;
        uint32_t expected;
    } cases[] = {
        {0, 0x5A3296FA},  // the source
        {8, 0x5A3296FA},
        {2, 0x5A076DDF},  // HLS hue and saturation 235, 242 of the source, lightness 115
        {3, 0x5A379BE1},  // 255 - destination
        {4, 0x5A273A1D},  // s d >> 8
        {11, 0x5A273A1D},
        {5, 0x5A3296FA},   // source luma 13100 > 12230
        {6, 0x5A6FC71F},   // hue 150 (the source's lightness), saturation 189, lightness 115
        {12, 0x5AD3C0FB},  // screen
        {13, 0x5AA6753A},  // overlay
        {14, 0x5AAA6A53},  // soft light, red 200 - 30 (truncated toward zero)
        {15, 0x5A4E7FF6},  // hard light
        {17, 0x5A32641E},  // darken
        {18, 0x5AC896FA},  // lighten
        {19, 0x5A9731DB},  // |(s x 65535 >> 16) - d|: 49, 149, 249 against 200, 100, 30
        {21, 0x5A1F6EC8},  // HSV hue 235 with saturation 216, value 200
        {22, 0x5AC86728},  // saturation 204 with hue 102, value 200
        {23, 0x5A2873C8},  // hue 235, saturation 204, value 200
        {24, 0x5AFA7B27},  // value 250 with hue 102, saturation 216
    };
    for (const Case& c : cases) {
        composite_kernel k = composite_method_kernel(c.method, 7);
        ASSERT_NE(k, nullptr) << c.method;
        EXPECT_EQ(run(k, dst, src, 65535), c.expected) << "method " << c.method;
    }
}

// Every channel pair of the per-channel methods against the formulas written out plainly.
TEST_F(picture_composite, ChannelMethodsOverEveryChannelPair) {
    auto overlay = [](int d, int s) {
        return d < 128 ? 2 * s * d / 255 : 255 - (255 - s) * (511 - 2 * d) / 255;
    };
    auto soft_light = [](int d, int s) {
        int x = s < 128 ? d : 255 - d;
        return d + (s - 128) * x / 510;
    };
    auto hard_light = [](int d, int s) {
        return s < 128 ? 2 * s * d / 255 : 255 - (511 - 2 * s) * (255 - d) / 255;
    };
    auto screen = [](int d, int s) { return 255 - (255 - s) * (255 - d) / 255; };
    auto multiply = [](int d, int s) { return s * d >> 8; };
    auto darken = [](int d, int s) { return s < d ? s : d; };
    auto lighten = [](int d, int s) { return s > d ? s : d; };
    struct Case {
        int method;
        int (*f)(int, int);
    } cases[] = {{4, multiply},    {12, screen}, {13, overlay}, {14, soft_light},
                 {15, hard_light}, {17, darken}, {18, lighten}};
    for (const Case& c : cases) {
        for (int d = 0; d < 256; ++d) {
            // Red runs over every source value; green and blue take it reversed and shifted.
            std::vector<uint32_t> dst(256), src(256), expected(256);
            for (int s = 0; s < 256; ++s) {
                int s2 = 255 - s, s3 = (s + 77) & 255;
                dst[size_t(s)] = 0xA5000000u | uint32_t(d) * 0x010101u;
                src[size_t(s)] = uint32_t(s << 16 | s2 << 8 | s3);
                expected[size_t(s)] =
                    0xA5000000u | uint32_t(c.f(d, s) << 16 | c.f(d, s2) << 8 | c.f(d, s3));
            }
            composite_state.opacity = 65535;
            composite_method_kernel(c.method, 7)(dst.data(), src.data(), 256);
            ASSERT_EQ(dst, expected) << "method " << c.method << " destination " << d;
        }
    }
}

TEST_F(picture_composite, MethodsWithoutKernel) {
    for (int m : {7, 10, 16, 20, 25, 63, -1})
        for (int v = 1; v <= 9; ++v) EXPECT_EQ(composite_method_kernel(m, v), nullptr) << m;
    EXPECT_EQ(composite_method_kernel(12, 0), nullptr);
    EXPECT_EQ(composite_method_kernel(12, 10), nullptr);
}

// Source mask 64, destination mask 128, opacity 32768: P of each variant and W = P x op >> 16.
// Destination colour (0, 100, 255), source (255, 200, 0).
TEST_F(picture_composite, DefaultMethodWeightsOfEveryVariant) {
    const uint32_t dst = 0x800064FF, src = 0x40FFC800;
    struct Case {
        composite_kernel with_opacity, without;
        uint32_t at_half, at_full;  // op 32768; without opacity (W = P)
    } cases[] = {
        // W 24543 | P 49087 = 191 x 257
        {blend_row_normal_opacity, blend_row_normal, 0x805F89A0, 0x80BFAF40},
        // W 12224 | P 24448 = 191 x 128
        {blend_row_where_dest_mask_opacity, blend_row_where_dest_mask, 0x803077CF, 0x805F89A0},
        // W 12128 | P 24257 = 191 x 127
        {blend_row_where_dest_unmasked_opacity, blend_row_where_dest_unmasked, 0x802F77D0,
         0x805E89A1},
        // W 8224 | P 16448 = 64 x 257
        {blend_row_inverted_opacity, blend_row_inverted, 0x802071DF, 0x80407DBF},
        // W 4096 | P 8192 = 64 x 128
        {blend_row_inverted_where_dest_mask_opacity, blend_row_inverted_where_dest_mask, 0x80106AEF,
         0x802071DF},
        // W 4064 | P 8128 = 64 x 127
        {blend_row_inverted_where_dest_unmasked_opacity, blend_row_inverted_where_dest_unmasked,
         0x80106AEF, 0x802070DF},
        // W = op | the source colour copied
        {blend_row_plain_opacity, blend_row_plain, 0x80809680, 0x80FFC800},
        // W 16448 | P 32896 = 128 x 257
        {blend_row_plain_where_dest_mask_opacity, blend_row_plain_where_dest_mask, 0x80407DBF,
         0x8080967F},
        // W 16319 | P 32639 = 127 x 257
        {blend_row_plain_where_dest_unmasked_opacity, blend_row_plain_where_dest_unmasked,
         0x803F7DC0, 0x807F9680},
    };
    int variant = 1;
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.with_opacity, dst, src, 32768), c.at_half) << "variant " << variant;
        EXPECT_EQ(run(c.without, dst, src, 32768), c.at_full) << "variant " << variant;
        EXPECT_EQ(composite_method_kernel(0, variant), c.with_opacity);
        ++variant;
    }
}

// The other families weight the same way: screen with the destination's mask (W 24447) and
// difference, which scales the source by W itself (W = 64 x 128 x 65535 >> 16 = 8191).
TEST_F(picture_composite, FamiliesWeightByTheirVariant) {
    const uint32_t dst = 0x800064FF, src = 0x40FFC800;
    EXPECT_EQ(run(composite_method_kernel(12, 2), dst, src, 65535), 0x805F92FFu);
    EXPECT_EQ(run(composite_method_kernel(19, 5), dst, src, 65535), 0x801F4CFFu);
}

TEST_F(picture_composite, FullSourceMaskUnderCoverageAndInverted) {
    const uint32_t dst = 0x11223344, src = 0xFFABCDEF;
    EXPECT_EQ(run(blend_row_normal, dst, src, 65535), dst);
    EXPECT_EQ(run(blend_row_inverted, dst, src, 65535), 0x11ABCDEFu);
}

// At 65534 the plain kernel blends (W 65534) instead of copying: with zero noise a channel
// rising by 255 stops at 254.
TEST_F(picture_composite, DefaultAt65534BlendsAt65535Copies) {
    set_noise(0);
    EXPECT_EQ(run(blend_row_plain, 0x7F000000, 0x00FFFFFF, 65535), 0x7FFFFFFFu);
    EXPECT_EQ(run(blend_row_plain_opacity, 0x7F000000, 0x00FFFFFF, 65534), 0x7FFEFEFEu);
    EXPECT_EQ(blend_noise_ring.cursor, 1u);
}

TEST_F(picture_composite, DifferenceAtFullOpacityCounts255As254) {
    EXPECT_EQ(run(composite_method_kernel(19, 7), 0x33000000, 0x00FFFFFF, 65535), 0x33FEFEFEu);
}

// A source that is not brighter, or grey under the saturation method, leaves the pixel and
// the noise cursor alone.
TEST_F(picture_composite, ConditionalMethodsLeavePixelsAlone) {
    EXPECT_EQ(run(composite_method_kernel(5, 7), 0x003296FA, 0x5AC8641E, 65535), 0x003296FAu);
    EXPECT_EQ(run(composite_method_kernel(22, 7), 0x5AC8641E, 0x00808080, 65535), 0x5AC8641Eu);
    EXPECT_EQ(blend_noise_ring.cursor, 0u);
}

// Identity densities and an output table clamped at 255: each channel becomes
// min(d + (s x 65535 >> 16), 255).
TEST_F(picture_composite, DensityBlendsThroughTheTables) {
    static int16_t densities[256];
    static uint8_t output[kDensityOutputEntries];
    for (int i = 0; i < 256; ++i) densities[i] = int16_t(i);
    for (int i = 0; i < kDensityOutputEntries; ++i) output[i] = uint8_t(i < 255 ? i : 255);
    density_tables.density_table = densities;
    density_tables.density_output_table = output;
    EXPECT_EQ(run(composite_method_kernel(1, 7), 0x5AC8641E, 0x003296FA, 65535), 0x5AF9F9FFu);
    EXPECT_EQ(blend_noise_ring.cursor, 0u);
}

// Random states from 1: 16807, 282475249, 1622650073, 984943658, whose bits 12-27 are 4,
// 3427, 2938 and 43856; at W 3000 the first and third pixels take the source.
TEST_F(picture_composite, DissolveDrawsOneRandomPerPixel) {
    random_set_state(1);
    std::vector<uint32_t> dst(4, 0x12000000), src(4, 0x00ABCDEF);
    composite_state.opacity = 3000;
    composite_method_kernel(9, 7)(dst.data(), src.data(), 4);
    EXPECT_EQ(dst, (std::vector<uint32_t>{0x12ABCDEF, 0x12000000, 0x12ABCDEF, 0x12000000}));
    EXPECT_EQ(random_get_seed(), 984943658);
}

// At W = 0 (variant 1 with a fully masked source) a pixel is copied only when r is 0: the
// state after 175959625 is 2^28 (r = 0), the state after 1 is 16807 (r = 4).
TEST_F(picture_composite, DissolveAtZeroWeightCopiesWhenRIsZero) {
    random_set_state(175959625);
    EXPECT_EQ(run(composite_method_kernel(9, 1), 0x12000000, 0xFFABCDEF, 65535), 0x12ABCDEFu);
    random_set_state(1);
    EXPECT_EQ(run(composite_method_kernel(9, 1), 0x12000000, 0xFFABCDEF, 65535), 0x12000000u);
}

TEST_F(picture_composite, MaskAsGrey) {
    EXPECT_EQ(run(blend_row_mask_as_grey, 0x3C102030, 0x80FFFFFF, 65535), 0x3C808080u);
    // W = 32768 from black to grey 0xFF: 128 per channel.
    EXPECT_EQ(run(blend_row_mask_as_grey_opacity, 0x3C000000, 0xFF123456, 32768), 0x3C808080u);
}

std::vector<composite_kernel> every_kernel() {
    std::vector<composite_kernel> all = {blend_row_normal,
                                         blend_row_where_dest_mask,
                                         blend_row_where_dest_unmasked,
                                         blend_row_inverted,
                                         blend_row_inverted_where_dest_mask,
                                         blend_row_inverted_where_dest_unmasked,
                                         blend_row_plain,
                                         blend_row_plain_where_dest_mask,
                                         blend_row_plain_where_dest_unmasked,
                                         blend_row_mask_as_grey,
                                         blend_row_mask_as_grey_opacity,
                                         composite_row_nothing};
    for (int m = 0; m <= 24; ++m)
        for (int v = 1; v <= 9; ++v)
            if (composite_kernel k = composite_method_kernel(m, v)) all.push_back(k);
    return all;
}

std::vector<uint32_t> pseudo_random_row(size_t n, uint32_t seed) {
    std::vector<uint32_t> row(n);
    for (auto& p : row) p = seed = seed * 1664525u + 1013904223u;
    return row;
}

TEST_F(picture_composite, EveryKernelKeepsTheDestinationMaskByte) {
    static int16_t densities[256];
    static uint8_t output[kDensityOutputEntries];
    for (int i = 0; i < 256; ++i) densities[i] = int16_t(i * 4);
    density_tables.density_table = densities;
    density_tables.density_output_table = output;
    init_blend_noise();
    const auto src = pseudo_random_row(300, 1), before = pseudo_random_row(300, 2);
    auto kernels = every_kernel();
    ASSERT_EQ(kernels.size(), 12u + 21u * 9u);
    for (uint16_t op : {uint16_t(1), uint16_t(40000), uint16_t(65535)}) {
        for (composite_kernel k : kernels) {
            auto dst = before;
            composite_state.opacity = op;
            k(dst.data(), src.data(), int16_t(dst.size()));
            for (size_t i = 0; i < dst.size(); ++i)
                ASSERT_EQ(dst[i] >> 24, before[i] >> 24) << "pixel " << i << " op " << op;
        }
    }
}

TEST_F(picture_composite, NoPixelsForCountZeroOrLess) {
    init_blend_noise();
    const uint32_t cursor = blend_noise_ring.cursor;
    composite_state.opacity = 30000;
    for (composite_kernel k : every_kernel()) {
        for (int16_t count : {int16_t(0), int16_t(-1), int16_t(-32768)}) {
            uint32_t dst = 0x12345678, src = 0x00FFFFFF;
            k(&dst, &src, count);
            ASSERT_EQ(dst, 0x12345678u);
        }
    }
    EXPECT_EQ(blend_noise_ring.cursor, cursor);
}

// Long rows against the single-pixel blend: the noise ring is read in order across its end
// and the colour-space methods across their internal chunks.
TEST_F(picture_composite, LongRowsMatchPixelByPixelBlends) {
    init_blend_noise();
    const int n = 700;
    const auto src = pseudo_random_row(n, 3), before = pseudo_random_row(n, 4);
    const uint16_t op = 50000;
    blend_noise_ring.cursor = 150;

    auto dst = before;
    composite_state.opacity = op;
    blend_row_where_dest_unmasked_opacity(dst.data(), src.data(), n);
    composite_method_kernel(21, 4)(dst.data(), src.data(), n);

    blend_noise_ring.cursor = 150;
    auto ref = before;
    for (int i = 0; i < n; ++i) {
        uint32_t w = ((255 - (src[i] >> 24)) * (255 - (ref[i] >> 24)) * uint32_t(op)) >> 16;
        ref[i] = blend_rgb_dithered(ref[i], src[i], uint16_t(w)) | (ref[i] & 0xFF000000);
    }
    for (int i = 0; i < n; ++i) {
        uint32_t hs = rgb_to_hsv(src[i]), hd = rgb_to_hsv(ref[i]);
        uint32_t t = hsv_to_rgb((hs & 0xFF000000) | (hd & 0x00FFFFFF));
        uint32_t w = ((src[i] >> 24) * 257 * uint32_t(op)) >> 16;
        ref[i] = blend_rgb_dithered(ref[i], t, uint16_t(w)) | (ref[i] & 0xFF000000);
    }
    EXPECT_EQ(dst, ref);
    EXPECT_EQ(blend_noise_ring.cursor, uint32_t((150 + 2 * n) % kBlendNoiseSize));
}

TEST_F(picture_composite, LongMaskBlendsMatchPixelByPixelBlends) {
    init_blend_noise();
    const int n = 500;
    const auto src = pseudo_random_row(n, 5), before = pseudo_random_row(n, 6);
    for (bool use_destination : {false, true}) {
        blend_noise_ring.cursor = 100;
        auto dst = before;
        blend_row_by_mask(dst.data(), src.data(), n, use_destination);
        blend_row_by_low_mask(dst.data(), src.data(), n, use_destination);

        blend_noise_ring.cursor = 100;
        auto ref = before;
        for (int i = 0; i < n; ++i) {
            uint32_t keep = (use_destination ? ref[i] : src[i]) & 0xFF000000;
            ref[i] =
                blend_rgb_dithered(ref[i], src[i], uint16_t(65535 - 257 * (keep >> 24))) | keep;
        }
        for (int i = 0; i < n; ++i) {
            uint32_t keep = (use_destination ? ref[i] : src[i]) & 0xFF;
            ref[i] =
                (blend_argb_dithered(ref[i], src[i], uint16_t(65535 - 257 * keep)) & 0xFFFFFF00) |
                keep;
        }
        EXPECT_EQ(dst, ref) << use_destination;
        EXPECT_EQ(blend_noise_ring.cursor, uint32_t((100 + 2 * n) % kBlendNoiseSize));
    }
}

// Source mask 0 gives all of the source, 255 none of it, 128 the weight 32639 (channel 0 to
// 255 gives 127).
TEST_F(picture_composite, BlendRowByMask) {
    std::vector<uint32_t> dst = {0xAA000000, 0xAA000000, 0xAA000000};
    const std::vector<uint32_t> src = {0x00FFFFFF, 0xFFFFFFFF, 0x80FFFFFF};
    blend_row_by_mask(dst.data(), src.data(), 3, false);
    EXPECT_EQ(dst, (std::vector<uint32_t>{0x00FFFFFF, 0xFF000000, 0x807F7F7F}));

    std::vector<uint32_t> dst2 = {0x00000000, 0xFF000000, 0x80000000};
    const std::vector<uint32_t> src2(3, 0x11FFFFFF);
    blend_row_by_mask(dst2.data(), src2.data(), 3, true);
    EXPECT_EQ(dst2, (std::vector<uint32_t>{0x00FFFFFF, 0xFF000000, 0x807F7F7F}));
}

TEST_F(picture_composite, BlendRowByLowMask) {
    std::vector<uint32_t> dst = {0x00000077, 0x00000077, 0x00000077};
    const std::vector<uint32_t> src = {0xFFFFFF00, 0xFFFFFFFF, 0xFFFFFF80};
    blend_row_by_low_mask(dst.data(), src.data(), 3, false);
    EXPECT_EQ(dst, (std::vector<uint32_t>{0xFFFFFF00, 0x000000FF, 0x7F7F7F80}));

    std::vector<uint32_t> dst2 = {0x00000000, 0x000000FF, 0x00000080};
    const std::vector<uint32_t> src2(3, 0xFFFFFF11);
    blend_row_by_low_mask(dst2.data(), src2.data(), 3, true);
    EXPECT_EQ(dst2, (std::vector<uint32_t>{0xFFFFFF00, 0x000000FF, 0x7F7F7F80}));
}

}  // namespace
