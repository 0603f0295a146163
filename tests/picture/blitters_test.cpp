#include "picture/display/blitters.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "picture/pixelops/blend_noise.h"
#include "picture/tiles/tile_map.h"
#include "platform/core/memory.h"

namespace {

constexpr uint32_t kUnwritten = 0xDEADBEEF;

// Five cleared tile buffers, a destination full of kUnwritten, every noise value 16384, the
// red and green preview tables and the mask table inverted (255 - i), blue the identity.
class picture_blitters : public ::testing::Test {
protected:
    void SetUp() override {
        reset_blitter_state();
        for (auto& t : tiles) {
            t = NewHandleClear(tile_buffer_size);
            ASSERT_NE(t, nullptr);
        }
        out.assign(tile_pixels, kUnwritten);
        for (auto& v : blend_noise_ring.ring) v = 16384;
        blend_noise_ring.cursor = 0;
        for (int i = 0; i < 256; ++i) inverted[size_t(i)] = uint8_t(255 - i);
        blitter_state.preview_lut_red = inverted.data();
        blitter_state.preview_lut_green = inverted.data();
        blitter_state.preview_lut_mask = inverted.data();
    }
    void TearDown() override {
        for (auto& t : tiles) DisposeHandle(t);
        reset_blitter_state();
        reset_blend_noise();
    }
    uint32_t& at(int tile, int y, int x) {
        return tile_data(tiles[size_t(tile)])[y * tile_side + x];
    }

    void blit(display_blitter b, int16_t step, Rect area) {
        b(tiles[0], tiles[1], tiles[2], tiles[3], tiles[4], out.data(), int16_t(tile_side * step),
          int16_t(tile_side / step), step, &area);
    }
    // The display pixel of one source pixel (and its companions in the further tiles).
    uint32_t one(display_blitter b, uint32_t p, uint32_t q = 0, uint32_t r = 0, uint32_t s = 0,
                 uint32_t t = 0) {
        at(0, 0, 0) = p, at(1, 0, 0) = q, at(2, 0, 0) = r, at(3, 0, 0) = s, at(4, 0, 0) = t;
        blit(b, 1, Rect{0, 0, 1, 1});
        EXPECT_EQ(out[1], kUnwritten);
        return out[0];
    }

