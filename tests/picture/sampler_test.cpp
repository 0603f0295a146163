// Bilinear samplers with clamping and pattern wrap.
#include "picture/pixelops/sampler.h"
#include "tiles_fixture.h"

namespace {

constexpr Fixed centre(int i) { return Fixed(i) * 65536 + 32768; }

// A 240 x 3 picture whose column x holds grey x with mask byte 2x.
class picture_sampler : public TilesTest {
protected:
    picture* p = nullptr;
    void SetUp() override {
        TilesTest::SetUp();
        p = make_picture(3, 240);
        std::vector<uint32_t> line(240);
        for (int x = 0; x < 240; ++x) {
            uint32_t g = uint32_t(x);
            line[size_t(x)] = (uint32_t(2 * x & 0xFF) << 24) | g << 16 | g << 8 | g;
        }
        for (int16_t y = 0; y < 3; ++y) write_tile_row(&p->canvas, y, 0, 240, line.data());
    }
};

TEST_F(picture_sampler, PixelCentresGiveThePixel) {
    for (int x : {0, 7, 119, 120, 200}) {
        uint32_t g = uint32_t(x);
        EXPECT_EQ(sample_image_bilinear(p, centre(x), centre(1)), g << 16 | g << 8 | g) << x;
        EXPECT_EQ(sample_picture_clamped(p, centre(x), centre(1)),
                  uint32_t(2 * x & 0xFF) << 24 | g << 16 | g << 8 | g) << x;
    }
}

TEST_F(picture_sampler, BetweenPixelsAndAcrossATileBorder) {
    // Half-way between columns 119 and 120 (tiles 0 and 1): fx = 16384.
    // 119 + ((120 - 119) * 16384 >> 15) = 119; the fine sampler keeps the half: 16 * 119 + 8.
    EXPECT_EQ(sample_image_bilinear(p, Fixed(120) << 16, centre(1)) & 0xFF, 119u);
    int16_t fine[3];
    sample_image_bilinear_fine(p, Fixed(120) << 16, centre(1), fine);
    EXPECT_EQ(fine[0], 16 * 119 + 8);
    // Within one tile the same offset gives the same kind of result: 10 + 0.5.
    sample_image_bilinear_fine(p, Fixed(11) << 16, centre(1), fine);
    EXPECT_EQ(fine[2], 16 * 10 + 8);
    int16_t fine4[4];
    sample_image_bilinear_fine4(p, Fixed(11) << 16, centre(1), fine4);
    EXPECT_EQ(fine4[3], 16 * 20 + 16);  // mask 20 and 22, half-way
}

TEST_F(picture_sampler, ClampingAtTheEdges) {
    // Left of the picture: column 0.
    EXPECT_EQ(sample_image_bilinear(p, -5 * 65536, centre(1)), 0u);
    // At or beyond the right edge: the last two columns with fraction 32767/32768 toward the
    // last: 238 + ((239 - 238) * 32767 >> 15) = 238.
    EXPECT_EQ(sample_image_bilinear(p, Fixed(400) << 16, centre(1)) & 0xFF, 238u);
    int16_t fine[3];
    sample_image_bilinear_fine(p, Fixed(400) << 16, centre(1), fine);
    EXPECT_EQ(fine[0], 16 * 238 + 15);  // (16 * 32767) >> 15
    // The colour sampler drops the mask byte.
    EXPECT_EQ(sample_image_bilinear(p, centre(100), centre(0)) >> 24, 0u);
}

TEST_F(picture_sampler, PatternWrapMixesTheSeam) {
    p->wrap = 1;
    p->wrap_mode = 1;
    // Half a pixel left of the left edge: half-way between column 239 and column 0.
    int16_t fine[3];
    sample_image_bilinear_fine(p, 0, centre(1), fine);
    EXPECT_EQ(fine[0], (16 * 239 + 0) / 2);
    // One repeat to the right is the same as the picture itself.
    EXPECT_EQ(sample_image_bilinear(p, centre(245), centre(1)), sample_image_bilinear(p, centre(5), centre(1)));
    EXPECT_EQ(sample_image_bilinear(p, centre(5), centre(1) - 3 * 65536), sample_image_bilinear(p, centre(5), centre(1)));
}

TEST_F(picture_sampler, BrickWrapShiftsEachRepeat) {
    p->wrap = 1;
    p->wrap_mode = 2;
    p->wrap_offset = 10;
    // One picture height down (3 rows) the next course of bricks is shifted right by 10
    // columns, so column 5 there shows column 5 - 10 of the picture.
    EXPECT_EQ(sample_image_bilinear(p, centre(5), centre(1) + 3 * 65536) & 0xFF, 235u);
    EXPECT_EQ(sample_image_bilinear(p, centre(5), centre(1) - 3 * 65536) & 0xFF, 15u);
}

TEST_F(picture_sampler, UndoSamplerReadsOnlySavedTiles) {
    ASSERT_TRUE(begin_canvas_undo(p, 0, 1));
    EXPECT_EQ(sample_undo_bilinear(p, centre(5), centre(1)), 0u);
    undo_save_tile(p, 0, 0, true);
    uint32_t red = 0x00FF0000;
    write_tile_row(&p->canvas, 1, 5, 1, &red);
    EXPECT_EQ(sample_undo_bilinear(p, centre(5), centre(1)), 0x0A050505u);
    EXPECT_EQ(sample_undo_bilinear(p, centre(130), centre(1)), 0u);  // tile 1 was not saved
}

}  // namespace
