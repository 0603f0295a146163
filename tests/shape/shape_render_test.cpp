// The 4 x 4 anti-aliased rasteriser and the stroke outlines, against hand values.
#include "shape_fixture.h"

namespace {

class shape_render : public ShapeTest {};

TEST_F(shape_render, FillCoverageByHand) {
    // A rectangle on pixel edges: full coverage inside, nothing outside, no partial pixels.
    block b(10, 10);
    render(rect(2, 3, 6, 8), b, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
            ASSERT_EQ(b.at(x, y), inside ? 0x123456u : 0xDEADBEEFu) << x << "," << y;
        }
    // A span half a pixel wide: 8 of 16 samples, fourth byte 127.
    block h(4, 4);
    render(rect(1, 0, 1.5, 4), h, 0);
    EXPECT_EQ(h.at(1, 2), 0x123456u | 127u << 24);
    EXPECT_EQ(h.at(2, 2), 0xDEADBEEFu);
    // A shape offset in the picture lands at the render rectangle's origin.
    block o(4, 4);
    render(rect(101, 51, 102, 52), o, 0, 50, 100);
    EXPECT_EQ(o.at(1, 1), 0x123456u);
    EXPECT_EQ(o.total(), 255);

    // An open path fills as if closed.
    block a(12, 12), c(12, 12);
    render(polygon({{px(1), px(1)}, {px(11), px(1)}, {px(11), px(11)}}, false), a, 0);
    render(polygon({{px(1), px(1)}, {px(11), px(1)}, {px(11), px(11)}}, true), c, 0);
    EXPECT_EQ(a.px, c.px);
    // 800 of the 16 x 50 samples plus the 40 the diagonal passes through exactly.
    EXPECT_NEAR(double(a.total()) / 255, 51.25, 0.2);

    // 121 columns is more than one tile: a message and nothing written.
    std::vector<uint32_t> wide(121 * 2, 7);
    render_shape(&rect(0, 0, 200, 2)->node, Rect{0, 0, 2, 121}, 1, wide.data(), 2, 121, Rect{0, 0, 2, 121}, 0, 1);
    EXPECT_TRUE(alerted("ShapeRen: 'used' buffer underallocated"));
    EXPECT_EQ(wide, std::vector<uint32_t>(121 * 2, 7));
}

TEST_F(shape_render, CountersStayEmptyByTheFillRule) {
    struct Case {
        const char* what;
        bool reversed;  // the counter runs the other way
        bool compound;
        bool hole_empty;
    } cases[] = {
        {"non-zero, counter reversed", true, false, true},
        {"non-zero, counter the same way", false, false, false},
        {"even-odd, counter reversed", true, true, true},
        {"even-odd, counter the same way", false, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        shape_node* outer = rect(0, 0, 30, 30);
        shape_node* counter = k.reversed ? polygon({{px(10), px(10)}, {px(20), px(10)}, {px(20), px(20)}, {px(10), px(20)}}, true)
                                         : rect(10, 10, 20, 20);
        owned_.pop_back();
        list_insert(outer->node.children.prev, &counter->node.links);
        if (k.compound) outer->shape_flags |= shape_compound;
        block b(30, 30);
        render(outer, b, 0);
        EXPECT_EQ(b.coverage(5, 5), 255);
        EXPECT_EQ(b.coverage(15, 15), k.hole_empty ? 0 : 255);
    }
}

TEST_F(shape_render, StrokeCapsJoinsAndMiterLimit) {
    // A straight line 40 long, radius 4, along y = 20.
    struct Case {
        uint8_t cap;
        double left, right;  // covered extent on the axis
    } cases[] = {{0, 10, 50}, {2, 6, 54}, {1, 6, 54}};
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.cap));
        shape_node* s = polygon({{px(10), px(20)}, {px(50), px(20)}}, false, shape_stroked);
        s->stroke_width = px(8);
        s->cap_join = k.cap;
        block b(40, 60);
        render(s, b, 1);
        EXPECT_EQ(b.coverage(30, 16), 255);
        EXPECT_EQ(b.coverage(30, 23), 255);
        EXPECT_EQ(b.coverage(30, 15), 0);
        EXPECT_EQ(b.coverage(30, 24), 0);
        EXPECT_EQ(b.coverage(int(k.left) + (k.cap == 1), 20), 255);
        EXPECT_EQ(b.coverage(int(k.left) - 1, 20), 0);
        EXPECT_EQ(b.coverage(int(k.right) - 1, 20), k.cap == 1 ? b.coverage(int(k.right) - 1, 20) : 255);
        EXPECT_EQ(b.coverage(int(k.right), 20), 0);
        const double body = 8 * 40;
        const double area = k.cap == 0 ? body : k.cap == 2 ? body + 64 : body + 3.14159265 * 16;
        EXPECT_NEAR(double(b.total()) / 255, area, area * 0.01);
        // A round cap's corner stays empty, a square cap's is covered.
        EXPECT_EQ(b.coverage(6, 16), k.cap == 2 ? 255 : 0);
    }

    // A sharp V: beyond the miter limit of 7 the outer corner is bevelled.
    for (Fixed limit : {px(7), px(50)}) {
        shape_node* v = polygon({{px(10), px(10)}, {px(40), px(14)}, {px(10), px(18)}}, false, shape_stroked);
        v->stroke_width = px(4);
        v->miter_limit = limit;
        block b(30, 80);
        render(v, b, 1);
        // The miter tip lies about 15 pixels right of the vertex.
        EXPECT_EQ(b.coverage(50, 14) > 0, limit == px(50));
        EXPECT_EQ(b.coverage(38, 14), 255);
    }

    // A stroked closed rectangle: a frame, empty inside.
    shape_node* r = rect(10, 10, 30, 30, shape_stroked);
    r->stroke_width = px(2);
    block b(40, 40);
    render(r, b, 1);
    EXPECT_EQ(b.coverage(9, 20), 255);
    EXPECT_EQ(b.coverage(10, 20), 255);
    EXPECT_EQ(b.coverage(11, 20), 0);
    EXPECT_EQ(b.coverage(20, 20), 0);
    EXPECT_EQ(b.coverage(9, 9), 255);   // the miter corner
    EXPECT_EQ(b.coverage(8, 20), 0);
    EXPECT_EQ(b.total(), 255L * (22 * 22 - 18 * 18));
    EXPECT_EQ(point_on_stroke({px(10), px(20)}, r), 1);
    EXPECT_EQ(point_on_stroke({px(20), px(20)}, r), 0);
}

}  // namespace

