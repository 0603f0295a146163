// The clone, resample, smear and alternate dab stores on small pictures.
#include "clone_fixture.h"
#include "pen_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/kernels/paper_grain.h"
#include "brush/kernels/row_kernels.h"
#include "brush/stores/clone_source.h"
#include "brush/stores/dab_stores.h"
#include "brush/stroke/dab_laying.h"
#include "picture/display/document_pictures.h"
#include "picture/pixelops/sampler.h"
#include "selection/pattern_shift.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "picture/pixelops/blend_noise.h"
#include "picture/tiles/undo_engine.h"
#include "platform/draw/quickdraw.h"
#include "shell/prefs/preferences.h"
#include "base/random.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr Fixed kOne = 0x10000;

struct run_spec {
    int16_t first;
    std::vector<uint8_t> coverage;
};

// A dab mask record as the dab builder lays it out (host order).
Handle make_mask(int16_t centre_row, int16_t centre_column, int16_t columns,
                 const std::vector<std::vector<run_spec>>& rows) {
    const int16_t n = int16_t(rows.size());
    std::vector<uint8_t> rec(26 + size_t(n + 1) * 6, 0);
    auto put16 = [&](size_t at, int16_t v) { std::memcpy(&rec[at], &v, 2); };
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&rec[at], &v, 4); };
    put16(0, n);
    put16(2, columns);
    put16(4, centre_row);
    put16(6, centre_column);
    for (int r = 0; r < n; ++r) {
        const auto& row = rows[size_t(r)];
        put32(26 + size_t(r) * 6, row.empty() ? 0 : uint32_t(rec.size()));
        put16(26 + size_t(r) * 6 + 4, int16_t(row.size()));
        for (const run_spec& run : row) {
            size_t at = rec.size();
            int16_t len = int16_t(run.coverage.size());
            rec.resize(at + size_t((6 + len + 1) & ~1), 0);
            put16(at, int16_t((6 + len + 1) & ~1));
            put16(at + 2, run.first);
            put16(at + 4, len);
            std::memcpy(&rec[at + 6], run.coverage.data(), run.coverage.size());
        }
    }
    put32(26 + size_t(n) * 6, uint32_t(rec.size()));
    Handle h = NewHandle(Size(rec.size()));
    std::memcpy(*h, rec.data(), rec.size());
    return h;
}

using brush_test::fill;
using brush_test::snapshot;
using brush_test::source_pixel;
using brush_test::source_window;

class brush_stores_clone : public dab_store_fixture {
protected:
    void SetUp() override {
        dab_store_fixture::SetUp();
        random_set_state(12345);
        set_dab_strengths(0, kOne);
        give_clone_buffer(40, 40);
        target = make_picture(200, 250);
        source = make_picture(100, 120);
        ASSERT_TRUE(target && source);
        fill(target, [](int, int) { return kWhite; });
        fill(source, source_pixel);
        target->modified = 0;
        current_picture = target;
    }
    void TearDown() override {
        for (Handle h : masks) DisposeHandle(h);
        dab_store_fixture::TearDown();
    }

    // The scratch buffers the dab build leaves, rows x columns.
    void give_clone_buffer(int16_t rows, int16_t columns) {
        reset_dab_sets();
        dab_set_state& s = dab_sets();
        s.dab_pixel_buffer = reinterpret_cast<uint32_t*>(NewPtr(Size(rows) * columns * 4));
        s.dab_row_buffer = reinterpret_cast<uint32_t*>(NewPtr(Size(columns) * 4));
        s.dab_row_bytes = reinterpret_cast<uint8_t*>(NewPtr(Size(columns)));
        s.max_dab_rows = rows;
        s.max_dab_columns = columns;
    }
    uint32_t at(int16_t x, int16_t y) { return pixel(&target->canvas, x, y); }
    void use_method(int16_t method) {
        current_method().method_format = 1;
        current_method().method = method;
        select_brush_kernels();
    }
    const char* mask(Handle h) {
        masks.push_back(h);
        return *h;
    }
    // A 3 x 4 dab, centre (1, 1): row 0 a run of 2 at column 1, row 1 empty, row 2 full.
    const char* three_row_dab() {
        return mask(make_mask(1, 1, 4, {{{1, {255, 255}}}, {}, {{0, {255, 255, 255, 255}}}}));
    }
    // Every pixel whose colour is not white.
    std::vector<std::pair<int, int>> painted() {
        std::vector<std::pair<int, int>> out;
        for (int16_t y = 0; y < target->height; ++y)
            for (int16_t x = 0; x < target->width; ++x)
                if ((at(x, y) & 0xFFFFFF) != kWhite) out.emplace_back(x, y);
        return out;
    }

