#include <gtest/gtest.h>

#include <vector>

#include "support/draw_canvas.h"

using namespace draw_test;

namespace {

std::vector<Rect> rects_of(RgnHandle rgn) {
    std::vector<Rect> out;
    Rect r;
    for (int i = 0; rgn_rect(rgn, i, &r); ++i) out.push_back(r);
    return out;
}

struct platform_draw_regions : ::testing::Test {
    RgnHandle a = NewRgn(), b = NewRgn(), d = NewRgn();
    void SetUp() override {
        SetRectRgn(a, 0, 0, 10, 10);   // left, top, right, bottom
        SetRectRgn(b, 5, 5, 15, 15);
    }
    void TearDown() override {
        DisposeRgn(a);
        DisposeRgn(b);
        DisposeRgn(d);
    }
};

TEST_F(platform_draw_regions, UnionDifferenceIntersectionXor) {
    UnionRgn(a, b, d);
    EXPECT_EQ(rects_of(d), (std::vector<Rect>{R(0, 0, 5, 10), R(5, 0, 10, 15), R(10, 5, 15, 15)}));
    EXPECT_EQ((*d)->rgnBBox, R(0, 0, 15, 15));
    EXPECT_GT((*d)->rgnSize, 10);

    DiffRgn(a, b, d);
    EXPECT_EQ(rects_of(d), (std::vector<Rect>{R(0, 0, 5, 10), R(5, 0, 10, 5)}));

    SectRgn(a, b, d);
    EXPECT_EQ(rects_of(d), (std::vector<Rect>{R(5, 5, 10, 10)}));
    EXPECT_EQ((*d)->rgnSize, 10);

    XorRgn(a, b, d);
    EXPECT_EQ(rects_of(d), (std::vector<Rect>{R(0, 0, 5, 10), R(5, 0, 10, 5), R(5, 10, 10, 15),
                                              R(10, 5, 15, 15)}));
    // The destination may be a source.
    XorRgn(d, b, d);
    EXPECT_TRUE(EqualRgn(d, a));
}

TEST_F(platform_draw_regions, PointsRectanglesAndEmptiness) {
    EXPECT_TRUE(PtInRgn(Point{9, 9}, a));
    EXPECT_FALSE(PtInRgn(Point{10, 9}, a));  // the bottom and right edges are outside
    Rect touching = R(10, 0, 12, 10), inside = R(9, 9, 12, 12);
    EXPECT_FALSE(RectInRgn(&touching, a));
    EXPECT_TRUE(RectInRgn(&inside, a));
    SectRgn(a, b, d);
    OffsetRgn(d, 20, 0);
    SectRgn(d, a, d);
    EXPECT_TRUE(EmptyRgn(d));
    EXPECT_EQ((*d)->rgnBBox, R(0, 0, 0, 0));
    SetRectRgn(d, 5, 5, 5, 9);  // empty rectangle
    EXPECT_TRUE(EmptyRgn(d));
    EXPECT_TRUE(EmptyRgn(nullptr));
    OffsetRgn(a, -3, 4);
    EXPECT_EQ((*a)->rgnBBox, R(4, -3, 14, 7));
}

TEST_F(platform_draw_regions, InsetMovesEveryEdge) {
    // An L of two rectangles, inset by 2 then grown back by 2, versus by hand.
    UnionRgn(a, b, d);
    InsetRgn(d, 2, 2);
    EXPECT_EQ(rects_of(d), (std::vector<Rect>{R(2, 2, 7, 8), R(7, 2, 8, 13), R(8, 7, 13, 13)}));
    // Insetting a rectangle by any amount matches InsetRect, in either direction.
    for (int k : {1, 3, 4, 7, -1, -6}) {
        SetRectRgn(d, 0, 0, 20, 16);
        InsetRgn(d, int16_t(k), int16_t(k / 2));
        Rect want = R(0, 0, 16, 20);
        InsetRect(&want, int16_t(k), int16_t(k / 2));
        EXPECT_EQ(rects_of(d), std::vector<Rect>{want}) << k;
    }
    // A hole narrower than twice the inset closes the region there.
    SetRectRgn(d, 0, 0, 20, 4);
    RgnHandle hole = NewRgn();
    SetRectRgn(hole, 9, 0, 11, 4);
    DiffRgn(d, hole, d);
    InsetRgn(d, 2, 0);
    EXPECT_EQ(rects_of(d), (std::vector<Rect>{R(0, 2, 4, 7), R(0, 13, 4, 18)}));
    InsetRgn(d, -3, 0);  // grows across the hole
    EXPECT_EQ(rects_of(d), (std::vector<Rect>{R(0, -1, 4, 21)}));
    DisposeRgn(hole);
}

TEST_F(platform_draw_regions, RecordedOutlinesEncloseTheirInside) {
    Canvas c(12, 12);
    OpenRgn();
    MoveTo(1, 1);
    LineTo(6, 1);
    LineTo(6, 4);
    LineTo(1, 4);
    LineTo(1, 1);
    Rect box = R(2, 2, 3, 10);  // overlaps the outline: the shared part is enclosed twice
    FrameRect(&box);
    CloseRgn(d);
    EXPECT_EQ(c.art(), Canvas(12, 12, kWhite, false).art());  // recording draws nothing
    EXPECT_EQ(rects_of(d), (std::vector<Rect>{R(1, 1, 2, 6), R(2, 1, 3, 2), R(2, 6, 3, 10), R(3, 1, 4, 6)}));

    // An oval region paints like the oval.
    c.use();
    Rect r = R(0, 0, 7, 7);
    OpenRgn();
    FrameOval(&r);
    CloseRgn(d);
    PaintRgn(d);
    Canvas o(12, 12, kWhite, false);
    PaintOval(&r);
    EXPECT_EQ(c.art(), o.art());
}

TEST_F(platform_draw_regions, DrawingRegions) {
    Canvas c(6, 4);
    SetRectRgn(d, 1, 0, 5, 4);
    FrameRgn(d);
    EXPECT_EQ(c.art(), rows({".####.", ".#..#.", ".#..#.", ".####."}));
    InvertRgn(d);
    EXPECT_EQ(c.art(), rows({"......", "..##..", "..##..", "......"}));
    FillRgn(d, &qd.black);
    EraseRgn(a);
    EXPECT_EQ(c.art(), rows({"......", "......", "......", "......"}));
}

}  // namespace
