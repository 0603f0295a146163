// The colour range: samples, the closing of the hue range around the circle, the bands and
// the membership test, in one table of cases.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "picture/pixelops/colour_math.h"
#include "selection/color_range.h"
#include "selection/selection_setup.h"

namespace {

class color_range_test : public ::testing::Test {
protected:
    // The marks table must exist before a test runs, since mark_only() writes straight into it;
    // the fatal assertion stops the test otherwise.
    void SetUp() override {
        reset_selection_setup();
        init_color_range_tables();
        ASSERT_NE(color_range_hue_marks(), nullptr);
    }
    void TearDown() override { reset_selection_setup(); }
    // Sets the 256 hue marks to just these hues, so that close_hue_range() can be tested without
    // any colour sample. Each hue must be 0 to 255, as it indexes the table unchecked.
    static void mark_only(std::initializer_list<int> hues) {
        std::memset(color_range_hue_marks(), 0, 256);
        for (int h : hues) color_range_hue_marks()[h] = 1;
    }
};

TEST_F(color_range_test, StartUpSetsTheCounters) {
    color_range().outline_counter = 9;
    color_range().group_counter = 4;
    init_color_range_tables();
    EXPECT_EQ(color_range().outline_counter, 1);
    EXPECT_EQ(color_range().group_counter, 0);
}

TEST_F(color_range_test, TheHueRangeClosesAroundTheLongestGap) {
    // The longest run of unmarked hues is left out of the range, and low and high are the marks
    // beside it. For {250, 5} the gaps are 6 to 249 (244 hues) and 251 to 4 (10 hues), so the
    // range runs from 250 through 0 to 5: low 5, high 250, wrap 1.
    struct hue_case {
        std::initializer_list<int> marked;
        int low, high, wrap;
    } cases[] = {
        {{10}, 10, 10, 0},
        {{250, 5}, 5, 250, 1},
        {{10, 11, 12}, 10, 12, 0},
        {{0}, 0, 0, 0},
        {{255}, 255, 255, 0},
        {{0, 255}, 0, 255, 1},  // 255 then 0
        {{0, 128}, 0, 128, 1},  // a tie: the earlier gap (1..127) is left out
        {{}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        mark_only(c.marked);
        close_hue_range();
        EXPECT_EQ(color_range().hue_low, c.low) << *c.marked.begin();
        EXPECT_EQ(color_range().hue_high, c.high);
        EXPECT_EQ(color_range().hue_wrap, c.wrap);
    }
    // With every hue marked there is no gap to leave out, and the range is the full circle without
    // a wrap.
    std::memset(color_range_hue_marks(), 1, 256);
    close_hue_range();
    EXPECT_EQ(color_range().hue_low, 0);
    EXPECT_EQ(color_range().hue_high, 255);
    EXPECT_EQ(color_range().hue_wrap, 0);
}

TEST_F(color_range_test, MembershipFollowsBandsThenMarks) {
    const uint32_t red = 0xC83232;
    const uint32_t v = rgb_to_hls(red);
    // The packed result holds hue in the top byte, then saturation, then lightness; the lowest
    // byte isn't read.
    const int h = int(v >> 24), s = int((v >> 16) & 0xFF), l = int((v >> 8) & 0xFF);
    start_color_range(red);
    close_hue_range();
    // color_in_range() answers from tables, so they must be built again after each change of a
    // band, as is done below, or it would still answer for the old bands.
    build_color_range_tables();
    EXPECT_EQ(color_range().hue_low, h);
    EXPECT_EQ(color_range().hue_high, h);
    EXPECT_EQ(color_range().saturation_low, s);
    EXPECT_EQ(color_range().lightness_high, l);
    EXPECT_TRUE(color_in_range(red));
    EXPECT_FALSE(color_in_range(0x3232C8));  // same bands, another hue
    EXPECT_FALSE(color_in_range(0xFFFFFF));  // white, lightness out of band

    // White passes on lightness alone; grey needs 0 in the saturation band.
    auto& r = color_range();
    // Lightness now admits everything, so the saturation band alone decides about grey: 0 lies
    // outside 100 to 120. Black and white pass even so.
    r.lightness_low = 0;
    r.lightness_high = 255;
    r.saturation_low = 100;
    r.saturation_high = 120;
    build_color_range_tables();
    EXPECT_TRUE(color_in_range(0xFFFFFF));
    EXPECT_TRUE(color_in_range(0x000000));
    EXPECT_FALSE(color_in_range(0x808080));
    r.saturation_low = 0;
    build_color_range_tables();
    EXPECT_TRUE(color_in_range(0x808080));
}

TEST_F(color_range_test, ASampleStartedOnBlackMarksOnlyHueZero) {
    // Black, white and grey carry no hue of their own. Started on black, the range marks hue 0 and
    // the later samples add no mark, while white stretches the lightness band up to 255.
    start_color_range(0x000000);
    add_color_to_range(0xFFFFFF);
    add_color_to_range(0x000000);
    int marked = 0;
    for (int i = 0; i < 256; ++i) marked += color_range_hue_marks()[i];
    EXPECT_EQ(marked, 1);
    EXPECT_EQ(color_range_hue_marks()[0], 1);
    EXPECT_EQ(color_range().saturation_low, 0);
    EXPECT_EQ(color_range().saturation_high, 0);
    EXPECT_EQ(color_range().lightness_high, 255);
    // A middle grey widens the saturation band to 0 and marks no hue.
    start_color_range(0xC83232);
    // Grey has saturation 0, so the band that began at the red's saturation now reaches down to 0,
    // while the red's hue stays the one mark.
    add_color_to_range(0x808080);
    EXPECT_EQ(color_range().saturation_low, 0);
    marked = 0;
    for (int i = 0; i < 256; ++i) marked += color_range_hue_marks()[i];
    EXPECT_EQ(marked, 1);
}

}  // namespace
