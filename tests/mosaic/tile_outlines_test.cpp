// Outline geometry: orientation, area, point-in-outline, offsets, insets and cutting (checked
// against shapely's polygon difference).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mosaic_fixture.h"
#include "picture/tiles/tile_manager.h"
#include "support/temp_dir.h"

using mosaic_test::make_outline;
using mosaic_test::px;
using mosaic_test::square;

namespace {

// Checks the outline geometry on small shapes whose results can be worked out by hand, then
// compares random cuts with an outside geometry library. Coordinates are 16.16 fixed point, and an
// outline of n corners holds n + 1 points, the last repeating the first. Outlines come from a pool
// that is set up after the tile manager and reset before it shuts down, so each test frees its
// outlines before it ends. Orientation runs through all of it: the same distance grows or shrinks
// an outline depending on its direction.
class mosaic_outlines : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(init_tile_manager());
        reset_mosaic_pool();
        init_mosaic_pool();
        alert_log_clear();
    }
    void TearDown() override {
        reset_mosaic_pool();
        shutdown_tile_manager();
    }
    static double area(const tile_outline* o) { return outline_area2(o) / 65536.0 / 2.0; }
    // The exact area in doubles, for outlines of any size.
    static double shoelace(const tile_outline* o) {
        // Reading points[i + 1] up to i = count - 1 relies on the closing point being in place;
        // without it the last edge would be wrong.
        double s = 0;
        for (int i = 0; i < o->count; ++i)
            s += double(o->points[i].x) * o->points[i + 1].y - double(o->points[i + 1].x) * o->points[i].y;
        // Each product of two 16.16 values carries a factor of 65536 twice, hence the two
        // divisions. The absolute value makes the result independent of orientation.
        return std::fabs(s) / 2.0 / 65536.0 / 65536.0;
    }
};

TEST_F(mosaic_outlines, orientation_area_and_inside) {
    // Down the left side first: counter-clockwise on the screen.
    tile_outline* ccw = make_outline({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    EXPECT_EQ(outline_orientation(ccw), 1);
    reverse_outline(ccw);
    EXPECT_EQ(outline_orientation(ccw), 0);
    // Reversing keeps the start corner and the closing point, and only the order between them
    // turns: the old last corner (10, 0) becomes point 1.
    EXPECT_EQ(ccw->points[0].x, 0);
    EXPECT_EQ(ccw->points[0].y, 0);
    EXPECT_EQ(ccw->points[4].x, 0);
    EXPECT_EQ(ccw->points[1].x, px(10));

    // The result is twice the area in 16.16: 2 * 10 * 10 * 65536 = 13107200.
    EXPECT_EQ(outline_area2(ccw), 13107200);
    tile_outline* big = square(0, 0, 200);
    // Twice 200 * 200 is 80000, more than a signed 16.16 value can hold, so the result stops at
    // 0x7FFF0000 instead of wrapping.
    EXPECT_EQ(outline_area2(big), 0x7FFF0000);
    tile_outline* mid = make_outline({{0, 0}, {0, 100}, {150, 100}, {150, 0}});  // over 128 wide: doubles
    EXPECT_EQ(outline_area2(mid), 30000 * 65536);

    struct {
        double x, y;
        // Points on an edge belong to one side only: the left (x = 0) and bottom (y = 10) edges
        // count as inside, the top and right ones as outside. Tiles sharing an edge therefore
        // don't both claim its points.
        bool inside;
    } points[] = {{5, 0, false}, {10, 5, false}, {5, 10, true}, {0, 5, true}, {5, 5, true}, {11, 5, false}, {-1, 5, false}};
    for (const auto& c : points) EXPECT_EQ(point_in_outline({px(c.x), px(c.y)}, ccw), c.inside) << c.x << "," << c.y;
    for (tile_outline* o : {ccw, big, mid}) free_tile_outline(o);
}

TEST_F(mosaic_outlines, offsets_grow_or_shrink_by_orientation_and_bevel_sharp_corners) {
    struct {
        int orientation;
        double lo, hi;
    } cases[] = {{0, -2, 12}, {1, 2, 8}};
    for (const auto& c : cases) {
        tile_outline* s = square(0, 0, 10);
        set_outline_orientation(s, c.orientation);
        tile_outline* g = offset_outline(s, px(2));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->count, 4);
        EXPECT_EQ(g->min_x, px(c.lo));
        EXPECT_EQ(g->min_y, px(c.lo));
        EXPECT_EQ(g->max_x, px(c.hi));
        EXPECT_EQ(g->max_y, px(c.hi));
        EXPECT_NEAR(shoelace(g), (c.hi - c.lo) * (c.hi - c.lo), 0.01);
        free_tile_outline(g);
        free_tile_outline(s);
    }
    // Two acute corners bevel into two points each; the right angle keeps one miter point.
    tile_outline* t = make_outline({{0, 0}, {20, 0}, {0, 5}});
    ASSERT_EQ(outline_orientation(t), 0);
    tile_outline* g = offset_outline(t, px(2));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->count, 5);
    bool miter = false;
    // The miter point lies 2 pixels out from both legs, at (-2, -2). The tolerance of 8 is in raw
    // units of 1/65536 pixel.
    for (int i = 0; i < g->count; ++i)
        miter |= std::abs(g->points[i].x - px(-2)) < 8 && std::abs(g->points[i].y - px(-2)) < 8;
    EXPECT_TRUE(miter);
    free_tile_outline(g);
    free_tile_outline(t);
}

