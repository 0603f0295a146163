/*
 * Checks the rectangle and point arithmetic with small worked figures. Rectangles are half-open:
 * top and left belong to them, bottom and right do not, and the intersection, hit and emptiness
 * tests all follow from that. Argument order is the main trap, since the structures hold the
 * vertical value first while the calls taking loose numbers want the horizontal one first.
 */
#include "platform/core/rects.h"

#include <gtest/gtest.h>

namespace {

// Takes the edges in the structure's order, unlike SetRect, which starts with left.
Rect R(int16_t top, int16_t left, int16_t bottom, int16_t right) {
    return Rect{top, left, bottom, right};
}

TEST(platform_rects, SetOffsetAndInset) {
    Rect r;
    SetRect(&r, 10, 20, 30, 40);  // left, top, right, bottom
    EXPECT_EQ(r, R(20, 10, 40, 30));
    // The horizontal shift comes first: left 10 + 5 = 15, top 20 - 7 = 13.
    OffsetRect(&r, 5, -7);
    EXPECT_EQ(r, R(13, 15, 33, 35));
    InsetRect(&r, 2, 3);
    EXPECT_EQ(r, R(16, 17, 30, 33));
    InsetRect(&r, -1, -1);
    EXPECT_EQ(r, R(15, 16, 31, 34));
    // Insetting to nothing gives the empty rectangle (0, 0, 0, 0).
    Rect thin = R(10, 10, 20, 14);
    // Left 10 + 2 meets right 14 - 2 at 12, so no width is left.
    InsetRect(&thin, 2, 0);
    EXPECT_EQ(thin, R(0, 0, 0, 0));
}

TEST(platform_rects, SectRect) {
    struct {
        Rect a, b, want;
        bool meets;
    } cases[] = {
        {R(0, 0, 10, 10), R(5, 5, 15, 15), R(5, 5, 10, 10), true},
        {R(0, 0, 10, 10), R(2, 3, 4, 5), R(2, 3, 4, 5), true},
        // Touching edges do not meet: bottom and right lie outside.
        {R(0, 0, 10, 10), R(10, 0, 20, 10), R(0, 0, 0, 0), false},
        {R(0, 0, 10, 10), R(-5, 20, 5, 30), R(0, 0, 0, 0), false},
        {R(0, 0, 10, 10), R(3, 3, 3, 8), R(0, 0, 0, 0), false},  // an empty source
    };
    for (auto& c : cases) {
        // Filled with 99s to show that SectRect writes the empty rectangle even when it answers
        // false.
        Rect out = R(99, 99, 99, 99);
        EXPECT_EQ(SectRect(&c.a, &c.b, &out), c.meets);
        EXPECT_EQ(out, c.want);
    }
    // The destination may be a source.
    Rect a = R(0, 0, 10, 10), b = R(5, -5, 20, 5);
    // Both sources must be read before the result is stored, or the edges would mix.
    EXPECT_TRUE(SectRect(&a, &b, &a));
    EXPECT_EQ(a, R(5, 0, 10, 5));
}

TEST(platform_rects, UnionPointsAndTests) {
    Rect a = R(0, 0, 10, 10), b = R(5, -5, 20, 5), u;
    UnionRect(&a, &b, &u);
    EXPECT_EQ(u, R(0, -5, 20, 10));

    Rect r = R(10, 20, 30, 40);
    EXPECT_TRUE(PtInRect(Point{10, 20}, &r));   // top-left is inside
    EXPECT_TRUE(PtInRect(Point{29, 39}, &r));
    EXPECT_FALSE(PtInRect(Point{30, 39}, &r));  // bottom is outside
    EXPECT_FALSE(PtInRect(Point{29, 40}, &r));  // right is outside
    EXPECT_FALSE(PtInRect(Point{9, 25}, &r));

    Rect p;
    // The corners may come in any order; here the first point is the bottom-left one.
    Pt2Rect(Point{30, 5}, Point{10, 25}, &p);
    EXPECT_EQ(p, R(10, 5, 30, 25));

    // Zero height (flat) and a bottom above the top (inverted) both count as empty.
    Rect same = r, other = R(10, 20, 30, 41), flat = R(5, 5, 5, 9), inverted = R(9, 9, 8, 12);
    EXPECT_TRUE(EqualRect(&r, &same));
    EXPECT_FALSE(EqualRect(&r, &other));
    EXPECT_FALSE(EmptyRect(&r));
    EXPECT_TRUE(EmptyRect(&flat));
    EXPECT_TRUE(EmptyRect(&inverted));

    Point pt;
    SetPt(&pt, 3, 4);  // h, v
    EXPECT_EQ(pt.h, 3);
    EXPECT_EQ(pt.v, 4);
    // Adds v to v and h to h: 4 + 10 = 14 and 3 + 20 = 23.
    AddPt(Point{10, 20}, &pt);
    EXPECT_TRUE(EqualPt(pt, Point{14, 23}));
    SubPt(Point{1, 1}, &pt);
    EXPECT_TRUE(EqualPt(pt, Point{13, 22}));
    EXPECT_FALSE(EqualPt(pt, Point{22, 13}));
}

}  // namespace