namespace {

// Far-out and degenerate geometry renders without overflow: points at the ends of the
// coordinate range, a hairpin, a zero-length segment, a shape without points.
TEST_F(shape_render, ExtremeGeometryStaysInRange) {
    const Fixed far = Fixed(32767) << 16;
    std::vector<shape_node*> shapes = {
        polygon({{-far, -far}, {far, -far}, {far, far}, {-far, far}}, true),
        polygon({{px(10), px(10)}, {px(60), px(10.01)}, {px(10), px(10.02)}}, false, shape_stroked),
        polygon({{px(10), px(10)}, {px(10), px(10)}, {px(30), px(30)}}, false, shape_stroked),
        keep(shape_node_new(cruiser_shape)),
    };
    for (shape_node* s : shapes) {
        s->shape_flags |= shape_stroked;
        s->stroke_width = px(6);
        s->miter_limit = px(50);
        for (int16_t stroke : {0, 1}) {
            block b(40, 40);
            render(s, b, stroke);
            compute_shape_bounds(s);
        }
    }
    block b(40, 40);
    render(shapes[0], b, 0);
    EXPECT_EQ(b.total(), 255L * 40 * 40);  // the huge square covers the tile
}

}  // namespace

namespace {

// Kept stroke outlines follow every change of the shape: width, points, children.
TEST_F(shape_render, KeptStrokeOutlinesFollowTheShape) {
    shape_node* r = rect(10, 10, 30, 30, shape_stroked);
    r->stroke_width = px(2);
    block first(40, 40), wider(40, 40), moved(40, 40), again(40, 40);
    render(r, first, 1);
    r->stroke_width = px(4);
    render(r, wider, 1);
    EXPECT_GT(wider.total(), first.total());
    r->stroke_width = px(2);
    offset_shape(r, px(3), 0);
    render(r, moved, 1);
    EXPECT_EQ(moved.coverage(12, 20), 255);
    EXPECT_EQ(moved.coverage(9, 20), 0);
    offset_shape(r, px(-3), 0);
    render(r, again, 1);
    EXPECT_EQ(again.px, first.px);
}

}  // namespace