TEST_F(mosaic_outlines, insetting_past_the_inradius_collapses) {
    // The inradius of this right triangle is (1 + 20 - sqrt(401)) / 2, about 0.49, so an inset of
    // 2 leaves nothing and the result is null, not an inverted outline.
    tile_outline* t = make_outline({{0, 0}, {0, 1}, {20, 0}});
    ASSERT_EQ(outline_orientation(t), 1);
    EXPECT_EQ(inset_outline(t, px(-2)), nullptr);
    free_tile_outline(t);
    tile_outline* s = make_outline({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    // With orientation 1 a negative distance goes inward here: 10 by 10 loses 1 on each side and
    // leaves 8 * 8 = 64.
    tile_outline* in = inset_outline(s, px(-1));
    ASSERT_NE(in, nullptr);
    EXPECT_NEAR(shoelace(in), 64.0, 0.01);
    free_tile_outline(in);
    free_tile_outline(s);
}

TEST_F(mosaic_outlines, cutting_by_disjoint_containing_and_corner_squares) {
    struct {
        double x, y, side;
        int pieces;
        double area;
        int points;
    } cases[] = {{20, 20, 5, 1, 100, 4}, {-5, -5, 20, 0, 0, 0}, {5, 5, 10, 1, 75, 6}, {-5, 5, 10, 1, 75, 6}};
    // The columns give b's corner and side, then the expected pieces, area and corner count. In
    // the last two rows b covers a 5 by 5 corner of a, leaving 100 - 25 = 75 in an L of six
    // corners. Zero points skips the corner check, as a covered tile leaves no piece.
    for (const auto& c : cases) {
        tile_outline* a = square(0, 0, 10);
        tile_outline* b = square(c.x, c.y, c.side);
        set_outline_orientation(a, 1);
        set_outline_orientation(b, 1);
        outline_list pieces;
        bool crossed = false;
        ASSERT_TRUE(cut_outline(a, b, &pieces, &crossed));
        int n = 0;
        double total = 0;
        for (tile_outline* o = pieces.first; o; o = o->next, ++n) {
            total += shoelace(o);
            // Both inputs go in with orientation 1, yet the pieces come out with 0, so code that
            // offsets a piece afterwards must reckon with the turned direction.
            EXPECT_EQ(outline_orientation(o), 0);
            if (c.points) {
                EXPECT_EQ(o->count, c.points);
            }
        }
        EXPECT_EQ(n, c.pieces) << c.x;
        EXPECT_NEAR(total, c.area, 1e-6) << c.x;
        EXPECT_EQ(outline_orientation(b), 1);  // b is given back as it came
        free_outline_list(&pieces);
        free_tile_outline(a);
        free_tile_outline(b);
    }
}

// Random overlapping convex tiles: the pieces of A outside B add up to shapely's difference.
TEST_F(mosaic_outlines, cut_pieces_match_shapely) {
    // A non-zero exit means the interpreter or the module can't be used, so the test is skipped
    // rather than failed.
    if (std::system("/usr/bin/python3 -c 'import shapely' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs python3-shapely";
    test_support::TempDir dir;
    std::mt19937 rng(43);
    std::uniform_real_distribution<double> u(0, 1);
    // The four corners share one radius and lie about a quarter turn apart, give or take 0.6
    // radians between neighbours, so they stay in order on a circle and the quadrilateral is
    // convex.
    auto quad = [&](double cx, double cy) {
        double a0 = u(rng) * 6.283, r = 4 + 6 * u(rng);
        std::vector<std::pair<double, double>> c;
        for (int k = 0; k < 4; ++k) {
            double a = a0 + k * 1.5708 + (u(rng) - 0.5) * 0.6;
            // Rounding to 1/64 pixel gives whole multiples of 1024 raw units, which 16.16 holds
            // exactly.
            c.emplace_back(std::round((cx + r * std::cos(a)) * 64) / 64, std::round((cy + r * std::sin(a)) * 64) / 64);
        }
        return c;
    };
    auto make = [](const std::vector<std::pair<double, double>>& c) {
        tile_outline* o = alloc_tile_outline(int16_t(c.size()));
        for (size_t i = 0; i < c.size(); ++i) o->points[i] = {px(c[i].first), px(c[i].second)};
        // The corners are written directly, so the closing point and the bounds have to be filled
        // in by hand before the outline is used.
        o->points[c.size()] = o->points[0];
        outline_bounds(o);
        set_outline_orientation(o, 1);
        return o;
    };
    std::ostringstream script;
    script << "from shapely.geometry import Polygon\nimport sys\ncases=[\n";
    std::vector<double> ours;
    for (int i = 0; i < 60; ++i) {
        auto ca = quad(50, 50), cb = quad(50 + (u(rng) - 0.5) * 12, 50 + (u(rng) - 0.5) * 12);
        tile_outline* a = make(ca);
        tile_outline* b = make(cb);
        outline_list pieces;
        bool crossed = false;
        ASSERT_TRUE(cut_outline(a, b, &pieces, &crossed));
        double total = 0;
        // If b covers a completely the list is empty and the total stays 0, which is also the area
        // of an empty difference.
        for (tile_outline* o = pieces.first; o; o = o->next) total += shoelace(o);
        ours.push_back(total);
        free_outline_list(&pieces);
        free_tile_outline(a);
        free_tile_outline(b);
        script << "([";
        for (auto& p : ca) script << "(" << p.first << "," << p.second << "),";
        script << "],[";
        for (auto& p : cb) script << "(" << p.first << "," << p.second << "),";
        script << "]),\n";
    }
    script << "]\nfor a,b in cases:\n    print('%.9f' % Polygon(a).difference(Polygon(b)).area)\n";
    std::string py = dir.file("cut.py"), out = dir.file("cut.txt");
    // The temporary stream closes at the end of this statement, so the script is fully written
    // before the interpreter starts.
    std::ofstream(py) << script.str();
    ASSERT_EQ(std::system(("/usr/bin/python3 " + py + " > " + out).c_str()), 0);
    std::ifstream in(out);
    // Results are matched by position: the script prints one area per case, in the order they were
    // added. A missing line fails the read and ends the test.
    for (size_t i = 0; i < ours.size(); ++i) {
        double want = 0;
        ASSERT_TRUE(in >> want);
        EXPECT_NEAR(ours[i], want, 1.0 / 256) << "case " << i;
    }
}

TEST_F(mosaic_outlines, scaling_moving_and_short_edges) {
    tile_outline* s = square(1, 2, 10);
    // Scaling is about the origin, not the square's own corner: x runs from 1..11 to 2..22 and y
    // from 2..12 to 1..6.
    scale_outline(s, px(2), px(0.5));
    EXPECT_EQ(s->min_x, px(2));
    EXPECT_EQ(s->max_x, px(22));
    EXPECT_EQ(s->min_y, px(1));
    EXPECT_EQ(s->max_y, px(6));
    translate_outline(s, px(-2), px(10));
    EXPECT_EQ(s->points[0].x, 0);
    // The closing point has to move along with the corners: y goes from 1 to 11.
    EXPECT_EQ(s->points[4].y, px(11));
    free_tile_outline(s);
    // The edge from (10, 0) to (10, 0.002) is about 131 raw units long. Dropping it leaves three
    // corners, and the closing point moves down to index 3.
    tile_outline* t = make_outline({{0, 0}, {10, 0}, {10, 0.002}, {10, 10}});
    drop_short_edges(t);
    EXPECT_EQ(t->count, 3);
    EXPECT_EQ(t->points[3].x, t->points[0].x);
    free_tile_outline(t);
}

}  // namespace
