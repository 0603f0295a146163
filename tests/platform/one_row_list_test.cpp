// One-row lists: cells laid out left to right, hit by the column of a click, scrolled whole
// cells sideways.
#include <gtest/gtest.h>

#include "platform/controls/lists.h"

namespace {

TEST(platform_one_row_list, CellsRunSidewaysAndScrollByWholeCells) {
    const Rect view{10, 20, 94, 170};  // room for two cells of 70
    ListHandle l = LNewRow(&view, nullptr, 70, 84);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(LAddRow(3, 32767, l), 0);
    EXPECT_EQ(LVisibleRows(l), 2);
    EXPECT_EQ(LCellRect(1, l), (Rect{10, 90, 94, 160}));
    EXPECT_EQ(LCellRect(2, l), Rect{});  // out of view
    LClick(Point{50, 95}, 0, l);
    EXPECT_EQ(l->selected, 1);
    LClick(Point{50, 165}, 0, l);  // past the last whole cell shown: nothing there
    EXPECT_EQ(l->selected, 1);
    LSetSelect(true, 2, l);
    LAutoScroll(l);
    EXPECT_EQ(l->top_row, 1);
    EXPECT_EQ(LCellRect(2, l), (Rect{10, 90, 94, 160}));
    LClick(Point{50, 25}, 0, l);
    EXPECT_EQ(l->selected, 1);
    LDispose(l);
}

}  // namespace