    std::vector<Handle> masks;
};

TEST_F(brush_stores_clone, clone_lands_at_the_offset_fixed_by_the_first_dab) {
    use_method(13);  // flat clone: the source pixel copied whole at full opacity
    ASSERT_EQ(kernel_selection().current_dab_store, dab_store::pen_store_clone);
    set_clone_source_point(source, 10, 20);
    const char* dab = three_row_dab();
    uint32_t keep = 0x7F000000 | kWhite;  // a mask byte the store must keep
    write_tile_row(&target->canvas, 69, 110, 1, &keep);

    run_current_dab_store(dab, 70, 110, target);  // top 69, left 109
    EXPECT_EQ(clone_state().clone_offset_h, -100);
    EXPECT_EQ(clone_state().clone_offset_v, -50);
    EXPECT_EQ(clone_state().clone_first_dab, 0);
    std::vector<std::pair<int, int>> want = {{110, 69}, {111, 69}, {109, 71}, {110, 71}, {111, 71}, {112, 71}};
    EXPECT_EQ(painted(), want);
    EXPECT_EQ(at(110, 69), 0x7F000000 | source_pixel(10, 19));
    EXPECT_EQ(at(112, 71), source_pixel(12, 21));
    EXPECT_EQ(target->modified, 1);

    // A later dab elsewhere keeps the offsets: the source follows the brush.
    run_current_dab_store(dab, 100, 150, target);
    EXPECT_EQ(clone_state().clone_offset_h, -100);
    EXPECT_EQ(at(150, 99) & 0xFFFFFF, source_pixel(50, 49));
}

TEST_F(brush_stores_clone, the_dab_build_leaves_a_clone_buffer_that_holds_its_largest_dab) {
    pen_block& pen = current_pen();
    pen.thinness = kOne;
    pen.brush_tip = 6;
    pen.percent_of_size = 0x18000;
    pen.min_size = 3 * kOne;
    pen.max_size = 12 * kOne;
    build_brush_dabs(pen);
    ASSERT_TRUE(dab_sets().dab_set);
    const clone_buffer& b = clone_source_buffer();
    ASSERT_TRUE(b.pixels && b.second_row);
    EXPECT_EQ(b.rows, 28);  // 2 x (12 + 2)
    EXPECT_EQ(b.stride, 28);

    use_method(13);
    set_clone_source_point(source, 60, 50);
    const dab_phase_set* largest = dab_sets().dab_set[pen.size_steps - 1];
    run_current_dab_store(*largest->masks[0], 100, 100, target);
    EXPECT_EQ(message_count(24), 0);
    EXPECT_EQ(at(100, 100) & 0xFFFFFF, source_pixel(60, 50));  // the hard disc's centre
    EXPECT_EQ(at(111, 100) & 0xFFFFFF, source_pixel(71, 50));
}

TEST_F(brush_stores_clone, only_the_part_over_a_non_wrapping_source_is_painted) {
    use_method(13);
    set_clone_source_point(source, 0, 0);
    const char* dab = three_row_dab();
    run_current_dab_store(dab, 30, 40, target);  // offsets (-40, -30)
    // The next dab, top 28 and left 38, reaches source rows -2 .. 0 and columns -2 .. 1:
    // only columns 0 and 1 of source row 0 (dab row 2) exist.
    run_current_dab_store(dab, 29, 39, target);
    EXPECT_EQ(at(40, 30) & 0xFFFFFF, source_pixel(0, 0));
    EXPECT_EQ(at(41, 30) & 0xFFFFFF, source_pixel(1, 0));
    EXPECT_EQ(at(38, 30) & 0xFFFFFF, kWhite);
    EXPECT_EQ(at(39, 28) & 0xFFFFFF, kWhite);
    EXPECT_EQ(at(40, 28) & 0xFFFFFF, kWhite);

    // A source that repeats gives its far side instead.
    source->wrap = 1;
    source->wrap_mode = 1;
    fill(target, [](int, int) { return kWhite; });
    run_current_dab_store(dab, 29, 39, target);
    EXPECT_EQ(at(38, 30) & 0xFFFFFF, source_pixel(118, 0));
    EXPECT_EQ(at(39, 28) & 0xFFFFFF, source_pixel(119, 98));
}

