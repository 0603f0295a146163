// Shapes turned into friskets: the fill outline with its curve, polygon and holes, and the
// stroke outline collected into friskets.
#include "shape/shape_fixture.h"

#include <algorithm>
#include <memory>

#include "selection/frisket.h"
#include "shape/shape_conversion.h"

// Stands outside the unnamed namespace so that argument-dependent lookup from inside EXPECT_EQ
// finds it; googletest's templates would not see it in there.
static bool operator==(const LongRect& a, const LongRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace {

class ShapeFrisketTest : public ShapeTest {
protected:
    // Frees the frisket even when a failing ASSERT leaves the test early. unique_ptr does not call
    // it for null.
    struct frisket_deleter {
        void operator()(frisket* f) const { dispose_frisket(f); }
    };
    using owned_frisket = std::unique_ptr<frisket, frisket_deleter>;

    // Takes a node out of the kept ones and makes it the child of another.
    void adopt(shape_node* parent, shape_node* child) {
        // The child must still be on the list, since erasing the end iterator is undefined. It has
        // to leave because disposing the parent frees it too.
        owned_.erase(std::find(owned_.begin(), owned_.end(), child));
        list_insert(parent->node.children.prev, &child->node.links);
    }
    static std::vector<FixedPoint> points(const frisket* f) {
        const FixedPoint* p = frisket_points(f);
        // One entry more than point_count is read, because the polygon ends with a repeat of its
        // first point.
        return p ? std::vector<FixedPoint>(p, p + f->point_count + 1) : std::vector<FixedPoint>{};
    }
    static LongRect box(double l, double t, double r, double b) {
        LongRect x{};
        x.left = px(l);
        x.top = px(t);
        x.right = px(r);
        x.bottom = px(b);
        return x;
    }
};

TEST_F(ShapeFrisketTest, TheFillOutlineKeepsCurveNameAndCountersAsHoles) {
    shape_node* outer = rect(10, 10, 50, 40);
    // A Pascal string: the length byte 5 and five letters make the six bytes copied, without the
    // terminating zero.
    std::memcpy(outer->node.name, "\x05Shape", 6);
    shape_node* counter = rect(20, 20, 30, 30);
    adopt(outer, counter);
    owned_frisket f(shape_to_frisket(outer, 0));
    ASSERT_NE(f, nullptr);
    // Selected, in the mask, a closed curve filled by the nonzero rule; its polygon is fresh.
    EXPECT_EQ(f->flags, 0xA802);
    EXPECT_EQ(f->tag, 0xFFFF);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f->name + 1), f->name[0]), "Shape");
    EXPECT_EQ(f->curve_count, outer->point_count);
    ASSERT_NE(f->curve, nullptr);
    // The curve holds one 28-byte record more than its count, a repeat of the first that closes
    // it: four points take 5 * 28 = 140 bytes.
    EXPECT_EQ(GetHandleSize(f->curve), Size(outer->point_count + 1) * 28);
    EXPECT_EQ(std::memcmp(*f->curve, shape_points(outer), 28), 0);
    EXPECT_EQ(std::memcmp(*f->curve + 28 * outer->point_count, *f->curve, 28), 0);
    // Straight sides add no points when flattened, so the polygon keeps the four corners.
    EXPECT_EQ(f->point_count, 4);
    EXPECT_EQ(f->bounds, box(10, 10, 50, 40));
    ASSERT_EQ(list_count(&f->children), 1);
    const frisket* hole = as_frisket(f->children.next);
    EXPECT_EQ(hole->bounds, box(20, 20, 30, 30));
    EXPECT_EQ(frisket_orientation(f.get()), 0);
    // rect builds both shapes in the same direction, so the differing results show that the
    // conversion turned the hole round. Under the nonzero rule the windings then cancel, 1 - 1 =
    // 0, and the hole stays empty.
    EXPECT_EQ(frisket_orientation(const_cast<frisket*>(hole)), 1);
    // A compound shape's outline is filled even-odd.
    outer->shape_flags |= shape_compound;
    owned_frisket g(shape_to_frisket(outer, 0));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->flags & frisket_pen, 0);
}

