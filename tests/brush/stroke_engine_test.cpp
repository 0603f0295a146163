#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/stroke/tracking_settings.h"
#include "brush/variant/brush_variant.h"
#include "commands_fixture.h"
#include "pen_fixture.h"
#include "colour/current_colors.h"
#include "picture/pixelops/colour_math.h"
#include "picture/tiles/picture.h"
#include "script/script_setup.h"
#include "selection/selection_fixture.h"
#include "shell/prefs/preferences.h"
#include "ui/alerts.h"
#include "ui/current_document.h"

namespace {

constexpr Fixed kOne = 0x10000;
constexpr uint32_t kWhite = 0xFFFFFF;

using brush_test::pixel_pen;

const std::string kNew =
    "new width 100 height 60 resolution   72.00000 width_unit 2 height_unit 2 resolution_unit 1 "
    "paper_color red 255 green 255 blue 255\n";

class brush_stroke_engine : public brush_script_fixture {
protected:
    void SetUp() override {
        brush_script_fixture::SetUp();
        ASSERT_TRUE(play_text(kNew));
        adopt_current_picture();
        ASSERT_TRUE(alloc_script_work_buffer());  // where multiple bristles collect the stroke
    }
    std::vector<int> painted_columns(int16_t y) {
        std::vector<int> out;
        for (int16_t x = 0; x < 100; ++x)
            if ((pixel(x, y) & 0xFFFFFF) != kWhite) out.push_back(x);
        return out;
    }
    static stroke_point pt(int x, int y, uint32_t t) { return stroke_point{x * kOne, y * kOne, t, kOne, 0, 0}; }
};

TEST_F(brush_stroke_engine, dabs_fall_at_every_step_across_segments) {
    pixel_pen(1, 3 * kOne);
    stroke_point a = pt(10, 5, 1), b = pt(20, 5, 2), c = pt(22, 5, 3);
    stroke_first_point(a);
    stroke_next_point(b);  // dabs at 10, then 13, 16, 19; one pixel left to walk
    EXPECT_EQ(stroke_engine().distance_to_next, 2 * kOne);
    stroke_next_point(c);  // the next step ends at 22
    end_stroke();
    std::vector<int> want = {10, 13, 16, 19, 22};
    EXPECT_EQ(painted_columns(5), want);
    EXPECT_EQ(pixel(13, 5) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(brush_stroke_engine, short_segments_and_repeated_points) {
    pixel_pen(1, 4 * kOne);
    stroke_point a = pt(30, 9, 1), b = pt(32, 9, 2), same = pt(32, 9, 3), d = pt(35, 9, 4);
    stroke_first_point(a);
    stroke_next_point(b);  // shorter than a step: nothing, the distance shrinks
    EXPECT_EQ(stroke_engine().distance_to_next, 2 * kOne);
    stroke_state before = stroke_engine();
    stroke_next_point(same);
    EXPECT_EQ(stroke_engine().distance_to_next, before.distance_to_next);
    EXPECT_EQ(stroke_engine().last.time, before.last.time);
    stroke_next_point(d);
    end_stroke();
    std::vector<int> want = {30, 34};
    EXPECT_EQ(painted_columns(9), want);
}

TEST_F(brush_stroke_engine, the_start_up_brush_and_a_zero_advance_end) {
    // Method 0 installs no dab store: the stroke records and ends without painting.
    ASSERT_TRUE(play_text("build\nstroke_start\npnt x   10.00 y   10.00 time 1\npnt x   60.00 y   10.00 time 2\n"
                          "stroke_end\n"));
    EXPECT_TRUE(painted_columns(10).empty());
    // Advance and minimum advance 0: the walk still moves on by its smallest step.
    pixel_pen(1, 0);
    current_method().advance = 0;
    stroke_point a = pt(10, 20, 1), b = pt(12, 20, 2);
    stroke_first_point(a);
    stroke_next_point(b);
    end_stroke();
    std::vector<int> want = {10, 11, 12};
    EXPECT_EQ(painted_columns(20), want);
}

TEST_F(brush_stroke_engine, bearing_crosses_zero_the_short_way) {
    pixel_pen(1, kOne);
    stroke_point a = pt(10, 30, 1), b = pt(20, 30, 2);
    a.bearing = 62259;  // 0.95
    b.bearing = 3277;   // 0.05
    stroke_first_point(a);
    current_method().expression_concentration = 6;  // opacity follows the bearing
    stroke_next_point(b);
    end_stroke();
    // Halfway the bearing is 0 (1.0), which paints nothing, rather than 0.5; at the end it is
    // 0.05: 255 + ((0 - 255) x 1636 + 16384) >> 15 = 242 in green and blue.
    EXPECT_EQ(pixel(15, 30) & 0xFFFFFF, kWhite);
    EXPECT_EQ(pixel(20, 30) & 0xFFFFFF, 0xFFF2F2u);
}

TEST_F(brush_stroke_engine, a_stroke_that_paints_the_mask_marks_it_and_holds_what_it_drew) {
    struct row {
        int16_t method;
        uint8_t mask_view;
        bool marks;
        uint16_t bristles = 0;  // with multiple bristles, painted at the end
    };
    for (const row r : {row{1, 0, false}, row{28, 0, true}, row{33, 0, true}, row{28, 0, true, 3},
                        row{1, 0, false, 3}, row{1, 1, true}}) {
        SCOPED_TRACE(testing::Message() << "method " << r.method << " mask view " << int(r.mask_view) << " bristles "
                                        << r.bristles);
        document->mask_changed = 0;
        document->mask_traced = 1;
        document->mask_bounds = Rect{};
        document->mask_view = r.mask_view;
        pixel_pen(r.method, 3 * kOne);
        current_method().multiple_bristles = r.bristles != 0;
        current_method().n_multi = int16_t(r.bristles);
        current_method().jitter = 0;
        stroke_point a = pt(10, 40, 1), b = pt(31, 40, 2);
        stroke_first_point(a);
        stroke_next_point(b);
        end_stroke();
        EXPECT_EQ(document->mask_changed != 0, r.marks);
        if (!r.marks) continue;
        // Without a frisket selection the mask's rectangle is what the stroke drew.
        EXPECT_EQ(document->mask_traced, 0);
        const Rect m = document->mask_bounds;
        EXPECT_TRUE(m.left <= 10 && m.right >= 32 && m.top <= 40 && m.bottom >= 41 && m.bottom - m.top <= 4)
            << m.top << "," << m.left << "," << m.bottom << "," << m.right;
    }
    document->mask_view = 0;
    current_method().multiple_bristles = 0;
    // Once marked, white strokes select nothing new; another colour grows the rectangle.
    const Rect marked = document->mask_bounds;
    struct grow {
        uint32_t colour;
        bool grows;
    };
    for (const grow g : {grow{0xFFFFFF, false}, grow{0x000000, true}}) {
        pixel_pen(28, 3 * kOne);
        current_colors().current_color = g.colour;
        stroke_point a = pt(10, 10, 1), b = pt(20, 10, 2);
        stroke_first_point(a);
        stroke_next_point(b);
        end_stroke();
        EXPECT_EQ(document->mask_bounds.top <= 10, g.grows) << std::hex << g.colour;
        EXPECT_EQ(document->mask_bounds.bottom, marked.bottom);
    }
}

TEST_F(brush_stroke_engine, a_stroke_away_from_the_selection_in_draw_mode_two_gives_the_hint) {
    selection_test::frisket_keeper keep;
    struct row {
        const char* what;
        uint8_t draw_mode;
        uint8_t pref;
        int16_t method;
        uint8_t mask_painted;
        int selection_right;  // 0: no frisket selection; else a selection (0, 0)..(right, 25)
        bool hint;
    };
    const row rows[] = {
        {"no selection", 2, 1, 1, 0, 0, true},
        {"draw mode 1", 1, 1, 1, 0, 0, false},
        {"hint turned off", 2, 0, 1, 0, 0, false},
        {"mask method", 2, 1, 30, 0, 0, false},
        {"mask painted since", 2, 1, 1, 1, 0, false},
        {"selection far away", 2, 1, 1, 0, 20, true},
        {"selection within ten pixels", 2, 1, 1, 0, 42, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        keep.clear();
        list_init(&document->frisket_list);
        if (r.selection_right) {
            frisket* f = keep(selection_test::rectangle(0, 0, r.selection_right, 25));
            ASSERT_NE(f, nullptr);
            selection_test::append(&document->frisket_list, f);
            document->mask_bounds = Rect{0, 0, 25, int16_t(r.selection_right)};
        }
        document->frisket_draw_mode = r.draw_mode;
        document->mask_changed = r.mask_painted;
        prefs().prefs_flags = r.pref ? prefs_stroke_caution : 0;
        pixel_pen(r.method, 3 * kOne);
        alert_log_clear();
        stroke_point a = pt(50, 30, 1), b = pt(70, 30, 2);  // bounds (30, 50)..(31, 71)
        stroke_first_point(a);
        stroke_next_point(b);
        end_stroke();
        const bool shown = std::any_of(alert_log().begin(), alert_log().end(), [](const alert_record& x) {
            return x.kind == alert_kind::caution && x.number == 29;
        });
        EXPECT_EQ(shown, r.hint);
    }
    list_init(&document->frisket_list);
    document->frisket_draw_mode = 0;
    prefs().prefs_flags = 0;
}

}  // namespace

#include "brush/stroke/dab_laying.h"
#include "script/text_args.h"

namespace {

TEST_F(brush_stroke_engine, expression_sources) {
    stroke_point p{0, 0, 0, kOne / 2, kOne / 4, 0x8000 + 0x2000};
    EXPECT_EQ(expression_value(expression_none, 0, 0, 0, p), kOne);
    EXPECT_EQ(expression_value(0, 0, 0, 0, p), kOne);  // unset codes count as none
    EXPECT_EQ(expression_value(expression_pressure, 0, 0, 0, p), kOne / 2);
    EXPECT_EQ(expression_value(expression_tilt, 0, 0, 0, p), kOne / 4);
    // Bearings b and b + 0.5 drive the angle alike.
    stroke_point q = p;
    q.bearing = 0x2000;
    EXPECT_EQ(expression_value_angle(expression_bearing, 0, 0, 0, p), 0x4000);
    EXPECT_EQ(expression_value_angle(expression_bearing, 0, 0, 0, q), 0x4000);
    // Velocity: at rest the value is 1.0, reached from the memory 0 in steps of 0.05; at 36
    // pixels per tick or more it falls back to 0 the same way.
    stroke_engine().velocity_memory = 0;
    EXPECT_EQ(expression_value(expression_velocity, 0, 0, 0, p), 3277);
    EXPECT_EQ(expression_value(expression_velocity, 0, 0, 0, p), 6554);
    stroke_engine().velocity_memory = 3277;
    EXPECT_EQ(expression_value(expression_velocity, 40 * kOne, 0, 0, p), 0);
    // Direction against the brush angle 0: moving along it gives 1.0, across it 0.
    current_method().base_angle_cos = kOne;
    current_method().base_angle_sin = 0;
    EXPECT_EQ(expression_value(expression_direction, 0, kOne, 0, p), kOne);
    EXPECT_EQ(expression_value(expression_direction, 0, 0, kOne, p), 0);
}

// The velocity expression follows the speed scale and power of the brush tracking settings.
TEST_F(brush_stroke_engine, velocity_follows_the_brush_tracking_settings) {
    stroke_point p{};
    // Scale 18 and power 1: 9 pixels a tick is half the scale, 1 - 0.5 = 0.5. With the
    // defaults (36 and 0.84) it would be 1 - 0.25^0.84 = 0.688, held at 30000 + 3277.
    stroke_response().speed_scale = 18 * kOne;
    stroke_response().speed_power = kOne;
    stroke_engine().velocity_memory = 30000;
    EXPECT_EQ(expression_value(expression_velocity, 9 * kOne, 0, 0, p), kOne / 2);
    // At the scale or faster: 0.
    stroke_engine().velocity_memory = 0;
    EXPECT_EQ(expression_value(expression_velocity, 18 * kOne, 0, 0, p), 0);
    reset_stroke_response();
}

TEST_F(brush_stroke_engine, point_lines_compile_with_their_defaults_and_limits) {
    bool ok = false;
    script_test::bytes b = compile("stroke_start\npnt x 1.5 y 2 time 7\nstroke_end\n", &ok);
    ASSERT_TRUE(ok);
    // stroke_start (8), pnt (32), stroke_end (8): pressure 1.0, tilt and bearing 0.
    ASSERT_EQ(b.size(), 48u);
    const uint8_t want[] = {0, 2, 0, 0, 0, 0, 0, 32, 0, 1, 0x80, 0, 0, 2, 0, 0, 0, 0, 0, 7, 0, 1, 0, 0,
                            0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(script_test::bytes(b.begin() + 8, b.begin() + 40), script_test::bytes(want, want + 32));
    compile("stroke_start\npnt x 1 y 2 time 7 prs 1.5\n", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(parse_error(), parse_above_maximum);
    // Points after the last stroke_end are never written.
    b = compile("stroke_start\npnt x 1 y 2 time 7\npnt x 2 y 2 time 8\nstroke_end\npnt x 3 y 2 time 9\n", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(b.size(), 8u + 34 + 6 + 8);
}

}  // namespace

namespace {

TEST_F(brush_stroke_engine, a_jump_across_the_whole_coordinate_range_is_walked_safely) {
    pixel_pen(1, kOne);
    stroke_point a = pt(-30000, 40, 1), b = pt(30000, 40, 2);
    stroke_first_point(a);
    stroke_next_point(b);
    end_stroke();
    EXPECT_EQ(painted_columns(40).size(), 100u);
    EXPECT_TRUE(painted_columns(39).empty());
}

}  // namespace

namespace {

TEST_F(brush_stroke_engine, pressure_chooses_the_size_step) {
    // Radii 1 to 16 in steps of x2: five size steps.
    pen_block& pen = current_pen();
    pen.min_size = kOne;
    pen.max_size = 16 * kOne;
    pen.percent_of_size = 2 * kOne;
    pen.thinness = kOne;
    current_method().method = 1;
    current_method().concentration = kOne;
    current_method().expression_radius = expression_pressure;
    build_brush_dabs(current_pen());
    ASSERT_EQ(int(current_pen().size_steps), 5);
    stroke_point a = pt(50, 30, 1);
    a.pressure = kOne / 2;  // round(0.5 x 4) = 2
    stroke_first_point(a);
    end_stroke();
    EXPECT_EQ(stroke_engine().dab_size, dab_sets().dab_set[2]->size);
    EXPECT_NEAR(stroke_engine().dab_size / 65536.0, 4.0, 0.01);
}

}  // namespace

#include "picture/tiles/tile_access.h"

namespace {

TEST_F(brush_stroke_engine, colour_under_a_dab_is_the_rounded_mean_of_five_pixels) {
    picture* p = current_picture;
    auto put = [&](int16_t x, int16_t y, uint32_t v) { write_tile_row(&p->canvas, y, x, 1, &v); };
    put(20, 10, 0x0A0000 | 3);  // centre
    put(18, 10, 0x140000 | 4);
    put(22, 10, 0x1E0000 | 4);
    put(20, 8, 0x280000 | 4);
    put(20, 12, 0x320000 | 4);
    // Red (10 + 20 + 30 + 40 + 50 + 3) / 5 = 30; blue (19 + 3) / 5 = 4; green 0.
    EXPECT_EQ(sample_color_at(p, 20, 10, 4 * kOne), 0x1E0004u);
    EXPECT_EQ(sample_color_at(p, 20, 10, kOne), 0x0A0003u);  // below 1.5: the pixel itself
}

}  // namespace

namespace {

// Points at the edge of the 16.16 range, with the walk's rounding and the largest jitter
// pushing dabs past it: nothing overflows and nothing lands in the picture.
TEST_F(brush_stroke_engine, dabs_pushed_past_the_coordinate_range_are_dropped) {
    pixel_pen(1, kOne);
    current_method().jitter = 4 * kOne;
    stroke_point a = pt(0, 10, 1), b = pt(0, 10, 2);
    a.x = INT32_MAX - 300 * kOne;
    b.x = INT32_MAX;
    stroke_point c = b, d = b;
    c.x = INT32_MIN + 300 * kOne;
    d.x = INT32_MIN;
    stroke_first_point(a);
    stroke_next_point(b);
    end_stroke();
    stroke_first_point(c);
    stroke_next_point(d);
    end_stroke();
    current_method().resaturation_complement = 0x8000;  // reads the pixel under the first point
    stroke_first_point(b);
    stroke_next_point(a);
    end_stroke();
    // A diagonal ending at the corner of the range, where the walk's rounding may overshoot.
    current_method().jitter = 0;
    stroke_point e = a, f = b;
    e.y = e.x;
    f.y = f.x;
    stroke_first_point(e);
    stroke_next_point(f);
    end_stroke();
    e.x = e.y = INT32_MIN + 300 * kOne + 7;
    f.x = f.y = INT32_MIN;
    stroke_first_point(e);
    stroke_next_point(f);
    end_stroke();
    for (int16_t y = 0; y < 60; ++y) EXPECT_TRUE(painted_columns(y).empty()) << y;
}

}  // namespace

namespace {

// Time gaps whose 16.16 form wraps (32768 ticks and more) give wild speeds; the speed
// arithmetic must hold them and the dabs still fall at every step.
TEST_F(brush_stroke_engine, speeds_from_long_pauses_stay_in_range) {
    pixel_pen(1, 2 * kOne);
    stroke_point a = pt(10, 30, 0), b = pt(20, 30, 40000), c = pt(30, 30, 40000 + 65536), d = pt(40, 30, 200000);
    stroke_first_point(a);
    stroke_next_point(b);
    stroke_next_point(c);
    stroke_next_point(d);
    end_stroke();
    std::vector<int> want;
    for (int x = 10; x <= 40; x += 2) want.push_back(x);
    EXPECT_EQ(painted_columns(30), want);
}

}  // namespace

namespace {

// The fade climbs from the resaturation complement to 65535 over the fade distance and stays
// there, however long the stroke goes on (here 48,000 pixels, past the 16.16 range).
TEST_F(brush_stroke_engine, the_fade_climbs_over_its_distance_and_stays) {
    pixel_pen(1, 500 * kOne);
    method_block& m = current_method();
    m.resaturation_complement = 16384;
    m.resat_taper_on = 1;
    m.resat_taper = 10 * kOne;
    stroke_point a = pt(10, 5, 1), b = pt(15, 5, 2);
    stroke_first_point(a);
    EXPECT_EQ(stroke_engine().resaturation_level, 16384);
    stroke_next_point(b);
    // Halfway: 65535 - round(49151 x 0.5) = 40959.
    EXPECT_EQ(stroke_engine().resaturation_level, 40959);
    const int xs[] = {-8000, 8000, -8000, 8000};
    uint32_t t = 3;
    for (int x : xs) {
        stroke_point p = pt(x, 5, t++);
        stroke_next_point(p);
        EXPECT_EQ(stroke_engine().resaturation_level, 65535) << x;
    }
    end_stroke();
}

}  // namespace

namespace {

// A hue variability far past its slider (as a damaged library record can give) still paints
// colours of the base's lightness and saturation; the hue sum must not overflow.
TEST_F(brush_stroke_engine, a_huge_hue_variability_still_paints) {
    pixel_pen(1, kOne);
    current_colors().current_color = 0x00FF00;
    current_method().hue_variability = 0x7FFF5555;
    stroke_point a = pt(10, 50, 1), b = pt(60, 50, 2);
    stroke_first_point(a);
    stroke_next_point(b);
    end_stroke();
    EXPECT_EQ(painted_columns(50).size(), 51u);
    const uint32_t base = rgb_to_hls(0x00FF00);
    std::vector<uint32_t> colours;
    for (int x : painted_columns(50)) {
        colours.push_back(pixel(int16_t(x), 50) & 0xFFFFFF);
        const uint32_t hls = rgb_to_hls(pixel(int16_t(x), 50) & 0xFFFFFF);
        EXPECT_NEAR(int((hls >> 16) & 0xFF), int((base >> 16) & 0xFF), 2) << x;  // saturation
        EXPECT_NEAR(int((hls >> 8) & 0xFF), int((base >> 8) & 0xFF), 2) << x;    // lightness
    }
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 10);  // the hue moved
}

}  // namespace

#include "base/random.h"
#include "brush/stores/clone_source.h"

namespace {

uint32_t fnv(const std::vector<uint32_t>& pixels) {
    uint32_t h = 2166136261u;
    for (uint32_t p : pixels)
        for (int s = 0; s < 32; s += 8) h = (h ^ ((p >> s) & 0xFF)) * 16777619u;
    return h;
}

// The dab's colour sources paint as they always did, and every dab leaves the current colour
// and the primary colour (with its hue-lightness-saturation form) as it found them.
TEST_F(brush_stroke_engine, colour_sources_paint_as_before_and_each_dab_keeps_the_colours) {
    struct source_case {
        const char* what;
        void (*set)();
        uint32_t want;  // the canvas hash the dab code gave before it kept the colours globally
    } cases[] = {
        {"hue variability", [] { current_method().hue_variability = kOne / 3; }, 0x463891c7u},
        {"clone colour", [] { current_method().use_clone_color = 1; }, 0x8dd40571u},
        {"colour expression", [] { current_method().expression_color = expression_pressure; }, 0x31f9dad7u},
    };
    for (const source_case& c : cases) {
        brush_test::reset_brush();
        pixel_pen(1, kOne);
        c.set();
        select_brush_kernels();
        // The canvas under the strokes: a ramp, so the clone colour differs from dab to dab.
        for (int16_t y = 0; y < 60; ++y) {
            std::vector<uint32_t> row(100);
            for (int x = 0; x < 100; ++x) row[size_t(x)] = uint32_t(x * 2) << 16 | uint32_t(y * 4) << 8 | 0x30;
            write_tile_row(&current_picture->canvas, y, 0, 100, row.data());
        }
        clone_state().clone_source = current_method().use_clone_color ? current_picture : nullptr;
        current_colors().current_color = 0x2080C0;
        current_colors().current_background_color = 0xE0A010;
        random_set_state(12345);
        const current_colors_state before = current_colors();
        stroke_point a = pt(10, 20, 1);
        a.pressure = kOne / 5;
        stroke_first_point(a);
        for (int i = 1; i <= 6; ++i) {
            stroke_point b = pt(10 + 12 * i, 20 + 3 * i, uint32_t(1 + i));
            b.pressure = kOne * i / 6;
            stroke_next_point(b);
            const current_colors_state& now = current_colors();
            EXPECT_EQ(now.current_color, before.current_color) << c.what << " " << i;
            EXPECT_EQ(now.primary_color_rgb, 0x2080C0u) << c.what << " " << i;
            EXPECT_EQ(now.primary_color_hls, rgb_to_hls(0x2080C0)) << c.what << " " << i;
        }
        end_stroke();
        clone_state().clone_source = nullptr;
        std::vector<uint32_t> all = canvas();
        for (uint32_t& px : all) px &= 0xFFFFFF;
        EXPECT_EQ(fnv(all), c.want) << c.what << std::hex << " got 0x" << fnv(all);
    }
}

}  // namespace
