// Cloning through the stroke engine: clone strokes, the clone colour, the trailing source,
// the source-brightness expression, the cross-hair at a stroke's ends and clone strokes in
// scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/stores/clone_source.h"
#include "brush/stores/dab_stores.h"
#include "brush/stroke/dab_laying.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "clone_fixture.h"
#include "commands_fixture.h"
#include "pen_fixture.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/core/bytes.h"
#include "platform/draw/quickdraw.h"
#include "selection/frisket_commands.h"
#include "shell/prefs/preferences.h"
#include "ui/alerts.h"
#include "ui/current_document.h"

namespace {

constexpr Fixed kOne = 0x10000;
constexpr uint32_t kWhite = 0xFFFFFF;

const std::string kNew =
    "new width 100 height 60 resolution   72.00000 width_unit 2 height_unit 2 resolution_unit 1 "
    "paper_color red 255 green 255 blue 255\n";

using brush_test::fill;
using brush_test::pixel_pen;
using brush_test::source_pixel;
using brush_test::source_window;

class brush_stroke_clone : public brush_script_fixture {
protected:
    void SetUp() override {
        brush_script_fixture::SetUp();
        reset_clone_source();
        prefs().prefs_flags = 0;
        ASSERT_TRUE(play_text(kNew));
        adopt_current_picture();
        source = new_picture(60, 100);
        ASSERT_NE(source, nullptr);
        fill(source, source_pixel);
    }
    void TearDown() override {
        reset_clone_source();
        free_picture_record(source);
        prefs().prefs_flags = 0;
        brush_script_fixture::TearDown();
    }
    // (x, y, colour) of every pixel that is no longer white.
    struct painted_pixel {
        int x, y;
        uint32_t colour;
        bool operator==(const painted_pixel&) const = default;
    };
    std::vector<painted_pixel> painted() {
        std::vector<painted_pixel> out;
        for (int16_t y = 0; y < 60; ++y)
            for (int16_t x = 0; x < 100; ++x)
                if ((pixel(x, y) & 0xFFFFFF) != kWhite) out.push_back({x, y, pixel(x, y) & 0xFFFFFF});
        return out;
    }
    static stroke_point pt(int x, int y, uint32_t t) { return stroke_point{x * kOne, y * kOne, t, kOne, 0, 0}; }
    void stroke(std::vector<stroke_point> points) {
        stroke_first_point(points[0]);
        for (size_t i = 1; i < points.size(); ++i) stroke_next_point(points[i]);
        end_stroke();
    }
    static std::vector<uint16_t> record_ids(const script_test::bytes& b) {
        std::vector<uint16_t> ids;
        for (size_t at = 0; at + 8 <= b.size();) {
            uint32_t len = be::get32(&b[at + 4]);
            ids.push_back(be::get16(&b[at]));
            if (len < 8) break;
            at += len;
        }
        return ids;
    }
    bool saw_stop_alert(int16_t n) {
        for (const alert_record& a : alerts())
            if (a.kind == alert_kind::stop && a.number == n) return true;
        return false;
    }