// Park-Miller, for values worked out apart from the generator under test.
int32_t park_miller(int32_t s) { return int32_t((int64_t(s) * 16807) % 2147483647); }

TEST_F(brush_stores_clone, clone_jitter_moves_the_offsets_around_the_base) {
    use_method(13);
    current_method().clone_jitter_amount = 10;
    current_method().clone_jitter_time = 30;
    set_clone_source_point(source, 60, 50);
    const char* dab = mask(make_mask(0, 0, 1, {{{0, {255}}}}));

    // The first jitter: three values drawn, the first and third move h and v.
    random_set_state(777);
    int32_t s1 = park_miller(777), s2 = park_miller(s1), s3 = park_miller(s2);
    run_current_dab_store(dab, 100, 100, target);  // base (-40, -50)
    auto word = [](int32_t s) { return (s >> 15) & 0xFFFF; };
    EXPECT_EQ(clone_state().base_offset_h, -40);
    EXPECT_EQ(clone_state().clone_offset_h, -40 + ((word(s1) * 10) >> 16) - 5);
    EXPECT_EQ(clone_state().clone_offset_v, -50 + ((word(s3) * 10) >> 16) - 5);
    EXPECT_EQ(random_get_seed(), s3);

    // Exactly 30 ticks later nothing new is drawn; 31 ticks later a new offset is.
    AdvanceTicks(30);
    run_current_dab_store(dab, 100, 100, target);
    EXPECT_EQ(random_get_seed(), s3);
    AdvanceTicks(1);
    run_current_dab_store(dab, 100, 100, target);
    EXPECT_EQ(random_get_seed(), park_miller(park_miller(park_miller(s3))));

    // Over many draws the offsets cover -5 .. +4 around the base, and nothing else.
    int low = 100, high = -100;
    for (int i = 0; i < 400; ++i) {
        AdvanceTicks(31);
        run_current_dab_store(dab, 100, 100, target);
        for (int d : {clone_state().clone_offset_h + 40, clone_state().clone_offset_v + 50}) {
            low = std::min(low, d);
            high = std::max(high, d);
        }
    }
    EXPECT_EQ(low, -5);
    EXPECT_EQ(high, 4);
}

TEST_F(brush_stores_clone, source_area_larger_than_the_buffer_gives_message_24_and_no_paint) {
    use_method(13);
    set_clone_source_point(source, 50, 50);
    give_clone_buffer(2, 8);  // three dab rows do not fit
    run_current_dab_store(three_row_dab(), 60, 60, target);
    EXPECT_EQ(message_count(24), 1);
    EXPECT_TRUE(painted().empty());

    give_clone_buffer(8, 3);  // nor do four columns
    alert_log_clear();
    run_current_dab_store(three_row_dab(), 60, 60, target);
    EXPECT_EQ(message_count(24), 1);
    EXPECT_TRUE(painted().empty());
}

TEST_F(brush_stores_clone, without_a_source_or_buffer_the_clone_store_does_nothing) {
    use_method(13);
    run_current_dab_store(three_row_dab(), 60, 60, target);  // no clone source
    set_clone_source_point(source, 50, 50);
    reset_dab_sets();  // no buffer
    run_current_dab_store(three_row_dab(), 60, 60, target);
    EXPECT_TRUE(painted().empty());
    EXPECT_EQ(target->modified, 0);
    EXPECT_TRUE(alert_log().empty());
}

