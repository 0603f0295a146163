// The fill kernels on real canvases: each source, each form, opacity, the mask bytes they keep
// or change, undo, and the sources they refuse.
#include <gtest/gtest.h>

#include <cstdlib>

#include "brush/stores/clone_source.h"
#include "colour/current_colors.h"
#include "colour/fill_kernels.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles_fixture.h"
#include "support/picture_pixels.h"

namespace {

using test_support::canvas_pixels;

// Runs the fill kernels on small tiled pictures and compares the pixels read back with values
// worked out by hand. The kernels take their colour and source from shared settings, so the
// fixture resets those before a test sets its own. A test makes a one-colour picture with doc(),
// chooses the fill, calls a kernel on a Rect and reads the canvas row by row. A pixel holds its
// mask in the top byte and red, green and blue below it. Rects are top, left, bottom, right, with
// bottom and right left out.
void fill_canvas(picture* p, uint32_t v) {
    std::vector<uint32_t> row(size_t(p->width), v);
    for (int16_t y = 0; y < p->height; ++y) write_tile_row(&p->canvas, y, 0, p->width, row.data());
}

// Takes x before y, while write_tile_row wants the row first.
void put(picture* p, int16_t x, int16_t y, uint32_t v) { write_tile_row(&p->canvas, y, x, 1, &v); }

int channel(uint32_t v, int shift) { return int((v >> shift) & 0xFF); }

class fill_kernels : public TilesTest {
protected:
    void SetUp() override {
        TilesTest::SetUp();
        reset_fill_settings();
        reset_gradation();
        reset_clone_source();
        reset_current_colors();
    }
    void TearDown() override {
        // The pattern test leaves a fixture picture as the clone source, so the source is cleared
        // before the base class tears down.
        reset_clone_source();
        TilesTest::TearDown();
    }
    // Height comes before width, as in make_picture and Rect. The picture also becomes
    // current_picture.
    picture* doc(int16_t h, int16_t w, uint32_t v) {
        picture* p = make_picture(h, w);
        fill_canvas(p, v);
        current_picture = p;
        return p;
    }
};

TEST_F(fill_kernels, ColourAtOpacityMovesColourAndKeepsMask) {
    // The top byte of want is that of before. In the last case a quarter of 0xC8 (200) is 50,
    // which is 0x32. White moved half way to black also gives 0x80, so the half rounds up in both
    // directions.
    struct row_case {
        double opacity;
        uint32_t before, colour, want;
    } cases[] = {
        {1.0, 0x7F102030, 0xFF8040, 0x7FFF8040},
        {0.0, 0x7F102030, 0xFF8040, 0x7F102030},
        {0.5, 0x00000000, 0xFFFFFF, 0x00808080},  // 127.5 rounds up
        {0.5, 0xFFFFFFFF, 0x000000, 0xFF808080},
        {0.25, 0x10000000, 0xC8C8C8, 0x10323232},
    };
    for (const auto& c : cases) {
        picture* p = doc(3, 5, c.before);
        fill_settings().fill_colour = c.colour;
        const Rect whole{0, 0, 3, 5};
        ASSERT_TRUE(fill_rect_kernel(p, &whole, c.opacity, false, 48));
        for (uint32_t v : canvas_pixels(p)) EXPECT_EQ(v, c.want) << c.opacity;
    }
}

TEST_F(fill_kernels, RectangleOnlyAndUndoRestoresByteForByte) {
    picture* p = doc(20, 30, 0x00000000);
    for (int16_t y = 0; y < 20; ++y)
        for (int16_t x = 0; x < 30; ++x) put(p, x, y, pattern(x, y));
    const auto before = canvas_pixels(p);
    fill_settings().fill_colour = 0x123456;
    // Covers rows 5 to 8 and columns 7 to 19, which is what the test on in below spells out.
    const Rect r{5, 7, 9, 20};
    ASSERT_TRUE(fill_rect_kernel(p, &r, 1.0, false, 48));
    const auto after = canvas_pixels(p);
    for (int16_t y = 0; y < 20; ++y)
        for (int16_t x = 0; x < 30; ++x) {
            const size_t i = size_t(y) * 30 + size_t(x);
            const bool in = y >= 5 && y < 9 && x >= 7 && x < 20;
            EXPECT_EQ(after[i], in ? ((before[i] & 0xFF000000u) | 0x123456u) : before[i]) << x << "," << y;
        }
    apply_undo(true);
    EXPECT_EQ(canvas_pixels(p), before);
}

// A mask byte of 0 lets the full colour in and 0xFF keeps it out. At 0x80 white arrives with
// weight 127/255, so a channel ends near 127, with one step allowed for rounding.
TEST_F(fill_kernels, ThroughTheMaskWeighsByMaskByte) {
    picture* p = doc(1, 3, 0x00000000);
    put(p, 0, 0, 0x00000000);
    put(p, 1, 0, 0x80000000);
    put(p, 2, 0, 0xFF000000);
    fill_settings().fill_colour = 0xFFFFFF;
    const Rect r{0, 0, 1, 3};
    ASSERT_TRUE(fill_through_mask_kernel(p, &r, 1.0, false, 48));
    const auto v = canvas_pixels(p);
    EXPECT_EQ(v[0], 0x00FFFFFFu);
    EXPECT_EQ(v[2], 0xFF000000u);
    EXPECT_EQ(v[1] >> 24, 0x80u);
    EXPECT_LE(std::abs(channel(v[1], 0) - 127), 1);
}

TEST_F(fill_kernels, MaskFormMovesMaskTowardLuminanceAndKeepsColour) {
    picture* p = doc(2, 2, 0xFF123456);
    // The sum is 12450, so the exact luminance is 124.5 and the half is dropped: 124 is 0x7C, the
    // new mask byte.
    fill_settings().fill_colour = 0xC86432;  // (30*200 + 59*100 + 11*50) / 100 = 124
    const Rect r{0, 0, 2, 2};
    ASSERT_TRUE(fill_mask_kernel(p, &r, 1.0, false, 48));
    for (uint32_t v : canvas_pixels(p)) EXPECT_EQ(v, 0x7C123456u);
}

TEST_F(fill_kernels, GradationRunsFromColourLeftToBackgroundRight) {
    current_colors().current_color = 0x102030;
    current_colors().current_background_color = 0xF0E0D0;
    prepare_gradation_fill();
    const auto& g = gradation();
    EXPECT_EQ(g.gradation_ramp[0], 0x102030u);
    EXPECT_EQ(g.gradation_ramp[4096], 0xF0E0D0u);
    // Half way between the two colours each channel meets at 0x80, as (0x10 + 0xF0) / 2 does.
    // Above 4096 entry i repeats entry 8192 - i.
    EXPECT_EQ(g.gradation_ramp[2048], 0x808080u);
    EXPECT_EQ(g.gradation_ramp[4096 + 100], g.gradation_ramp[4096 - 100]);
    EXPECT_EQ(g.gradation_ramp[8191], g.gradation_ramp[1]);

    picture* p = doc(3, 12, 0x00000000);
    fill_settings().fill_source = fill_with_gradation;
    // Only columns 3 and 4 are filled, so the two pixels of a row must land on the two ends of the
    // ramp.
    const Rect two{0, 3, 2, 5};
    ASSERT_TRUE(fill_rect_kernel(p, &two, 1.0, false, 48));
    const auto v = canvas_pixels(p);
    EXPECT_EQ(v[3], 0x102030u);
    EXPECT_EQ(v[4], 0xF0E0D0u);
    EXPECT_EQ(v[12 + 3], 0x102030u);

    // A colour change reaches the ramp at the next prepare.
    current_colors().current_color = 0x000000;
    prepare_gradation_masked_fill();
    EXPECT_EQ(gradation().gradation_ramp[0], 0x000000u);
}

TEST_F(fill_kernels, PatternRepeatsWrappingCloneSourceAtPictureCoordinates) {
    picture* source = make_picture(2, 3);
    for (int16_t y = 0; y < 2; ++y)
        for (int16_t x = 0; x < 3; ++x) put(source, x, y, uint32_t(0x010101 * (1 + x + 3 * y)));
    source->wrap = 1;
    source->wrap_mode = 1;
    set_clone_source_point(source, 0, 0);
    picture* p = doc(7, 10, 0x55000000);
    fill_settings().fill_source = fill_with_pattern;
    // The rectangle is 8 by 6, larger than the 3 by 2 source, so the pattern must repeat both
    // ways. Its phase comes from the picture's origin: the corner pixel (2, 1) takes 1 + 2 + 3 =
    // 6, not the source's first value 1.
    const Rect r{1, 2, 7, 10};
    ASSERT_TRUE(fill_rect_kernel(p, &r, 1.0, false, 48));
    const auto v = canvas_pixels(p);
    for (int16_t y = 1; y < 7; ++y)
        for (int16_t x = 2; x < 10; ++x)
            EXPECT_EQ(v[size_t(y) * 10 + size_t(x)], 0x55000000u | uint32_t(0x010101 * (1 + x % 3 + 3 * (y % 2))))
                << x << "," << y;
}

TEST_F(fill_kernels, SourcesWithNothingToFillWithAreRefused) {
    picture* p = doc(2, 2, 0x00000000);
    const auto before = canvas_pixels(p);
    const Rect r{0, 0, 2, 2};
    for (uint16_t source : {uint16_t(2), uint16_t(20), uint16_t(255)}) {
        // Cleared for each source, so the count below is of one refusal alone.
        alert_log_clear();
        fill_settings().fill_source = source;
        EXPECT_FALSE(fill_source_available(source));
        EXPECT_FALSE(fill_rect_kernel(p, &r, 1.0, false, 48)) << source;
        EXPECT_EQ(alert_log().size(), 1u) << source;
        EXPECT_EQ(message_count(11), 0);
        EXPECT_EQ(canvas_pixels(p), before);
    }
    // A refused fill must leave no undo record, or the next undo would step back over nothing.
    EXPECT_EQ(newest_undo_record(p), nullptr);
}

}  // namespace
