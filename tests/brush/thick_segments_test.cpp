#include <gtest/gtest.h>

#include <vector>

#include "brush/stroke/collected_stroke.h"
#include "brush/stroke/stroke_engine.h"
#include "platform/core/memory.h"
#include "script/script_setup.h"
#include "brush/stroke/thick_segments.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "commands_fixture.h"
#include "pen_fixture.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_engine.h"
#include "platform/events/events.h"
#include "shell/commands/key_commands.h"
#include "shell/commands/painting_modes.h"
#include "ui/current_document.h"

namespace {

constexpr Fixed kOne = 0x10000;
constexpr int kW = 40, kH = 24;

FixedPoint at(double x, double y) { return FixedPoint{Fixed(x * kOne), Fixed(y * kOne)}; }

struct buffer {
    std::vector<uint32_t> px = std::vector<uint32_t>(kW * kH);
    buffer() { segment_raster_begin_buffer(px.data(), kH, kW); }
    uint32_t mask(int x, int y) const { return px[size_t(y) * kW + x] >> 24; }
};

TEST(thick_segments, a_segment_shows_its_start_cap_until_it_ends) {
    current_colors().current_color = 0;
    buffer b;
    Rect r;
    ASSERT_TRUE(thick_polyline_to(at(10, 10), at(30, 10), 3 * kOne, 3 * kOne, &r, false, false));
    EXPECT_EQ(b.mask(10, 10), 255u);  // the cap's centre
    EXPECT_EQ(b.mask(8, 10), 85u);    // a third of the way in: floor(1/3 x 255 + 0.5)
    EXPECT_EQ(b.mask(20, 10), 0u);    // no body yet
    EXPECT_EQ(r.left, 8);   // d = 3 at column 7 is the half-width: left alone
    EXPECT_EQ(r.right, 11);
    ASSERT_TRUE(end_thick_polyline(&r, false, false));
    EXPECT_EQ(b.mask(20, 10), 254u);  // a body's centre line
    EXPECT_EQ(b.mask(30, 10), 255u);  // the end cap's centre
    EXPECT_EQ(b.mask(20, 13), 0u);    // at the half-width
    EXPECT_EQ(b.px[10 * kW + 20] & 0xFFFFFF, 0x010101u);  // 254/255 of the way to black
    EXPECT_FALSE(end_thick_polyline(&r, false, false));    // nothing pending any more
}

TEST(thick_segments, collinear_segments_equal_one_and_thin_lines_keep_half_a_pixel) {
    current_colors().current_color = 0xFFFFFF;  // white on white: the mask bytes alone differ
    buffer one, two;
    Rect r;
    segment_raster_begin_buffer(one.px.data(), kH, kW);
    thick_polyline_to(at(5, 10.5), at(35, 10.5), 3 * kOne, 3 * kOne, &r, false, false);
    end_thick_polyline(&r, false, false);
    segment_raster_begin_buffer(two.px.data(), kH, kW);
    thick_polyline_to(at(5, 10.5), at(20, 10.5), 3 * kOne, 3 * kOne, &r, false, false);
    thick_polyline_to(at(20, 10.5), at(35, 10.5), 3 * kOne, 3 * kOne, &r, false, false);
    end_thick_polyline(&r, false, false);
    EXPECT_EQ(one.px, two.px);

    buffer thin;
    thick_polyline_to(at(5, 10), at(30, 10), 0, 0, &r, false, false);
    end_thick_polyline(&r, false, false);
    EXPECT_EQ(thin.mask(15, 10), 254u);
    EXPECT_EQ(thin.mask(15, 11), 0u);  // d = 1 is beyond 0.5
    EXPECT_EQ(thin.mask(15, 9), 0u);
}

TEST(thick_segments, a_start_disc_holding_its_end_disc_draws_its_forward_half) {
    buffer b;
    Rect r;
    thick_polyline_to(at(10, 10), at(11, 10), 8 * kOne, kOne, &r, false, false);
    EXPECT_EQ(b.mask(15, 10), 0u);  // not yet
    thick_polyline_to(at(11, 10), at(11, 20), kOne, kOne, &r, false, false);
    EXPECT_GT(b.mask(15, 10), 0u);
    end_thick_polyline(&r, false, false);
}

TEST(thick_segments, hard_edges_and_tip_profiles) {
    buffer b;
    Rect r;
    thick_polyline_to(at(5, 10), at(30, 10), 3 * kOne, 3 * kOne, &r, true, false);
    end_thick_polyline(&r, true, false);
    // Half-width 3.5: full up to a pixel from the edge, then a one-pixel ramp.
    EXPECT_EQ(b.mask(15, 10), 255u);
    EXPECT_EQ(b.mask(15, 12), 255u);
    EXPECT_NEAR(int(b.mask(15, 13)), 127, 1);  // (1 - 3/3.5) / (1/3.5) = 0.5
    EXPECT_EQ(b.mask(15, 14), 0u);
    const uint8_t* t1 = build_tip_profile_table(1);
    ASSERT_NE(t1, nullptr);
    EXPECT_EQ(t1[2048], 64);
    EXPECT_EQ(build_tip_profile_table(2)[1024], 40);
    EXPECT_EQ(build_tip_profile_table(4)[1024], 112);
    EXPECT_EQ(build_tip_profile_table(4)[4096], 255);
    EXPECT_EQ(build_tip_profile_table(3), nullptr);
}

const std::string kNew =
    "new width 80 height 40 resolution   72.00000 width_unit 2 height_unit 2 resolution_unit 1 "
    "paper_color red 255 green 255 blue 255\n";

class continuous_strokes : public brush_script_fixture {
protected:
    void SetUp() override {
        brush_script_fixture::SetUp();
        ASSERT_TRUE(play_text(kNew));
        adopt_current_picture();
        brush_test::pixel_pen(1, kOne);
        current_pen().max_size = 3 * kOne;
        current_pen().brush_tip = 3;
        current_colors().current_color = 0;
        // Mask bytes that a stroke must not lose.
        std::vector<uint32_t> row(80);
        for (int16_t y = 0; y < 40; ++y) {
            for (int x = 0; x < 80; ++x) row[size_t(x)] = (uint32_t((x + y) & 0xFF) << 24) | 0xFFFFFF;
            write_tile_row(&current_picture->canvas, y, 0, 80, row.data());
        }
    }
    void TearDown() override {
        continuous_stroke_mode = false;
        brush_script_fixture::TearDown();
    }
    static void key(uint8_t ch, uint16_t modifiers) {
        EventRecord e{};
        e.what = keyDown;
        e.message = ch;
        e.modifiers = modifiers;
        handle_key_down(&e);
    }
    static stroke_point pt(int x, int y, uint32_t t) { return stroke_point{x * kOne, y * kOne, t, kOne, 0, 0}; }
};

TEST_F(continuous_strokes, command_shift_j_then_a_stroke_draws_one_line_and_undo_restores_it) {
    const std::vector<uint32_t> before = canvas();
    key('J', cmdKey | shiftKey);
    ASSERT_TRUE(continuous_stroke_mode);
    stroke_point a = pt(10, 20, 1), b = pt(40, 20, 2), c = pt(70, 20, 3), back = pt(40, 20, 4);
    stroke_first_point(a);
    stroke_next_point(b);
    stroke_next_point(c);
    stroke_next_point(back);  // back over the line: soft coverage does not build up
    end_stroke();
    // One line three pixels in half-width, black at its centre (the caps at its two ends, 10
    // and 40, 255 of the way; the bodies 254), each mask byte kept.
    for (int x = 10; x <= 70; ++x) {
        EXPECT_EQ(pixel(int16_t(x), 20) & 0xFFFFFF, x == 10 || x == 40 ? 0u : 0x010101u) << x;
        EXPECT_EQ(pixel(int16_t(x), 20) >> 24, uint32_t((x + 20) & 0xFF)) << x;
    }
    EXPECT_EQ(pixel(40, 24) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(list_count(&current_picture->undo_list), 1);
    apply_undo(false);
    EXPECT_EQ(canvas(), before);
    key('j', cmdKey | shiftKey);
    EXPECT_FALSE(continuous_stroke_mode);
}

TEST_F(continuous_strokes, a_kept_stroke_played_as_one_line_ends_with_its_cap) {
    ASSERT_TRUE(alloc_script_work_buffer());
    clear_stroke_buffer();
    append_stroke_buffer(pt(10, 20, 1));
    append_stroke_buffer(pt(40, 20, 2));
    center_stroke_buffer();
    continuous_stroke_mode = true;
    stroke_dab_at(FixedPoint{40 * kOne, 30 * kOne}, true);  // 25 .. 55 on row 30
    EXPECT_EQ(pixel(25, 30) & 0xFFFFFF, 0u);         // the start cap's centre
    EXPECT_EQ(pixel(40, 30) & 0xFFFFFF, 0x010101u);  // the body
    EXPECT_EQ(pixel(55, 30) & 0xFFFFFF, 0u);         // the end cap, drawn when the copy ends
    EXPECT_EQ(pixel(57, 30) & 0xFFFFFF, 0xAAAAAAu);  // coverage 85 of 255 in the cap's rim
    EXPECT_FALSE(stroke_engine().continuous);
    DisposePtr(script_setup().work_buffer);
    script_setup().work_buffer = nullptr;
    clear_stroke_buffer();
}

}  // namespace
