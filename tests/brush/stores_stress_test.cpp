// Random dabs of built dab sets at random places around the edges of a small picture, through
// every dab store: nothing may change outside the dab's rectangle, and undo gives the canvas
// back. Run under the sanitizers, this also catches reads and writes past tiles and buffers.
#include "clone_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/kernels/paper_grain.h"
#include "brush/kernels/row_kernels.h"
#include "brush/stores/clone_source.h"
#include "brush/stores/dab_stores.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "picture/pixelops/blend_noise.h"
#include "picture/pixelops/density_tables.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_engine.h"
#include "shell/prefs/preferences.h"
#include "base/random.h"

namespace {

// 1.0 in 16.16 fixed point. Random strengths are drawn modulo kOne + 1, so that full strength
// itself can come up.
constexpr Fixed kOne = 0x10000;

using brush_test::fill;
using brush_test::snapshot;

// Holds the pictures, wet layer and grain that the tests share. A test first calls build, which
// fills the global dab sets from the current pen; after that it either lays single dabs through
// random_dab or runs strokes through the engine. The brush state is global and carries over
// between methods, so each test sets the fields it relies on before every method.
class brush_stores_stress : public dab_store_fixture {
protected:
    void SetUp() override {
        dab_store_fixture::SetUp();
        // Seeds the program's own generator. The tests draw their choices from separately seeded
        // mt19937 generators, so a failing run can be repeated.
        random_set_state(4242);
        current_colors().current_color = 0x204080;
        // A picture that ends inside its last tile row and column, and a smaller source.
        target = make_picture(130, 250);
        source = make_picture(45, 70);
        ASSERT_TRUE(target && source);
        // The colour depends on the position, so a pixel copied to the wrong place shows. The
        // products outgrow a byte, but the top byte stays 0x3F: x = 249 gives 1743, or 0x6CF, and
        // its high bits 0x06 are already set in 0x3F.
        fill(target, [](int x, int y) { return 0x3F000000u | uint32_t(x * 7) << 16 | uint32_t(y * 5) << 8 | 0x11; });
        fill(source, [](int x, int y) { return uint32_t(y * 3) << 16 | uint32_t(x * 2) << 8 | 0xC0; });
        // The wet layer has the size of the canvas, so one index finds the same pixel in the
        // snapshots of both.
        ASSERT_TRUE(init_tile_map(&target->wet_layer, target, target->width, target->height, 2));
        target->wet_paint_on = 1;
        current_picture = target;
        // A grain tile of odd size with a wider stride.
        grain.resize(9 * 13);
        // 37 is odd, so the 117 bytes wrap past 255 without repeating: entry 7 is 259, stored as
        // 3.
        for (size_t i = 0; i < grain.size(); ++i) grain[i] = uint8_t(i * 37);
        paper_grain& g = current_paper_grain();
        // The grain is handed a pointer into the vector, so the vector must have its final size by
        // now and must not be resized while the grain is in use.
        g = paper_grain{9, 11, 13, grain.data(), 5, 7};
    }
    void TearDown() override {
        dispose_tile_map(&target->wet_layer);
        target->wet_paint_on = 0;
        dab_store_fixture::TearDown();
    }

    // Builds the dab set of a round brush between two radii, three angle steps.
    void build(Fixed smallest, Fixed largest, uint16_t tip) {
        pen_block& pen = current_pen();
        pen.thinness = kOne / 2;
        pen.brush_tip = tip;
        // 1.5 in 16.16: each size step is half as large again as the one before, so a range of
        // radii gives several dab sizes.
        pen.percent_of_size = 0x18000;
        pen.min_size = smallest;
        pen.max_size = largest;
        pen.delta_angle = kOne;
        pen.angle_delta = kOne / 2;
        build_brush_dabs(pen);
        ASSERT_TRUE(dab_sets().dab_set);
        ASSERT_TRUE(clone_source_buffer().pixels);
    }

