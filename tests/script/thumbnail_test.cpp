// Stored session thumbnails with 16-bit pixels become 32-bit ones.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/memory.h"
#include "script/playback_controls.h"

TEST(script_thumbnails, sixteen_bit_pixels_widen_to_32_bits_and_wide_ones_stay) {
    // A 1 by 2 thumbnail: (31, 16, 0) and (1, 0, 31) in 5 bits each.
    Handle h = NewHandle(8 + 4);
    const int16_t rect[4] = {0, 0, 1, 2};
    std::memcpy(*h, rect, 8);
    const uint16_t px[2] = {uint16_t(31 << 10 | 16 << 5 | 0), uint16_t(1 << 10 | 0 << 5 | 31)};
    std::memcpy(*h + 8, px, 4);
    Handle wide = thumbnail_to_32bit(h);
    ASSERT_NE(wide, nullptr);
    ASSERT_EQ(GetHandleSize(wide), 16);
    int16_t kept[4];
    std::memcpy(kept, *wide, 8);
    EXPECT_EQ(std::memcmp(kept, rect, 8), 0);
    uint32_t out[2];
    std::memcpy(out, *wide + 8, 8);
    EXPECT_EQ(out[0], 0x00FF8400u);
    EXPECT_EQ(out[1], 0x000800FFu);
    // Already 32-bit: the same handle back.
    EXPECT_EQ(thumbnail_to_32bit(wide), wide);
    DisposeHandle(wide);
}