TEST_F(brush_stores_clone, resample_copies_the_sample_displaced_along_the_base_angle) {
    // Source: colour A from column 60 on, B left of it. Coverage 10 at G = 1, size 255 moves
    // the sample 10 pixels left (base angle 0): source column 65 is read at 55, in B.
    constexpr uint32_t A = 0x00203040, B = 0x00C0A080;
    fill(source, [](int x, int) { return x >= 60 ? A : B; });
    use_method(18);
    ASSERT_EQ(kernel_selection().current_tile_walker, tile_walker::paint_tile_runs_resample);
    set_dab_strengths(kOne, kOne);
    dab_stores().dab_size = 255 << 16;
    set_clone_source_point(source, 65, 40);
    const char* dab = mask(make_mask(0, 0, 2, {{{0, {10, 0x01}}}}));
    uint32_t keep = 0x5A000000 | kWhite;
    write_tile_row(&target->canvas, 40, 100, 1, &keep);
    run_current_dab_store(dab, 40, 100, target);
    EXPECT_EQ(at(100, 40), 0x5A000000 | B);  // frisket mode 0: the sample, mask byte kept
    EXPECT_EQ(at(101, 40) & 0xFFFFFF, A);    // coverage 1: still inside A

    // Frisket mode 1 takes the sample where the mask byte is 255 and leaves 0; mode 2 the
    // other way round.
    const uint32_t full = 0xFF000000 | kWhite, none = kWhite;
    struct {
        uint8_t mode;
        uint32_t first, second;
        uint32_t want_first, want_second;
    } cases[] = {{1, full, none, B, kWhite}, {2, full, none, kWhite, A}};
    for (const auto& c : cases) {
        target->frisket_draw_mode = c.mode;
        select_brush_kernels();
        uint32_t two[2] = {c.first, c.second};
        write_tile_row(&target->canvas, 40, 100, 2, two);
        run_current_dab_store(dab, 40, 100, target);
        EXPECT_EQ(at(100, 40) & 0xFFFFFF, c.want_first) << int(c.mode);
        EXPECT_EQ(at(101, 40) & 0xFFFFFF, c.want_second) << int(c.mode);
    }
}

TEST_F(brush_stores_clone, smear_before_the_stroke_has_a_direction_paints_nothing) {
    use_method(26);
    ASSERT_EQ(kernel_selection().current_dab_store, dab_store::pen_store_smear);
    fill(target, [](int x, int) { return uint32_t(x); });
    auto before = snapshot(target);
    run_current_dab_store(three_row_dab(), 50, 50, target);
    EXPECT_EQ(snapshot(target), before);
    EXPECT_EQ(target->modified, 0);
}

TEST_F(brush_stores_clone, smear_takes_the_colour_back_along_the_direction) {
    // Blue = column. Direction 0, G = 1, dab size 10: full coverage reaches 10 pixels back;
    // coverage 128 reaches 128 x 256 x 10 / 65280 = 5.02 pixels, nearest pixel 5 back.
    fill(target, [](int x, int) { return uint32_t(x); });
    set_dab_strengths(kOne, 0);
    dab_stores().direction = 0;
    dab_stores().dab_size = 10 << 16;
    const char* dab = mask(make_mask(0, 0, 2, {{{0, {255, 128}}}}));
    use_method(26);
    run_current_dab_store(dab, 50, 50, target);
    EXPECT_EQ(at(50, 50), 40u);
    EXPECT_EQ(at(51, 50), 46u);
    EXPECT_EQ(at(52, 50), 52u);
    EXPECT_EQ(target->modified, 1);

    // Bilinear smear at full coverage lands on the pixel centre 10 back; straight down
    // (direction pi/2) reads the row 10 above.
    fill(target, [](int x, int y) { return uint32_t(x) | uint32_t(y) << 8; });
    use_method(17);
    run_current_dab_store(dab, 50, 50, target);
    EXPECT_EQ(at(50, 50), 40u | 50u << 8);
    dab_stores().direction = 102944;  // pi/2
    run_current_dab_store(dab, 80, 30, target);
    EXPECT_EQ(at(30, 80), 30u | 70u << 8);
}

TEST_F(brush_stores_clone, alternate_store_3_pulls_toward_the_clone_source) {
    fill(source, [](int, int) { return 0x00C08040u; });
    set_clone_source_point(source, 0, 0);
    select_alternate_store_3();
    dab_stores().direction = 0;
    set_dab_strengths(kOne, kOne);
    run_current_dab_store(mask(make_mask(0, 0, 1, {{{0, {255}}}})), 20, 30, target);
    // p + (n - p) x 65535 / 65536 per channel, n the source's colour, no dither noise.
    EXPECT_EQ(at(30, 20) & 0xFFFFFF, 0x00C08040u);
}

