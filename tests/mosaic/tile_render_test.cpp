// The tile scan converter and the painters: coverage at pixel boundaries and half pixels,
// the 50-crossing limit, clipping to the picture, coverage reset, grout under no tile.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mosaic/mosaic_tiles.h"
#include "mosaic/tile_render.h"
#include "mosaic_fixture.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "ui/current_document.h"
#include "support/picture_pixels.h"

using mosaic_test::make_outline;
using mosaic_test::px;

namespace {

class mosaic_render : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(init_tile_manager());
        reset_mosaic_pool();
        init_mosaic_pool();
        reset_mosaic_state();
        alert_log_clear();
        p = new_picture(40, 60);
        ASSERT_NE(p, nullptr);
        current_picture = p;
        ASSERT_TRUE(alloc_coverage_map(p));
        ASSERT_TRUE(alloc_tile_buffers(p));
    }
    void TearDown() override {
        free_tile_buffers();
        release_picture(p);
        current_picture = nullptr;
        reset_mosaic_pool();
        shutdown_tile_manager();
    }
    uint32_t coverage_at(int x, int y) {
        uint32_t v = 0;
        read_tile_row(&p->coverage_map, int16_t(y), int16_t(x), 1, &v);
        return v >> 24;
    }
    bool coverage_all_clear() {
        std::vector<uint32_t> row(size_t(p->width));
        for (int16_t y = 0; y < p->height; ++y) {
            read_tile_row(&p->coverage_map, y, 0, p->width, row.data());
            for (uint32_t v : row)
                if ((v >> 24) != 255) return false;
        }
        return true;
    }
    mosaic_tile* tile_of(tile_outline* o, uint32_t colour) {
        mosaic_tile* t = alloc_mosaic_tile();
        t->outline = o;
        t->color = colour;
        list_insert(p->tile_list.prev, &t->links);
        return t;
    }
    static bool alerted_nothing() { return alert_log().empty(); }
    picture* p = nullptr;
};

TEST_F(mosaic_render, boundary_and_half_pixel_coverage) {
    // Edges on pixel boundaries: columns 2 to 5 fully covered, 1 and 6 not at all.
    tile_outline* sq = make_outline({{2, 2}, {6, 2}, {6, 6}, {2, 6}});
    Rect covered;
    ASSERT_TRUE(render_tile_coverage(p, sq, &covered));
    EXPECT_EQ(covered.top, 2);
    EXPECT_EQ(covered.left, 2);
    EXPECT_EQ(covered.bottom, 6);
    EXPECT_EQ(covered.right, 6);
    for (int x = 0; x < 9; ++x) EXPECT_EQ(coverage_at(x, 3), x >= 2 && x < 6 ? 0u : 255u) << x;
    EXPECT_EQ(coverage_at(3, 1), 255u);
    EXPECT_EQ(coverage_at(3, 6), 255u);
    free_tile_outline(sq);
    free_coverage_map(p);
    ASSERT_TRUE(alloc_coverage_map(p));

    // A vertical edge through the middle of column 2: 8 samples of 16, top byte 127, and
    // between grout 0 and tile 255 the pixel paints 128.
    p->grout_color = 0;
    mosaic_tile* t = tile_of(make_outline({{2.5, 2}, {6, 2}, {6, 6}, {2.5, 6}}), 0x0000FF);
    ASSERT_TRUE(render_tile_coverage(p, t->outline, &covered));
    EXPECT_EQ(coverage_at(2, 3), 127u);
    EXPECT_EQ(coverage_at(3, 3), 0u);
    free_coverage_map(p);
    ASSERT_TRUE(alloc_coverage_map(p));
    Rect whole{0, 0, p->height, p->width};
    ASSERT_TRUE(paint_tile(p, t, whole, &covered));
    std::vector<uint32_t> px_ = test_support::canvas_pixels(p);
    EXPECT_EQ(px_[size_t(3 * p->width + 2)] & 0xFF, 128u);
    EXPECT_EQ(px_[size_t(3 * p->width + 3)] & 0xFF, 255u);
    EXPECT_EQ(px_[size_t(3 * p->width + 1)] & 0xFF, 0u);
    EXPECT_TRUE(coverage_all_clear());
}

TEST_F(mosaic_render, the_first_fifty_crossings_count) {
    // A comb of 30 teeth, each one pixel wide: 60 crossings on every scanline through the teeth.
    std::vector<std::pair<double, double>> c;
    for (int k = 0; k < 30; ++k) {
        c.emplace_back(1 + 2 * k, 20);
        c.emplace_back(1 + 2 * k, 2);
        c.emplace_back(2 + 2 * k, 2);
        c.emplace_back(2 + 2 * k, 20);
    }
    c.emplace_back(60, 20);
    c.emplace_back(60, 25);
    c.emplace_back(0, 25);
    c.emplace_back(0, 20);
    tile_outline* o = alloc_tile_outline(int16_t(c.size()));
    for (size_t i = 0; i < c.size(); ++i) o->points[i] = {px(c[i].first), px(c[i].second)};
    o->points[c.size()] = o->points[0];
    outline_bounds(o);
    Rect covered;
    ASSERT_TRUE(render_tile_coverage(p, o, &covered));
    int teeth = 0;
    for (int x = 0; x < 60; ++x) teeth += coverage_at(x, 10) == 0;
    EXPECT_EQ(teeth, 25);
    int base = 0;
    for (int x = 0; x < 60; ++x) base += coverage_at(x, 22) == 0;
    EXPECT_EQ(base, 60);
    free_tile_outline(o);
}

