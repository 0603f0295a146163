#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "brush/kernels/paper_grain.h"
#include "brush/kernels/row_kernels.h"
#include "colour/current_colors.h"
#include "picture/pixelops/density_tables.h"

namespace {

constexpr Fixed kOne = 0x10000;

// Densities 4c and values i / 4: a channel's density is four times its value.
struct linear_density_tables {
    int16_t forward[256];
    uint8_t back[kDensityOutputEntries];
    explicit linear_density_tables(int back_offset = 0) {
        for (int c = 0; c < 256; ++c) forward[c] = int16_t(4 * c);
        for (int i = 0; i < kDensityOutputEntries; ++i)
            back[i] = uint8_t(std::min(255, i / 4 + back_offset));
    }
};

class brush_kernels : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = density_tables;
        reset_row_kernels();
        reset_paper_grain();
        current_colors().current_color = 0xFFFFFF;
        use_tables(linear_);
    }
    void TearDown() override {
        density_tables = saved_;
        reset_row_kernels();
        current_colors() = current_colors_state{};
    }
    void use_tables(const linear_density_tables& t) {
        density_tables.density_table = t.forward;
        density_tables.density_output_table = t.back;
    }
    DensityTablesState saved_{};
    linear_density_tables linear_;
};

TEST_F(brush_kernels, StrengthForms) {
    set_dab_strengths(kOne, kOne);
    const dab_strength_forms& f = row_kernels().dab_strengths;
    EXPECT_EQ(f.O16447, 16447);
    EXPECT_EQ(f.O516, 516);
    EXPECT_EQ(f.Oc, 65535);
    EXPECT_EQ(f.O258, 258);
    EXPECT_EQ(f.O257, 257);
    EXPECT_EQ(f.O, 65536);
    set_dab_strengths(0x8000, 0x4000);
    EXPECT_EQ(f.G16447, 8224);  // 8223.5 rounds up
    EXPECT_EQ(f.G258, 129);
    EXPECT_EQ(f.Gc, 0x8000);
    EXPECT_EQ(f.O257, 64);      // 64.25
    EXPECT_EQ(f.O516, 129);
    // Beyond 0 .. 1.0 the strengths are taken at the ends.
    set_dab_strengths(3 * kOne, -5);
    EXPECT_EQ(f.G, kOne);
    EXPECT_EQ(f.Gc, 65535);
    EXPECT_EQ(f.O, 0);
    EXPECT_EQ(f.O16447, 0);
}

TEST_F(brush_kernels, SoftKernelMovesColourKeepsMask) {
    set_dab_strengths(kOne, kOne);
    uint32_t row[3] = {0x7F000000, 0x12345678, 0xAB000000};
    const uint8_t coverage[3] = {255, 255, 0};
    row_soft(row, coverage, nullptr, nullptr, 3);
    EXPECT_EQ(row[0], 0x7FFFFFFFu);  // w = 32766: 0 -> 255 in one dab
    EXPECT_EQ(row[1], 0x12FFFFFFu);
    EXPECT_EQ(row[2], 0xAB000000u);  // no coverage, no change

    // O = 0.5: O16447 = 8224, w = (128 x 8224 + 64) >> 7 = 8224; 0 -> (200 x 8224 + 16384) >> 15.
    set_dab_strengths(0, 0x8000);
    current_colors().current_color = 0xC8C8C8;
    uint32_t p = 0x01000000;
    const uint8_t half = 128;
    row_soft(&p, &half, nullptr, nullptr, 1);
    EXPECT_EQ(p, 0x01323232u);  // 50 in each channel

    // Counts below 1 do nothing.
    p = 0;
    row_soft(&p, &half, nullptr, nullptr, 0);
    row_soft(&p, &half, nullptr, nullptr, -3);
    EXPECT_EQ(p, 0u);
}

TEST_F(brush_kernels, FlatAndGrainIgnoreCoverage) {
    set_dab_strengths(kOne, kOne);
    current_colors().current_color = 0x204060;
    const uint8_t coverage[2] = {1, 255};
    const uint8_t grain[2] = {90, 90};
    uint32_t flat[2] = {0x00FFFFFF, 0x00FFFFFF};
    row_flat(flat, coverage, nullptr, nullptr, 2);
    EXPECT_EQ(flat[0], flat[1]);
    EXPECT_EQ(flat[0], 0x00204060u);  // w = 32767
    uint32_t grained[2] = {0x00FFFFFF, 0x00FFFFFF};
    row_grain(grained, coverage, grain, nullptr, 2);
    EXPECT_EQ(grained[0], grained[1]);
}

