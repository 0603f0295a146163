// Laying tiles: folded quadrilaterals, tiles dropped in or cut back by earlier grout zones,
// short strokes, pointed starts and the colour variation's wrap and clamps.
#include <gtest/gtest.h>

#include <vector>

#include "base/random.h"
#include "mosaic/mosaic_records.h"
#include "mosaic/mosaic_tiles.h"
#include "mosaic/tile_render.h"
#include "mosaic_fixture.h"
#include "picture/pixelops/colour_math.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"
#include "ui/current_document.h"

using mosaic_test::px;

namespace {

class mosaic_laying : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(init_tile_manager());
        reset_undo_pool();
        init_undo_pool();
        reset_mosaic_pool();
        init_mosaic_pool();
        reset_mosaic_state();
        random_set_state(12345);
        // No randomness: the tiles fall where the arithmetic says.
        tile_settings& s = mosaic().settings;
        s.random_cut = s.random_width = s.random_length = s.random_grout = 0;
        p = new_picture(80, 100);
        ASSERT_NE(p, nullptr);
        current_picture = p;
        ASSERT_TRUE(alloc_coverage_map(p));
        ASSERT_TRUE(alloc_tile_buffers(p));
    }
    void TearDown() override {
        free_tile_buffers();
        free_picture_undo_records(p);
        release_picture(p);
        current_picture = nullptr;
        reset_mosaic_state();
        reset_mosaic_pool();
        reset_undo_pool();
        shutdown_tile_manager();
    }
    // A tile along x from x0 to x1 at height y, `width` across, cut square.
    bool lay(double x0, double x1, double y, double width, double end_cut_y = 1) {
        return lay_mosaic_tile(p, {px(x0), px(y)}, {0, px(1)}, px(width), {px(x1), px(y)}, {0, px(end_cut_y)},
                               px(width), false);
    }
    size_t tiles() const {
        size_t n = 0;
        for (list_node* t = p->tile_list.next; t != &p->tile_list; t = t->next) ++n;
        return n;
    }
    const tile_outline* last_outline() const { return as_tile(p->tile_list.prev)->outline; }
    picture* p = nullptr;
};

TEST_F(mosaic_laying, folded_dropped_and_cut_tiles) {
    EXPECT_FALSE(lay(10, 20, 10, 4, -1));  // the end cut turned over: C and D cross AB
    EXPECT_TRUE(lay(10, 20, 10, 4));
    EXPECT_EQ(tiles(), 1u);

    // A large tile, then one wholly inside its grout zone: dropped.
    EXPECT_TRUE(lay(10, 40, 40, 20));
    EXPECT_FALSE(lay(20, 30, 40, 4));
    EXPECT_EQ(tiles(), 2u);
    // Left of the large tile's zone (x 8 to 42) only 0.8 by 1 pixels stay: below 2, dropped.
    EXPECT_FALSE(lay(40, 42.8, 30.5, 1));
    EXPECT_EQ(tiles(), 2u);

    // A bar across a vertical tile's zone (x 58 to 66) falls in two: the wider piece stays.
    EXPECT_TRUE(lay_mosaic_tile(p, {px(62), 0}, {px(1), 0}, px(4), {px(62), px(80)}, {px(1), 0}, px(4), false));
    EXPECT_TRUE(lay(45, 90, 70, 4));
    ASSERT_EQ(tiles(), 4u);
    EXPECT_EQ(last_outline()->min_x, px(66));
    EXPECT_EQ(last_outline()->max_x, px(90));
    // Its grout outline is the piece grown by the grout width.
    EXPECT_EQ(as_tile(p->tile_list.prev)->grout->min_x, px(64));
}

TEST_F(mosaic_laying, short_strokes_and_pointed_starts) {
    // Shorter than the first grout gap (2 pixels and 1/256): nothing laid, recorded or undoable.
    begin_tile_path({px(10), px(10)});
    advance_tile_path({px(11.5), px(10)}, 65536);
    finish_tile_path();
    EXPECT_EQ(tiles(), 0u);
    EXPECT_EQ(newest_undo_record(p), nullptr);

    mosaic().pointed_start = true;
    begin_tile_path({px(10), px(20)});
    advance_tile_path({px(60), px(20)}, 65536);
    finish_tile_path();
    ASSERT_GE(tiles(), 3u);
    EXPECT_EQ(as_tile(p->tile_list.next)->outline->count, 3);
    EXPECT_EQ(as_tile(p->tile_list.next->next)->outline->count, 4);
    ASSERT_NE(newest_undo_record(p), nullptr);
    EXPECT_EQ(newest_undo_record(p)->kind, 27);
    // Tiles of 8 pixels with gaps of 2 (and 1/256 twice): the second starts at 10 + 2 + 8 + 2.
    EXPECT_NEAR(as_tile(p->tile_list.next->next)->outline->min_x / 65536.0, 22.0, 0.01);
}

TEST_F(mosaic_laying, the_hue_wraps_and_saturation_and_lightness_stop) {
    auto hls = [](uint32_t c) { return rgb_to_hls(c & 0xFFFFFF); };
    bool wrapped_up = false, wrapped_down = false;
    for (int i = 0; i < 400; ++i) {
        // Hue bytes 253 and 3 (a blue either side of the scale's end): a spread of 1/8 either
        // way crosses the end and comes back at the other.
        uint32_t h = hls(vary_tile_color(0x0014FF, 0x2000, 0, 0)) >> 24;
        wrapped_up |= h < 16;
        EXPECT_TRUE(h < 40 || h > 215) << h;
        uint32_t g = hls(vary_tile_color(0x1400FF, 0x2000, 0, 0)) >> 24;
        wrapped_down |= g > 240;
        EXPECT_TRUE(g < 40 || g > 215) << g;
    }
    EXPECT_TRUE(wrapped_up);
    EXPECT_TRUE(wrapped_down);
    int white = 0, black = 0;
    for (int i = 0; i < 200; ++i) {
        white += vary_tile_color(0xFFFFFF, 0, 0, 0x8000) == 0xFFFFFF;
        black += vary_tile_color(0x000000, 0, 0, 0x8000) == 0x000000;
        uint32_t s = (hls(vary_tile_color(0xFF0000, 0, 0x8000, 0)) >> 16) & 255;
        EXPECT_LE(s, 255u);
    }
    // Half the draws of a lightness spread push past 1.0 (or below 0) and stop there.
    EXPECT_GT(white, 60);
    EXPECT_GT(black, 60);
}

TEST_F(mosaic_laying, regrouting_rebuilds_only_grout_outlines_that_no_longer_fit) {
    ASSERT_TRUE(lay(10, 20, 10, 4));
    ASSERT_TRUE(lay(40, 50, 10, 4));
    mosaic_tile* a = as_tile(p->tile_list.next);
    mosaic_tile* b = as_tile(p->tile_list.prev);
    EXPECT_EQ(a->grout->min_x, px(8));
    // A grout of 0.5: zones 2 wider on each side are more than three grout widths too wide,
    // so both are rebuilt half a pixel around their tiles.
    mosaic().settings.grout = px(0.5);
    regrout_tiles();
    EXPECT_EQ(a->grout->min_x, px(9.5));
    EXPECT_EQ(b->grout->max_x, px(50.5));
    // A grout of 1: zones of 1 on each side lie within three grout widths and stay.
    mosaic().settings.grout = px(1);
    regrout_tiles();
    EXPECT_EQ(a->grout->min_x, px(9.5));
}

}  // namespace