TEST_F(mosaic_render, clipped_to_the_picture_and_grout_where_no_tile_lies) {
    p->grout_color = 0x112233;
    std::vector<uint32_t> white(size_t(p->width), 0xFFFFFFFFu);
    for (int16_t y = 0; y < p->height; ++y) write_tile_row(&p->canvas, y, 0, p->width, white.data());
    Rect whole{0, 0, p->height, p->width};
    // Partly outside: only inside pixels change, no write outside the map is attempted.
    mosaic_tile* t = tile_of(make_outline({{-10, -10}, {5, -10}, {5, 5}, {-10, 5}}), 0x00FF00);
    Rect covered;
    ASSERT_TRUE(paint_tile(p, t, whole, &covered));
    EXPECT_EQ(covered.top, 0);
    EXPECT_EQ(covered.left, 0);
    EXPECT_EQ(covered.right, 5);
    std::vector<uint32_t> px_ = test_support::canvas_pixels(p);
    EXPECT_EQ(px_[0], 0xFF00FF00u);  // the mask byte is kept
    EXPECT_EQ(px_[size_t(4 * p->width + 4)], 0xFF00FF00u);
    EXPECT_EQ(px_[size_t(4 * p->width + 5)], 0xFFFFFFFFu);
    // Wholly outside: nothing.
    tile_outline* away = make_outline({{100, 100}, {110, 100}, {110, 110}, {100, 110}});
    EXPECT_FALSE(render_tile_coverage(p, away, &covered));
    free_tile_outline(away);
    EXPECT_TRUE(coverage_all_clear());

    // Re-rendering a rectangle with no tile in it fills it with grout, mask bytes kept.
    rerender_mosaic_rect(p, px(20), px(20), px(30), px(30), false);
    px_ = test_support::canvas_pixels(p);
    EXPECT_EQ(px_[size_t(25 * p->width + 25)], 0xFF112233u);
    EXPECT_EQ(px_[size_t(19 * p->width + 25)], 0xFFFFFFFFu);
    // And a rectangle over the tile paints it again over grout.
    rerender_mosaic_rect(p, 0, 0, px(10), px(10), false);
    px_ = test_support::canvas_pixels(p);
    EXPECT_EQ(px_[size_t(2 * p->width + 2)], 0xFF00FF00u);
    EXPECT_EQ(px_[size_t(8 * p->width + 8)], 0xFF112233u);
    EXPECT_TRUE(coverage_all_clear());
}

TEST_F(mosaic_render, into_the_mask_by_coverage) {
    std::vector<uint32_t> row(size_t(p->width), 0xC8404040u);
    for (int16_t y = 0; y < p->height; ++y) write_tile_row(&p->canvas, y, 0, p->width, row.data());
    mosaic_tile* t = tile_of(make_outline({{2.5, 2}, {6, 2}, {6, 6}, {2.5, 6}}), 0x0000FF);
    Rect whole{0, 0, p->height, p->width};
    render_tile_into_mask(p, t, whole);
    std::vector<uint32_t> px_ = test_support::canvas_pixels(p);
    EXPECT_EQ(px_[size_t(3 * p->width + 3)], 0x00404040u);              // full: mask 0
    EXPECT_EQ(px_[size_t(3 * p->width + 2)] >> 24, 200u - 128u * 200u / 255u);  // t = 127
    EXPECT_EQ(px_[size_t(3 * p->width + 1)], 0xC8404040u);
    EXPECT_TRUE(coverage_all_clear());
}

TEST_F(mosaic_render, an_outline_of_a_thousand_points_renders) {
    // A disc of radius 15 as read from a file: far more edges than the first edge pool holds.
    tile_outline* o = alloc_tile_outline(outline_points_max);
    ASSERT_NE(o, nullptr);
    for (int i = 0; i < outline_points_max; ++i) {
        double a = i * 6.283185307 / outline_points_max;
        o->points[i] = {px(30 + 15 * std::cos(a)), px(20 + 15 * std::sin(a))};
    }
    o->points[outline_points_max] = o->points[0];
    outline_bounds(o);
    Rect covered;
    ASSERT_TRUE(render_tile_coverage(p, o, &covered));
    EXPECT_EQ(coverage_at(30, 20), 0u);
    EXPECT_EQ(coverage_at(30, 6), 0u);
    EXPECT_EQ(coverage_at(30, 3), 255u);
    EXPECT_EQ(covered.top, 5);
    EXPECT_EQ(covered.bottom, 35);
    EXPECT_TRUE(alerted_nothing());
    free_tile_outline(o);
}

}  // namespace
