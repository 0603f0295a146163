// The quad-edge Delaunay triangulation: insertion, location, the Delaunay property against
// scipy's triangulation of the same points, the geometry helpers and a full edge pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "mosaic/triangulation.h"
#include "platform/core/memory.h"
#include "support/temp_dir.h"

namespace {

using edge_set = std::set<std::array<double, 4>>;

class triangulation_test : public ::testing::Test {
protected:
    void SetUp() override {
        triangulation().edge_pool = create_vlr_pool(edge_pool_bytes, edge_pool_holes);
        ASSERT_NE(triangulation().edge_pool, nullptr);
        // The bounding triangle of a 200 by 100 picture.
        corners = {tri_point{340, -20}, tri_point{-140, -20}, tri_point{100, 250}};
        s = make_subdivision(corners[0], corners[1], corners[2]);
        ASSERT_NE(s, nullptr);
    }
    void TearDown() override {
        memory_test::fail_allocation_at(0);
        dispose_vlr_pool(triangulation().edge_pool);
        triangulation() = {};
    }
    // Every edge as (x0, y0, x1, y1), smaller end first.
    edge_set edges() const {
        edge_set out;
        for (list_node* l = s->edges.next; l != &s->edges; l = l->next) {
            quarter_edge* e = &as_quad_edge(l)->q[0];
            std::array<double, 4> v{org(e).x, org(e).y, dest(e).x, dest(e).y};
            if (std::make_pair(v[2], v[3]) < std::make_pair(v[0], v[1])) v = {v[2], v[3], v[0], v[1]};
            out.insert(v);
        }
        return out;
    }
    static bool has_edge(const edge_set& e, tri_point p, tri_point q) {
        if (std::make_pair(q.x, q.y) < std::make_pair(p.x, p.y)) std::swap(p, q);
        return e.count({p.x, p.y, q.x, q.y}) > 0;
    }
    static int degree(const edge_set& e, tri_point p) {
        int n = 0;
        for (const auto& v : e) n += (v[0] == p.x && v[1] == p.y) || (v[2] == p.x && v[3] == p.y);
        return n;
    }
    // Every counter-clockwise face of three corners, each once.
    std::vector<std::array<tri_point, 3>> triangles() const {
        std::vector<std::array<tri_point, 3>> out;
        clear_edge_marks(s);
        for (list_node* l = s->edges.next; l != &s->edges; l = l->next)
            for (int k : {0, 2}) {
                quarter_edge* e = &as_quad_edge(l)->q[k];
                if (e->mark) continue;
                quarter_edge* a = lnext(e);
                quarter_edge* b = lnext(a);
                if (lnext(b) != e || !ccw(org(e), org(a), org(b))) continue;
                e->mark = a->mark = b->mark = 1;
                out.push_back({org(e), org(a), org(b)});
            }
        return out;
    }

    std::array<tri_point, 3> corners{};
    subdivision* s = nullptr;
};

bool python_with_scipy() { return std::system("/usr/bin/python3 -c 'import scipy.spatial' >/dev/null 2>&1") == 0; }

TEST_F(triangulation_test, insertion_and_location) {
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"a point inserted twice is refused the second time and changes nothing",
         [&] {
             ASSERT_TRUE(insert_site(s, {50, 50}));
             ASSERT_TRUE(insert_site(s, {120, 30}));
             const edge_set before = edges();
             EXPECT_FALSE(insert_site(s, {50, 50}));
             EXPECT_FALSE(insert_site(s, {50, 50.0000001}));
             EXPECT_EQ(edges(), before);
         }},
        {"a point exactly on an edge removes it and gets four spokes",
         [&] {
             const tri_point left{60, 50}, right{140, 50}, top{100, 20}, bottom{100, 80}, middle{100, 50};
             for (tri_point p : {left, right, top, bottom}) ASSERT_TRUE(insert_site(s, p));
             ASSERT_TRUE(has_edge(edges(), top, bottom));  // the short diagonal of the rhombus
             ASSERT_TRUE(insert_site(s, middle));
             const edge_set after = edges();
             EXPECT_FALSE(has_edge(after, top, bottom));
             EXPECT_EQ(degree(after, middle), 4);
             for (tri_point p : {left, right, top, bottom}) EXPECT_TRUE(has_edge(after, middle, p));
         }},
        {"a point outside the bounding triangle is not located",
         [&] {
             const edge_set before = edges();
             EXPECT_EQ(locate_point(s, {-1000, -1000}), nullptr);
             EXPECT_FALSE(insert_site(s, {-1000, -1000}));
             EXPECT_EQ(edges(), before);
         }},
        {"a right angle at c puts the circumcentre on the middle of a-b",
         [&] {
             // The square root's argument comes out a hair below 0 here.
             const tri_point c = circumcentre({0, 0}, {6, 0}, {3, 3});
             EXPECT_EQ(c.x, 3.0);
             EXPECT_EQ(c.y, 0.0);
             const tri_point g = centroid({0, 0}, {6, 0}, {3, 3});
             EXPECT_NEAR(g.x, 3.0, 1e-12);
             EXPECT_NEAR(g.y, 1.0, 1e-12);
         }},
    };
    for (const auto& [name, check] : cases) {
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        check();
    }
}