    // One random dab of the set, placed anywhere from well outside to well inside the
    // picture's edges; every pixel that changed must lie under the dab's rectangle.
    void random_dab(std::mt19937& rng, const std::string& what) {
        const dab_set_state& sets = dab_sets();
        const dab_phase_set* set = sets.dab_set[rng() % uint32_t(sets.dab_set_count)];
        ASSERT_TRUE(set);
        // A set holds phases x phases masks, and any one of them may be drawn.
        Handle h = set->masks[rng() % uint32_t(set->phases * set->phases)];
        ASSERT_TRUE(h && *h);
        const char* mask = *h;
        // The header is read before the store runs; the rectangle checked below comes from this
        // copy.
        const dab_mask_header mh = dab_mask_header_of(mask);
        // For a height of 130 the cases give -40 to 9, 120 to 169, 0 to 359 and 0 to 129. Dabs
        // therefore hang over either edge, miss the picture altogether or lie wholly inside it.
        auto near_edge = [&](int32_t extent) {
            switch (rng() % 4) {
            case 0: return int32_t(rng() % 50) - 40;
            case 1: return extent - 10 + int32_t(rng() % 50);
            case 2: return int32_t(rng() % 240) - 120 + (rng() % 2 ? 120 : 240);  // around tile edges
            default: return int32_t(rng() % uint32_t(extent));
            }
        };
        const int16_t v = int16_t(near_edge(target->height)), h_ = int16_t(near_edge(target->width));
        dab_stores().direction = Fixed(rng() % 411775);
        dab_stores().dab_size = set->size;
        set_dab_strengths(Fixed(rng() % (kOne + 1)), Fixed(rng() % (kOne + 1)));
        // About one dab in eight acts as the first of a stroke, with a new source point. The
        // ranges, -25 to 94 across and -20 to 69 down, reach past the source on every side.
        if (rng() % 8 == 0) {
            clone_state().clone_first_dab = 1;
            clone_state().source_h = int16_t(int32_t(rng() % 120) - 25);
            clone_state().source_v = int16_t(int32_t(rng() % 90) - 20);
        }
        // Modes 0, 1 and 2 are no frisket, weighting by the mask byte and weighting by its
        // complement. The target's mask byte of 0x3F is neither 0 nor 255, so both weightings meet
        // a partial value.
        target->frisket_draw_mode = uint8_t(rng() % 3);
        const auto canvas_before = snapshot(&target->canvas, target);
        const auto wet_before = snapshot(&target->wet_layer, target);

        run_current_dab_store(mask, v, h_, target);

        // The rectangle is half open. With v = 5, a centre row of 3 and 7 rows, top is 2 and
        // bottom is 9, so rows 2 to 8 may change.
        const int32_t top = v - mh.centre_row, left = h_ - mh.centre_column;
        const int32_t bottom = top + mh.rows, right = left + mh.columns;
        const auto canvas_after = snapshot(&target->canvas, target);
        const auto wet_after = snapshot(&target->wet_layer, target);
        int outside = 0;
        for (int32_t y = 0; y < target->height; ++y)
            for (int32_t x = 0; x < target->width; ++x) {
                size_t i = size_t(y) * size_t(target->width) + size_t(x);
                // A change in either layer counts, since wet methods paint the wet layer and leave
                // the canvas to the others.
                if (canvas_after[i] == canvas_before[i] && wet_after[i] == wet_before[i]) continue;
                ++changed;
                if (y < top || y >= bottom || x < left || x >= right) ++outside;
            }
        EXPECT_EQ(outside, 0) << what << ": dab at (" << v << ", " << h_ << ") " << mh.rows << " x " << mh.columns;
    }

