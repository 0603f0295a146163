// Rectangle and point arithmetic.
#include "base/geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(base_geometry, Rectangles) {
    Rect a{0, 0, 10, 10}, b{20, 20, 30, 30};
    EXPECT_FALSE(rects_overlap(a, b));
    sect_rect_into(a, b);
    // The result takes the larger top and left and the smaller bottom and right; disjoint input
    // leaves it inverted, not zeroed.
    EXPECT_EQ(b, (Rect{20, 20, 10, 10}));
    Rect u{5, 5, 6, 6};
    union_rect_into(a, u);
    EXPECT_EQ(u, a);
    Rect r{-5, 0, 10, 10}, s{0, 0, 15, 10};
    // What is cut from r also moves the edges of s: top by 5 (0 to 5), bottom by 2 (15 to 13).
    clip_rect_pair(r, s, Rect{0, 0, 8, 8});
    EXPECT_EQ(r, (Rect{0, 0, 8, 8}));
    EXPECT_EQ(s, (Rect{5, 0, 13, 8}));

    LongRect acc;
    lrect_set_empty(acc);
    lrect_add_point(LongPoint{3, -4}, acc);
    EXPECT_EQ(acc.top, 3);
    EXPECT_EQ(acc.left, -4);
    EXPECT_EQ(acc.bottom, 3);
    EXPECT_EQ(acc.right, -4);
    EXPECT_TRUE(lpoint_in_lrect(LongPoint{3, -4}, acc));
}

}  // namespace
