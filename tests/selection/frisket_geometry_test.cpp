// Outline geometry: flattening, simplifying, close points, untangling, resampling, fitting.
#include <cmath>
#include <cstring>
#include <vector>

#include "selection/frisket_geometry.h"
#include "selection/selection_fixture.h"
#include "shape/bezier_flatten.h"
#include "shape/shape_buffers.h"

namespace {

using namespace selection_test;

// Fixture in which each test starts with the flattening buffers allocated and the fitter's
// out-of-memory flag cleared. That flag is set through a returned reference and outlives a fit, so
// a failure left by one test would otherwise be read by the next. Friskets passed through keep()
// belong to the keeper until TearDown.
class frisket_geometry : public TilesTest {
protected:
    void SetUp() override {
        TilesTest::SetUp();
        // A fatal failure here makes gtest skip the test body, so no test runs without the
        // buffers.
        ASSERT_TRUE(alloc_flatten_buffers());
        fit_out_of_memory() = false;
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the friskets go first and the base class, which was set up
        // first, goes last.
        keeper.clear();
        reset_shape_buffers();
        TilesTest::TearDown();
    }
    frisket* keep(frisket* f) { return keeper(f); }
    // A frisket with a curve of the control points given (pixels), no polygon.
    frisket* curve(std::vector<frisket_curve_point> c, uint16_t flags) {
        frisket* f = keep(new_frisket());
        f->flags = flags;
        // A curve holds exactly its control points. Polygons differ: they store one extra point, a
        // copy of the first.
        f->curve = NewHandle(Size(c.size() * sizeof(frisket_curve_point)));
        std::memcpy(*f->curve, c.data(), c.size() * sizeof(frisket_curve_point));
        f->curve_count = int16_t(c.size());
        return f;
    }
    frisket_keeper keeper;
};

FixedPoint at(double x, double y) { return FixedPoint{fx(x), fx(y)}; }
// Both handles sit on the anchor, so the segment between two corners is a straight line.
frisket_curve_point corner(double x, double y) { return {0, at(x, y), at(x, y), at(x, y)}; }

std::vector<FixedPoint> points_of(const frisket* f) {
    const FixedPoint* p = frisket_points(f);
    // The extra element is the closing copy of point 0, so a triangle gives four entries. The
    // frisket must already have a polygon, as frisket_points gives null without one.
    return std::vector<FixedPoint>(p, p + f->point_count + 1);
}

// Exact to the last fixed-point unit. Results that need rounding, such as a crossing at 80/3, are
// compared with EXPECT_NEAR instead.
bool same(FixedPoint a, FixedPoint b) { return a.x == b.x && a.y == b.y; }

TEST_F(frisket_geometry, FlatteningClosesEveryCurveAndKeepsTheOldPolygonWhenItCannotGrow) {
    // One control point: only the closing segment, from the anchor back through both handles.
    frisket* loop = curve({{0x10000, at(10, 10), at(40, 0), at(40, 30)}}, frisket_closed_curve | frisket_curve | frisket_traced);
    ASSERT_TRUE(flatten_frisket(loop));
    // The expected points are made by a second, direct call. It comes after flatten_frisket
    // because both go through the same output buffer, while the frisket keeps its points in its
    // own handle.
    flatten_bezier(at(10, 10), at(40, 0), at(40, 30), at(10, 10), flatten_tolerance_scan);
    ASSERT_GT(flatten_count(), 2);
    // The flattener's output includes the end point, which here equals the start; point_count
    // leaves that closing copy out.
    EXPECT_EQ(loop->point_count, flatten_count() - 1);
    for (int i = 0; i <= loop->point_count; ++i) EXPECT_TRUE(same(frisket_points(loop)[i], flatten_output()[i])) << i;
    // One comparison covers four flags: in_mask must be set, and the other three must be clear,
    // although two of them were set on creation.
    EXPECT_EQ(loop->flags & (frisket_in_mask | frisket_traced | frisket_curve | frisket_curve_busy), frisket_in_mask);

    // An open curve still gets its last-to-first segment: three corners make a triangle.
    frisket* open = curve({corner(0, 0), corner(30, 0), corner(0, 20)}, 0);
    ASSERT_TRUE(flatten_frisket(open));
    const std::vector<FixedPoint> tri = points_of(open);
    EXPECT_TRUE(same(tri.front(), at(0, 0)));
    EXPECT_TRUE(same(tri.back(), tri.front()));
    bool closing = false;  // only the segment from (0,20) back to (0,0) passes x = 0 inside
    // The limits of 1 and 19 shut out the corners (0,0) and (0,20), which also have x = 0 and
    // would pass even if the closing segment were missing.
    for (const FixedPoint& p : tri) closing |= p.x == 0 && p.y > fx(1) && p.y < fx(19);
    EXPECT_TRUE(closing);

    // A curve that needs more room than there is: the old polygon stays, not busy.
    frisket* f = curve({{0x10000, at(0, 0), at(900, -900), at(900, 900)}, {0x10000, at(0, 10), at(-900, 900), at(-900, -900)}},
                       frisket_closed_curve | frisket_curve);
    const FixedPoint old[3] = {at(1, 1), at(5, 1), at(1, 5)};
    // Three points and the closing copy at 8 bytes each; the copy goes at offset 24, behind the
    // three.
    f->points = NewHandle(4 * 8);
    std::memcpy(*f->points, old, sizeof old);
    std::memcpy(*f->points + 24, old, 8);
    f->point_count = 3;
    // Leaves 64 bytes, the size of eight points, which is too little for these two wide loops.
    SetMemoryBudget(MemoryInUse() + 64);
    EXPECT_FALSE(flatten_frisket(f));
    SetMemoryBudget(budget);
    EXPECT_EQ(f->point_count, 3);
    EXPECT_TRUE(same(frisket_points(f)[1], old[1]));
    EXPECT_EQ(f->flags & (frisket_curve_busy | frisket_in_mask), 0);
    // The same frisket flattens once the budget is back, so the failed attempt must have left its
    // curve usable.
    EXPECT_TRUE(flatten_frisket(f));
    EXPECT_GT(f->point_count, 3);

    // More points than point_count holds: refused, the polygon kept.
    std::vector<frisket_curve_point> many;
    // The 11,000 control points still fit the 16-bit curve_count, so the refusal has to come from
    // the number of flattened points.
    for (int i = 0; i < 11000; ++i) many.push_back(corner(500 + 400 * std::cos(i * 0.001), 500 + 400 * std::sin(i * 0.001)));
    frisket* huge = curve(many, frisket_closed_curve);
    huge->points = NewHandle(4 * 8);
    std::memcpy(*huge->points, old, sizeof old);
    std::memcpy(*huge->points + 24, old, 8);
    huge->point_count = 3;
    EXPECT_FALSE(flatten_frisket(huge));
    EXPECT_EQ(huge->point_count, 3);
}

TEST_F(frisket_geometry, IntoTheMaskACurveIsFlattenedAndAnOpenOneLeftAlone) {
    frisket* closed = curve({corner(0, 0), corner(20, 0), corner(20, 20)}, frisket_closed_curve | frisket_curve);
    frisket* open = curve({corner(0, 0), corner(20, 0), corner(20, 20)}, frisket_curve);
    add_child(closed, rectangle(5, 2, 8, 4, 0));
    reflatten_frisket(closed, true);
    EXPECT_NE(frisket_points(closed), nullptr);
    EXPECT_EQ(closed->flags & (frisket_in_mask | frisket_curve), frisket_in_mask);
    // The call was made on the parent alone, so the flag has to be passed down to the child, and
    // is taken away from it in the same way below.
    EXPECT_NE(as_frisket(closed->children.next)->flags & frisket_in_mask, 0);
    // curve() fills in no bounds, so this right edge has to have been computed since.
    EXPECT_EQ(closed->bounds.right, fx(20));
    reflatten_frisket(open, true);
    EXPECT_EQ(frisket_points(open), nullptr);
    EXPECT_EQ(open->flags & frisket_in_mask, 0);
    reflatten_frisket(closed, false);
    EXPECT_EQ(closed->flags & frisket_in_mask, 0);
    EXPECT_EQ(as_frisket(closed->children.next)->flags & frisket_in_mask, 0);
}

TEST_F(frisket_geometry, SmoothingRoundsAnOutlineAndFitsItsCurve) {
    frisket* sq = keep(rectangle(0, 0, 60, 60));
    add_child(sq, rectangle(20, 20, 40, 40, 0));
    EXPECT_EQ(smooth_frisket(sq), 0);
    ASSERT_GT(sq->curve_count, 0);
    EXPECT_NE(sq->flags & frisket_curve, 0);
    EXPECT_GT(as_frisket(sq->children.next)->curve_count, 0);
    // The corners are rounded inwards, by about a pixel at R = 10, and nothing goes outside.
    double nearest_corner = 100;
    for (const FixedPoint& p : points_of(sq)) {
        // Distance from the old corner at (0,0). An untouched square would give 0, so a minimum
        // between 1 and 2 pixels shows that the corner was cut, but only slightly.
        nearest_corner = std::min(nearest_corner, std::hypot(p.x / 65536.0, p.y / 65536.0));
        EXPECT_GE(p.x, 0);
        EXPECT_GE(p.y, 0);
    }
    EXPECT_GT(nearest_corner, 1.0);
    EXPECT_LT(nearest_corner, 2.0);
}

TEST_F(frisket_geometry, SimplifyingAndDroppingClosePointsTakeTheSmallStepsOnly) {
    struct row {
        const char* what;
        bool drop;  // drop_close_points, else simplify_frisket_polygon
        FixedPoint second;
        int kept;  // point count after
    } rows[] = {
        {"merged 4,096 apart on both axes", false, {fx(10) + 4096, fx(0) + 4096}, 3},
        {"kept 4,097 apart on one axis", false, {fx(10) + 4097, fx(0) + 4096}, 4},
        {"kept with a successor 257 below", true, {fx(10), fx(0) - 257}, 4},
        {"dropped with a successor 256 below", true, {fx(10), fx(0) - 256}, 3},
    };
    for (const row& r : rows) {
        // (0,0), (10,0), second, (10,30): the second point is near the first corner.
        const FixedPoint pts[4] = {at(0, 0), r.drop ? r.second : at(10, 0), r.drop ? at(10, 0) : r.second, at(10, 30)};
        frisket* f = keep(new_polygon_frisket(pts, 4, frisket_in_mask));
        if (r.drop)
            drop_close_points(f);
        else
            simplify_frisket_polygon(f);
        EXPECT_EQ(f->point_count, r.kept) << r.what;
        EXPECT_TRUE(same(frisket_points(f)[f->point_count], frisket_points(f)[0])) << r.what;
        // The handle must shrink with the polygon: three points left means 4 * 8 = 32 bytes,
        // closing copy included.
        EXPECT_EQ(GetHandleSize(f->points), Size(f->point_count + 1) * 8) << r.what;
    }
    // An exactly collinear middle point goes; a bent one stays.
    frisket* line = keep(polygon({0, 0, 10, 0, 20, 0, 20, 20, 0, 20}));
    simplify_frisket_polygon(line);
    EXPECT_EQ(line->point_count, 4);
    EXPECT_TRUE(same(frisket_points(line)[1], at(20, 0)));
}

TEST_F(frisket_geometry, UntanglingKeepsTheLongerLoopAndTheInnerOneWhenEqual) {
    // Edges 0 and 2 cross at (80/3, 20/3); the loop through (40,10), (40,0) is the shorter.
    frisket* bow = keep(polygon({0, 0, 40, 10, 40, 0, 0, 20}));
    untangle_frisket(bow);
    std::vector<FixedPoint> p = points_of(bow);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_TRUE(same(p[0], at(0, 0)));
    EXPECT_NEAR(p[1].x / 65536.0, 80.0 / 3, 1e-4);
    EXPECT_NEAR(p[1].y / 65536.0, 20.0 / 3, 1e-4);
    EXPECT_TRUE(same(p[2], at(0, 20)));
    EXPECT_TRUE(same(p[3], p[0]));

    // Equal loops: the one from edge i + 1 to j stays, starting at the crossing.
    frisket* even = keep(polygon({0, 0, 20, 10, 20, 0, 0, 10}));
    untangle_frisket(even);
    p = points_of(even);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_TRUE(same(p[0], at(10, 5)));
    EXPECT_TRUE(same(p[1], at(20, 10)));
    EXPECT_TRUE(same(p[2], at(20, 0)));
    EXPECT_TRUE(same(p[3], at(10, 5)));

    // A simple polygon is left alone, and so are neighbouring edges meeting at a point.
    frisket* square = keep(rectangle(0, 0, 10, 10));
    untangle_frisket(square);
    EXPECT_EQ(square->point_count, 4);
}

TEST_F(frisket_geometry, ResamplingGivesShortEdgesTheirStartAndLongerOnesTheirMiddle) {
    // R = 10 pixels: edges of 4 (over R/4) and 2 (at most R/4).
    const FixedPoint p[5] = {at(0, 0), at(4, 0), at(4, 2), at(0, 2), at(0, 0)};
    std::vector<FixedPoint> out;
    // The count is of edges, so the array needs one point more. Here the edges give 2 + 1 + 2 + 1
    // points, and the closing copy makes seven.
    resample_outline(p, 4, frisket_smoothing_radius, out);
    const FixedPoint want[7] = {at(0, 0), at(2, 0), at(4, 0), at(4, 2), at(2, 2), at(0, 2), at(0, 0)};
    ASSERT_EQ(out.size(), 7u);
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(same(out[size_t(i)], want[i])) << i;
    // An edge of 7 (at most 3R/4) is cut into three, one of 25 (over 2R) gets eight points.
    const FixedPoint q[3] = {at(0, 0), at(7, 0), at(0, 0)};
    out.clear();
    resample_outline(q, 1, frisket_smoothing_radius, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_NEAR(out[1].x / 65536.0, 7.0 / 3, 1e-4);
    const FixedPoint r[2] = {at(0, 0), at(25, 0)};
    out.clear();
    resample_outline(r, 1, frisket_smoothing_radius, out);
    // Steps of R/4 = 2.5 run for one radius from each end, 0 to 10 and 15 to 25, leaving a gap of
    // 5 between. The eight points come on top of the start, and the list closes with the first
    // point again, not with the edge's end at 25.
    const double want_x[10] = {0, 2.5, 5, 7.5, 10, 15, 17.5, 20, 22.5, 0};
    ASSERT_EQ(out.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(out[size_t(i)].x / 65536.0, want_x[i], 1e-4) << i;
}

// The flattened polygon of f's fitted curve.
std::vector<FixedPoint> flattened_fit(frisket* f) {
    // Works on a copy because flattening replaces the polygon and clears the frisket_curve flag;
    // the caller's frisket keeps its fitted curve. The points are copied out before the copy is
    // disposed of.
    frisket* copy = copy_frisket(f);
    EXPECT_TRUE(flatten_frisket(copy));
    std::vector<FixedPoint> p = points_of(copy);
    dispose_frisket(copy);
    return p;
}

TEST_F(frisket_geometry, FittingASquareRunsAlongItsEdgesThroughItsCorners) {
    frisket* sq = keep(rectangle(0, 0, 20, 20));
    fit_curve_to_polygon(sq);
    EXPECT_FALSE(fit_out_of_memory());
    EXPECT_EQ(sq->flags & (frisket_selected | frisket_curve | frisket_closed_curve),
              frisket_selected | frisket_curve | frisket_closed_curve);
    ASSERT_GE(sq->curve_count, 4);
    const std::vector<FixedPoint> flat = flattened_fit(sq);
    for (const FixedPoint& p : flat) {
        const double x = p.x / 65536.0, y = p.y / 65536.0;
        // Within 1/1000 pixel of one side's line and between that side's ends. This alone would
        // accept an outline that misses a side, which is why each corner is then looked for,
        // exactly.
        const bool on_edge = ((std::fabs(x) < 1e-3 || std::fabs(x - 20) < 1e-3) && y > -1e-3 && y < 20 + 1e-3) ||
                             ((std::fabs(y) < 1e-3 || std::fabs(y - 20) < 1e-3) && x > -1e-3 && x < 20 + 1e-3);
        EXPECT_TRUE(on_edge) << x << ", " << y;
    }
    for (FixedPoint c : {at(0, 0), at(20, 0), at(20, 20), at(0, 20)}) {
        bool found = false;
        for (const FixedPoint& p : flat) found |= same(p, c);
        EXPECT_TRUE(found) << c.x / 65536.0 << ", " << c.y / 65536.0;
    }
}

TEST_F(frisket_geometry, FittingACircleStaysWithinTheTolerance) {
    std::vector<FixedPoint> pts;
    // With 64 points at radius 50, the polygon's edges dip only about 0.06 pixel inside the
    // circle, so nearly all of the 1.5 allowed below is left for the fit.
    for (int i = 0; i < 64; ++i)
        pts.push_back(at(100 + 50 * std::cos(i * 2 * M_PI / 64), 100 + 50 * std::sin(i * 2 * M_PI / 64)));
    frisket* ring = keep(new_polygon_frisket(pts.data(), 64, frisket_in_mask));
    fit_curve_to_polygon(ring);
    ASSERT_GT(ring->curve_count, 1);
    EXPECT_LT(ring->curve_count, 64);  // fitted, not copied
    double worst = 0;
    for (const FixedPoint& p : flattened_fit(ring))
        worst = std::max(worst, std::fabs(std::hypot(p.x / 65536.0 - 100, p.y / 65536.0 - 100) - 50));
    EXPECT_LE(worst, 1.5);
}

TEST_F(frisket_geometry, FittingWithoutRoomKeepsTheCurveAndDegenerateOutlinesStayFinite) {
    frisket* f = keep(polygon({0, 0, 30, 0, 30, 30, 0, 30, 0, 15}));
    f->curve = NewHandleClear(frisket_curve_point_bytes);
    f->curve_count = 1;
    Handle before = f->curve;
    release_tile_memory(0x7FFFFFFF);  // nothing for the fitter to take back from the tiles
    // The limit is relative to what is in use now, so it must be set after the polygon and old
    // curve are allocated. It leaves 6 * 72 - 8 = 424 bytes.
    SetMemoryBudget(MemoryInUse() + 6 * 72 - 8);
    fit_curve_to_polygon(f);
    SetMemoryBudget(budget);
    EXPECT_TRUE(fit_out_of_memory());
    // Compares the handle itself, so replacing the old curve with an equal one would also fail.
    EXPECT_EQ(f->curve, before);
    EXPECT_EQ(f->curve_count, 1);

    // A spike back onto itself and a polygon of one repeated point: no zero-length division.
    fit_out_of_memory() = false;
    for (frisket* g : {keep(polygon({0, 0, 10, 0, 0, 0, 0, 0})), keep(polygon({5, 5, 5, 5, 5, 5})),
                       keep(polygon({0, 0, 10, 0, 10, 0, 10, 10}))}) {
        fit_curve_to_polygon(g);
        // A degenerate outline may end up with no curve at all, in which case there is nothing to
        // check.
        for (int i = 0; g->curve && i < g->curve_count; ++i) {
            const frisket_curve_point& c = reinterpret_cast<const frisket_curve_point*>(*g->curve)[i];
            // Coordinates are integers and cannot show infinity, so a bad division would appear as
            // a huge value; the outlines themselves stay within 10 pixels.
            EXPECT_LT(std::abs(c.first.x), fx(100));
            EXPECT_LT(std::abs(c.second.y), fx(100));
        }
    }
    EXPECT_FALSE(fit_out_of_memory());
}

}  // namespace