    std::vector<uint8_t> grain;
    int64_t changed = 0;  // pixels the dabs changed, so that the test is seen to paint
};

TEST_F(brush_stores_stress, random_dabs_at_the_edges_stay_in_their_rectangles_and_undo) {
    // The radii run from 1 pixel to 34. The largest dabs are taller than the 45-pixel source, so a
    // single dab can run off it on both sides.
    struct sizes {
        Fixed smallest, largest;
        uint16_t tip;
    } builds[] = {{kOne, 3 * kOne, 1}, {5 * kOne, 14 * kOne, 6}, {20 * kOne, 34 * kOne, 2}};
    // One generator feeds every choice in the test, so adding or removing a draw changes all the
    // cases after it.
    std::mt19937 rng(20261227);
    for (const sizes& b : builds) {
        build(b.smallest, b.largest, b.tip);
        // 1 to 34 are method numbers, 35 to 37 stand for the three alternate stores, and 0 selects
        // nothing and is skipped.
        for (int method = 0; method <= 37; ++method) {
            const std::string what = "method " + std::to_string(method) + " radius " + std::to_string(b.largest >> 16);
            method_block& m = current_method();
            m.method_format = 1;
            m.method_flags = uint16_t((rng() % 2 ? method_random_grain : 0) | (rng() % 3 ? 0 : method_random_cloning));
            m.use_clone_color = uint16_t(rng() % 2);
            m.clone_jitter_amount = int16_t(rng() % 2 ? 7 : 0);
            m.post_diffuse = int16_t(rng() % 2);
            if (method >= 1 && method <= 34) {
                m.method = int16_t(method);
                // The selection takes no arguments and works from the current method, so the
                // method's fields must be set first.
                select_brush_kernels();
            } else if (method == 35) {
                select_alternate_store_1();
            } else if (method == 36) {
                select_alternate_store_2();
            } else if (method == 37) {
                select_alternate_store_3();
            } else {
                continue;
            }
            source->wrap = uint8_t(rng() % 2);
            source->wrap_mode = int16_t(rng() % 4);
            source->wrap_offset = int16_t(rng() % 30);
            set_clone_source_point(source, int16_t(rng() % 70), int16_t(rng() % 45));
            dab_stores().undo_switch = 1;
            dab_stores().tile_failed = 0;
            const auto canvas_before = snapshot(&target->canvas, target);
            const auto wet_before = snapshot(&target->wet_layer, target);
            // The dabs go straight to the store without stroke_first_point, so the test has to
            // name the target and open the undo record itself.
            stroke_engine().target = target;
            ASSERT_TRUE(begin_stroke_undo(1)) << what;
            for (int i = 0; i < 25; ++i) {
                random_dab(rng, what);
                // A failed ASSERT inside random_dab leaves only that helper, and a failed EXPECT
                // does not return at all, so the test has to look for failures here to stop.
                if (HasFailure()) return;
            }
            // One undo takes back all 25 dabs, because they share the record begun before the
            // loop.
            apply_undo(false);
            ASSERT_EQ(snapshot(&target->canvas, target), canvas_before) << what;
            // A wet stroke's record holds the wet layer, which undo gives back instead.
            if (kernel_selection().current_dab_store == dab_store::pen_store_wet) {
                ASSERT_EQ(snapshot(&target->wet_layer, target), wet_before) << what;
            }
            // The message is evaluated only when the check fails, so front() is not called on an
            // empty log.
            ASSERT_EQ(alert_log().size(), 0u) << what << ": " << alert_log().front().text;
        }
    }
    // Without this the test would also pass if no store painted anything.
    EXPECT_GT(changed, 0);
}

// Whole strokes through the stroke engine with wild points: far jumps, points outside the
// picture, repeated times and a pattern-wrapped target, jitter and clone colour.
TEST_F(brush_stores_stress, wild_strokes_paint_and_undo_cleanly) {
    build(2 * kOne, 9 * kOne, 1);
    std::mt19937 rng(7);
    int painted = 0;
    const int16_t methods[] = {1, 4, 11, 13, 17, 18, 22, 25, 27, 30};
    for (int16_t method : methods) {
        const std::string what = "method " + std::to_string(method);
        method_block& m = current_method();
        m.method_format = 1;
        m.method = method;
        m.advance = kOne / 4;
        m.min_advance = 2 * kOne;
        m.concentration = kOne;
        m.penetration = kOne / 2;
        m.jitter = rng() % 2 ? kOne : 0;
        m.use_clone_color = uint16_t(rng() % 2);
        m.method_flags = uint16_t(rng() % 2 ? method_random_grain : 0);
        target->wrap = uint8_t(rng() % 2);
        // The mode is 1 to 3 when the target wraps and 0 when it does not.
        target->wrap_mode = target->wrap ? int16_t(1 + rng() % 3) : 0;
        target->wrap_offset = int16_t(rng() % 40);
        set_clone_source_point(source, int16_t(rng() % 70), int16_t(rng() % 45));
        // One snapshot serves all three strokes, because each is undone before the next begins.
        const auto before = snapshot(&target->canvas, target);
        const auto wet_before = snapshot(&target->wet_layer, target);
        for (int stroke = 0; stroke < 3; ++stroke) {
            // Six draws in eight fall from 20 pixels before the picture to just under 20 past it,
            // with a random fraction; the other two can land anywhere in the 16.16 range.
            auto wild = [&](int32_t extent) -> Fixed {
                switch (rng() % 8) {
                case 0: return Fixed(int32_t(rng() % 65536) - 32768) << 16;  // any whole pixel
                case 1: return Fixed(rng());  // any 16.16 value
                default: return Fixed((int32_t(rng() % uint32_t(extent + 40)) - 20) << 16) + Fixed(rng() % 65536);
                }
            };
            stroke_point p;
            p.x = wild(target->width);
            p.y = wild(target->height);
            p.time = rng();
            p.pressure = Fixed(rng() % (kOne + 1));
            stroke_first_point(p);
            for (int i = 0; i < 12; ++i) {
                stroke_point q;
                q.x = wild(target->width);
                q.y = wild(target->height);
                // Two times in three the clock moves on by 0 to 2, so times repeat; otherwise it
                // jumps to any value and may run backwards.
                q.time = rng() % 3 ? p.time + rng() % 3 : rng();
                q.pressure = Fixed(rng() % (kOne + 1));
                q.tilt = Fixed(rng() % (kOne + 1));
                q.bearing = Fixed(rng() % (kOne + 1));
                p = q;
                stroke_next_point(q);
            }
            end_stroke();
            // This has to be compared before the undo, which removes the evidence.
            if (snapshot(&target->canvas, target) != before || snapshot(&target->wet_layer, target) != wet_before)
                ++painted;
            apply_undo(false);
            ASSERT_EQ(snapshot(&target->canvas, target), before) << what << " stroke " << stroke;
        }
    }
    // Ten methods with three strokes each make 30 strokes. Some may miss the picture, but more
    // than half must leave a mark.
    EXPECT_GT(painted, 15);
}

}  // namespace