    picture* source = nullptr;
};

TEST_F(brush_stroke_clone, a_clone_stroke_lands_the_source_at_the_offset_of_its_first_dab) {
    pixel_pen(13, 3 * kOne);  // flat clone: the source pixel copied whole
    ASSERT_EQ(kernel_selection().current_dab_store, dab_store::pen_store_clone);
    set_clone_source_point(source, 60, 40);
    stroke({pt(10, 5, 1), pt(20, 5, 2), pt(22, 5, 3)});  // dabs at 10, 13, 16, 19, 22
    // The first dab at (10, 5) fixes the offsets (50, 35).
    EXPECT_EQ(clone_state().clone_offset_h, 50);
    EXPECT_EQ(clone_state().clone_offset_v, 35);
    std::vector<painted_pixel> want;
    for (int x : {10, 13, 16, 19, 22}) want.push_back({x, 5, source_pixel(x + 50, 40)});
    EXPECT_EQ(painted(), want);

    // A later stroke elsewhere keeps the offsets: the source follows the brush.
    stroke({pt(30, 20, 10), pt(30, 23, 11)});
    EXPECT_EQ(pixel(30, 20) & 0xFFFFFF, source_pixel(80, 55));
    EXPECT_EQ(pixel(30, 23) & 0xFFFFFF, source_pixel(80, 58));
}

TEST_F(brush_stroke_clone, a_recorded_clone_stroke_replays_into_a_fresh_picture_byte_for_byte) {
    // Soft clone with a round dab whose opacity follows the pressure.
    pen_block& pen = current_pen();
    pen.min_size = pen.max_size = 4 * kOne;
    pen.thinness = kOne;
    method_block& m = current_method();
    m.method = 11;
    m.concentration = kOne;
    m.expression_concentration = 4;
    m.advance = kOne / 2;
    m.min_advance = kOne;
    m.resaturation_complement = 0;
    build_brush_dabs(current_pen());
    set_clone_source_point(source, 40, 30);
    start_recording();
    std::vector<stroke_point> points;
    for (int i = 0; i < 21; ++i)
        points.push_back(
            stroke_point{(20 + 3 * i) * kOne, (25 + (i % 4)) * kOne, uint32_t(100 + 2 * i), Fixed(96 + 7 * i) * 256, 0, 0});
    stroke(points);
    std::vector<uint32_t> live = canvas();
    script_test::bytes recorded_stroke = recorded();
    EXPECT_EQ(record_ids(recorded_stroke), (std::vector<uint16_t>{1, id_point_run, id_pnt, 3}));
    const size_t changed = painted().size();
    EXPECT_GT(changed, 200u);
    // Every changed pixel lies between white and the source pixel at the offsets (20, 5).
    for (const painted_pixel& p : painted()) {
        uint32_t s = source_pixel(p.x + 20, p.y + 5);
        for (int shift : {0, 8, 16}) {
            uint32_t c = (p.colour >> shift) & 0xFF, t = (s >> shift) & 0xFF;
            EXPECT_GE(c, t) << p.x << "," << p.y;
        }
    }

    ASSERT_TRUE(play_text(kNew));
    adopt_current_picture();
    ASSERT_NE(canvas(), live);
    set_clone_source_point(source, 40, 30);
    play(recorded_stroke);
    EXPECT_FALSE(saw_stop_alert(110));
    EXPECT_EQ(canvas(), live);
}

TEST_F(brush_stroke_clone, a_trailing_source_paints_from_behind_the_stroke) {
    pixel_pen(13, 3 * kOne);
    set_clone_source_point(source, 0, 0);
    stroke_engine().trailing_source = 1;
    stroke_engine().trailing_distance = 5 * kOne;
    // Right along row 5, then down column 22: dabs at x = 13, 16, 19, 22, then y = 8, 11, 14.
    // The source stands 5 pixels back along the direction of each segment. (The first dab,
    // laid before the stroke has a direction, is left out.)
    stroke({pt(10, 5, 1), pt(22, 5, 2), pt(22, 14, 3)});
    EXPECT_EQ(dab_stores().trailing_source, 1);
    for (int x : {13, 16, 19, 22}) EXPECT_EQ(pixel(int16_t(x), 5) & 0xFFFFFF, source_pixel(x - 5, 5)) << x;
    for (int y : {8, 11, 14}) EXPECT_EQ(pixel(22, int16_t(y)) & 0xFFFFFF, source_pixel(22, y - 5)) << y;
    EXPECT_EQ(clone_state().clone_offset_h, 0);
    EXPECT_EQ(clone_state().clone_offset_v, -5);

    // The engine hands its switch to the stores at every stroke: off, the offsets stay.
    stroke_engine().trailing_source = 0;
    stroke({pt(40, 30, 5), pt(46, 30, 6)});
    EXPECT_EQ(dab_stores().trailing_source, 0);
    EXPECT_EQ(pixel(43, 30) & 0xFFFFFF, source_pixel(43, 25));
}

TEST_F(brush_stroke_clone, without_a_clone_source_nothing_is_painted) {
    const std::vector<uint32_t> blank = canvas();
    // A clone method, live and from a script.
    pixel_pen(13, 3 * kOne);
    stroke({pt(10, 5, 1), pt(22, 5, 2)});
    EXPECT_EQ(canvas(), blank);
    const std::string text = "stroke_start\npnt x   10.00 y    5.00 time 1\npnt x   22.00 y    5.00 time 2\nstroke_end\n";
    ASSERT_TRUE(play_text(text));
    EXPECT_TRUE(saw_stop_alert(110));
    EXPECT_EQ(canvas(), blank);
    // The clone colour on a painting method.
    pixel_pen(1, 3 * kOne);
    current_method().use_clone_color = 1;
    stroke({pt(10, 5, 1), pt(22, 5, 2)});
    EXPECT_EQ(canvas(), blank);
    EXPECT_FALSE(stroke_engine().painting);

    // With a source the same script paints, without the alert.
    alert_log_clear();
    pixel_pen(13, 3 * kOne);
    set_clone_source_point(source, 50, 30);
    ASSERT_TRUE(play_text(text));
    EXPECT_FALSE(saw_stop_alert(110));
    EXPECT_EQ(pixel(13, 5) & 0xFFFFFF, source_pixel(53, 30));
}

TEST_F(brush_stroke_clone, the_clone_colour_comes_from_the_source_under_each_dab) {
    pixel_pen(1, 3 * kOne);
    current_method().use_clone_color = 1;
    set_clone_source_point(source, 60, 40);
    stroke({pt(10, 5, 1), pt(16, 5, 2)});
    // The first dab fixes the offsets (50, 35) before it takes its colour, so every dab's
    // colour comes from the new source point.
    std::vector<painted_pixel> want = {{10, 5, source_pixel(60, 40)}, {13, 5, source_pixel(63, 40)},
                                       {16, 5, source_pixel(66, 40)}};
    EXPECT_EQ(painted(), want);
    EXPECT_EQ(current_colors().current_color, 0xFF0000u);  // a dab never keeps its colour
    // The previous dab colour of a stroke starts as the source at the first point itself.
    stroke_point c = pt(30, 20, 9);
    stroke_first_point(c);
    EXPECT_EQ(stroke_engine().previous_color, source_pixel(80, 55));
    end_stroke();
}

TEST_F(brush_stroke_clone, the_source_brightness_drives_the_dab_as_an_expression) {
    // Radii 1 to 16 in steps of x2: five size steps, the size following the source.
    pen_block& pen = current_pen();
    pen.min_size = kOne;
    pen.max_size = 16 * kOne;
    pen.percent_of_size = 2 * kOne;
    pen.thinness = kOne;
    method_block& m = current_method();
    m.method = 1;
    m.concentration = kOne;
    m.expression_radius = expression_source;
    build_brush_dabs(current_pen());
    ASSERT_EQ(int(current_pen().size_steps), 5);
    set_clone_source_point(source, 0, 0);
    clone_state().clone_offset_h = 20;
    clone_state().clone_offset_v = 10;
    // The source is black but for a block about (70, 40): the five sample points of a dab
    // at (50, 30), moved by the offsets, fall inside it only when the offsets are applied.
    struct case_ {
        uint32_t grey;
        Fixed value;  // (30 R + 59 G + 11 B + 50) / 100 x 257
        int step;     // round(value x 4)
    } cases[] = {{0x808080, 128 * 257, 2}, {0x404040, 64 * 257, 1}, {0xFFFFFF, 65535, 4},
                 {0x102030, 29 * 257, 0}};  // (480 + 1888 + 528 + 50) / 100 = 29
    for (const case_& c : cases) {
        fill(source, [&](int x, int y) { return std::abs(x - 70) <= 12 && std::abs(y - 40) <= 12 ? c.grey : 0u; });
        stroke_engine().dab_size = 20 * kOne;  // samples 10 pixels out from the centre
        stroke_point p = pt(50, 30, 1);
        EXPECT_EQ(expression_value(expression_source, 0, 0, 0, p), c.value) << c.grey;
        stroke_engine().dab_size = 20 * kOne;
        stroke_first_point(p);
        end_stroke();
        EXPECT_EQ(stroke_engine().dab_size, dab_sets().dab_set[c.step]->size) << c.grey;
    }
    // No clone source: 1.0, the largest step.
    reset_clone_source();
    stroke_point p = pt(50, 30, 1);
    EXPECT_EQ(expression_value(expression_source, 0, 0, 0, p), kOne);
    stroke_first_point(p);
    end_stroke();
    EXPECT_EQ(stroke_engine().dab_size, dab_sets().dab_set[4]->size);
}

TEST_F(brush_stroke_clone, the_cross_hair_is_forgotten_at_the_first_point_and_erased_at_the_end) {
    source_window window(source);
    pixel_pen(13, 3 * kOne);
    set_clone_source_point(source, 5, 10);
    prefs().prefs_flags = prefs_clone_crosshair;
    draw_clone_source_marker(30, 30);  // left on screen by an earlier stroke
    ASSERT_TRUE(window.marked_at(30, 25));
    stroke_point a = pt(10, 5, 1), b = pt(16, 5, 2);  // dabs at 10, 13, 16: source 5, 8, 11
    stroke_first_point(a);
    // The first point forgot the old cross-hair, so the first dab drew its own beside it.
    EXPECT_TRUE(window.marked_at(30, 25));
    EXPECT_TRUE(window.marked_at(5, 3));
    stroke_next_point(b);
    EXPECT_FALSE(window.marked_at(5, 3));
    EXPECT_TRUE(window.marked_at(11, 3));
    end_stroke();
    EXPECT_FALSE(window.marked_at(11, 3));  // erased at the end ...
    EXPECT_TRUE(window.marked_at(30, 25));  // ... and only the stroke's own
    EXPECT_EQ(clone_state().marker_drawn, 0);

    // With the preference off nothing is drawn, forgotten or erased.
    prefs().prefs_flags = 0;
    std::fill(window.pixels.begin(), window.pixels.end(), kWhite);
    clone_state().marker_drawn = 1;
    stroke_first_point(a);
    EXPECT_EQ(clone_state().marker_drawn, 1);
    stroke_next_point(b);
    end_stroke();
    EXPECT_EQ(clone_state().marker_drawn, 1);
    EXPECT_FALSE(window.any_marked());
    clone_state().marker_drawn = 0;
}

TEST_F(brush_stroke_clone, a_new_frisket_draw_mode_reselects_the_brush_kernels) {
    current_method().method = 1;
    select_brush_kernels();
    for (int16_t mode : {1, 2, 0}) {
        set_frisket_draw_mode(mode);
        kernel_selection_state want = kernel_selection();
        kernel_set set = mode == 1 ? kernel_set::frisket_weighted : mode == 2 ? kernel_set::frisket_complement
                                                                              : kernel_set::plain;
        ASSERT_TRUE(choose_brush_kernels(1, set, &want));
        EXPECT_EQ(kernel_selection().current_row_kernel, want.current_row_kernel) << mode;
    }
    kernel_selection_state plain = kernel_selection(), weighted = kernel_selection();
    choose_brush_kernels(1, kernel_set::plain, &plain);
    choose_brush_kernels(1, kernel_set::frisket_weighted, &weighted);
    EXPECT_NE(plain.current_row_kernel, weighted.current_row_kernel);
}

}  // namespace