TEST_F(brush_stores_clone, undo_restores_the_canvas_after_each_store) {
    fill(target, [](int x, int y) { return uint32_t(x * 3) << 16 | uint32_t(y) << 8 | uint32_t((x + y) & 0xFF); });
    set_clone_source_point(source, 5, 5);
    std::vector<run_spec> row = {{0, std::vector<uint8_t>(30, 255)}};
    const char* dab = mask(make_mask(15, 15, 30, std::vector<std::vector<run_spec>>(30, row)));
    struct {
        const char* name;
        int16_t method;  // 0: an alternate store
        void (*alternate)();
        Fixed opacity;
    } cases[] = {{"clone", 11, nullptr, kOne},        {"resample", 18, nullptr, kOne},
                 {"smear", 25, nullptr, 0},           {"alternate 1", 0, select_alternate_store_1, kOne},
                 {"alternate 2", 0, select_alternate_store_2, 0}, {"alternate 3", 0, select_alternate_store_3, kOne}};
    dab_stores().undo_switch = 1;
    dab_stores().direction = 0;
    dab_stores().dab_size = 15 << 16;
    for (const auto& c : cases) {
        if (c.method) use_method(c.method);
        else c.alternate();
        set_dab_strengths(kOne, c.opacity);
        clone_state().clone_first_dab = 1;
        auto before = snapshot(target);
        ASSERT_TRUE(begin_canvas_undo(target, 0, 1)) << c.name;
        run_current_dab_store(dab, 119, 121, target);  // across four tiles
        EXPECT_NE(snapshot(target), before) << c.name;
        apply_undo(false);
        EXPECT_EQ(snapshot(target), before) << c.name;
    }
}

TEST_F(brush_stores_clone, plain_store_fixes_offsets_only_with_the_clone_flag) {
    use_method(2);
    set_clone_source_point(source, 10, 20);
    const char* dab = three_row_dab();
    pen_store(dab, 70, 110, target);
    EXPECT_EQ(clone_state().clone_first_dab, 1);
    current_method().use_clone_color = 1;
    pen_store(dab, 70, 110, target);
    EXPECT_EQ(clone_state().clone_first_dab, 0);
    EXPECT_EQ(clone_state().clone_offset_h, -100);
    EXPECT_EQ(clone_state().clone_offset_v, -50);
}

TEST_F(brush_stores_clone, cross_hair_follows_the_source_point_when_the_preference_is_on) {
    source_window window(source, Rect{0, 0, 30, 40});  // the image shown over 30 x 40
    use_method(13);
    set_clone_source_point(source, 5, 10);
    const char* dab = mask(make_mask(0, 0, 1, {{{0, {255}}}}));
    run_current_dab_store(dab, 50, 60, target);  // preference off: nothing drawn
    EXPECT_TRUE(window.marked().empty());
    EXPECT_EQ(clone_state().marker_drawn, 0);

    prefs().prefs_flags = prefs_clone_crosshair;
    run_current_dab_store(dab, 50, 60, target);  // source point (5, 10)
    // Vertical arm rows 2 .. 18 of column 5, horizontal arm columns 0 .. 13 of row 10 (cut at
    // the window's left edge); the centre, inverted twice, stays white.
    std::vector<std::pair<int, int>> want;
    for (int v = 0; v < 40; ++v)
        for (int h = 0; h < 40; ++h)
            if ((h == 5 && v >= 2 && v <= 18 && v != 10) || (v == 10 && h <= 13 && h != 5)) want.emplace_back(h, v);
    EXPECT_EQ(window.marked(), want);
    EXPECT_EQ(clone_state().marker_drawn, 1);

    // The next dab moves it: the old one is erased first.
    run_current_dab_store(dab, 60, 80, target);  // source point (25, 20)
    std::vector<std::pair<int, int>> moved;
    for (int v = 0; v < 40; ++v)
        for (int h = 0; h < 40; ++h)
            if ((h == 25 && v >= 12 && v <= 28 && v != 20) || (v == 20 && h >= 17 && h <= 33 && h != 25))
                moved.emplace_back(h, v);
    EXPECT_EQ(window.marked(), moved);

    // A source point whose cross-hair misses the shown image draws nothing, and the stroke's
    // end then has nothing to erase.
    run_current_dab_store(dab, 90, 150, target);  // source point (95, 50)
    EXPECT_TRUE(window.marked().empty());
    EXPECT_EQ(clone_state().marker_drawn, 0);
    run_current_dab_store(dab, 60, 80, target);
    erase_clone_source_marker();
    EXPECT_TRUE(window.marked().empty());
    source->port = nullptr;
}

}  // namespace

