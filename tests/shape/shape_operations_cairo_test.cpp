// Shapes moved through the mappings of the handle drags and a compound square with its hole,
// against cairo drawing the original points under the same matrix (even-odd for the hole).
#include "shape_fixture.h"
#include "cairo_compare.h"

#include <cmath>

#include "shape/blend.h"
#include "shape/path_direction.h"
#include "shape/shape_creation.h"
#include "shape/shape_transforms.h"

namespace {

// Declared outside the cairo condition because the skipping test in the other branch uses it too.
class shape_operations_cairo : public ShapeTest {};

#ifdef TESSARO_HAVE_CAIRO

using namespace cairo_compare;

TEST_F(shape_operations_cairo, scaled_turned_and_skewed_shapes_match_cairo) {
    // Rect lists top, left, bottom, right, so the oval spans x 30 to 120 and y 30 to 100, and its
    // centre is (75, 65).
    const Rect box{30, 30, 100, 120};
    struct row {
        const char* name;
        shape_point_map map;
        cairo_matrix_t m;
    };
    const double c = std::cos(0.5), s = std::sin(0.5);
    const FixedPoint centre{px(75), px(65)};
    // Fract is 2.30 fixed point, so 1.0 is 1073741824.
    const Fract fc = Fract(std::lround(c * 1073741824.0)), fs = Fract(std::lround(s * 1073741824.0));
    std::vector<row> rows;
    // A cairo matrix lists xx, yx, xy, yy, x0, y0. The offsets keep the fixed point in place: here
    // x0 is 30 - 37.5 = -7.5, so x 30 maps to 37.5 - 7.5 = 30 and the right edge 120 to 142.5.
    rows.push_back({"scale", [](FixedPoint p) { return scale_point(p, true, true, px(1.25), px(0.75), {px(30), px(30)}); },
                    {1.25, 0, 0, 0.75, 30 - 1.25 * 30, 30 - 0.75 * 30}});
    rows.push_back({"turn", [=](FixedPoint p) { return rotate_point(p, fc, -fs, fs, fc, centre); },
                    {c, s, -s, c, 75 - c * 75 + s * 65, 65 - s * 75 - c * 65}});
    rows.push_back({"skew", [](FixedPoint p) { return skew_point(p, px(1), px(0.4), px(0.2), px(1), {px(30), px(30)}); },
                    {1, 0.2, 0.4, 1, 30 - 30 - 0.4 * 30, 30 - 0.2 * 30 - 30}});
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        shape_node* oval = keep(make_shape_node(&box, shape_type_oval, 4, shape_filled));
        // Copied before the mapping is applied, so that cairo starts from the unmoved points and
        // the matrix alone moves them.
        shape_node* original = keep(duplicate_shape(oval));
        ASSERT_NE(original, nullptr);
        transform_shape_points(oval, r.map);
        compare_with(oval, original, false, 170, 170, &r.m);
    }
}

// Blend in-betweens of an oval and a star-like path of the same point count against cairo
// drawing the points interpolated here.
TEST_F(shape_operations_cairo, blend_in_betweens_match_the_interpolated_points) {
    const Rect box{20, 20, 80, 100};
    shape_node* oval = keep(make_shape_node(&box, shape_type_oval, 4, shape_filled));
    shape_node* diamond = polygon({{px(130), px(40)}, {px(160), px(70)}, {px(130), px(100)}, {px(100), px(70)}}, true);
    // The points are mixed by index below, so both shapes need the same number.
    ASSERT_EQ(oval->point_count, diamond->point_count);
    // The settings are shared state, so they are put back to their defaults before the test sets
    // its own.
    blend_state() = blend_settings{};
    blend_state().steps = 3;
    blend_state().arc_length = false;
    cruiser* g = blend_pair(nullptr, &oval->node, &diamond->node);
    ASSERT_NE(g, nullptr);
    int i = 0;
    for (list_node* n = g->children.next; n != &g->children; n = n->next, ++i) {
        SCOPED_TRACE(i);
        shape_node* m = shape_of_link(n);
        shape_node* expected = keep(duplicate_shape(oval));
        // Three steps divide the way into four parts, giving t = 0.25, 0.5 and 0.75.
        const double t = (i + 1) / 4.0;
        control_point* e = shape_points(expected);
        const control_point* a = shape_points(oval);
        const control_point* b = shape_points(diamond);
        // Works in double so that v - u cannot overflow, and rounds to the nearest unit: from
        // px(20) to px(100) at 0.25 gives px(40).
        auto mix = [t](Fixed u, Fixed v) { return Fixed(std::lround(u + (double(v) - u) * t)); };
        // Runs to point_count inclusive because the closing copy of the first point must move with
        // it.
        for (int k = 0; k <= expected->point_count; ++k) {
            e[k].x = mix(a[k].x, b[k].x), e[k].y = mix(a[k].y, b[k].y);
            e[k].c1x = mix(a[k].c1x, b[k].c1x), e[k].c1y = mix(a[k].c1y, b[k].c1y);
            e[k].c2x = mix(a[k].c2x, b[k].c2x), e[k].c2y = mix(a[k].c2y, b[k].c2y);
        }
        compare_with(m, expected, false, 180, 130);
    }
    // The in-betweens belong to the group and were never kept, so they are freed here; the
    // expected copies wait for teardown.
    dispose_cruiser(g);
}

TEST_F(shape_operations_cairo, the_compound_square_matches_cairo_even_odd) {
    shape_node* outer = rect(10, 10, 130, 130);
    shape_node* hole = duplicate_shape(rect(50, 40, 90, 100));  // freed with its parent
    ASSERT_NE(hole, nullptr);
    list_insert(outer->node.children.prev, &hole->node.links);
    // Paths running the same way give the hole a winding of 2, which a nonzero fill would cover;
    // opposite directions give 0, matching the even-odd reference.
    orient_nested_paths(outer, 0);
    compute_shape_bounds(outer);
    shape_node* reference = keep(duplicate_shape(outer));
    reference->shape_flags |= shape_compound;
    compare_with(outer, reference, false, 150, 150);
}

#else

// Without cairo the suite still reports a skipped test instead of vanishing from the results.
TEST_F(shape_operations_cairo, scaled_turned_and_skewed_shapes_match_cairo) {
    GTEST_SKIP() << "cairo (libcairo2-dev) is not installed";
}

#endif

}  // namespace
