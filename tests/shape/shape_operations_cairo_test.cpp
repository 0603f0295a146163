// Shapes moved through the mappings of the handle drags and a compound square with its hole,
// against cairo drawing the original points under the same matrix (even-odd for the hole).
#include "shape_fixture.h"
#include "cairo_compare.h"

#include <cmath>

#include "shape/path_direction.h"
#include "shape/shape_creation.h"
#include "shape/shape_transforms.h"

namespace {

class shape_operations_cairo : public ShapeTest {};

#ifdef TESSARO_HAVE_CAIRO

using namespace cairo_compare;

TEST_F(shape_operations_cairo, scaled_turned_and_skewed_shapes_match_cairo) {
    const Rect box{30, 30, 100, 120};
    struct row {
        const char* name;
        shape_point_map map;
        cairo_matrix_t m;
    };
    const double c = std::cos(0.5), s = std::sin(0.5);
    const FixedPoint centre{px(75), px(65)};
    const Fract fc = Fract(std::lround(c * 1073741824.0)), fs = Fract(std::lround(s * 1073741824.0));
    std::vector<row> rows;
    rows.push_back({"scale", [](FixedPoint p) { return scale_point(p, true, true, px(1.25), px(0.75), {px(30), px(30)}); },
                    {1.25, 0, 0, 0.75, 30 - 1.25 * 30, 30 - 0.75 * 30}});
    rows.push_back({"turn", [=](FixedPoint p) { return rotate_point(p, fc, -fs, fs, fc, centre); },
                    {c, s, -s, c, 75 - c * 75 + s * 65, 65 - s * 75 - c * 65}});
    rows.push_back({"skew", [](FixedPoint p) { return skew_point(p, px(1), px(0.4), px(0.2), px(1), {px(30), px(30)}); },
                    {1, 0.2, 0.4, 1, 30 - 30 - 0.4 * 30, 30 - 0.2 * 30 - 30}});
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        shape_node* oval = keep(make_shape_node(&box, shape_type_oval, 4, shape_filled));
        shape_node* original = keep(duplicate_shape(oval));
        ASSERT_NE(original, nullptr);
        transform_shape_points(oval, r.map);
        compare_with(oval, original, false, 170, 170, &r.m);
    }
}

TEST_F(shape_operations_cairo, the_compound_square_matches_cairo_even_odd) {
    shape_node* outer = rect(10, 10, 130, 130);
    shape_node* hole = duplicate_shape(rect(50, 40, 90, 100));  // freed with its parent
    ASSERT_NE(hole, nullptr);
    list_insert(outer->node.children.prev, &hole->node.links);
    orient_nested_paths(outer, 0);
    compute_shape_bounds(outer);
    shape_node* reference = keep(duplicate_shape(outer));
    reference->shape_flags |= shape_compound;
    compare_with(outer, reference, false, 150, 150);
}

#else

TEST_F(shape_operations_cairo, scaled_turned_and_skewed_shapes_match_cairo) {
    GTEST_SKIP() << "cairo (libcairo2-dev) is not installed";
}

#endif

}  // namespace
