// The quad-edge Delaunay triangulation: insertion, location, the Delaunay property against
// scipy's triangulation of the same points, the geometry helpers and a full edge pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Each test gets a fresh edge pool and one bounding triangle. The edge records come out of that
// pool, so s and any edge pointer are good only until the next TearDown, which disposes of the
// pool.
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
        // Switches off an allocation failure that a test which stopped early may have left armed.
        memory_test::fail_allocation_at(0);
        dispose_vlr_pool(triangulation().edge_pool);
        // Resetting the shared state drops the pointer to the pool just disposed of, so the next
        // SetUp starts from nothing.
        triangulation() = {};
    }
    // Every edge as (x0, y0, x1, y1), smaller end first.
    edge_set edges() const {
        edge_set out;
        for (list_node* l = s->edges.next; l != &s->edges; l = l->next) {
            // q[0] and q[2] are the two directions of one edge, so taking q[0] alone gives one
            // entry for each record.
            quarter_edge* e = &as_quad_edge(l)->q[0];
            std::array<double, 4> v{org(e).x, org(e).y, dest(e).x, dest(e).y};
            // Ends are ordered by x and then by y, so the direction an edge was built in does not
            // matter: (100, 80) to (100, 20) is stored as {100, 20, 100, 80}.
            if (std::make_pair(v[2], v[3]) < std::make_pair(v[0], v[1])) v = {v[2], v[3], v[0], v[1]};
            out.insert(v);
        }
        return out;
    }
    static bool has_edge(const edge_set& e, tri_point p, tri_point q) {
        // Must use the same end order as edges(), or an edge asked for from its larger end would
        // be missed.
        if (std::make_pair(q.x, q.y) < std::make_pair(p.x, p.y)) std::swap(p, q);
        return e.count({p.x, p.y, q.x, q.y}) > 0;
    }
    static int degree(const edge_set& e, tri_point p) {
        int n = 0;
        // Coordinates are compared exactly, which works because the subdivision keeps the inserted
        // values bit for bit.
        for (const auto& v : e) n += (v[0] == p.x && v[1] == p.y) || (v[2] == p.x && v[3] == p.y);
        return n;
    }
    // Every counter-clockwise face of three corners, each once.
    std::vector<std::array<tri_point, 3>> triangles() const {
        std::vector<std::array<tri_point, 3>> out;
        // Marks left by an earlier call would make this one skip faces, so they are cleared first.
        clear_edge_marks(s);
        for (list_node* l = s->edges.next; l != &s->edges; l = l->next)
            for (int k : {0, 2}) {
                // Each direction has its own face on the left, so visiting both reaches the faces
                // on both sides of an edge.
                quarter_edge* e = &as_quad_edge(l)->q[k];
                if (e->mark) continue;
                quarter_edge* a = lnext(e);
                quarter_edge* b = lnext(a);
                // A triangle closes after three lnext steps. The ring around the outside of the
                // bounding triangle closes after three as well, but it turns the other way, and
                // the ccw test drops it.
                if (lnext(b) != e || !ccw(org(e), org(a), org(b))) continue;
                // Marking all three directed edges keeps the same face from being found again from
                // its other two sides.
                e->mark = a->mark = b->mark = 1;
                out.push_back({org(e), org(a), org(b)});
            }
        return out;
    }

    std::array<tri_point, 3> corners{};
    subdivision* s = nullptr;
};

// The status is 0 only if the interpreter starts and the import succeeds, so a missing python3 and
// a missing scipy both give false. The output is discarded.
bool python_with_scipy() { return std::system("/usr/bin/python3 -c 'import scipy.spatial' >/dev/null 2>&1") == 0; }