#include "brush/stroke/stroke_engine.h"
#include "commands_fixture.h"

namespace {

// Whole strokes through the stroke engine on a document made by `new`.
class brush_stores_clone_stroke : public brush_script_fixture {
protected:
    void SetUp() override {
        brush_script_fixture::SetUp();
        reset_clone_source();
        ASSERT_TRUE(play_text("new width 100 height 60 resolution   72.00000 width_unit 2 height_unit 2 "
                              "resolution_unit 1 paper_color red 255 green 255 blue 255\n"));
        adopt_current_picture();
    }
    void TearDown() override {
        reset_clone_source();
        brush_script_fixture::TearDown();
    }
    template <typename F>
    static void fill(F f) {
        brush_test::fill(current_picture, f);
    }
    // A single-pixel pen of the method, a dab each pixel, at the opacity.
    static void pixel_pen(int16_t method, Fixed opacity) {
        brush_test::pixel_pen(method, kOne, opacity);
        current_method().penetration = kOne;
    }
    void stroke(int x0, int x1, int16_t y) {
        stroke_point a{x0 * kOne, y * kOne, 1, kOne, 0, 0}, b{x1 * kOne, y * kOne, 2, kOne, 0, 0};
        stroke_first_point(a);
        stroke_next_point(b);
        end_stroke();
    }
};

TEST_F(brush_stores_clone_stroke, a_clone_stroke_copies_the_source_along_its_path) {
    fill(source_pixel);
    pixel_pen(13, kOne);
    set_clone_source_point(current_picture, 10, 5);
    stroke(40, 50, 30);  // offsets (-30, -25)
    for (int16_t x = 40; x <= 50; ++x) EXPECT_EQ(pixel(x, 30) & 0xFFFFFF, source_pixel(x - 30, 5)) << x;
    EXPECT_EQ(pixel(51, 30) & 0xFFFFFF, source_pixel(51, 30));
}

TEST_F(brush_stores_clone_stroke, a_smear_stroke_drags_the_first_colour_along) {
    // Blue = column. The first dab has no direction and leaves column 40; every later dab
    // takes the pixel one back (G = 1 at size 1), which the dab before it set to 40.
    fill([](int x, int) { return uint32_t(x); });
    pixel_pen(26, 0);
    stroke(40, 50, 30);
    for (int16_t x = 40; x <= 50; ++x) EXPECT_EQ(pixel(x, 30) & 0xFFFFFF, 40u) << x;
    EXPECT_EQ(pixel(51, 30) & 0xFFFFFF, 51u);
    EXPECT_EQ(pixel(45, 29) & 0xFFFFFF, 45u);
}

// The repeat rule on a 10 x 4 pattern with offset 3: band k of repeats is shifted right by
// k x 3, so a point (x, y) shows the picture's (x - k x 3, y mod 4) in mode 2 and likewise down
// the columns in mode 3.
class brush_repeat_rule : public brush_stores_clone {
protected:
    void SetUp() override {
        brush_stores_clone::SetUp();
        brick = make_picture(4, 10);
        ASSERT_TRUE(brick);
        fill(brick, source_pixel);
        brick->wrap = 1;
        brick->wrap_offset = 3;
    }
    picture* brick = nullptr;
};

TEST_F(brush_repeat_rule, readers_agree_on_the_shifted_bands_and_their_seams) {
    struct Case {
        int16_t mode, x, y, want_x, want_y;
    } cases[] = {
        {2, 0, 4, 7, 0},  {2, 0, -1, 3, 3},  {2, 12, 9, 6, 1}, {2, -1, 0, 9, 0},
        {3, 10, 0, 0, 1}, {3, -1, 0, 9, 3},  {3, 25, 2, 5, 0}, {1, 13, -1, 3, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << " at " << k.x << "," << k.y);
        brick->wrap_mode = k.mode;
        const uint32_t want = source_pixel(k.want_x, k.want_y);
        EXPECT_EQ(get_picture_pixel(brick, k.x, k.y), want);
        EXPECT_EQ(sample_image_bilinear(brick, Fixed(k.x) * 65536 + 32768, Fixed(k.y) * 65536 + 32768), want & 0xFFFFFF);
        set_clone_source_point(brick, 0, 0);
        uint32_t got = 0;
        read_clone_source_row_at(k.y, k.x, 1, &got, 0, 0);
        EXPECT_EQ(got, want);
    }
    for (int16_t mode : {2, 3}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        brick->wrap_mode = mode;
        // A clone row that crosses several right edges, read in one call.
        set_clone_source_point(brick, 0, 0);
        for (int16_t y : {-5, 3, 4, 7}) {
            std::vector<uint32_t> row(37);
            read_clone_source_row_at(y, -13, 37, row.data(), 0, 0);
            for (int16_t i = 0; i < 37; ++i) EXPECT_EQ(row[size_t(i)], get_picture_pixel(brick, int16_t(i - 13), y)) << y << " " << i;
        }
        // Half-way between two rows (or columns) the fine sampler mixes the two plane
        // neighbours equally, across the seams too: 8 x (a + b) for each channel.
        for (int16_t at = -11; at < 22; ++at) {
            int16_t fine[3];
            uint32_t a, b;
            if (mode == 2) {
                sample_image_bilinear_fine(brick, Fixed(at) * 65536 + 32768, Fixed(4) << 16, fine);
                a = get_picture_pixel(brick, at, 3), b = get_picture_pixel(brick, at, 4);
            } else {
                sample_image_bilinear_fine(brick, Fixed(10) << 16, Fixed(at) * 65536 + 32768, fine);
                a = get_picture_pixel(brick, 9, at), b = get_picture_pixel(brick, 10, at);
            }
            EXPECT_EQ(fine[0], 8 * int((a >> 16 & 0xFF) + (b >> 16 & 0xFF))) << at;
            EXPECT_EQ(fine[1], 8 * int((a >> 8 & 0xFF) + (b >> 8 & 0xFF))) << at;
        }
    }
}

TEST_F(brush_repeat_rule, a_dab_across_the_bottom_edge_reads_back_whole) {
    brick->wrap_mode = 2;
    fill(brick, [](int, int) { return kWhite; });
    source->wrap = 1;
    source->wrap_mode = 1;
    fill(source, [](int, int) { return 0x00FF0000u; });
    use_method(13);
    set_clone_source_point(source, 0, 0);
    // Two rows of three at columns 4 to 6, rows 3 and 4: row 4 is the next band's row 0.
    const char* dab = mask(make_mask(0, 0, 3, {{{0, {255, 255, 255}}}, {{0, {255, 255, 255}}}}));
    Rect into{0, 0, 0, 0};
    store_wrapped(dab, 4, 3, brick, 1, &into);
    for (int16_t y = 1; y < 7; ++y)
        for (int16_t x = 1; x < 9; ++x) {
            const bool in_dab = x >= 4 && x <= 6 && (y == 3 || y == 4);
            EXPECT_EQ((get_picture_pixel(brick, x, y) & 0xFFFFFF) != kWhite, in_dab) << x << "," << y;
        }
    // In the picture itself: row 3 at 4 .. 6 and row 0 at 1 .. 3, six pixels in all.
    int painted_pixels = 0;
    for (int16_t y = 0; y < 4; ++y)
        for (int16_t x = 0; x < 10; ++x) painted_pixels += (pixel(&brick->canvas, x, y) & 0xFFFFFF) != kWhite;
    EXPECT_EQ(painted_pixels, 6);
    EXPECT_NE(pixel(&brick->canvas, 1, 0) & 0xFFFFFF, kWhite);
}

TEST_F(brush_repeat_rule, a_pattern_offset_one_row_down_samples_as_the_row_above_did) {
    for (int16_t mode : {2, 3}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        fill(brick, source_pixel);
        brick->wrap_mode = mode;
        std::vector<uint32_t> before;
        for (int16_t y = -9; y < 9; ++y)
            for (int16_t x = -21; x < 21; ++x) before.push_back(get_picture_pixel(brick, x, y));
        ASSERT_TRUE(offset_pattern(brick, 0, 1));
        size_t i = 0;
        for (int16_t y = -9; y < 9; ++y)
            for (int16_t x = -21; x < 21; ++x, ++i) {
                if (y == -9) continue;
                EXPECT_EQ(get_picture_pixel(brick, x, y), before[i - 42]) << x << "," << y;
            }
    }
}

}  // namespace
