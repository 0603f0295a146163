// Walks of the layer tree: rows through open groups, stops, iterators in both directions,
// bounds and the selected items' window area.
#include <string>

#include "floater/layer_tree_fixture.h"
#include "floater/layer_walks.h"
#include "selection/frisket.h"
#include "ui/alerts.h"

namespace {

using namespace layer_test;
using floater_walks_test = TilesTest;

// Builds small layer trees by hand and checks how they are walked: as numbered rows, as walks a
// callback can stop, and as iterators in both directions. Children are appended, so the last one
// added is the front-most; rows and reverse iteration start from it, forward iteration from the
// back. Progress is kept between calls rather than handed back, so a walk is preceded by its reset
// and an iteration by its begin call. The callback here ends a walk by returning 0 for the item
// held in stop_target.
cruiser* stop_target = nullptr;
uint16_t stop_at(cruiser* item, uint16_t, uint16_t) { return item == stop_target ? 0 : 1; }

TEST_F(floater_walks_test, AClosedGroupsMembersAreNoRows) {
    picture* doc = make_picture(100, 100);
    // Declared straight after the picture so that the tree is freed on any way out, including an
    // ASSERT that returns early.
    tree_owner owner{doc};
    current_picture = doc;
    EXPECT_EQ(floater_row_count(), 0);
    picture* inside = floater(0, 0, 5, 5, 0);
    picture* top = floater(10, 10, 5, 5, 0);
    group_cruiser* g = group({&inside->node});
    add(&doc->node, g);
    add(&doc->node, &top->node);
    EXPECT_EQ(floater_row_count(), 2);
    EXPECT_EQ(floater_at_row(0), &top->node);  // front-most first
    EXPECT_EQ(floater_at_row(1), g);
    EXPECT_EQ(floater_at_row(2), nullptr);
    // With the group closed the item is not found, and the result is the number of rows passed, 2,
    // not an error value. The same 2 below, once the group is open, is a real row: top is 0, the
    // group 1, the member 2.
    EXPECT_EQ(floater_row_of(&inside->node), 2);
    alert_log_clear();
    EXPECT_EQ(containing_group_of(&inside->node), nullptr);
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_EQ(alert_log()[0].text, "containing_group_of: returns NULL");
    g->open = 1;
    EXPECT_EQ(floater_row_count(), 3);
    EXPECT_EQ(floater_row_of(&inside->node), 2);
    EXPECT_EQ(containing_group_of(&inside->node), g);
    EXPECT_EQ(containing_group_of(&top->node), &doc->node);
    EXPECT_EQ(top_level_group_of(&inside->node), g);
    // An item directly under the document has no top-level group, so this is null, while
    // containing_group_of gives the document's own node.
    EXPECT_EQ(top_level_group_of(&top->node), nullptr);
}

TEST_F(floater_walks_test, AStopTwoLevelsDownReportsTheInnerAndTheTopLevelGroup) {
    picture* doc = make_picture(50, 50);
    tree_owner owner{doc};
    picture* leaf = floater(0, 0, 2, 2, 0);
    group_cruiser* inner = group({&leaf->node});
    group_cruiser* outer = group({inner});
    // Both groups stay closed, which separates the walk of everything from the walk of open groups
    // only.
    add(&doc->node, outer);
    add(&doc->node, &floater(5, 5, 2, 2, 0)->node);
    stop_target = &leaf->node;
    floater_walk_reset();
    walk_floater_tree_all(&doc->node, stop_at, 1);
    EXPECT_EQ(floater_walk_container(), inner);
    EXPECT_EQ(floater_walk_top_group(), outer);
    EXPECT_EQ(floater_walk_count(), 3);  // the floater in front, the outer, the inner group
    // Depth counts from 1 for the document's direct children: outer 1, inner 2, leaf 3.
    EXPECT_EQ(leaf->node.depth, 3);
    // The open-groups walk never reaches it.
    floater_walk_reset();
    walk_floater_tree(&doc->node, stop_at, 1);
    EXPECT_EQ(floater_walks().stopped, 0);
    floater_walk2_reset();
    walk_floater_tree2(&doc->node, stop_at, 1);
    // The second walk has its own reset and count. It too enters closed groups: three items pass
    // before the leaf stops it, and the stopping item is not counted.
    EXPECT_EQ(floater_walk2_count(), 3);
}

TEST_F(floater_walks_test, IteratorsGoBothWaysThroughDeepNesting) {
    picture* doc = make_picture(50, 50);
    tree_owner owner{doc};
    cruiser_iter_begin(&doc->node, false);
    EXPECT_EQ(cruiser_iter_next(), nullptr);
    // 32 groups, each inside the last, a floater at the bottom: deeper than 16 levels.
    picture* deepest = floater(1, 1, 2, 2, 0);
    cruiser* node = &deepest->node;
    std::vector<cruiser*> groups;
    for (int i = 0; i < 32; ++i) {
        node = group({node});
        groups.push_back(node);
    }
    picture* front = floater(3, 3, 2, 2, 0);
    add(&doc->node, node);
    add(&doc->node, &front->node);
    cruiser_iter_begin(&doc->node, false);
    // Begun with false, the iterator passes through groups without returning them, so the first
    // result is the image at the very bottom.
    EXPECT_EQ(cruiser_iter_next(), &deepest->node);
    EXPECT_EQ(deepest->node.depth, 33);
    EXPECT_EQ(cruiser_iter_next(), &front->node);
    EXPECT_EQ(cruiser_iter_next(), nullptr);
    cruiser_iter_begin_reverse(&doc->node, true);
    EXPECT_EQ(cruiser_iter_next_reverse(), &front->node);
    EXPECT_EQ(cruiser_iter_next_reverse(), groups.back());
    // Starts at 1 for the outermost group just returned; the other 31 groups and the deepest
    // floater bring it to 33.
    int seen = 1;
    while (cruiser* c = cruiser_iter_next_reverse()) {
        ++seen;
        if (c == &deepest->node) break;
    }
    EXPECT_EQ(seen, 33);
    EXPECT_EQ(iter_top_level_ancestor(&deepest->node), groups.back());
    EXPECT_EQ(iter_outermost_closed_group(&deepest->node), groups.back());
    // Groups were pushed from the inside out, so front() directly holds the deepest floater and
    // back() is the child of the document.
    EXPECT_EQ(find_cruiser_parent(doc, &deepest->node), groups.front());
    EXPECT_EQ(find_cruiser_parent(doc, &front->node), &doc->node);
    EXPECT_EQ(find_cruiser_parent(doc, groups[5]), groups[6]);
    EXPECT_EQ(top_level_ancestor(doc, &deepest->node), groups.back());
    // An item already at the top level is its own ancestor here, not null.
    EXPECT_EQ(top_level_ancestor(doc, &front->node), &front->node);
    cruiser_iter_begin_reverse(&doc->node, false);
    EXPECT_EQ(cruiser_iter_next_image_reverse(), &front->node);
    EXPECT_EQ(cruiser_iter_next_image_reverse(), &deepest->node);
    EXPECT_EQ(cruiser_iter_next_image_reverse(), nullptr);
    // Bounds of a group come from its members, through the nesting.
    EXPECT_EQ(get_cruiser_bounds(groups.back()), (Rect{1, 1, 3, 3}));
    // The offset is across, then down, and reaches the member through all the groups: top 1 + 7 =
    // 8, left 1 + 4 = 5.
    offset_cruiser_rect(groups.back(), 4, 7);
    EXPECT_EQ(deepest->node.bounds, (Rect{8, 5, 10, 7}));
}

TEST_F(floater_walks_test, AFloatersBoundsFollowItsFrisketsInTheMask) {
    picture* f = floater(100, 50, 40, 30, 0);
    EXPECT_EQ(get_cruiser_bounds(&f->node), (Rect{50, 100, 80, 140}));
    frisket* k = new_polygon_frisket(
        std::vector<FixedPoint>{{5 << 16, 6 << 16}, {10 << 16, 6 << 16}, {10 << 16, 9 << 16}}.data(), 3,
        frisket_in_mask);
    list_insert(&f->frisket_list, &k->links);
    f->mask_border_min = 0x18000;  // its feather, 1.5
    // The frisket is placed relative to the floater and the feather of 1.5 grows it by 2 whole
    // pixels: top 50 + 6 - 2 = 54, left 100 + 5 - 2 = 103, bottom 50 + 9 + 2 = 61, right 100 + 10
    // + 2 = 112.
    EXPECT_EQ(get_cruiser_bounds(&f->node), (Rect{54, 103, 61, 112}));
    // A traced frisket no longer narrows the bounds, so the whole floater counts again.
    k->flags |= frisket_traced;
    EXPECT_EQ(get_cruiser_bounds(&f->node), (Rect{50, 100, 80, 140}));
    release_picture(f);
}

TEST_F(floater_walks_test, SelectedItemsGiveTheirGrownWindowAreaAndTheFrontMost) {
    picture* doc = make_picture(200, 200);
    tree_owner owner{doc};
    doc->zoom = 0;
    current_picture = doc;
    picture* back = floater(10, 10, 20, 20, 0);
    picture* member = floater(50, 50, 10, 10, 0);
    picture* hidden_member = floater(150, 150, 10, 10, 0);
    group_cruiser* open = group({&member->node}, true);
    group_cruiser* closed = group({&hidden_member->node});
    picture* front = floater(100, 100, 10, 10, 0);
    for (cruiser* c : {&back->node, static_cast<cruiser*>(open), static_cast<cruiser*>(closed), &front->node})
        add(&doc->node, c);
    back->node.selected = member->node.selected = hidden_member->node.selected = 1;
    Rect r{};
    int16_t count = 0;
    cruiser* first = nullptr;
    ASSERT_TRUE(get_selected_items_rect(&r, &count, &first));
    EXPECT_EQ(count, 2);  // the closed group's member is no row
    EXPECT_EQ(first, &member->node);
    // Each floater grows by 2: 10 to 30 becomes 8 to 32, 50 to 60 becomes 48 to 62, and the union
    // is 8 to 62 both ways.
    EXPECT_EQ(r, (Rect{8, 8, 62, 62}));
    front->node.selected = 1;
    open->selected = 1;
    ASSERT_TRUE(get_selected_items_rect(&r, &count, &first));
    EXPECT_EQ(first, &front->node);
    EXPECT_EQ(count, 4);
    Rect g{};
    // The group was made without bounds of its own, so they are taken from its member before the
    // window area is asked for.
    update_group_bounds(open);
    floater_window_rect(doc, open, &g);
    EXPECT_EQ(g, (Rect{46, 46, 64, 64}));  // a group grows by 4
    EXPECT_TRUE(selection_has_several_items());
    EXPECT_TRUE(has_selected_top_level_group());
    EXPECT_TRUE(selection_has_group());
}

}  // namespace
