#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "brush/stroke/bristle_strokes.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "commands_fixture.h"
#include "pen_fixture.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_engine.h"
#include "ui/current_document.h"

namespace {

constexpr Fixed kOne = 0x10000;
constexpr Fixed kQuarterTurn = 102944;
constexpr uint32_t kWhite = 0xFFFFFF;

const std::string kNew =
    "new width 100 height 100 resolution   72.00000 width_unit 2 height_unit 2 resolution_unit 1 "
    "paper_color red 255 green 255 blue 255\n";

// Single-pixel dabs a pixel apart, the ring spread ten pixels a radian about the path.
class bristle_strokes_test : public brush_script_fixture {
protected:
    void SetUp() override {
        brush_script_fixture::SetUp();
        ASSERT_TRUE(play_text(kNew));
        adopt_current_picture();
        brush_test::pixel_pen(1, kOne);
        method_block& m = current_method();
        m.method_flags |= method_new_brush_model;
        m.bristle_scale = 10 * kOne;
        m.penetration = kOne;
    }
    static stroke_point pt(int x, int y, uint32_t t, Fixed pressure = kOne) {
        return stroke_point{x * kOne, y * kOne, t, pressure, 0, 0};
    }
    void stroke(std::vector<stroke_point> points) {
        stroke_first_point(points[0]);
        for (size_t i = 1; i < points.size(); ++i) stroke_next_point(points[i]);
        end_stroke();
    }
    bool painted(int x, int y) { return (pixel(int16_t(x), int16_t(y)) & 0xFFFFFF) != kWhite; }
    std::set<int> painted_rows(int x) {
        std::set<int> rows;
        for (int y = 0; y < 100; ++y)
            if (painted(x, y)) rows.insert(y);
        return rows;
    }
};

TEST_F(bristle_strokes_test, tracks_within_a_quarter_turn_of_the_rotation_paint) {
    // Ring angles 0, pi/2, pi, 3pi/2; contact pi/2 at pressure 1: all but the one at pi touch,
    // each ten pixels a radian across the path: rows 50, 65.7 and 34.3, their pixels where the
    // sub-pixel placement puts them.
    current_method().n_multi = 4;
    current_method().contact = kQuarterTurn;
    const std::vector<uint32_t> before = canvas();
    stroke({pt(10, 50, 1), pt(40, 50, 2), pt(80, 50, 3)});
    EXPECT_EQ(painted_rows(60), (std::set<int>{34, 50, 65}));
    for (int x = 0; x < 100; ++x) EXPECT_FALSE(painted(x, 81)) << x;  // the track at pi
    // One undo step gives the canvas back.
    EXPECT_EQ(list_count(&current_picture->undo_list), 1);
    apply_undo(false);
    EXPECT_EQ(canvas(), before);
}

TEST_F(bristle_strokes_test, a_track_coming_back_lays_a_first_dab_where_it_was) {
    // Contact pi/2 x pressure: at pressure 0.5 the track a quarter turn round is out of
    // contact (pi/2 / (pi/4) x pi/2 = pi), at 1.0 back in.
    current_method().n_multi = 4;
    current_method().contact = kQuarterTurn;
    stroke({pt(10, 50, 1), pt(30, 50, 2, kOne / 2), pt(50, 50, 3, kOne / 2), pt(70, 50, 4)});
    EXPECT_TRUE(painted(50, 65));   // the first dab at its previous position
    EXPECT_TRUE(painted(60, 65));
    EXPECT_FALSE(painted(45, 65));
    EXPECT_TRUE(painted(10, 50));   // the centre track touched from the start
}

TEST_F(bristle_strokes_test, a_swing_over_twice_the_centres_move_lifts_a_track) {
    // Contact pi: both tracks touch. The turn at (50, 50) swings the track at pi from 31 pixels
    // below the path to 31 to its left, while the centre moves one pixel.
    current_method().n_multi = 2;
    current_method().contact = 2 * kQuarterTurn;
    stroke_point a = pt(20, 50, 1), b = pt(50, 50, 2), c = pt(50, 51, 3);
    stroke_first_point(a);
    stroke_next_point(b);
    EXPECT_EQ(bristle_strokes().tracks[1].previous.contact, 1);
    stroke_next_point(c);
    EXPECT_EQ(bristle_strokes().tracks[1].previous.contact, 0);
    EXPECT_EQ(bristle_strokes().tracks[1].previous.opacity, 0);
    EXPECT_EQ(bristle_strokes().tracks[0].previous.contact, 1);
    end_stroke();
}

TEST_F(bristle_strokes_test, counts_past_the_track_block_and_empty_contact_zones) {
    // 40 bristles lay the 30 tracks there is room for.
    current_method().n_multi = 40;
    current_method().contact = kQuarterTurn;
    stroke_point a = pt(10, 50, 1);
    stroke_first_point(a);
    EXPECT_EQ(bristle_strokes().count, 30);
    end_stroke();
    // Contact 0, or pressure 0 without spread bristles: no track touches, nothing divides by 0.
    const std::vector<uint32_t> before = canvas();
    current_method().n_multi = 4;
    current_method().contact = 0;
    stroke({pt(10, 50, 1), pt(40, 50, 2), pt(80, 50, 3)});
    current_method().contact = kQuarterTurn;
    stroke({pt(10, 50, 1, 0), pt(40, 50, 2, 0), pt(80, 50, 3, 0)});
    EXPECT_EQ(canvas(), before);
}

TEST_F(bristle_strokes_test, each_track_keeps_its_colour_and_replays_byte_for_byte) {
    current_method().n_multi = 4;
    current_method().contact = kQuarterTurn;
    auto colours_of_row = [this](int y) {
        std::set<uint32_t> c;
        for (int x = 45; x < 80; ++x) c.insert(pixel(int16_t(x), int16_t(y)) & 0xFFFFFF);
        return c;
    };
    stroke({pt(10, 50, 1), pt(40, 50, 2), pt(80, 50, 3)});
    EXPECT_EQ(colours_of_row(50), std::set<uint32_t>{0xFF0000});
    EXPECT_EQ(colours_of_row(65), std::set<uint32_t>{0xFF0000});

    ASSERT_TRUE(play_text(kNew + "start_random 777\n"));
    adopt_current_picture();
    current_method().hue_variability = kOne / 2;
    current_method().value_variability = kOne / 4;
    start_recording();
    stroke({pt(10, 50, 1), pt(40, 50, 2), pt(80, 50, 3)});
    const std::vector<uint32_t> live = canvas();
    const script_test::bytes recorded_stroke = recorded();
    const std::set<uint32_t> middle = colours_of_row(50), below = colours_of_row(65), above = colours_of_row(34);
    ASSERT_EQ(middle.size(), 1u);
    ASSERT_EQ(below.size(), 1u);
    ASSERT_EQ(above.size(), 1u);
    EXPECT_NE(*middle.begin(), *below.begin());
    EXPECT_NE(*below.begin(), *above.begin());

    ASSERT_TRUE(play_text(kNew + "start_random 777\n"));
    adopt_current_picture();
    EXPECT_NE(canvas(), live);
    play(recorded_stroke);
    EXPECT_EQ(canvas(), live);
}

}  // namespace
