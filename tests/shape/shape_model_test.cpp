// The node model, the walker, flattening and bounds.
#include "shape_fixture.h"

#include "shape/bezier_flatten.h"

namespace {

class shape_model : public ShapeTest {};

struct walk_count {
    int first = 0, segments = 0;
    std::vector<uint16_t> points;  // control point index of each segment call
};

int16_t count_first(shape_visitor* v, const flat_point*, control_point*) {
    ++static_cast<walk_count*>(v->context)->first;
    return 0;
}
int16_t count_segment(shape_visitor* v, const flat_point*, control_point*) {
    ++static_cast<walk_count*>(v->context)->segments;
    return 0;
}

TEST_F(shape_model, WalksFlatteningLocksAndBounds) {
    // A straight segment flattens to its two ends.
    flatten_bezier_t({0, 0}, {0, 0}, {px(10), px(5)}, {px(10), px(5)}, flatten_tolerance_walk);
    EXPECT_EQ(flatten_count(), 2);
    EXPECT_EQ(flatten_output_t()[1].t, 65536);
    // The tightest cubic goes all eight levels deep: 513 points inside the output buffer.
    flatten_bezier_t({0, 0}, {0, px(20000)}, {px(20000), px(20000)}, {px(20000), 0}, flatten_tolerance_scan);
    EXPECT_EQ(flatten_count(), 513);
    EXPECT_GE(GetHandleSize(shape_buffers().flatten_output), 513 * 12);
    EXPECT_EQ(flatten_output_t()[512].x, px(20000));
    EXPECT_EQ(flatten_output_t()[256].t, 32768);
    // A gentle curve takes only a few points.
    flatten_bezier({0, 0}, {px(10), px(1)}, {px(20), px(1)}, {px(30), 0}, flatten_tolerance_walk);
    EXPECT_GE(flatten_count(), 3);
    EXPECT_LE(flatten_count(), 5);

    // A closed rectangle walks four straight segments, its start reported first.
    shape_node* r = rect(0, 0, 10, 20);
    walk_count w;
    shape_visitor v;
    init_shape_visitor(&v, visit_segments | visit_picture_coords);
    v.context = &w;
    v.first = count_first;
    v.segment = count_segment;
    walk_shape(r, &v);
    EXPECT_EQ(w.first, 1);
    EXPECT_EQ(w.segments, 4);
    EXPECT_EQ(r->point_count, 4);

    // A lock already held is not taken, and its unlock leaves it held.
    EXPECT_EQ(lock_shape(r), 1);
    EXPECT_EQ(lock_shape(r), 0);
    unlock_shape(r, 0);
    EXPECT_TRUE(r->shape_flags & shape_locked);
    unlock_shape(r, 1);
    EXPECT_FALSE(r->shape_flags & shape_locked);

    // Bounds grow by 0.75 of the width for an open path with projecting caps, by 0.5 closed.
    shape_node* line = polygon({{px(10), px(10)}, {px(50), px(10)}}, false, shape_stroked);
    line->stroke_width = px(4);
    line->cap_join = 0x12;  // round joins, projecting caps
    compute_shape_bounds(line);
    EXPECT_EQ(line->fixed_bounds[0], px(7));
    EXPECT_EQ(line->fixed_bounds[2], px(53));
    EXPECT_EQ(line->fixed_bounds[1], px(7));
    r->shape_flags |= shape_stroked;
    r->stroke_width = px(4);
    r->cap_join = 0x12;
    compute_shape_bounds(r);
    EXPECT_EQ(r->fixed_bounds[0], px(-2));
    EXPECT_EQ(r->fixed_bounds[3], px(22));
    EXPECT_EQ(r->node.bounds, (Rect{-2, -2, 22, 12}));
    // Miter joins (within the limit) reach the corner tips: for right angles the offset is the
    // half width on both axes, which the widening covers already.
    r->cap_join = 0x00;
    compute_shape_bounds(r);
    EXPECT_EQ(r->node.bounds, (Rect{-3, -3, 23, 13}));  // (width + 1) / 2 at the tips
}

TEST_F(shape_model, DuplicateDisposeAndOffsetKeepTheTree) {
    shape_node* outer = rect(0, 0, 30, 30);
    shape_node* hole = shape_node_new(cruiser_shape);
    begin_path(hole);
    add_moveto({px(10), px(10)});
    add_lineto({px(20), px(10)});
    add_lineto({px(20), px(20)});
    closepath(hole);
    begin_path(nullptr);
    list_insert(outer->node.children.prev, &hole->node.links);
    allocate_note_text(&outer->node);
    outer->node.note[0] = 3;
    std::memcpy(outer->node.note + 1, "abc", 3);

    shape_node* copy = keep(duplicate_shape(outer));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->points, outer->points);
    ASSERT_EQ(list_count(&copy->node.children), 1);
    shape_node* hole_copy = shape_of_link(copy->node.children.next);
    EXPECT_EQ(hole_copy->point_count, 3);
    EXPECT_EQ(shape_points(hole_copy)[1].x, px(20));
    EXPECT_EQ(std::memcmp(copy->node.note, "\x03" "abc", 4), 0);