TEST_F(triangulation_test, insertion_and_location) {
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"a point inserted twice is refused the second time and changes nothing",
         [&] {
             ASSERT_TRUE(insert_site(s, {50, 50}));
             ASSERT_TRUE(insert_site(s, {120, 30}));
             const edge_set before = edges();
             EXPECT_FALSE(insert_site(s, {50, 50}));
             // A point 1e-7 away from an existing site counts as the same site, not only an exact
             // repeat.
             EXPECT_FALSE(insert_site(s, {50, 50.0000001}));
             EXPECT_EQ(edges(), before);
         }},
        {"a point exactly on an edge removes it and gets four spokes",
         [&] {
             // The rhombus is 80 wide and 60 high. The circle through left, right and top has its
             // centre near (100, 61.7) and radius 41.7, so bottom lies inside it; left-right
             // cannot be an edge and top-bottom must be.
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
             // Compared exactly: the middle of (0, 0) and (6, 0) is (3, 0). The root of a negative
             // number would be NaN, which equals nothing and fails here.
             EXPECT_EQ(c.x, 3.0);
             EXPECT_EQ(c.y, 0.0);
             // The mean of the corners: (0 + 6 + 3) / 3 = 3 and (0 + 0 + 3) / 3 = 1.
             const tri_point g = centroid({0, 0}, {6, 0}, {3, 3});
             EXPECT_NEAR(g.x, 3.0, 1e-12);
             EXPECT_NEAR(g.y, 1.0, 1e-12);
         }},
    };
    for (const auto& [name, check] : cases) {
        SCOPED_TRACE(name);
        // The framework has already run SetUp once, so each case first tears that state down and
        // then builds its own. The last case's state is left for the framework's own TearDown.
        TearDown();
        SetUp();
        check();
    }
}

TEST_F(triangulation_test, random_insertions_are_delaunay_and_match_scipy) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> x(0, 200), y(0, 100);
    // The bounding corners are vertices like the rest, so they are tested against the circles and
    // handed to scipy too.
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
        // The tolerance scales with the radius, because thin triangles reaching out to the
        // bounding corners can have very large circles.
        EXPECT_NEAR(point_distance(centre, f[1]), r, 1e-6 * r);
        for (const tri_point& v : points) {
            // A triangle's own corners lie on its circle, where rounding may fall either way.
            if (std::any_of(f.begin(), f.end(), [&](tri_point k) { return k.x == v.x && k.y == v.y; })) continue;
            ASSERT_FALSE(in_circle(f[0], f[1], f[2], v)) << v.x << "," << v.y;
        }
    }

    // Skipping this late keeps the Delaunay checks above in force on machines without scipy.
    if (!python_with_scipy()) GTEST_SKIP() << "python3-scipy is not installed: the comparison with scipy is skipped";
    test_support::TempDir dir;
    {
        std::ofstream out(dir.file("points.txt"));
        // Seventeen significant digits bring a double back unchanged, so scipy triangulates
        // exactly the same points. The inner block closes the file before the script reads it.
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
    // Maps a point to its line in points.txt, which is the number scipy gives it. Exact keys work
    // because faces carry the inserted coordinates unchanged.
    std::map<std::pair<double, double>, int> index;
    for (size_t i = 0; i < points.size(); ++i) index[{points[i].x, points[i].y}] = int(i);
    for (const auto& f : faces) {
        std::array<int, 3> t{};
        for (int k = 0; k < 3; ++k) {
            auto it = index.find({f[size_t(k)].x, f[size_t(k)].y});
            ASSERT_NE(it, index.end());
            t[size_t(k)] = it->second;
        }
        // The script sorts its corner numbers as well, so a triangle compares equal whichever
        // corner it starts from.
        std::sort(t.begin(), t.end());
        ours.insert(t);
    }
    // With the bounding corners among the points, scipy's convex hull is the bounding triangle, so
    // both sets cover the same area.
    EXPECT_EQ(ours, theirs);
}

// Faces as sorted corner triples, to compare triangulations built in different orders.
std::set<std::array<double, 6>> face_set(const std::vector<std::array<tri_point, 3>>& faces) {
    std::set<std::array<double, 6>> out;
    for (auto f : faces) {
        // The starting corner of a face depends on the order in which edges were made; sorting by
        // x and then y removes that.
        std::sort(f.begin(), f.end(), [](tri_point a, tri_point b) {
            return std::make_pair(a.x, a.y) < std::make_pair(b.x, b.y);
        });
        out.insert({f[0].x, f[0].y, f[1].x, f[1].y, f[2].x, f[2].y});
    }
    return out;
}