// w = (k x O516 x g + 512) >> 10 over a patterned grain; k = 255, O = 1.0.
TEST_F(brush_kernels, SoftGrainFollowsThePattern) {
    set_dab_strengths(kOne, kOne);
    const uint8_t coverage[4] = {255, 255, 255, 255};
    const uint8_t grain[4] = {0, 64, 128, 255};
    uint32_t row[4] = {};
    row_soft_grain(row, coverage, grain, nullptr, 4);
    EXPECT_EQ(row[0], 0x000000u);
    EXPECT_EQ(row[1], 0x404040u);  // w 8224 -> 64
    EXPECT_EQ(row[2], 0x808080u);  // w 16448 -> 128
    EXPECT_EQ(row[3], 0xFFFFFFu);  // w 32767

    // The flat default grain reads 128 everywhere, with the position and wrap applied to a
    // patterned tile.
    uint8_t out[5];
    read_grain_row(current_paper_grain(), 3, -7, 5, out);
    for (uint8_t g : out) EXPECT_EQ(g, kFlatGrain);
    const uint8_t tile[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    paper_grain grain_tile{2, 3, 4, &tile[0][0], 1, 1};
    read_grain_row(grain_tile, 0, -1, 5, out);  // the position subtracted: row 1, columns 1,2,0,1,2
    const uint8_t expected[5] = {6, 7, 5, 6, 7};
    EXPECT_TRUE(std::equal(out, out + 5, expected));
}

TEST_F(brush_kernels, GrainCutAndHard) {
    // Full coverage at G = 1.0 paints at every grain value: e >= 254 - 31.
    set_dab_strengths(kOne, kOne);
    const uint8_t full[2] = {255, 255};
    const uint8_t extremes[2] = {0, 255};
    uint32_t row[2] = {};
    row_grain_cut(row, full, extremes, nullptr, 2);
    EXPECT_EQ(row[0], 0xFFFFFFu);
    EXPECT_EQ(row[1], 0xFFFFFFu);

    // (k x Gc) >> 16 = 10: grain 80 and above nothing, 79 gives e = 1, w = 8 x 257 >> 1.
    set_dab_strengths(2600, kOne);
    const uint8_t grain[3] = {80, 200, 79};
    const uint8_t coverage[3] = {255, 255, 255};
    uint32_t cut[3] = {};
    row_grain_cut(cut, coverage, grain, nullptr, 3);
    EXPECT_EQ(cut[0], 0u);
    EXPECT_EQ(cut[1], 0u);
    EXPECT_EQ(cut[2], 0x080808u);

    // Hard: where g <= (k x Gc) >> 13 the colour is replaced; (128 x 1966) >> 13 = 30.
    set_dab_strengths(1966, kOne);
    current_colors().current_color = 0x123456;
    const uint8_t k[2] = {128, 128};
    const uint8_t g[2] = {30, 31};
    uint32_t hard[2] = {0x99000000, 0x99000000};
    row_grain_hard(hard, k, g, nullptr, 2);
    EXPECT_EQ(hard[0], 0x99123456u);
    EXPECT_EQ(hard[1], 0x99000000u);
}

TEST_F(brush_kernels, DensityKernels) {
    const uint8_t full = 255;
    // Soft density: v = (65535 x 255 x 257) >> 16 = 65534; 10 and 100: 40 + 399 -> 109.
    set_dab_strengths(0, kOne);
    current_colors().current_color = 0x646464;
    uint32_t p = 0x550A0A0A;
    row_soft_density(&p, &full, nullptr, nullptr, 1);
    EXPECT_EQ(p, 0x556D6D6Du);

    // Bleach at O = 0.5: v = 32767, density halved: 200 -> 100.
    set_dab_strengths(0, 0x8000);
    p = 0x00C8C8C8;
    row_bleach(&p, &full, nullptr, nullptr, 1);
    EXPECT_EQ(p, 0x00646464u);
    // Darken: (160 x (32768 + 16383)) >> 15 = 239 -> 59.
    p = 0x00282828;
    row_darken(&p, &full, nullptr, nullptr, 1);
    EXPECT_EQ(p, 0x003B3B3Bu);

    // Depth density: e = (k x Gc) >> 16 = 0 paints nothing; beyond it v = min(8e, 255) x O257.
    set_dab_strengths(0x100, kOne);
    p = 0x00101010;
    row_depth_density(&p, &full, nullptr, nullptr, 1);
    EXPECT_EQ(p, 0x00101010u);
    set_dab_strengths(0x800, kOne);  // e = 7, v = 56 x 257 = 14392
    current_colors().current_color = 0x000080;
    p = 0x00101010;
    row_depth_density(&p, &full, nullptr, nullptr, 1);
    // blue: 64 + (512 x 14392 >> 16) = 64 + 112 = 176 -> 44; red and green unchanged.
    EXPECT_EQ(p, 0x0010102Cu);
}

TEST_F(brush_kernels, FrisketWeightedMembers) {
    set_dab_strengths(kOne, kOne);
    current_colors().current_color = 0xFFFFFF;
    const uint8_t coverage[2] = {255, 255};
    uint32_t fm[2] = {0x00000000, 0xFF000000};
    row_soft_fm(fm, coverage, nullptr, nullptr, 2);
    EXPECT_EQ(fm[0], 0x00000000u);  // mask 0: untouched
    EXPECT_EQ(fm[1], 0xFFFFFFFFu);  // (255 x 255 x 516 + 512) >> 10 = 32767
    uint32_t fc[2] = {0x00000000, 0xFF000000};
    row_soft_fc(fc, coverage, nullptr, nullptr, 2);
    EXPECT_EQ(fc[0], 0x00FFFFFFu);
    EXPECT_EQ(fc[1], 0xFF000000u);

    // Density members pass a pixel of factor 0 once through the tables.
    linear_density_tables shifted(1);
    use_tables(shifted);
    uint32_t d = 0x000A0A0A;
    row_soft_density_fm(&d, coverage, nullptr, nullptr, 1);
    EXPECT_EQ(d, 0x000B0B0Bu);
    // ... but bleach skips it.
    d = 0x000A0A0A;
    row_bleach_fm(&d, coverage, nullptr, nullptr, 1);
    EXPECT_EQ(d, 0x000A0A0Au);
}

// The frisket members' weights at mask byte 160 (fc: 95), coverage 200, grain 100, G = 0.5,
// O = 0.75, from black toward white.
TEST_F(brush_kernels, FrisketWeightTable) {
    set_dab_strengths(0x8000, 0xC000);
    current_colors().current_color = 0xFFFFFF;
    struct row {
        const char* name;
        row_kernel kernel;
        uint32_t channel;
    };
    const row rows[] = {
        {"row_flat_fm", row_flat_fm, 120},                  // w = (O257 x m) >> 1 = 15440
        {"row_clone_flat_fm", row_clone_flat_fm, 120},      // (m x O16447 + 64) >> 7 = 15419
        {"row_soft_fm", row_soft_fm, 94},                   // 12094
        {"row_grain_fm", row_grain_fm, 47},                 // 6047
        {"row_soft_grain_fm", row_soft_grain_fm, 37},       // (m k g O257) >> 17 = 4711
        {"row_grain_cut_fm", row_grain_cut_fm, 191},        // e = 50: (255 x 193) >> 1
        {"row_grain_hard_fm", row_grain_hard_fm, 255},      // threshold 503
        {"row_soft_fc", row_soft_fc, 56},                   // 7181
        {"row_soft_grain_fc", row_soft_grain_fc, 22},       // 2797
        {"row_soft_density_fm", row_soft_density_fm, 94},   // v = 24250: 1020 x v >> 16 = 377
        {"row_soft_grain_density_fm", row_soft_grain_density_fm, 36},  // v = 9423: 146
    };
    const uint8_t coverage = 200, grain = 100;
    const uint32_t white = 0xFFFFFF;
    for (const row& r : rows) {
        uint32_t p = 0xA0000000;
        r.kernel(&p, &coverage, &grain, &white, 1);
        EXPECT_EQ(p >> 24, 0xA0u) << r.name;
        EXPECT_EQ(p & 0xFF, r.channel) << r.name;
    }
}

TEST_F(brush_kernels, TargetsOtherThanTheColour) {
    set_dab_strengths(kOne, kOne);
    const uint8_t coverage[2] = {255, 255};
    const uint32_t source[2] = {0x00112233, 0x00445566};
    uint32_t clone[2] = {0x01000000, 0x02000000};
    row_clone_soft(clone, coverage, nullptr, source, 2);
    // w = 32766 still lands on the target in one dab.
    EXPECT_EQ(clone[0], 0x01112233u);
    EXPECT_EQ(clone[1], 0x02445566u);

    row_kernels().paper_color = 0x00F0E0D0;
    uint32_t paper = 0;
    row_paper(&paper, coverage, nullptr, nullptr, 1);
    EXPECT_EQ(paper, 0x00F0E0D0u);

    // No ramp yet: nothing changes.
    uint32_t ramp_pixel = 0x10203040;
    row_ramp_by_mask(&ramp_pixel, coverage, nullptr, nullptr, 1);
    EXPECT_EQ(ramp_pixel, 0x10203040u);
    std::vector<uint32_t> ramp(256);
    for (int i = 0; i < 256; ++i) ramp[i] = uint32_t(i) * 0x010101;
    row_kernels().two_color_ramp = ramp.data();
    row_ramp_by_mask(&ramp_pixel, coverage, nullptr, nullptr, 1);
    EXPECT_EQ(ramp_pixel, 0x10101010u);
    const uint8_t grain = 0x77;
    row_ramp_by_grain(&ramp_pixel, coverage, &grain, nullptr, 1);
    EXPECT_EQ(ramp_pixel, 0x10777777u);
}

TEST_F(brush_kernels, MaskKernelsChangeOnlyTheMaskByte) {
    set_dab_strengths(kOne, kOne);
    current_colors().current_color = 0x0000C8;  // target mask 200
    const uint8_t coverage[2] = {255, 200};
    uint32_t soft[2] = {0x00123456, 0x00123456};
    mask_row_soft(soft, coverage, nullptr, nullptr, 2);
    EXPECT_EQ(soft[0], 0xC8123456u);
    // k 200: w = (200 x 16447 + 64) >> 7 = 25698; 200 x 25698 + 16384 >> 15 = 157.
    EXPECT_EQ(soft[1], 0x9D123456u);

    set_dab_strengths(kOne, 0x8000);
    const uint8_t k[2] = {200, 200};
    uint32_t max[2] = {0x32ABCDEF, 0x96ABCDEF};
    mask_row_max(max, k, nullptr, nullptr, 2);
    EXPECT_EQ(max[0], 0x64ABCDEFu);  // max(50, 100)
    EXPECT_EQ(max[1], 0x96ABCDEFu);  // max(150, 100)
}

TEST_F(brush_kernels, WetKernels) {
    // Wet 23 thins existing paint and skips empty pixels: v = 256, 400 x 65279 -> 398 -> 99.
    set_dab_strengths(0, kOne);
    row_kernels().wet_state = 2;
    const uint8_t k1 = 1;
    uint32_t wet[2] = {0x03646464, 0};
    row_wet_23(wet, &k1, nullptr, nullptr, 1);
    row_wet_23(wet + 1, &k1, nullptr, nullptr, 1);
    EXPECT_EQ(wet[0], 0x03636363u);  // top: o 3 odd, k 1 odd and smaller: 1, bit 1 set: 3
    EXPECT_EQ(wet[1], 0u);

    // Wet 22 on an empty pixel: taken as white, top byte = k; black at full strength.
    set_dab_strengths(kOne, kOne);
    row_kernels().wet_state = 0;
    current_colors().current_color = 0x000000;
    const uint8_t k200 = 200, g128 = 128, g192 = 192;
    uint32_t p = 0;
    row_wet_22(&p, &k200, &g128, nullptr, 1);
    EXPECT_EQ(p, 0xC8000000u);
    // O = 0.5 toward 0x404040 over grain 192: d1 = 638, v = 288, 717 -> 179.
    set_dab_strengths(kOne, 0x8000);
    current_colors().current_color = 0x404040;
    p = 0;
    row_wet_22(&p, &k200, &g192, nullptr, 1);
    EXPECT_EQ(p, 0xC8B3B3B3u);

    // Wet 24 adds the colour's density scaled by the grain: 128 + 255 x 512 >> 8 = 638 -> 159.
    set_dab_strengths(kOne, kOne);
    row_kernels().wet_state = 2;
    current_colors().current_color = 0x808080;
    const uint8_t k7 = 7;
    p = 0x05202020;
    row_wet_24(&p, &k7, &g128, nullptr, 1);
    EXPECT_EQ(p, 0x079F9F9Fu);  // top: o 5 odd, k 7 not smaller: 5, bit 1 set: 7

    // The frisket members read the canvas pixel's mask byte and skip factor 0.
    const uint32_t canvas[2] = {0x00FFFFFF, 0xFF000000};
    uint32_t rows[2] = {0x05202020, 0x05202020};
    const uint8_t ks[2] = {7, 7};
    const uint8_t gs[2] = {128, 128};
    row_wet_24_fm(rows, ks, gs, canvas, 2);
    EXPECT_EQ(rows[0], 0x05202020u);
    EXPECT_EQ(rows[1], 0x079F9F9Fu);  // m 255: u = (256 x 255 x 257) >> 16 = 255
}

// The new top byte of a wet pixel, with O = 0 so the colour stays.
TEST_F(brush_kernels, WetTopByteRule) {
    set_dab_strengths(0, 0);
    row_kernels().wet_state = 0;
    struct row {
        uint8_t old_top, k, expected;
    };
    const row rows[] = {
        {0x10, 0x20, 0x20},  // even, k larger
        {0x20, 0x10, 0x20},  // even, k even and smaller
        {0x20, 0x11, 0x11},  // even, k odd
        {0x21, 0x11, 0x11},  // odd, k odd and smaller
        {0x21, 0x31, 0x21},  // odd, k odd and larger
        {0x21, 0x10, 0x21},  // odd, k even
        {0x27, 0x17, 0x17},  // bit 1 of the result follows the wet state (0)
    };
    for (const row& r : rows) {
        uint32_t p = uint32_t(r.old_top) << 24 | 0x404040;
        row_wet_23(&p, &r.k, nullptr, nullptr, 1);
        EXPECT_EQ(p >> 24, uint32_t(r.expected & ~2)) << int(r.old_top) << "," << int(r.k);
        EXPECT_EQ(p & 0xFFFFFF, 0x404040u);
    }
}

}  // namespace

