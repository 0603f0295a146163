#include <gtest/gtest.h>

#include <vector>

#include "picture/pixelops/blend_noise.h"
#include "picture/pixelops/colour_math.h"
#include "base/random.h"

namespace {

class picture_noise : public ::testing::Test {
protected:
    void TearDown() override {
        reset_blend_noise();
        random_reset();
    }
};

TEST_F(picture_noise, RingIsFilledFromTheRandomWords) {
    // From state 1 the words are 0, 8620, 49519 (low 15 bits 16751), 30058 (above 21845, so
    // drawn again), 34915 (2147), 14349, 3083, ...; each entry is the low part plus 5461.
    random_set_state(1);
    init_blend_noise();
    EXPECT_EQ(blend_noise_ring.cursor, 0u);
    const uint32_t first[] = {5461, 14081, 22212, 7608, 19810, 8544};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(blend_noise_ring.ring[i], first[i]) << i;
    EXPECT_EQ(blend_noise_ring.ring[kBlendNoiseSize - 1], 15798u);
    for (uint32_t n : blend_noise_ring.ring) {
        EXPECT_GE(n, 5461u);
        EXPECT_LE(n, 27306u);
    }
}

TEST_F(picture_noise, NoiseRepeatsEvery191Blends) {
    // One high entry in a ring of low ones shows where the cursor is: blending black toward
    // white by one half gives 128 only on the high entry. Every kind of blend moves it on.
    for (auto& n : blend_noise_ring.ring) n = 5461;
    blend_noise_ring.ring[5] = 27306;
    blend_noise_ring.cursor = 0;
    std::vector<int> highs;
    uint32_t white = 0xFFFFFF, row_a[7] = {}, row_b[7], row_out[7];
    for (auto& p : row_b) p = white;
    for (int i = 0; i < 3 * kBlendNoiseSize;) {
        uint32_t c;
        if (i % 50 == 7) {  // now and then seven at once through the row call
            blend_rgb_dithered_row(row_a, row_b, row_out, 7, 32768);
            for (int k = 0; k < 7; ++k)
                if (row_out[k] == 0x808080) highs.push_back(i + k);
            i += 7;
            continue;
        }
        if (i % 3 == 0)
            c = blend_rgb_dithered(0, white, 32768);
        else
            c = blend_argb_dithered(0, white, 32768) & 0xFFFFFF;
        if (c == 0x808080)
            highs.push_back(i);
        else
            EXPECT_EQ(c, 0x7F7F7Fu);
        ++i;
    }
    EXPECT_EQ(highs, (std::vector<int>{5, 5 + 191, 5 + 2 * 191}));
}

TEST_F(picture_noise, BeforeStartUpTheNoiseTermIsZero) {
    reset_blend_noise();
    // With no noise a half blend of 0 toward 255 truncates: (255 x 16384) >> 15 = 127.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(blend_rgb_dithered(0, 0xFFFFFF, 32768), 0x7F7F7Fu);
}

TEST_F(picture_noise, ConsecutiveBlendsDither) {
    random_set_state(1);
    init_blend_noise();
    // Entries 0 and 1 are 5461 and 14081: 255 x 16384 + n crosses 2^22 only at n >= 16384;
    // entry 2 (22212) does.
    EXPECT_EQ(blend_rgb_dithered(0, 0xFFFFFF, 32768), 0x7F7F7Fu);
    EXPECT_EQ(blend_rgb_dithered(0, 0xFFFFFF, 32768), 0x7F7F7Fu);
    EXPECT_EQ(blend_rgb_dithered(0, 0xFFFFFF, 32768), 0x808080u);
}

}  // namespace