namespace {

TEST_F(brush_stroke_clone, colour_under_a_dab_leaves_out_what_the_frisket_protects) {
    picture* p = current_picture;
    auto put = [&](int16_t x, int16_t y, uint32_t mask, uint32_t red) {
        uint32_t v = mask << 24 | red << 16;
        write_tile_row(&p->canvas, y, x, 1, &v);
    };
    put(18, 10, 255, 100);
    put(22, 10, 0, 10);
    put(20, 8, 0, 20);
    put(20, 12, 0, 31);
    put(20, 10, 255, 200);  // centre
    struct case_ {
        uint8_t mode;
        bool target;
        uint32_t red;
    } cases[] = {
        {0, true, 72},    // (100 + 10 + 20 + 31 + 200 + 3) / 5
        {2, true, 21},    // mask byte not 255: (10 + 20 + 31 + 2) / 3; the masked centre is left out
        {1, true, 150},   // mask byte not 0: (100 + 200 + 1) / 2
        {2, false, 72},   // only the stroke's target is limited
    };
    for (const case_& c : cases) {
        p->frisket_draw_mode = c.mode;
        stroke_engine().target = c.target ? p : nullptr;
        EXPECT_EQ(sample_color_at(p, 20, 10, 4 * kOne), c.red << 16) << int(c.mode) << c.target;
        EXPECT_EQ(sample_composite_color_at(p, 20, 10, 4 * kOne), c.red << 16) << int(c.mode) << c.target;
    }
    // Every neighbour masked: the centre counts alone, as it is (white stays white).
    put(20, 10, 255, 255);
    put(22, 10, 255, 10);
    put(20, 8, 255, 20);
    put(20, 12, 255, 31);
    p->frisket_draw_mode = 2;
    stroke_engine().target = p;
    EXPECT_EQ(sample_color_at(p, 20, 10, 4 * kOne), 255u << 16);
    p->frisket_draw_mode = 0;
    stroke_engine().target = nullptr;
}

TEST_F(brush_stroke_clone, a_clone_stroke_copies_the_sources_floaters) {
    pixel_pen(13, 3 * kOne);
    // An opaque floater over the source's (58..70, 38..42).
    picture* f = new_picture(4, 12);
    ASSERT_NE(f, nullptr);
    f->node.bounds = Rect{38, 58, 42, 70};
    f->opacity = 0xFFFF;
    std::vector<uint32_t> row(12, 0x00ABCDEFu);
    for (int16_t y = 0; y < 4; ++y) write_tile_row(&f->canvas, y, 0, 12, row.data());
    list_insert(source->node.children.prev, &f->node.links);
    set_clone_source_point(source, 60, 40);
    stroke({pt(10, 5, 1), pt(22, 5, 2)});  // dabs at 10, 13, 16, 19, 22: source 60 ... 72
    EXPECT_EQ(pixel(10, 5) & 0xFFFFFF, 0xABCDEFu);
    EXPECT_EQ(pixel(19, 5) & 0xFFFFFF, 0xABCDEFu);
    EXPECT_EQ(pixel(22, 5) & 0xFFFFFF, source_pixel(72, 40));  // past the floater's right edge
    list_remove(&f->node.links);
    release_picture(f);
}

}  // namespace