TEST_F(ShapeFrisketTest, ACurvedOutlineIsFlattenedIntoItsPolygon) {
    shape_node* oval = keep(make_shape_node(nullptr, shape_type_oval, 4, shape_filled));
    ASSERT_NE(oval, nullptr);
    // The points are laid directly in fixed point, which is why no box was given when the node was
    // made.
    build_oval_points(shape_points(oval), px(0), px(0), px(40), px(20));
    owned_frisket f(shape_to_frisket(oval, 0));
    ASSERT_NE(f, nullptr);
    // The oval has four curved segments, so more than 16 points means more than four for each on
    // average.
    EXPECT_GT(f->point_count, 16);
    const auto p = points(f.get());
    EXPECT_EQ(p.front().x, p.back().x);
    EXPECT_EQ(p.front().y, p.back().y);
    for (const FixedPoint& q : p) {
        // Scales the oval to a unit circle about its centre (20, 10) with radii 20 and 10; the
        // point (40, 10) becomes (1, 0). The tolerance is on the squared radius, so 0.03 allows
        // about 1.5% of the radius.
        const double x = (q.x / 65536.0 - 20) / 20, y = (q.y / 65536.0 - 10) / 10;
        EXPECT_NEAR(x * x + y * y, 1.0, 0.03);
    }
}

TEST_F(ShapeFrisketTest, AStrokedClosedRectangleGivesAnOutlineWithItsInnerAsHole) {
    shape_node* r = rect(10, 10, 30, 30, shape_stroked);
    r->stroke_width = px(4);
    // The second argument 1 asks for the stroke's outline, where 0 gave the fill's.
    owned_frisket f(shape_to_frisket(r, 1));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->flags & 0x2802, 0x2802);
    EXPECT_EQ(f->tag, 0xFFFF);
    // Half the width of 4 lies on each side of the path: the outer edge runs from 10 - 2 = 8 to 30
    // + 2 = 32, the inner from 12 to 28.
    EXPECT_EQ(f->bounds, box(8, 8, 32, 32));
    ASSERT_EQ(list_count(&f->children), 1);
    frisket* inner = as_frisket(f->children.next);
    EXPECT_EQ(inner->flags & 0x2800, 0x2800);
    EXPECT_EQ(inner->bounds, box(12, 12, 28, 28));
    EXPECT_EQ(frisket_orientation(f.get()), 0);
    EXPECT_EQ(frisket_orientation(inner), 1);
}

// With width 6 the line at y 20 covers 17 to 23 whatever the cap, and a cap that projects adds 3
// at each end, 7 to 53. Round and square caps share these bounds, so the point count is what shows
// that the round one is curved.
TEST_F(ShapeFrisketTest, AStrokedOpenLineGivesOneOutlineByItsCap) {
    struct row {
        uint8_t cap;
        LongRect want;
    } rows[] = {
        {0, box(10, 17, 50, 23)},  // butt: exactly the line's length
        {2, box(7, 17, 53, 23)},   // square: r longer at each end
        {1, box(7, 17, 53, 23)},   // round: half circles
    };
    for (const row& c : rows) {
        shape_node* s = polygon({{px(10), px(20)}, {px(50), px(20)}}, false, shape_stroked);
        s->stroke_width = px(6);
        s->cap_join = c.cap;
        owned_frisket f(stroke_to_frisket(s));
        ASSERT_NE(f, nullptr) << int(c.cap);
        EXPECT_TRUE(list_is_empty(&f->children));
        EXPECT_EQ(f->bounds.left, c.want.left) << int(c.cap);
        EXPECT_EQ(f->bounds.right, c.want.right) << int(c.cap);
        EXPECT_EQ(f->bounds.top, c.want.top) << int(c.cap);
        EXPECT_EQ(f->bounds.bottom, c.want.bottom) << int(c.cap);
        if (c.cap == 0) {
            EXPECT_EQ(f->point_count, 4);
        } else if (c.cap == 1) {
            EXPECT_GE(f->point_count, 8);
        }
    }
    // No width, no outline.
    shape_node* thin = polygon({{px(10), px(20)}, {px(50), px(20)}}, false, shape_stroked);
    thin->stroke_width = 0;
    EXPECT_EQ(stroke_to_frisket(thin), nullptr);
}

}  // namespace
