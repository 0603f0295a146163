// Point tests against friskets: insideness with holes, groups and curves, the nearest
// outline, and a comparison with shapely on random polygons with holes.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "selection/frisket_geometry.h"
#include "selection/frisket_hits.h"
#include "selection/selection_fixture.h"
#include "shape/shape_buffers.h"

namespace {

using namespace selection_test;

class frisket_hits : public TilesTest {
protected:
    void SetUp() override {
        TilesTest::SetUp();
        ASSERT_TRUE(alloc_flatten_buffers());
    }
    void TearDown() override {
        keeper.clear();
        reset_shape_buffers();
        TilesTest::TearDown();
    }
    frisket* keep(frisket* f) { return keeper(f); }
    frisket_keeper keeper;
};

FixedPoint at(double x, double y) { return FixedPoint{fx(x), fx(y)}; }

int crossings(FixedPoint p, std::initializer_list<FixedPoint> path) {
    int n = 0;
    for (auto it = path.begin(); it + 1 != path.end(); ++it) n += std::abs(frisket_edge_crossing(p, *(it + 1), *it));
    return n;
}

TEST_F(frisket_hits, EdgesVerticesHolesCurvesAndGroupsFollowTheEvenOddRule) {
    frisket* square = keep(rectangle(0, 0, 20, 20));
    // An edge through the point never counts: on the left edge the right edge still crosses.
    EXPECT_TRUE(point_in_frisket(at(0, 10), square));
    EXPECT_FALSE(point_in_frisket(at(20, 10), square));
    EXPECT_TRUE(point_in_frisket(at(10, 10), square));
    EXPECT_FALSE(point_in_frisket(at(10, 25), square));

    // A ray from (0,5) through a vertex at (10,5) right of the point.
    const FixedPoint p = at(0, 5), v = at(10, 5);
    EXPECT_EQ(crossings(p, {at(15, 0), v, at(15, 10)}), 1);  // one edge up, one down
    EXPECT_EQ(crossings(p, {at(15, 10), v, at(20, 10)}), 0);  // a top: both go down from it
    EXPECT_EQ(crossings(p, {at(15, 0), v, at(20, 0)}), 2);    // a bottom: both come up to it
    EXPECT_EQ(frisket_edge_crossing(p, at(15, 10), at(15, 0)), -frisket_edge_crossing(p, at(15, 0), at(15, 10)));

    // A hole, and the hole's own hole.
    frisket* outer = keep(rectangle(0, 0, 30, 30));
    frisket* hole = rectangle(5, 5, 25, 25);
    add_child(hole, rectangle(10, 10, 20, 20));
    add_child(outer, hole);
    EXPECT_TRUE(point_in_frisket(at(2, 15), outer));
    EXPECT_FALSE(point_in_frisket(at(7, 15), outer));
    EXPECT_TRUE(point_in_frisket(at(15, 15), outer));

    // A closed curve contains its middle; open, nothing.
    frisket* c = keep(new_frisket());
    const frisket_curve_point cp[4] = {{0x10000, at(0, 0), at(0, 0), at(10, 0)},
                                       {0x10000, at(10, 0), at(10, 0), at(10, 10)},
                                       {0x10000, at(10, 10), at(10, 10), at(0, 10)},
                                       {0x10000, at(0, 10), at(0, 10), at(0, 0)}};
    c->curve = NewHandle(sizeof cp);
    std::memcpy(*c->curve, cp, sizeof cp);
    c->curve_count = 4;
    c->flags = frisket_curve | frisket_closed_curve;
    EXPECT_TRUE(point_in_frisket(at(5, 5), c));
    c->flags = frisket_curve;
    EXPECT_FALSE(point_in_frisket(at(5, 5), c));

    // A group holds what a member holds, unless it is never hit.
    frisket* g = keep(group_of({rectangle(0, 0, 10, 10), rectangle(20, 0, 30, 10)}));
    EXPECT_TRUE(point_in_frisket(at(25, 5), g));
    EXPECT_FALSE(point_in_frisket(at(15, 5), g));
    g->flags |= frisket_never_hit;
    EXPECT_FALSE(point_in_frisket(at(25, 5), g));
}

TEST_F(frisket_hits, FindingTakesTheFirstOutlineInTheMaskThroughGroups) {
    list_node list;
    list_init(&list);
    frisket* out_of_mask = rectangle(0, 0, 50, 50, frisket_selected);
    frisket* member = rectangle(0, 0, 40, 40);
    frisket* g = group_of({rectangle(100, 100, 110, 110), member}, 0);
    frisket* last = rectangle(0, 0, 60, 60);
    for (frisket* f : {out_of_mask, g, last}) append(&list, f);
    EXPECT_EQ(find_frisket_at_point(&list, at(20, 20)), member);
    EXPECT_EQ(find_frisket_at_point(&list, at(55, 55)), last);
    EXPECT_EQ(find_frisket_at_point(&list, at(70, 70)), nullptr);
    dispose_frisket_list(&list);
}

struct nearest {
    Fixed tolerance = fx(2);
    void* item = nullptr;
    frisket* hit = nullptr;
    int16_t segment = -1;
    int32_t position = -1;
    void test(FixedPoint p, frisket* f) { hit_frisket_outline(p, &tolerance, f, f, &item, &hit, &segment, &position); }
};

TEST_F(frisket_hits, TheNearestOutlineWinsInEitherOrderAndTheFirstOnATie) {
    // From (0,0): a left edge 1.5 pixels away, a right edge 1.0 away, another 1.0 away.
    frisket* far = keep(rectangle(1.5, -10, 20, 10));
    frisket* near = keep(rectangle(-20, -10, -1, 10));
    frisket* twin = keep(rectangle(-10, 1, 10, 20));
    for (auto order : {std::vector<frisket*>{far, near}, std::vector<frisket*>{near, far}}) {
        nearest n;
        for (frisket* f : order) n.test(at(0, 0), f);
        EXPECT_EQ(n.hit, near);
        EXPECT_EQ(n.item, near);
        EXPECT_EQ(n.tolerance, fx(1));
        EXPECT_EQ(n.segment, 1);              // (-1,-10) to (-1,10)
        EXPECT_EQ(n.position, fx(0.5));       // half-way down it
    }
    for (auto order : {std::vector<frisket*>{near, twin}, std::vector<frisket*>{twin, near}}) {
        nearest n;
        for (frisket* f : order) n.test(at(0, 0), f);
        EXPECT_EQ(n.hit, order[0]);
    }
    // A curve outline is searched along its flattened pieces, indexed within each segment.
    frisket* c = keep(new_frisket());
    const frisket_curve_point cp[2] = {{0x10000, at(0, 5), at(0, 5), at(40, 5)}, {0x10000, at(40, 5), at(40, 5), at(0, 5)}};
    c->curve = NewHandle(sizeof cp);
    std::memcpy(*c->curve, cp, sizeof cp);
    c->curve_count = 2;
    c->flags = frisket_curve | frisket_closed_curve;
    nearest on_curve;
    on_curve.test(at(30, 6), c);
    EXPECT_EQ(on_curve.hit, c);
    EXPECT_EQ(on_curve.tolerance, fx(1));
    EXPECT_GE(on_curve.segment, 0);
    // Nothing within the tolerance: the outs stay.
    nearest none;
    none.test(at(0, 0), keep(rectangle(5, 5, 9, 9)));
    EXPECT_EQ(none.hit, nullptr);
    EXPECT_EQ(none.tolerance, fx(2));
    // Past the end of the closing edge: the wrap to point 0, position 0.
    nearest wrap;
    wrap.test(at(-0.5, -1), keep(polygon({0, 0, 0, 30, 10, 10})));
    EXPECT_EQ(wrap.segment, 0);
    EXPECT_EQ(wrap.position, 0);
    // A hole is searched with its outline's item; an open group's members as their own.
    frisket* outline = keep(rectangle(-30, -30, 30, 30));
    frisket* hole = rectangle(-0.5, -5, 5, 5);
    add_child(outline, hole);
    nearest h;
    h.test(at(0, 0), outline);
    EXPECT_EQ(h.hit, hole);
    EXPECT_EQ(h.item, outline);
    frisket* member = rectangle(-0.25, -5, 5, 5);
    frisket* open = keep(group_of({rectangle(-50, -50, -40, -40), member}));
    open->group_open = 1;
    nearest g;
    g.test(at(0, 0), open);
    EXPECT_EQ(g.item, member);
}

// Random star-shaped polygons with a star-shaped hole, their friskets and their text.
struct random_case {
    frisket* f = nullptr;
    std::string text;
};

random_case random_polygon(std::mt19937& rng, double cx, double cy) {
    std::uniform_real_distribution<double> radius(20, 40), inner(4, 12);
    auto star = [&](std::uniform_real_distribution<double>& r, int n) {
        std::vector<FixedPoint> pts;
        for (int i = 0; i < n; ++i) {
            const double a = i * 2 * M_PI / n, d = r(rng);
            pts.push_back(FixedPoint{fx(cx + d * std::cos(a)), fx(cy + d * std::sin(a))});
        }
        return pts;
    };
    auto ring = [](const std::vector<FixedPoint>& pts) {
        std::ostringstream s;
        s.precision(17);
        s << "[";
        for (const FixedPoint& p : pts) s << "(" << p.x / 65536.0 << "," << p.y / 65536.0 << "),";
        s << "]";
        return s.str();
    };
    const std::vector<FixedPoint> outer = star(radius, 12), hole = star(inner, 7);
    random_case c;
    c.f = new_polygon_frisket(outer.data(), int16_t(outer.size()), frisket_in_mask);
    add_child(c.f, new_polygon_frisket(hole.data(), int16_t(hole.size()), 0));
    c.text = "Polygon(" + ring(outer) + ", [" + ring(hole) + "])";
    return c;
}

TEST_F(frisket_hits, InsidenessAndNearestDistancesAgreeWithShapely) {
    if (std::system("/usr/bin/python3 -c 'import shapely' > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-shapely missing";
    std::mt19937 rng(33);
    std::uniform_real_distribution<double> coord(50, 150);
    const std::string script = dir_.file("check.py"), answers = dir_.file("answers.txt");
    std::ofstream py(script);
    py.precision(17);
    py << "from shapely.geometry import Point, Polygon\nout = open('" << answers << "', 'w')\n";
    struct query {
        int polygon;
        FixedPoint p;
    };
    std::vector<random_case> cases;
    std::vector<query> queries;
    for (int i = 0; i < 20; ++i) {
        cases.push_back(random_polygon(rng, 100, 100));
        keep(cases.back().f);
        py << "g" << i << " = " << cases.back().text << "\n";
        for (int k = 0; k < 25; ++k) {
            const query q{i, FixedPoint{fx(coord(rng)), fx(coord(rng))}};
            queries.push_back(q);
            py << "p = Point(" << q.p.x / 65536.0 << ", " << q.p.y / 65536.0 << ")\n"
               << "out.write('%d %.9f\\n' % (g" << i << ".contains(p), g" << i << ".boundary.distance(p)))\n";
        }
    }
    py.close();
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0);
    std::ifstream in(answers);
    int checked = 0;
    for (const query& q : queries) {
        int inside = 0;
        double distance = 0;
        ASSERT_TRUE(in >> inside >> distance);
        frisket* f = cases[size_t(q.polygon)].f;
        // Off the edges: points within a hundredth of a pixel of one are left out.
        if (distance > 0.01) {
            EXPECT_EQ(point_in_frisket(q.p, f), inside != 0) << q.p.x / 65536.0 << ", " << q.p.y / 65536.0;
            ++checked;
        }
        nearest n;
        n.tolerance = fx(200);
        n.test(q.p, f);
        ASSERT_NE(n.hit, nullptr);
        EXPECT_NEAR(n.tolerance / 65536.0, distance, 1.0 / 65536);
    }
    EXPECT_GT(checked, 400);
}

}  // namespace