namespace {

using script_test::bytes;

TEST_F(brush_stroke_clone, clone_click_sets_the_point_the_next_first_dab_offsets_from) {
    pixel_pen(13, 3 * kOne);
    ASSERT_TRUE(play_text("new width 200 height 100 resolution   72.00000 width_unit 2 height_unit 2 "
                          "resolution_unit 1 paper_color red 255 green 255 blue 255\n"));
    adopt_current_picture();
    start_recording();
    ASSERT_TRUE(play_text("clone_click X 10 Y 20\nstroke_start\npnt x  110.00 y   70.00 time 1\n"
                          "pnt x  120.00 y   70.00 time 2\nstroke_end\n"));
    EXPECT_EQ(clone_state().clone_source, current_picture);
    EXPECT_EQ(clone_state().clone_offset_h, -100);
    EXPECT_EQ(clone_state().clone_offset_v, -50);
    stroke({pt(150, 90, 5), pt(151, 90, 6)});
    EXPECT_EQ(clone_state().clone_offset_h, -100);
    EXPECT_EQ(clone_state().clone_offset_v, -50);
    const bytes rec = recorded();
    ASSERT_GE(rec.size(), 12u);
    EXPECT_EQ(bytes(rec.begin(), rec.begin() + 12), (bytes{0, 254, 0, 0, 0, 0, 0, 12, 0, 10, 0, 20}));

    // Negative and large points are read as they stand.
    bool ok = false;
    EXPECT_EQ(compile("clone_click X -10 Y 32000\n", &ok), (bytes{0, 254, 0, 0, 0, 0, 0, 12, 0xFF, 0xF6, 0x7D, 0x00}));
    EXPECT_TRUE(ok);
    ASSERT_TRUE(play_text("clone_click X -10 Y 32000\n"));
    EXPECT_EQ(clone_state().source_h, -10);
    EXPECT_EQ(clone_state().source_v, 32000);
}

TEST_F(brush_stroke_clone, set_clone_source_names_an_open_picture_aligned) {
    bool ok = false;
    EXPECT_EQ(compile("set_clone_source \"abc\"\n", &ok).size(), 12u);
    EXPECT_EQ(compile("set_clone_source \"abcd\"\n", &ok).size(), 14u);
    EXPECT_EQ(print(compile("set_clone_source \"abcd\"\n")), "set_clone_source \"abcd\"\n");

    picture* p = current_picture;
    const std::string name = "Sky";
    p->node.name[0] = 3;
    std::copy(name.begin(), name.end(), p->node.name + 1);
    // An unknown name changes nothing and the playback goes on.
    ASSERT_TRUE(play_text("set_clone_source \"no such picture\"\nclone_click X 3 Y 4\n"));
    EXPECT_EQ(clone_state().source_h, 3);
    EXPECT_EQ(clone_state().clone_aligned, 0);
    ASSERT_TRUE(play_text("set_clone_source \"" + name + "\"\n"));
    EXPECT_EQ(clone_state().clone_source, p);
    EXPECT_EQ(clone_state().clone_offset_h, 0);
    EXPECT_EQ(clone_state().clone_offset_v, 0);
    EXPECT_EQ(clone_state().clone_first_dab, 1);
    EXPECT_EQ(clone_state().clone_aligned, 1);

    // A name whose length byte runs past its record is refused, not copied.
    reset_clone_source();
    bytes bad = {0, 76, 0, 0, 0, 0, 0, 12, 200, 'a', 'b', 'c'};
    bool reached_end = true;
    print(bad, &reached_end);
    EXPECT_FALSE(reached_end);
    play(bad);
    EXPECT_EQ(clone_state().clone_source, nullptr);
}

}  // namespace