    std::array<Handle, 5> tiles{};
    std::vector<uint32_t> out;
    std::array<uint8_t, 256> inverted{};
};

// Source colour (0x10, 0x20, 0x30); through the tables c = (0xEF, 0xDF, 0x30). Overlay red.
// Mask bytes 255, 0 and 128 for each single-tile member.
TEST_F(picture_blitters, SingleTileMembers) {
    const uint32_t full = 0xFF102030, none = 0x00102030, mid = 0x80102030;
    struct Case {
        const char* name;
        display_blitter b;
        uint32_t at_full, at_none, at_mid;
    } cases[] = {
        {"lut", blit_tile_lut, 0x00EFDF30, 0x00EFDF30, 0x00EFDF30},
        // W (255 - m) x 257 = 32639 at 128
        {"lut_tint_low", blit_tile_lut_tint_low, 0x00EFDF30, 0x00FF0000, 0x00F77018},
        // m 0: W 32768; 128: 127 x 129
        {"lut_tint_low_half", blit_tile_lut_tint_low_half, 0x00EFDF30, 0x00F77018, 0x00F3A724},
        // W m x 257 = 32896
        {"lut_tint_high", blit_tile_lut_tint_high, 0x00FF0000, 0x00EFDF30, 0x00F76F18},
        {"lut_tint_high_half", blit_tile_lut_tint_high_half, 0x00F77018, 0x00EFDF30, 0x00F3A724},
        // m 255: the pixel unchanged; 128: blend(c, pixel, 32896)
        {"lut_masked", blit_tile_lut_masked, full, 0x00EFDF30, 0x007F7F30},
        {"tint_low", blit_tile_tint_low, full, 0x00FF0000, 0x00871018},
        {"tint_high", blit_tile_tint_high, 0x00FF0000, none, 0x00881018},
        {"mask_grey", blit_tile_mask_grey, 0x00FFFFFF, 0x00000000, 0x00808080},
        {"mask_grey_lut", blit_tile_mask_grey_lut, 0x00000000, 0x00FFFFFF, 0x007F7F7F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(one(c.b, full), c.at_full) << c.name;
        EXPECT_EQ(one(c.b, none), c.at_none) << c.name;
        EXPECT_EQ(one(c.b, mid), c.at_mid) << c.name;
    }
    EXPECT_EQ(one(blit_tile_mask_grey, 0x80123456), 0x00808080u);
}

// The even mix at mask byte 0 and the weight 254 x 129 = 32766 at mask byte 1.
TEST_F(picture_blitters, HalfStrengthNeverPassesHalf) {
    EXPECT_EQ(one(blit_tile_tint_low_half, 0x00000000), 0x00800000u);
    EXPECT_EQ(one(blit_tile_tint_low_half, 0x01000000), 0x007F0000u);
    EXPECT_EQ(one(blit_tile_tint_high_half, 0xFF000000), 0x00800000u);
    EXPECT_EQ(one(blit_tile_tint_high_half, 0xFE000000), 0x007F0000u);
}

TEST_F(picture_blitters, OverlayColourComesFromTheState) {
    blitter_state.mask_overlay_color = 0x000000FF;
    EXPECT_EQ(one(blit_tile_tint_low, 0x00102030), 0x000000FFu);
    EXPECT_EQ(one(blit_tile_lut_tint_high, 0xFF102030), 0x000000FFu);
}

TEST_F(picture_blitters, TracingAndOnionSkinMixes) {
    EXPECT_EQ(one(blit_tile_blend2, 0x00FFFFFF, 0x00FFFFFF), 0x00FEFEFEu);
    EXPECT_EQ(one(blit_tile_blend2, 0xFF102030, 0x00FFFFFF), 0x7F878F97u);
    // c = half-sum 0x40203850; the tint's m from the first tile.
    EXPECT_EQ(one(blit_tile_trace_tint_low, 0x80102030, 0x00305070), 0x008F1C28u);
    EXPECT_EQ(one(blit_tile_trace_tint_low, 0xFF102030, 0x00305070), 0x7F203850u);
    EXPECT_EQ(one(blit_tile_trace_tint_low_half, 0x00102030, 0xFF305070), 0x00901C28u);
    EXPECT_EQ(one(blit_tile_trace_tint_high, 0xFF102030, 0x00305070), 0x00FF0000u);
    EXPECT_EQ(one(blit_tile_trace_tint_high_half, 0xFF102030, 0x00305070), 0x00901C28u);
    EXPECT_EQ(one(blit_tile_blend3, 0x00808080, 0x00101010, 0x00202020), 0x00707070u);
    EXPECT_EQ(one(blit_tile_blend4, 0x00808080, 0x00101010, 0x00202020, 0x00030303), 0x00737373u);
    EXPECT_EQ(one(blit_tile_blend5, 0x00808080, 0x00101010, 0x00202020, 0x00030303, 0x00010101),
              0x00747474u);
}

// Step 2 over tile rows 2..5 and columns 4..9: two rows of three pixels, taken from every
// second row and column, land at (1, 2) of the 60-pixel-wide reduced tile.
TEST_F(picture_blitters, ReducedFrame) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) at(0, y, x) = uint32_t(y * 16 + x) << 24;
    blit(blit_tile_mask_grey, 2, Rect{2, 4, 6, 10});
    std::vector<uint32_t> expected(tile_pixels, kUnwritten);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            expected[size_t((1 + r) * 60 + 2 + c)] =
                uint32_t((2 + 2 * r) * 16 + 4 + 2 * c) * 0x010101u;
    EXPECT_EQ(out, expected);
}

// Every further tile is read at the same place as the first.
TEST_F(picture_blitters, FurtherTilesFollowTheFrame) {
    for (int k = 1; k < 5; ++k) {
        for (int t = 0; t < 5; ++t)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 12; ++x) at(t, y, x) = t == k ? uint32_t(y << 8 | x) : 0;
        out.assign(tile_pixels, kUnwritten);
        blit(blit_tile_blend5, 3, Rect{3, 3, 9, 12});
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(out[size_t((1 + r) * 40 + 1 + c)],
                          uint32_t((3 + 3 * r) << 8 | (3 + 3 * c)))
                    << "tile " << k;
        EXPECT_EQ(out[size_t(1 * 40 + 4)], kUnwritten);
    }
}

TEST_F(picture_blitters, AreaSmallerThanAStepWritesNothing) {
    at(0, 0, 0) = 0xFF000000;
    blit(blit_tile_mask_grey, 4, Rect{0, 0, 8, 3});
    blit(blit_tile_tint_low, 1, Rect{5, 5, 5, 9});
    blit(blit_tile_blend2, 1, Rect{5, 9, 9, 5});
    EXPECT_EQ(out, std::vector<uint32_t>(tile_pixels, kUnwritten));
}

}  // namespace