namespace {

#define ALL3(name) {#name, name}, {#name "_fm", name##_fm}, {#name "_fc", name##_fc}

// A run blended in one call equals the same pixels blended one at a time (the long loop may
// take a vector path; single pixels never do).
TEST_F(brush_kernels, LongRunsMatchSinglePixels) {
    struct named {
        const char* name;
        row_kernel kernel;
    };
    const named kernels[] = {
        ALL3(row_flat), ALL3(row_soft), ALL3(row_soft_density), ALL3(row_grain),
        ALL3(row_soft_grain), ALL3(row_soft_grain_density), ALL3(row_grain_hard),
        ALL3(row_grain_cut), ALL3(row_grain_cut_density), ALL3(row_depth_density),
        ALL3(row_clone_soft), ALL3(row_clone_soft_grain), ALL3(row_clone_flat),
        ALL3(row_clone_grain_cut), ALL3(row_paper), ALL3(row_ramp_by_mask), ALL3(row_bleach),
        ALL3(row_darken), ALL3(row_grain_hard_density), ALL3(row_wet_22), ALL3(row_wet_23),
        ALL3(row_wet_24), ALL3(row_ramp_by_grain),
        {"mask_row_flat", mask_row_flat}, {"mask_row_soft", mask_row_soft},
        {"mask_row_soft_grain", mask_row_soft_grain}, {"mask_row_grain_cut", mask_row_grain_cut},
        {"mask_row_grain_hard", mask_row_grain_hard}, {"mask_row_max", mask_row_max},
    };
    constexpr int n = 133;
    std::vector<uint32_t> pixels(n), source(n), ramp(256);
    std::vector<uint8_t> coverage(n), grain(n);
    uint32_t x = 99;
    auto next = [&x] { return x = x * 1664525u + 1013904223u; };
    for (int i = 0; i < n; ++i) {
        pixels[i] = next();
        if (i % 7 == 0) pixels[i] = 0;            // empty wet pixels
        if (i % 11 == 0) pixels[i] |= 0xFF000000;  // full and empty mask bytes
        if (i % 13 == 0) pixels[i] &= 0x00FFFFFF;
        source[i] = next();
        coverage[i] = uint8_t(next() >> 24) | 1;
        grain[i] = uint8_t(next() >> 24);
    }
    for (auto& r : ramp) r = next() & 0xFFFFFF;
    row_kernels().two_color_ramp = ramp.data();
    row_kernels().wet_state = 2;
    current_colors().current_color = 0x3A7FC4;
    const Fixed strengths[][2] = {{kOne, kOne}, {0x5432, 0xA987}, {0x1000, 0x3000}};
    for (const auto& s : strengths) {
        set_dab_strengths(s[0], s[1]);
        for (const named& k : kernels) {
            std::vector<uint32_t> whole = pixels, single = pixels;
            k.kernel(whole.data(), coverage.data(), grain.data(), source.data(), n);
            for (int i = 0; i < n; ++i)
                k.kernel(&single[i], &coverage[i], &grain[i], &source[i], 1);
            EXPECT_EQ(whole, single) << k.name << " at G " << s[0] << " O " << s[1];
        }
    }
}

#undef ALL3

}  // namespace
