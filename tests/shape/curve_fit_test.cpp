// Freehand fitting: cleaning the points, a straight stroke, a stroke that returns to its start
// and an S-shaped one.
#include "shape_fixture.h"

#include <cmath>
#include <vector>

#include "shape/curve_fit.h"

namespace {

// Strokes are fitted into a list owned by the fixture, so a test that stops at a failed assertion
// still has its shapes freed.
class curve_fit : public ShapeTest {
protected:
    void TearDown() override {
        // Each node is unlinked before it is disposed, and the next one is read from the head
        // again, so no freed link is followed.
        while (list.next != &list) {
            list_node* n = list.next;
            list_remove(n);
            shape_node_dispose(shape_of_link(n));
        }
        ShapeTest::TearDown();
    }
    // Every point gets the same value, 65536. The points are taken by copy because the fitter
    // receives a pointer it may write through.
    shape_node* fit(std::vector<FixedPoint> pts, Fixed close = px(4)) {
        std::vector<int32_t> v(pts.size(), 65536);
        return fit_freehand_points(pts.data(), v.data(), int(pts.size()), close, &list);
    }
    // A head that points to itself is an empty list.
    list_node list{&list, &list};
};

TEST_F(curve_fit, cleaning_drops_near_duplicates_and_exact_collinear_middles) {
    // A pixel is 65536 units, so 4096 is exactly 1/16 and 4097 is one unit over. That row's last
    // point lies off the line, which leaves the distance rule alone to decide.
    struct row {
        std::vector<FixedPoint> in;
        int kept;
    } rows[] = {
        {{{0, 0}, {4096, 4096}, {px(5), 0}}, 2},           // within 1/16 pixel in both: the first goes
        {{{0, 0}, {4097, 0}, {px(5), px(3)}}, 3},          // just over in x: kept
        {{{0, 0}, {px(1), px(1)}, {px(2), px(2)}, {px(3), px(3)}}, 2},  // collinear middles
        {{{0, 0}, {px(1), px(1)}, {px(2), px(2) + 1}}, 3},  // off the line by one unit: kept
    };
    for (row& r : rows) {
        std::vector<int32_t> v(r.in.size(), 0);
        EXPECT_EQ(prefilter_freehand_points(r.in.data(), v.data(), int(r.in.size())), r.kept);
    }
}

// The chord runs from x = 10 to 70, so a third is 20 and the handles fall at 30 and 50.
TEST_F(curve_fit, a_straight_stroke_is_one_segment_with_handles_a_third_of_the_chord) {
    std::vector<FixedPoint> pts;
    for (int i = 0; i <= 30; ++i) pts.push_back({px(10 + 2 * i), px(20)});
    shape_node* s = fit(pts);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->point_count, 2);
    EXPECT_TRUE(s->shape_flags & shape_open);
    const control_point* p = shape_points(s);
    EXPECT_EQ(p[0].x, px(10));
    EXPECT_EQ(p[1].x, px(70));
    EXPECT_EQ(p[0].c1x, px(30));
    EXPECT_EQ(p[0].c2x, px(50));
    EXPECT_EQ(p[0].c1y, px(20));
}

TEST_F(curve_fit, a_stroke_ending_near_its_start_closes_and_one_point_makes_nothing) {
    std::vector<FixedPoint> pts;
    for (int i = 0; i < 40; ++i) {
        const double a = i * 2 * M_PI / 40;
        pts.push_back({px(50 + 30 * std::cos(a)), px(50 + 30 * std::sin(a))});
    }
    // The stroke starts at (80, 50), about 2.2 pixels away. This point is 32 from the centre, and
    // the 2.5 tolerance below leaves room for an anchor on it.
    pts.push_back({px(82), px(51)});  // within 4 of the start
    shape_node* s = fit(pts);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->shape_flags & shape_open);
    EXPECT_GE(s->point_count, 2);
    // Every anchor lies on the circle.
    for (int16_t i = 0; i < s->point_count; ++i) {
        const control_point& q = shape_points(s)[i];
        EXPECT_NEAR(std::hypot(q.x / 65536.0 - 50, q.y / 65536.0 - 50), 30, 2.5) << i;
    }
    EXPECT_EQ(fit({{px(1), px(1)}}), nullptr);
}

// One full sine period over 120 pixels crosses its midline at x = 10 + 60 = 70, where the bend
// changes sides.
TEST_F(curve_fit, an_s_stroke_splits_at_its_inflection) {
    std::vector<FixedPoint> pts;
    for (int i = 0; i <= 60; ++i) {
        const double x = i * 2.0;
        pts.push_back({px(10 + x), px(50 + 25 * std::sin(x / 120.0 * 2 * M_PI))});
    }
    shape_node* s = fit(pts);
    ASSERT_NE(s, nullptr);
    ASSERT_GE(s->point_count, 3);
    bool near_middle = false;
    // The two end anchors are left out, as they exist whether or not the stroke is split.
    for (int16_t i = 1; i < s->point_count - 1; ++i)
        if (std::fabs(shape_points(s)[i].x / 65536.0 - 70) < 3) near_middle = true;
    EXPECT_TRUE(near_middle);
}

}  // namespace