namespace {

// A wet stroke long enough for its kernel to table the wet rule paints by the density tables
// as they stand when it starts: after the tables change in place, the next stroke paints as
// one from a fresh start does, not by what the last stroke worked out.
TEST_F(brush_stores_stress, a_long_wet_stroke_paints_by_the_tables_of_its_time) {
    const DensityTablesState saved = density_tables;
    std::vector<int16_t> forward(256);
    std::vector<uint8_t> back(kDensityOutputEntries);
    // Rewrites the vectors without moving them, so the table pointers stay the same and only the
    // contents differ. Each scale takes a colour there and back exactly: at scale 4, 100 becomes
    // 620, and 620 / 4 = 155 gives 100 again; at scale 3 it goes through 465.
    auto set_tables = [&](int scale) {
        for (int c = 0; c < 256; ++c) forward[size_t(c)] = int16_t(scale * (255 - c));
        for (int i = 0; i < kDensityOutputEntries; ++i) back[size_t(i)] = uint8_t(255 - std::min(255, i / scale));
    };
    set_tables(4);
    density_tables.density_table = forward.data();
    density_tables.density_output_table = back.data();
    build(12 * kOne, 12 * kOne, 2);
    method_block& m = current_method();
    m.method_format = 1;
    m.method = 22;
    m.advance = kOne / 4;
    m.min_advance = kOne / 2;
    m.concentration = kOne / 2;
    m.penetration = kOne / 2;
    // Clears the wet layer and lays the same points each time, so two results can differ only
    // through the tables or what the kernels kept from earlier strokes.
    auto paint = [&]() {
        clear_tile_map(&target->wet_layer);
        stroke_point p{};
        p.x = 10 << 16, p.y = 20 << 16, p.time = 1, p.pressure = kOne;
        stroke_first_point(p);
        for (int i = 0; i < 10; ++i) {
            stroke_point q = p;
            // Even steps go to x = 240 and odd ones back to 10, while y goes from 20 to 92. That
            // makes ten crossings of about 230 pixels each.
            q.x = (i % 2 ? 10 : 240) << 16, q.y = (20 + 8 * i) << 16, q.time = uint32_t(2 + i);
            stroke_next_point(q);
        }
        end_stroke();
        return snapshot(&target->wet_layer, target);
    };
    const auto first = paint();
    set_tables(3);
    const auto changed = paint();
    // Drops what the kernels have worked out, so the third stroke starts afresh with the same
    // scale 3 tables as the second.
    reset_row_kernels();
    const auto fresh = paint();
    // The global pointers refer to this test's local vectors, so they must be put back before it
    // ends.
    density_tables = saved;
    // Shows that the tables affect the paint at all; otherwise the equality below would prove
    // nothing.
    EXPECT_NE(changed, first);
    EXPECT_EQ(changed, fresh);
}

}  // namespace
