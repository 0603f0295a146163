// The frisket record: windings, copies and their failures, bounds and flag walks.
#include <cstring>

#include "selection/selection_fixture.h"

namespace {

using namespace selection_test;
using selection_frisket = TilesTest;

TEST_F(selection_frisket, OrientingGivesAnOutlineItsHoleAndTheHolesHoleAlternateWindings) {
    // All three counter-clockwise on the screen to start with.
    frisket* outer = polygon({0, 0, 0, 30, 30, 30, 30, 0});
    frisket* hole = polygon({5, 5, 5, 25, 25, 25, 25, 5});
    frisket* inner = polygon({10, 10, 10, 20, 20, 20, 20, 10});
    ASSERT_TRUE(outer && hole && inner);
    EXPECT_EQ(frisket_orientation(outer), 1);
    add_child(hole, inner);
    add_child(outer, hole);
    orient_frisket_tree(outer, 0);
    EXPECT_EQ(frisket_orientation(outer), 0);
    EXPECT_EQ(frisket_orientation(hole), 1);
    EXPECT_EQ(frisket_orientation(inner), 0);
    // Reversal keeps the closing point equal to the first.
    const FixedPoint* p = frisket_points(outer);
    EXPECT_EQ(p[0].x, p[4].x);
    EXPECT_EQ(p[0].y, p[4].y);
    // A polygon enclosing nothing has orientation 1.
    frisket* flat = polygon({0, 0, 10, 0});
    EXPECT_EQ(frisket_orientation(flat), 1);
    dispose_frisket(flat);
    dispose_frisket(outer);
}

TEST_F(selection_frisket, ACopyIsUnlockedAndKeepsItsHolesInOrder) {
    frisket* outer = rectangle(0, 0, 40, 40, frisket_in_mask | frisket_selected | frisket_stored);
    for (int i = 0; i < 3; ++i) add_child(outer, rectangle(2 + 10 * i, 2, 8 + 10 * i, 8));
    ASSERT_TRUE(lock_frisket(outer));
    EXPECT_FALSE(lock_frisket(outer));  // nested: the outer lock stays the one that clears it
    frisket* copy = copy_frisket(outer);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->flags, frisket_in_mask | frisket_selected | frisket_stored);
    EXPECT_NE(copy->points, outer->points);
    list_node* a = outer->children.next;
    list_node* b = copy->children.next;
    for (int i = 0; i < 3; ++i, a = a->next, b = b->next) {
        ASSERT_NE(b, &copy->children);
        EXPECT_EQ(frisket_points(as_frisket(b))[0].x, frisket_points(as_frisket(a))[0].x) << i;
        EXPECT_EQ(as_frisket(b)->flags & frisket_locked, 0) << i;
    }
    EXPECT_EQ(b, &copy->children);
    unlock_frisket(outer, true);
    EXPECT_EQ(outer->flags & frisket_locked, 0);
    dispose_frisket(copy);
    dispose_frisket(outer);
}

TEST_F(selection_frisket, AFailedCopyOfAGroupsThirdMemberLeavesNothing) {
    // The third member's points cannot be had once the budget is cut.
    std::vector<FixedPoint> many(30000, FixedPoint{0, 0});
    many[1] = FixedPoint{fx(9), 0};
    many[2] = FixedPoint{fx(9), fx(9)};
    frisket* big = new_polygon_frisket(many.data(), int16_t(30000), frisket_in_mask);
    ASSERT_NE(big, nullptr);
    // A member of 30,000 points is 240 KB; hold the budget below it.
    frisket* group = group_of({rectangle(0, 0, 4, 4), rectangle(5, 5, 9, 9), big});
    list_node list, copies;
    list_init(&list);
    list_insert(&list, &group->links);
    release_tile_memory(INT32_MAX);  // the tile pool has nothing more to give back
    SetMemoryBudget(MemoryInUse() + 100000);
    const size_t before = MemoryInUse();
    EXPECT_EQ(copy_frisket(group), nullptr);
    EXPECT_LE(MemoryInUse(), before);
    EXPECT_FALSE(copy_frisket_list(&copies, &list));
    EXPECT_TRUE(list_is_empty(&copies));
    EXPECT_LE(MemoryInUse(), before);
    SetMemoryBudget(budget);
    dispose_frisket_list(&list);
}

TEST_F(selection_frisket, BoundsTakeCurvesAndChildrenAndEmptyGroupsStayEmpty) {
    frisket* f = rectangle(2, 3, 10, 12);
    f->curve_count = 3;
    f->curve = NewHandleClear(3 * frisket_curve_point_bytes);
    // Control point 2 has handles far out: an open curve leaves them out.
    auto set = [f](int i, int w, double v) {
        int32_t x = fx(v);
        std::memcpy(*f->curve + i * frisket_curve_point_bytes + 4 + w * 4, &x, 4);
    };
    for (int w = 0; w < 6; ++w) set(0, w, 1), set(1, w, 20), set(2, w, 5);
    set(2, 2, 500);
    set(2, 5, -500);
    EXPECT_FALSE(compute_frisket_bounds(f));
    EXPECT_EQ(f->bounds.left, fx(1));
    EXPECT_EQ(f->bounds.right, fx(20));
    EXPECT_EQ(f->bounds.top, fx(1));
    f->flags |= frisket_closed_curve;
    compute_frisket_bounds(f);
    EXPECT_EQ(f->bounds.right, fx(500));
    EXPECT_EQ(f->bounds.top, fx(-500));
    dispose_frisket(f);

    frisket* empty = group_of({group_of({})});
    EXPECT_FALSE(compute_frisket_bounds(empty));
    EXPECT_EQ(empty->bounds.left, 0x7FFFFFFF);
    // A closed group all traced beside an outline that is not: not every one is flagged.
    list_node list;
    list_init(&list);
    frisket* traced = group_of({rectangle(0, 0, 1, 1, frisket_traced)});
    append(&list, traced);
    EXPECT_TRUE(all_friskets_flagged(&list));
    append(&list, rectangle(0, 0, 1, 1));
    EXPECT_FALSE(all_friskets_flagged(&list));
    dispose_frisket_list(&list);
    dispose_frisket(empty);
}

}  // namespace