    // A half-pixel move there and back lands where it was, points and bounds.
    compute_shape_bounds(copy);
    const Fixed before = copy->fixed_bounds[0];
    offset_shape_fixed(&copy->node, 32768, -32768);
    EXPECT_EQ(shape_points(copy)[0].x, 32768);
    EXPECT_EQ(shape_points(copy)[4].x, 32768);  // the closing copy follows
    EXPECT_EQ(shape_points(hole_copy)[0].y, px(9.5));
    EXPECT_EQ(copy->fixed_bounds[0], before + 32768);
    EXPECT_EQ(copy->node.bounds.top, -1);
    offset_shape_fixed(&copy->node, -32768, 32768);
    EXPECT_EQ(shape_points(copy)[0].x, 0);
    EXPECT_EQ(copy->fixed_bounds[0], before);
    EXPECT_EQ(copy->node.bounds.top, 0);
    // Disposing the original frees its child and note (the sanitizer checks the rest).
}

TEST_F(shape_model, PathBuildingAndFillTests) {
    // closepath drops a last point equal to the first.
    shape_node* s = keep(shape_node_new(cruiser_shape));
    begin_path(s);
    for (FixedPoint p : {FixedPoint{0, 0}, FixedPoint{px(10), 0}, FixedPoint{px(10), px(10)}, FixedPoint{0, 0}})
        p.x == 0 && p.y == 0 && s->point_count == 0 ? add_moveto(p) : add_lineto(p);
    EXPECT_EQ(s->point_count, 4);
    closepath(s);
    EXPECT_EQ(s->point_count, 3);
    EXPECT_FALSE(s->shape_flags & shape_open);
    EXPECT_EQ(shape_points(s)[3].x, 0);
    EXPECT_EQ(shape_points(s)[2].c2x, 0);  // the last segment closes on the first anchor
    // A path locked by an outer operation says so.
    s->shape_flags |= shape_locked;
    add_lineto({px(5), px(5)});
    EXPECT_TRUE(alerted("control points locked after add_lineto"));
    begin_path(nullptr);

    // A point in a counter (a child inside a plain shape) is outside the fill.
    shape_node* outer = rect(0, 0, 30, 30);
    shape_node* counter = rect(10, 10, 20, 20);
    owned_.pop_back();
    list_insert(outer->node.children.prev, &counter->node.links);
    EXPECT_TRUE(point_in_shape_fill({px(5), px(5)}, outer));
    EXPECT_FALSE(point_in_shape_fill({px(15), px(15)}, outer));
    EXPECT_FALSE(point_in_shape_fill({px(35), px(15)}, outer));
    // An open path is closed by the test.
    shape_node* open = polygon({{0, 0}, {px(20), 0}, {px(20), px(20)}}, false);
    EXPECT_TRUE(point_in_shape_fill({px(15), px(5)}, open));
    EXPECT_FALSE(point_in_shape_fill({px(5), px(15)}, open));
}

}  // namespace