TEST_F(triangulation_test, sites_inserted_in_curve_order_make_the_same_triangles) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> x(0, 200), y(0, 100);
    std::vector<tri_point> sites;
    for (int i = 0; i < 3000; ++i) sites.push_back({x(rng), y(rng)});
    // Adds 60 repeats of sites already in the list, so with the NaN site below there are 3061 in
    // all, of which 3000 can go in.
    for (int i = 0; i < 3000; i += 50) sites.push_back(sites[size_t(i)]);  // refused again
    sites.push_back({std::nan(""), 5});                                    // refused

    int one_by_one = 0;
    for (const tri_point& p : sites) one_by_one += insert_site(s, p) ? 1 : 0;
    const auto expected = face_set(triangles());
    ASSERT_EQ(one_by_one, 3000);

    // expected holds plain coordinates and no edge pointers, so s can be replaced without touching
    // it.
    s = make_subdivision(corners[0], corners[1], corners[2]);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(insert_sites(s, sites.data(), int32_t(sites.size())), 3000);
    EXPECT_EQ(face_set(triangles()), expected);
    // An empty list and a null array both insert nothing and report 0.
    EXPECT_EQ(insert_sites(s, sites.data(), 0), 0);
    EXPECT_EQ(insert_sites(s, nullptr, 5), 0);
}

TEST_F(triangulation_test, a_full_pool_refuses_points_and_triangles_untouched) {
    ASSERT_TRUE(insert_site(s, {50, 50}));
    // Take every record the pool's segments still hold, then make its growth fail.
    std::vector<void*> taken;
    memory_test::fail_allocation_at(1);
    while (void* r = VLRALLOC(triangulation().edge_pool, 64)) taken.push_back(r);
    const edge_set before = edges();
    // The failure is armed again before each attempt, so that each one meets a pool that can
    // neither serve it nor grow.
    memory_test::fail_allocation_at(1);
    EXPECT_FALSE(insert_site(s, {120, 30}));
    EXPECT_EQ(edges(), before);
    memory_test::fail_allocation_at(1);
    EXPECT_EQ(make_subdivision({0, 0}, {0, 10}, {10, 10}), nullptr);
    memory_test::fail_allocation_at(0);
    for (void* r : taken) VLRFREE(triangulation().edge_pool, r);
    // The point refused above goes in once there is room, so the refusal left nothing behind that
    // counts as a site.
    EXPECT_TRUE(insert_site(s, {120, 30}));
}

}  // namespace