TEST_F(triangulation_test, random_insertions_are_delaunay_and_match_scipy) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> x(0, 200), y(0, 100);
    std::vector<tri_point> points(corners.begin(), corners.end());
    for (int i = 0; i < 1000; ++i) {
        const tri_point p{x(rng), y(rng)};
        ASSERT_TRUE(insert_site(s, p)) << i;
        points.push_back(p);
    }
    const auto faces = triangles();
    // Euler: n points inside a triangle make 2n + 1 triangles.
    EXPECT_EQ(faces.size(), 2u * 1000 + 1);
    for (const auto& f : faces) {
        const tri_point centre = circumcentre(f[0], f[1], f[2]);
        const double r = point_distance(centre, f[0]);
        EXPECT_NEAR(point_distance(centre, f[1]), r, 1e-6 * r);
        for (const tri_point& v : points) {
            // A triangle's own corners lie on its circle, where rounding may fall either way.
            if (std::any_of(f.begin(), f.end(), [&](tri_point k) { return k.x == v.x && k.y == v.y; })) continue;
            ASSERT_FALSE(in_circle(f[0], f[1], f[2], v)) << v.x << "," << v.y;
        }
    }

    if (!python_with_scipy()) GTEST_SKIP() << "python3-scipy is not installed: the comparison with scipy is skipped";
    test_support::TempDir dir;
    {
        std::ofstream out(dir.file("points.txt"));
        out.precision(17);
        for (const tri_point& p : points) out << p.x << ' ' << p.y << '\n';
    }
    const std::string script = dir.file("delaunay.py");
    {
        std::ofstream py(script);
        py << "import sys, numpy\nfrom scipy.spatial import Delaunay\n"
              "pts = numpy.loadtxt(sys.argv[1])\n"
              "for t in Delaunay(pts).simplices:\n    print(*sorted(int(i) for i in t))\n";
    }
    const std::string cmd = "/usr/bin/python3 " + script + " " + dir.file("points.txt") + " > " + dir.file("out.txt");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::set<std::array<int, 3>> theirs, ours;
    {
        std::ifstream in(dir.file("out.txt"));
        std::array<int, 3> t{};
        while (in >> t[0] >> t[1] >> t[2]) theirs.insert(t);
    }
    std::map<std::pair<double, double>, int> index;
    for (size_t i = 0; i < points.size(); ++i) index[{points[i].x, points[i].y}] = int(i);
    for (const auto& f : faces) {
        std::array<int, 3> t{};
        for (int k = 0; k < 3; ++k) {
            auto it = index.find({f[size_t(k)].x, f[size_t(k)].y});
            ASSERT_NE(it, index.end());
            t[size_t(k)] = it->second;
        }
        std::sort(t.begin(), t.end());
        ours.insert(t);
    }
    EXPECT_EQ(ours, theirs);
}

TEST_F(triangulation_test, a_full_pool_refuses_points_and_triangles_untouched) {
    ASSERT_TRUE(insert_site(s, {50, 50}));
    // Take every record the pool's segments still hold, then make its growth fail.
    std::vector<void*> taken;
    memory_test::fail_allocation_at(1);
    while (void* r = VLRALLOC(triangulation().edge_pool, 64)) taken.push_back(r);
    const edge_set before = edges();
    memory_test::fail_allocation_at(1);
    EXPECT_FALSE(insert_site(s, {120, 30}));
    EXPECT_EQ(edges(), before);
    memory_test::fail_allocation_at(1);
    EXPECT_EQ(make_subdivision({0, 0}, {0, 10}, {10, 10}), nullptr);
    memory_test::fail_allocation_at(0);
    for (void* r : taken) VLRFREE(triangulation().edge_pool, r);
    EXPECT_TRUE(insert_site(s, {120, 30}));
}

}  // namespace