namespace {

// The whole structure as one number: every record in list order with both end points (bit for
// bit) and where each of its four quarters' onext leads (record position, quarter), the starting
// edge, and each insertion's verdict. Any change to the walk, the spokes or the flips shows.
struct structure_hash {
    uint64_t h = 14695981039346656037ull;
    void add(uint64_t v) {
        // Each byte is xored in before the multiplication, as in FNV-1a, lowest byte first, so the
        // result depends on the order of the values but not on the machine's byte order.
        for (int i = 0; i < 8; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
    }
    // Hashes the bit pattern, so even 0.0 and -0.0 differ. With this overload beside the integer
    // one, a bool argument would be ambiguous, hence the casts at the calls below.
    void add(double d) {
        uint64_t v = 0;
        std::memcpy(&v, &d, sizeof v);
        add(v);
    }
};

uint64_t hash_subdivision(subdivision* s, const std::vector<bool>& verdicts, const std::vector<tri_point>& queries) {
    std::map<const quad_edge*, uint64_t> position;
    // Since C++17 the right side of an assignment is evaluated first, so size() is read before the
    // key is added and the first record gets 0.
    for (list_node* l = s->edges.next; l != &s->edges; l = l->next) position[as_quad_edge(l)] = position.size();
    structure_hash h;
    // Names a quarter by number instead of address, so that the hash repeats between runs: quarter
    // 2 of the record at position 3 is 14.
    auto quarter = [&](quarter_edge* e) { return position.at(e->owner) * 4 + e->index; };
    for (list_node* l = s->edges.next; l != &s->edges; l = l->next) {
        quad_edge* q = as_quad_edge(l);
        // Only quarters 0 and 2 have end points as origins; 1 and 3 belong to the dual, and their
        // onext links are covered by the loop below.
        for (int k : {0, 2}) {
            h.add(q->q[k].origin.x);
            h.add(q->q[k].origin.y);
        }
        for (quarter_edge& e : q->q) h.add(quarter(e.onext));
    }
    h.add(quarter(s->starting_edge));
    for (bool v : verdicts) h.add(uint64_t(v));
    // Which edge location answers matters too: even spreading measures from its corners in order.
    for (const tri_point& x : queries) {
        quarter_edge* e = locate_point(s, x);
        // A null result is hashed as all ones, which no quarter number reaches.
        h.add(uint64_t(e ? quarter(e) : ~uint64_t(0)));
    }
    return h.h;
}

// Seeded point sets inside the bounding triangle of a 200 by 100 picture (callers insert no
// others), with the hashes of what inserting them one by one builds and where points are then
// located. Ties and degenerate cases are among them: a lattice
// (cocircular fours, points on edges), repeats, points 16.16 apart as the random commands make.
TEST_F(triangulation_test, insertion_builds_the_same_structure_as_before) {
    // The corners must be listed in the turn that ccw accepts. In the reverse order no point would
    // pass, and the sampling loops below would never end.
    const auto inside = [&](tri_point p) {
        return ccw(corners[0], corners[1], p) && ccw(corners[1], corners[2], p) && ccw(corners[2], corners[0], p);
    };
    const auto uniform = [&](unsigned seed, int n) {
        std::mt19937 rng(seed);
        // The range is wider than the picture and overlaps the triangle's sides: at y = 120 the
        // triangle runs only from about -15.6 to 215.6, so some draws are rejected.
        std::uniform_real_distribution<double> x(-20, 220), y(-20, 120);
        std::vector<tri_point> v;
        while (int(v.size()) < n) {
            // Braces evaluate from left to right, so x is drawn before y. Swapping the draws would
            // change the points and with them the hash.
            const tri_point p{x(rng), y(rng)};
            if (inside(p)) v.push_back(p);
        }
        return v;
    };
    const auto sixteenths = [&](unsigned seed, int n) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int32_t> x(-20 << 16, 220 << 16), y(-20 << 16, 120 << 16);
        std::vector<tri_point> v;
        while (int(v.size()) < n) {
            // The largest value, 220 << 16 = 14,417,920, is below 2^24, so the conversion to float
            // and the scaling by a power of two are both exact.
            const tri_point p{x(rng) * (1 / 65536.0f), y(rng) * (1 / 65536.0f)};
            if (inside(p)) v.push_back(p);
        }
        return v;
    };
    const auto lattice = [](double step, int w, int h) {
        std::vector<tri_point> v;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) v.push_back({10 + i * step, 5 + j * step});
        return v;
    };
    std::vector<tri_point> repeats = uniform(3, 200);
    for (int i = 0; i < 200; i += 3) repeats.push_back(repeats[size_t(i)]);
    // Adds sites 1e-7 to the right of earlier ones, to go through the refusal of near repeats as
    // well as exact ones.
    for (int i = 1; i < 200; i += 7) repeats.push_back({repeats[size_t(i)].x + 1e-7, repeats[size_t(i)].y});
    std::vector<tri_point> shuffled = lattice(4, 40, 20);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    std::vector<tri_point> lines;
    // The rows at y = 20, 50 and 80 are filled in turn, with points 1.5 apart within a row: i = 0
    // gives (10, 20), i = 3 gives (11.5, 20).
    for (int i = 0; i < 300; ++i) lines.push_back({10 + i * 0.5, 20 + (i % 3) * 30.0});

    const struct {
        const char* what;
        std::vector<tri_point> points;
        // The standard fixes mt19937's numbers but leaves the distributions and std::shuffle to
        // the library, so a hash belongs to the point set one library produces.
        uint64_t hash;
    } cases[] = {
        {"uniform doubles", uniform(1, 3000), 0x3d3bcf356b7c1bccull},
        {"16.16 picture points", sixteenths(2, 3000), 0x62298f77a6390b5dull},
        {"a lattice in order", lattice(5, 30, 16), 0x08eb0d63365741beull},
        {"a lattice shuffled", shuffled, 0x1a1a0f5fbfcc98d1ull},
        {"repeats and near repeats", repeats, 0xb28ce0a6ddb4b195ull},
        {"three collinear rows", lines, 0xe0219dbd622e66f6ull},
    };
    // Queries on vertices, on lattice edges and anywhere in between.
    std::vector<tri_point> queries = uniform(9, 300);
    // On the lattice of step 5, i = 2 gives (15, 15), a vertex, and i = 1 gives (12.5, 10), the
    // middle of a horizontal edge.
    for (int i = 0; i < 40; ++i) queries.push_back({10 + i * 2.5, 5 + (i % 7) * 5.0});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Record positions and the starting edge depend on everything inserted before, so each
        // case needs an untouched subdivision.
        TearDown();
        SetUp();
        std::vector<bool> verdicts;
        for (const tri_point& p : c.points) verdicts.push_back(insert_site(s, p));
        const uint64_t h = hash_subdivision(s, verdicts, queries);
        EXPECT_EQ(h, c.hash);
    }
}

}  // namespace
