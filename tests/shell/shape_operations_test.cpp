// Operations on selected shapes through the shape menu, its dialogs, the palette's colour
// buttons and played records: path direction, compound paths, duplicate with a transform,
// the handles' drags and the transform replays, average points, colour from the palette,
// blend and align.
#include "shape_editing_fixture.h"

#include "floater/floater_handles.h"
#include "floater/floater_transform.h"
#include "floater/layer_walks.h"
#include "floater/transform_commit.h"
#include "palette/runtime/palette_tables.h"
#include "picture/tiles/tile_access.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/pict.h"
#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/time/ticks.h"
#include "platform/text/strings.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_print.h"
#include "shape/average_points.h"
#include "shape/blend.h"
#include "shape/path_direction.h"
#include "shape/palette_colour.h"
#include "shape/shape_align.h"
#include "shape/shape_operation_records.h"
#include "shape/shape_services.h"
#include "shell/commands/menu_enabling.h"
#include "ui/dialog_drawing.h"

namespace {

using namespace shape_editing;

// Runs the shape commands end to end: builds small paths at known coordinates, starts a command
// from a menu item, a dialog, a handle drag or a played script record, and compares points, undo
// codes and recorded bytes with values worked out by hand. The later fixtures for handles and for
// blends inherit the helpers defined here. Dialog input is queued before choose(), because the
// queued actions run while the modal dialog idles inside that call. Recording is likewise started
// before the command whose record is checked. Settings that outlive a command are put back in
// SetUp so that tests do not depend on their order.
class shape_operations : public shell_shape_editing {
protected:
    void SetUp() override {
        shell_shape_editing::SetUp();
        InsertMenu(GetMenu(173), hierMenu);  // Effects > Objects, for Align
        // Offsets are 16.16, so 100 << 16 is 100 pixels. The duplicate test relies on this default
        // when it expects its copy 100 right and down, and the dialog test changes it.
        duplicate_transform() = identity_transform(100 << 16, 100 << 16);
        reset_average_points();
        reset_palette_colour();
    }
    // The corners run top-left, top-right, bottom-right, bottom-left, so tests can index them as 0
    // to 3. A closed path also holds a copy of point 0 after the last one, at index 4 here.
    shape_node* square(picture* p, double l, double t, double r, double b, bool clockwise = true) {
        std::vector<FixedPoint> v{{px(l), px(t)}, {px(r), px(t)}, {px(r), px(b)}, {px(l), px(b)}};
        // Swapping the second and fourth corners reverses the direction and keeps the top-left
        // corner as the start.
        if (!clockwise) std::swap(v[1], v[3]);
        return add_path(p, v, true, shape_filled);
    }
    // The first shape listed becomes the current item, so the order of the list matters, and the
    // list must not be empty because its first entry is dereferenced. Shapes selected earlier stay
    // selected.
    static void select(picture* p, std::initializer_list<shape_node*> shapes) {
        for (shape_node* s : shapes) s->node.selected = 1;
        make_current_item(p, &(*shapes.begin())->node);
        adjust_menus();
    }
    // The menus are brought up to date first, so the answer reflects the present selection. A test
    // of whether a command refreshes the menus by itself must not use this helper.
    static bool enabled(int16_t menu, int16_t item) {
        adjust_menus();
        return menus::item_enabled(menu, item);
    }
    // The action runs after this function has returned, so the item and the text are captured by
    // value. Selecting 0 to 32767 takes in the whole field, and the typed text replaces it instead
    // of being added to it.
    static void type_into(int16_t item, const std::string& text) {
        dialogs::queue_modal_idle_action([item, text] {
            SelIText(FrontWindow(), item, 0, 32767);
            ui_test::type(text);
        });
    }
    // Queued actions run in the order they were queued, so a click that changes how typing is
    // treated has to be queued before the typing.
    static void queue_click(int16_t item) {
        dialogs::queue_modal_idle_action([item] { click_item(item); });
    }
    // Usually queued last, as Return or Escape, to accept or leave the dialog.
    static void press_key(int key) {
        dialogs::queue_modal_idle_action([key] { ui_test::special_key(key); });
    }
    // The fill's coverage of one picture pixel, rendered directly.
    static int fill_coverage(shape_node* s, int16_t x, int16_t y) {
        // The top byte of the pixel holds what is still uncovered: it starts at 255 and drops as
        // the shape is painted. A fully painted pixel ends at 0 there and gives 255, an untouched
        // one gives 0.
        uint32_t pixel = 0xFF000000u;
        // Rect takes top, left, bottom, right, so y comes before x in the one-pixel area.
        render_shape(&s->node, Rect{y, x, int16_t(y + 1), int16_t(x + 1)}, 1, &pixel, 1, 1, Rect{0, 0, 1, 1}, 0, 1);
        return 255 - int(pixel >> 24);
    }
    // Copies the positions out, so the result stays as it was when the path is edited afterwards.
    // Handles and the closing copy are left out.
    static std::vector<FixedPoint> anchors(shape_node* s) {
        std::vector<FixedPoint> v;
        for (int i = 0; i < s->point_count; ++i) v.push_back({shape_points(s)[i].x, shape_points(s)[i].y});
        return v;
    }
};

// Direction: a square drawn clockwise on screen is 1, reversed 0 and the same square; a
// curve keeps its shape backwards; one point never turns.
TEST_F(shape_operations, direction_and_reversal) {
    picture* p = open();
    shape_node* s = square(p, 10, 10, 40, 40);
    EXPECT_EQ(path_is_clockwise(s), 1);
    const std::vector<FixedPoint> before = anchors(s);
    reverse_path(s);
    EXPECT_EQ(path_is_clockwise(s), 0);
    std::vector<FixedPoint> after = anchors(s);
    ASSERT_EQ(after.size(), 4u);
    // With corners numbered from the top-left clockwise, 0 1 2 3 becomes 3 2 1 0, so the path now
    // starts at its bottom-left corner.
    for (size_t i = 0; i < 4; ++i) {  // the same corners in the other order
        EXPECT_EQ(after[i].x, before[3 - i].x);
        EXPECT_EQ(after[i].y, before[3 - i].y);
    }
    EXPECT_EQ(shape_points(s)[4].x, shape_points(s)[0].x);  // the closing copy follows
    // Reversing twice has to give back the first order, start point included.
    reverse_path(s);
    EXPECT_EQ(anchors(s)[0].x, before[0].x);

    // A curve A -> B with controls (c1, c2) runs B -> A with (c2, c1).
    shape_node* c = add_path(p, {{px(10), px(60)}, {px(50), px(60)}}, false);
    control_point* q = shape_points(c);
    // Both handles of the segment from A to B are kept in record 0, the point the segment leaves
    // from. That is why reversal has to move them to the new first record and exchange them.
    q[0].c1x = px(20), q[0].c1y = px(50), q[0].c2x = px(40), q[0].c2y = px(45);
    reverse_path(c);
    // The pointer is taken again after the call, so the checks do not depend on the points staying
    // at the same place in memory.
    q = shape_points(c);
    EXPECT_EQ(q[0].x, px(50));
    EXPECT_EQ(q[1].x, px(10));
    EXPECT_EQ(q[0].c1x, px(40));
    EXPECT_EQ(q[0].c1y, px(45));
    EXPECT_EQ(q[0].c2x, px(20));
    EXPECT_EQ(q[0].c2y, px(50));

    shape_node* one = add_path(p, {{px(5), px(5)}}, false);
    // The whole record is copied, so the byte comparison below would also notice a change in the
    // handles or the flags.
    const control_point single = shape_points(one)[0];
    reverse_path(one);
    EXPECT_EQ(std::memcmp(&single, shape_points(one), sizeof single), 0);
}

// Outer, hole and island fixed with 0 run 0, 1, 0; an open path and its children stay.
TEST_F(shape_operations, nested_orientation_alternates_and_open_paths_stay) {
    picture* p = open();
    shape_node* outer = square(p, 0, 0, 90, 90);
    shape_node* hole = square(p, 10, 10, 80, 80, false);
    shape_node* island = square(p, 20, 20, 70, 70);
    // add_path has already put these shapes in the picture's own list. The links are part of the
    // node itself, so a shape must leave one list before it enters another.
    list_remove(&hole->node.links);
    list_remove(&island->node.links);
    list_insert(&outer->node.children, &hole->node.links);
    list_insert(&hole->node.children, &island->node.links);
    // All three start the wrong way round for this call, the outer and the island at 1 and the
    // hole at 0, so each check below needs a real reversal.
    orient_nested_paths(outer, 0);
    EXPECT_EQ(path_is_clockwise(outer), 0);
    EXPECT_EQ(path_is_clockwise(hole), 1);
    EXPECT_EQ(path_is_clockwise(island), 0);

    shape_node* open_path = add_path(p, {{px(0), px(0)}, {px(30), px(0)}, {px(30), px(30)}}, false);
    shape_node* child = square(p, 5, 5, 9, 9);
    list_remove(&child->node.links);
    list_insert(&open_path->node.children, &child->node.links);
    // Full copies are compared, so a reversal of either path would show in the order of its
    // points.
    const points a = copy_of(open_path), b = copy_of(child);
    orient_nested_paths(open_path, 0);
    EXPECT_TRUE(same_points(a, open_path));
    EXPECT_TRUE(same_points(b, child));
}

// Menu 15 items 7 and 8: the small path becomes the large one's hole, counter-clockwise
// outside and clockwise inside, its inside unpainted; release puts it back after the square.
TEST_F(shape_operations, compound_path_and_release_through_the_menu) {
    picture* p = open();
    shape_node* big = square(p, 10, 10, 90, 90);
    // Drawn counter-clockwise inside a clockwise square, the opposite of what the command leaves,
    // so both paths have to be turned.
    shape_node* small = square(p, 40, 40, 60, 60, false);
    big->fill_colour = small->fill_colour = 0xFF0000;
    // Nothing is selected yet, so there is nothing to combine.
    EXPECT_FALSE(enabled(15, 7));
    // The small square is listed first and becomes the current item. The check of current_cruiser
    // further down therefore shows that the command hands that role to the outer path.
    select(p, {small, big});
    EXPECT_TRUE(enabled(15, 7));
    EXPECT_FALSE(enabled(15, 8));
    // One recording covers both the making and the release, and the two records are picked out by
    // their ids afterwards.
    start_recording();
    choose(15, 7);
    EXPECT_EQ(shapes_in(&p->node.children), 1);
    ASSERT_EQ(list_count(&big->node.children), 1);
    EXPECT_EQ(shape_of_link(big->node.children.next), small);
    EXPECT_EQ(path_is_clockwise(big), 0);
    EXPECT_EQ(path_is_clockwise(small), 1);
    EXPECT_EQ(p->current_cruiser, &big->node);
    EXPECT_EQ(big->node.selected, 1);
    EXPECT_EQ(newest_undo_code(p), 173);
    // The pixel (20, 20) lies between the two squares and (50, 50) lies inside the small one,
    // which covers 40 to 60.
    EXPECT_EQ(fill_coverage(big, 20, 20), 255);
    EXPECT_EQ(fill_coverage(big, 50, 50), 0);  // the hole

    EXPECT_TRUE(enabled(15, 8));
    choose(15, 8);
    EXPECT_EQ(newest_undo_code(p), 174);
    ASSERT_EQ(shapes_in(&p->node.children), 2);
    EXPECT_EQ(nth(p, 0), big);
    EXPECT_EQ(nth(p, 1), small);
    // The small square keeps its place on the canvas when it moves back from the child list to the
    // picture's list.
    EXPECT_EQ(small->fixed_bounds[0], px(40));
    EXPECT_TRUE(list_is_empty(&big->node.children));
    const auto recorded = recorder_done();
    const auto made = test_support::records_with_id(recorded, 173);
    ASSERT_EQ(made.size(), 1u);
    // Eight bytes is the length of a record without fields. Records with values add their fields
    // after these.
    EXPECT_EQ(made[0].size(), 8u);
    EXPECT_EQ(test_support::records_with_id(recorded, 174).size(), 1u);

    // Undo twice: two separate shapes again, as drawn.
    apply_undo(false);
    // The first undo takes back the release, so the compound path is there again. The second takes
    // back its making.
    EXPECT_EQ(list_count(&big->node.children), 1);
    apply_undo(false);
    EXPECT_EQ(shapes_in(&p->node.children), 2);
    EXPECT_TRUE(list_is_empty(&big->node.children));
    // Undo has to restore the direction as well as the nesting, because the command reversed this
    // path.
    EXPECT_EQ(path_is_clockwise(big), 1);
}

// One open path in the selection is enough to rule the command out. The played record does not
// pass through the menu, so the command has to make the same check itself.
TEST_F(shape_operations, an_open_path_leaves_compound_disabled_and_its_record_idle) {
    picture* p = open();
    shape_node* big = square(p, 10, 10, 90, 90);
    shape_node* line = add_path(p, line_of(3, 20, 30, 20), false);
    select(p, {big, line});
    EXPECT_FALSE(enabled(15, 7));
    test_support::play_script_text("make_compound_path\n");
    EXPECT_EQ(shapes_in(&p->node.children), 2);
    EXPECT_TRUE(list_is_empty(&big->node.children));
}

// Menu 15 item 11 with the default transform: an identical copy 100 right and down.
TEST_F(shape_operations, duplicate_gives_a_moved_copy_selected_in_one_step) {
    picture* p = open();
    shape_node* s = square(p, 10, 10, 30, 20);
    select(p, {s});
    EXPECT_TRUE(enabled(15, 11));
    // The count is taken before the command, so the check below catches a duplicate that records
    // its copy and its move as separate undo steps.
    const int undos = undo_count(p);
    start_recording();
    choose(15, 11);
    ASSERT_EQ(shapes_in(&p->node.children), 2);
    shape_node* copy = nth(p, 1);
    EXPECT_EQ(copy->point_count, 4);
    // Running to index 4 includes the closing copy, which has to move together with the four
    // corners.
    for (int i = 0; i <= 4; ++i) {
        EXPECT_EQ(shape_points(copy)[i].x, shape_points(s)[i].x + px(100));
        EXPECT_EQ(shape_points(copy)[i].y, shape_points(s)[i].y + px(100));
    }
    // The selection and the current item pass from the source to the copy, so a second duplicate
    // would start from the copy.
    EXPECT_EQ(copy->node.selected, 1);
    EXPECT_EQ(s->node.selected, 0);
    EXPECT_EQ(p->current_cruiser, &copy->node);
    EXPECT_EQ(undo_count(p), undos + 1);
    EXPECT_EQ(newest_undo_code(p), 202);
    const auto recs = test_support::records_with_id(recorder_done(), 202);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].size(), 8u);
    apply_undo(false);
    EXPECT_EQ(shapes_in(&p->node.children), 1);
}

// Dialog 304: scales out of 1..1000 beep and stay; the proportional box carries a new
// horizontal scale to the vertical; a quarter turn is recorded in 64 bytes and the next
// duplicate is the source turned about its centre and moved by the offsets.
TEST_F(shape_operations, the_duplicate_dialog_checks_records_and_turns_the_next_copy) {
    picture* p = open();
    shape_node* s = square(p, 10, 10, 30, 20);
    select(p, {s});
    // The beep counter keeps running across tests, so it is compared with a value read just
    // before.
    uint32_t beeps = SysBeepCount();
    type_into(5, "0");
    press_key(host::kQtKeyReturn);
    choose(15, 10);
    EXPECT_GT(SysBeepCount(), beeps);
    // Read again here, so the second refusal has to make its own beep and cannot pass on the first
    // one.
    beeps = SysBeepCount();
    type_into(5, "1001");
    press_key(host::kQtKeyReturn);
    choose(15, 10);
    EXPECT_GT(SysBeepCount(), beeps);
    transform_parameters kept;
    decompose_transform(duplicate_transform(), &kept);
    // Scales are 16.16 as well: 100 percent is 0x10000 and 50 percent is 0x8000. Neither refused
    // number may reach the stored transform.
    EXPECT_EQ(kept.h_scale, 0x10000);  // "100" was the last good text

    // The proportional box is still on, so typing 50 in the horizontal field has to halve the
    // vertical scale too. The scales are taken back out of a matrix, hence the tolerance of 2
    // units.
    type_into(5, "50");
    press_key(host::kQtKeyReturn);
    choose(15, 10);
    decompose_transform(duplicate_transform(), &kept);
    EXPECT_NEAR(kept.h_scale, 0x8000, 2);
    EXPECT_NEAR(kept.v_scale, 0x8000, 2);
    // The box has to be switched off before the typing, or 100 would be carried to the vertical
    // field as well.
    queue_click(7);  // proportional off: the vertical stays
    type_into(5, "100");
    press_key(host::kQtKeyReturn);
    choose(15, 10);
    decompose_transform(duplicate_transform(), &kept);
    EXPECT_NEAR(kept.h_scale, 0x10000, 2);
    EXPECT_NEAR(kept.v_scale, 0x8000, 2);
    // Puts the vertical scale back to 100 percent, so the next part deals with a turn and an
    // offset alone.
    type_into(6, "100");
    press_key(host::kQtKeyReturn);
    choose(15, 10);

    start_recording();
    // Items 3 and 4 take the horizontal and vertical offsets and item 8 takes the angle in
    // degrees.
    type_into(3, "5");
    type_into(4, "0");
    type_into(8, "90");
    press_key(host::kQtKeyReturn);
    choose(15, 10);
    const auto recorded = recorder_done();
    const auto recs = test_support::records_with_id(recorded, 228);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].size(), 64u);
    bool ok = false;
    const std::string text = test_support::print_script_records(recs[0]);
    EXPECT_NE(text.find("angle 90.00"), std::string::npos) << text;
    // The printed text has to carry the complete record: compiled again, it must give the same 64
    // bytes.
    EXPECT_EQ(test_support::compile_script_text(text, &ok), recs[0]);
    EXPECT_TRUE(ok);
    transform_parameters turned;
    decompose_transform(duplicate_transform(), &turned);
    // Half of pi times 65536 is 102943.7. The absolute value is compared, so this check leaves the
    // direction of the turn open.
    EXPECT_NEAR(std::abs(turned.angle), 102944, 4);  // 90 degrees in 16.16 radians

    choose(15, 11);
    ASSERT_EQ(shapes_in(&p->node.children), 2);
    shape_node* copy = nth(p, 1);
    // Centre (20, 15); a quarter turn maps (x, y) to about the centre, then 5 right.
    const FixedPoint centre{px(20), px(15)};
    // The stored transform has no centre of its own, so the expected points are found by setting
    // its source to the centre of the square and adding the centre to its offsets. The centre (20,
    // 15) itself goes to (25, 15). The comparison is exact.
    for (int i = 0; i < 4; ++i) {
        const control_point& a = shape_points(s)[i];
        const control_point& b = shape_points(copy)[i];
        FixedPoint q{a.x, a.y};
        floater_transform t = duplicate_transform();
        t.source_x = centre.x;
        t.source_y = centre.y;
        t.dest_x += centre.x;
        t.dest_y += centre.y;
        affine_map_point(t, &q);
        EXPECT_EQ(b.x, q.x);
        EXPECT_EQ(b.y, q.y);
    }
    // A quarter turn: the copy is 10 wide and 20 tall.
    EXPECT_NEAR(copy->fixed_bounds[2] - copy->fixed_bounds[0], px(10), 8);
    // The source is 20 wide and 10 tall, so a quarter turn exchanges the two sizes. A few units
    // are allowed for rounding.
    EXPECT_NEAR(copy->fixed_bounds[3] - copy->fixed_bounds[1], px(20), 8);
}

// Menu 15 item 2 and dialog 315: horizontally only, 10, 20, 40 become 70/3; vertically only,
// the mean y; the 12-byte record; a played flag of 2 is refused.
TEST_F(shape_operations, average_points_through_the_menu_and_dialog) {
    picture* p = open();
    shape_node* s = add_path(p, {{px(10), px(5)}, {px(20), px(15)}, {px(40), px(40)}}, false);
    set_current_tool(10);
    // No point is marked yet. The item stays off with one marked point on an unselected shape, and
    // comes on once three points are marked and the shape is selected.
    EXPECT_FALSE(enabled(15, 2));
    control_point* q = shape_points(s);
    q[0].flags |= point_selected;
    EXPECT_FALSE(enabled(15, 2));
    q[1].flags |= point_selected;
    q[2].flags |= point_selected;
    s->node.selected = 1;
    EXPECT_TRUE(enabled(15, 2));
    // A full copy, needed because the second dialog below works on points that the first has
    // already changed.
    const points before = copy_of(s);
    start_recording();
    queue_click(5);  // horizontally
    press_key(host::kQtKeyReturn);
    choose(15, 2);
    q = shape_points(s);
    for (int i = 0; i < 3; ++i) {
        // The mean of 10, 20 and 40 is 70/3. In 16.16 that is 4587520 / 3 = 1529173.33, cut to
        // 1529173.
        EXPECT_EQ(q[i].x, 1529173) << i;
        EXPECT_EQ(q[i].y, before[i].y);
        // The c1x handle coordinate stays where it was while its point moves.
        EXPECT_EQ(q[i].c1x, before[i].c1x);
    }
    EXPECT_EQ(newest_undo_code(p), 206);
    const auto recs = test_support::records_with_id(recorder_done(), 206);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].size(), 12u);
    EXPECT_EQ(test_support::print_script_records(recs[0]), "average_points x 1 y 0\n");

    // The x values are already equal from the first pass and have to stay so. The y values 5, 15
    // and 40 add up to 60, which gives exactly 20.
    queue_click(4);  // vertically
    press_key(host::kQtKeyReturn);
    choose(15, 2);
    q = shape_points(s);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(q[i].y, px(20)) << i;
        EXPECT_EQ(q[i].x, 1529173) << i;
    }
    // One undo takes back the vertical pass alone, so the third point returns to y 40.
    apply_undo(false);
    EXPECT_EQ(shape_points(s)[2].y, px(40));

    // Starts as true, so the false that is expected below has to come from the compiler. The flags
    // take 0 or 1.
    bool ok = true;
    test_support::compile_script_text("average_points x 2 y 0\n", &ok);
    EXPECT_FALSE(ok);
    test_support::compile_script_text("adjust_shape_handles x_apply 2 y_apply 0 x_factor 1 y_factor 1 anchor_x 0 "
                                      "anchor_y 0\n",
                                      &ok);
    EXPECT_FALSE(ok);
}

// Select All with the point tool selects every point and brings the menus up to date at once:
// Average Points is enabled without another command.
TEST_F(shape_operations, select_all_points_enables_average_points) {
    picture* p = open();
    add_path(p, {{px(10), px(5)}, {px(20), px(15)}, {px(40), px(40)}}, false);
    set_current_tool(10);
    EXPECT_FALSE(enabled(15, 2));
    choose(187, 10);
    // Asks the menu directly, because enabled() would run adjust_menus() itself and hide a command
    // that had failed to refresh the menus.
    EXPECT_TRUE(menus::item_enabled(15, 2));
}

// A closed path's closing copy follows an averaged record 0.
TEST_F(shape_operations, averaging_refreshes_the_closing_copy) {
    picture* p = open();
    shape_node* s = square(p, 10, 10, 40, 40);
    s->node.selected = 1;
    shape_points(s)[0].flags |= point_selected;
    shape_points(s)[1].flags |= point_selected;
    test_support::play_script_text("average_points x 1 y 1\n");
    // Points 0 and 1 are (10, 10) and (40, 10), so their mean is (25, 10). Point 0 moves, and its
    // copy at index 4 has to move with it or the outline would no longer close.
    EXPECT_EQ(shape_points(s)[0].x, px(25));
    EXPECT_EQ(shape_points(s)[4].x, shape_points(s)[0].x);
    EXPECT_EQ(shape_points(s)[4].y, shape_points(s)[0].y);
}

// The fill and stroke squares act on a second press within the double-click interval.
TEST_F(shape_operations, colour_from_the_palette_takes_a_double_press) {
    picture* p = open();
    shape_node* s = square(p, 10, 10, 40, 40);
    s->fill_colour = 0x0000FF;
    s->stroke_colour = 0x0000FF;
    select(p, {s});
    // The colour a double press applies. It differs from both colours of the shape, so a change to
    // either one shows.
    current_colors().current_color = 0x123456;
    // The tables have to be built before the click procedures can be looked up in them by square
    // number.
    build_palette_tables();
    object_click_proc fill_click = binding_tables().rect_program_click[fill_colour_squares[0]];
    object_click_proc stroke_click = binding_tables().rect_program_click[stroke_colour_squares[1]];
    ASSERT_NE(fill_click, nullptr);
    ASSERT_NE(stroke_click, nullptr);
    auto fill = [&] { EXPECT_TRUE(fill_click(nullptr, nullptr)); };
    auto stroke = [&] { EXPECT_TRUE(stroke_click(nullptr, nullptr)); };
    start_recording();
    fill();
    EXPECT_EQ(s->fill_colour, 0x0000FFu);
    // Moves the clock one tick past the double-click interval. The next press is too late to
    // complete a pair, counts as a new first press, and the one after it acts.
    ui_test::advance_clock(GetDblTime() + 1);
    fill();
    EXPECT_EQ(s->fill_colour, 0x0000FFu);  // too late after the first
    fill();
    EXPECT_EQ(s->fill_colour, 0x123456u);
    EXPECT_EQ(s->stroke_colour, 0x0000FFu);
    EXPECT_EQ(newest_undo_code(p), 207);
    // After the fill has acted, the stroke square still gets two presses of its own.
    stroke();
    stroke();
    EXPECT_EQ(s->stroke_colour, 0x123456u);
    EXPECT_EQ(newest_undo_code(p), 208);
    const auto recorded = recorder_done();
    // The fill square was pressed three times and has to leave a single record, since one press
    // alone changes nothing.
    EXPECT_EQ(test_support::records_with_id(recorded, 207).size(), 1u);
    EXPECT_EQ(test_support::records_with_id(recorded, 208).size(), 1u);
    // Undo takes back the stroke colour and leaves the earlier fill colour, so the two changes are
    // separate steps.
    apply_undo(false);
    EXPECT_EQ(s->stroke_colour, 0x0000FFu);
    EXPECT_EQ(s->fill_colour, 0x123456u);
}

// The records: lengths, text forms compiled back to the same bytes, quarter-turn entries.
TEST_F(shape_operations, records_print_and_compile_back) {
    struct row {
        uint16_t id;
        size_t length;
        const char* text;
    };
    // The texts are compared with the printer's output character by character, so the padding
    // matters, such as the two spaces before 2.00000. The length is 8 bytes plus the fields:
    // adjust_shape_handles has two flags of 2 bytes and four values of 4, which makes 28.
    const row rows[] = {
        {173, 8, "make_compound_path\n"},
        {174, 8, "release_compound_paths\n"},
        {202, 8, "duplicate_shapes\n"},
        {203, 28,
         "adjust_shape_handles x_apply 1 y_apply 0 x_factor  2.00000 y_factor  1.00000 anchor_x 10.00000 anchor_y "
         " 5.00000\n"},
        {204, 32,
         "rotate_shapes matrix_xx  0.00000 matrix_xy -1.00000 matrix_yx  1.00000 matrix_yy  0.00000 anchor_x "
         "20.00000 anchor_y 15.00000\n"},
        {205, 32,
         "skew_shapes matrix_xx  1.00000 matrix_xy  0.25000 matrix_yx  0.00000 matrix_yy  1.00000 anchor_x "
         "10.00000 anchor_y 40.00000\n"},
        {206, 12, "average_points x 0 y 1\n"},
        {207, 8, "shape_fill_color\n"},
        {208, 8, "shape_stroke_color\n"},
        {172, 12, "align h_just 2 v_just 0\n"},
        {209, 22, "blend perspective  0.50000 count 100 ramp_kind 3 color_space 3 arc_length 0 align_starts 1\n"},
    };
    for (const row& r : rows) {
        bool ok = false;
        const auto bytes = test_support::compile_script_text(r.text, &ok);
        ASSERT_TRUE(ok) << r.text;
        ASSERT_EQ(bytes.size(), r.length) << r.text;
        EXPECT_EQ(be::get16(&bytes[0]), r.id);
        EXPECT_EQ(test_support::print_script_records(bytes), r.text);
    }
    // A quarter turn's 2.30 entries.
    bool ok = false;
    // Row 4 is rotate_shapes. Its matrix starts at byte 8, so matrix_xy is at byte 12 and
    // matrix_yx at byte 16. In 2.30 the value 1.0 is 0x40000000. Adding 0.5 before cutting leaves
    // +1.0 exact but turns -1.0 into -0x3FFFFFFF.
    const auto turn = test_support::compile_script_text(rows[4].text, &ok);
    EXPECT_EQ(int32_t(be::get32(&turn[12])), -0x3FFFFFFF);  // -1.0 + 0.5, truncated
    EXPECT_EQ(int32_t(be::get32(&turn[16])), 0x40000000);
}

// The script list's descriptions: one descriptor a field, in order, 16-bit fields as integer
// ranges, 16.16 fields as fixed parameters with 1.0 and 0, under their labels of list 24.
TEST_F(shape_operations, records_describe_each_field_under_its_label) {
    struct seen_field {
        uint16_t kind;
        uint32_t offset, size;
        std::string label;
        uint32_t lower, upper;
    };
    // The expected descriptors of one text, in the order the handler reports them. A new field in
    // a record needs its kind and label added here.
    struct row {
        const char* text;
        std::vector<std::pair<uint16_t, int16_t>> fields;  // kind, label
        uint32_t hidden = 0;                               // leading bytes no field shows
    };
    // In the first row 13 presence flags of 2 bytes make the 26 hidden bytes. Five of them are 1,
    // at positions 1, 2, 3, 10 and 13, and the labels follow these positions: 358, 359, 360, 367
    // and 370. In the rows for handles and skew, label 348 serves the last fields together.
    const row rows[] = {
        // The presence flags of set_shape_attr are not fields: the values present are.
        {"set_shape_attr recordlist 1 1 1 0 0 0 0 0 0 1 0 0 1\nstroke 1\nstroke_color red 1 green 2 blue 3\n"
         "stroke_width 2.0\nfill_opacity 0.500\nshape_name \"Box\"\nend_shape_attributes\n",
         {{5, 358}, {15, 359}, {6, 360}, {6, 367}, {16, 370}},
         26},
        {"set_def_shape_attr stroke 1 s_color red 1 green 2 blue 3\n"
         "set_def_shape_attr2 s_width 2.0 s_opacity 1.000 cap 1 join 2 m_limit 4.0 fill 1\n"
         "set_def_shape_attr3 f_color red 4 green 5 blue 6\n"
         "set_def_shape_attr4 f_opacity 0.500 eo_fill 0 flatness 1\nend_def_shape_attr\n",
         {{5, 358}, {15, 359}, {6, 360}, {6, 361}, {5, 362}, {5, 363}, {6, 364}, {5, 365}, {15, 366}, {6, 367},
          {5, 368}, {6, 369}}},
        {"adjust_shape_handles x_apply 1 y_apply 0 x_factor 2 y_factor 1 anchor_x 10 anchor_y 20\n",
         {{5, 345}, {5, 346}, {6, 347}, {6, 348}, {6, 348}, {6, 348}}},
        {"skew_shapes matrix_xx 1 matrix_xy 0.5 matrix_yx 0 matrix_yy 1 anchor_x 3 anchor_y 4\n",
         {{6, 345}, {6, 346}, {6, 347}, {6, 348}, {6, 348}, {6, 348}}},
        {"average_points x 1 y 0\n", {{5, 106}, {5, 107}}},
        {"duplicate_shapes\n", {}},
        {"make_compound_path\n", {}},
    };
    for (const row& c : rows) {
        std::vector<seen_field> seen;
        reset_describing();
        describing().shown[0] = 1;
        // The callback captures nothing and reaches the list through this pointer.
        describing().context = &seen;
        describing().callback = [](const param_descriptor& d, int, void* context) {
            // Labels are Pascal strings with the length in byte 0, so the text starts at label +
            // 1.
            static_cast<std::vector<seen_field>*>(context)->push_back(
                {d.kind, d.address, d.size, std::string(reinterpret_cast<const char*>(d.label + 1), d.label[0]),
                 d.lower, d.upper});
            return true;
        };
        bool ok = false;
        const auto bytes = test_support::compile_script_text(c.text, &ok);
        ASSERT_TRUE(ok) << c.text;
        script_session* s = open_memory_session(bytes.data(), uint32_t(bytes.size()));
        script_record_header h;
        ASSERT_EQ(session_get_header(s, &h), 0);
        // Taken after the header has been read, so this is the address of the first byte behind
        // it, and the field offsets are counted from here.
        const uint32_t start = session_get_address(s);
        script_handler handler = handler_for_record(h);
        ASSERT_NE(handler, nullptr) << c.text;
        EXPECT_TRUE(handler(op_describe, s, &h, nullptr, 0)) << c.text;
        session_close(s);
        dispose_script_session(s);
        // The describing state outlives this pass, while its context points at a vector that ends
        // with it, so the state is cleared before the next text.
        reset_describing();
        ASSERT_EQ(seen.size(), c.fields.size()) << c.text;
        // The fields must follow one another without a gap: each expected offset is the previous
        // one plus its size, beginning after the hidden bytes.
        uint32_t at = start + c.hidden;
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].kind, c.fields[i].first) << c.text << i;
            EXPECT_EQ(seen[i].offset, at) << c.text << i;
            Str255 label;
            // The label is read from the string list itself, so the test checks which entry is
            // used and does not repeat its wording.
            GetIndString(label, 24, c.fields[i].second);
            EXPECT_EQ(seen[i].label, std::string(reinterpret_cast<const char*>(label + 1), label[0])) << c.text << i;
            EXPECT_FALSE(seen[i].label.empty()) << c.text << i;
            if (seen[i].kind == 6) {
                EXPECT_EQ(seen[i].lower, 0x10000u);
                EXPECT_EQ(seen[i].upper, 0u);
            }
            at += seen[i].size;
        }
        // The sizes have to add up to the whole record less its 8-byte header. A field left out at
        // the end shows here even when the earlier offsets agree.
        EXPECT_EQ(at, start + uint32_t(bytes.size()) - 8) << c.text;
    }
}

// The replays move the selected shapes as the drags do: a quarter turn about the centre
// turns the right side down (the drag's matrix, not its transpose); a skew keeps its anchor.
TEST_F(shape_operations, replayed_transforms_map_as_the_drags) {
    picture* p = open();
    shape_node* s = square(p, 10, 10, 30, 20);
    select(p, {s});
    test_support::play_script_text(
        "rotate_shapes matrix_xx  0.00000 matrix_xy -1.00000 matrix_yx  1.00000 matrix_yy  0.00000 anchor_x "
        "20.00000 anchor_y 15.00000\n");
    // (30, 10) - centre = (10, -5) -> (5, 10): (25, 25).
    EXPECT_NEAR(shape_points(s)[1].x, px(25), 2);
    EXPECT_NEAR(shape_points(s)[1].y, px(25), 2);
    EXPECT_EQ(newest_undo_code(p), 204);
    // Puts the square back, since the skew below is worked out from its first position.
    apply_undo(false);
    EXPECT_EQ(shape_points(s)[1].x, px(30));

    test_support::play_script_text(
        "skew_shapes matrix_xx  1.00000 matrix_xy  0.50000 matrix_yx  0.00000 matrix_yy  1.00000 anchor_x "
        "10.00000 anchor_y 20.00000\n");
    EXPECT_EQ(shape_points(s)[3].x, px(10));  // (left, bottom) stays
    // The top-left corner is 10 above the anchor (10, 20), so x becomes 10 + 0.5 * -10 = 5.
    EXPECT_EQ(shape_points(s)[0].x, px(5));   // the top leans left
    EXPECT_EQ(newest_undo_code(p), 205);

    // Works on the skewed shape, which is not undone first. The bottom corners still have x 10 and
    // 30, because the skew was anchored on their line.
    test_support::play_script_text(
        "adjust_shape_handles x_apply 1 y_apply 0 x_factor  2.00000 y_factor  3.00000 anchor_x 10.00000 anchor_y "
        " 0.00000\n");
    EXPECT_EQ(shape_points(s)[3].x, px(10));
    // The corner is 20 from the anchor, doubled to 40: x = 10 + 40 = 50.
    EXPECT_EQ(shape_points(s)[2].x, px(50));
    // The record carries a y_factor of 3 and an anchor_y of 0, which would put this corner at y 60
    // if the factor were used.
    EXPECT_EQ(shape_points(s)[2].y, px(20));  // y not applied
    EXPECT_EQ(newest_undo_code(p), 203);
}

}  // namespace

namespace {

// Drags the handles around one selected square and plays the recording of each drag back. Tool and
// sub-tool are set after the selection, and the square spans x 10 to 30 and y 10 to 20, which is
// where the tests take hold of its corners and sides.
class shape_handles : public shape_operations {
protected:
    // Tool 7, sub-tool 0, one square 10..30 by 10..20 selected and current.
    shape_node* ready(picture* p) {
        shape_node* s = square(p, 10, 10, 30, 20);
        select(p, {s});
        set_current_tool(7);
        set_tool7_variant(0);
        return s;
    }
    // Undoes the drag and plays its recording: the same points within 2/65536.
    void replays_the_same(picture* p, shape_node* s, uint16_t id) {
        // The dragged points are copied before the undo. The recording has to be closed before it
        // is played, and the replay leaves the shape changed again, so a caller that goes on needs
        // one more undo.
        const points dragged = copy_of(s);
        const auto recorded = recorder_done();
        ASSERT_EQ(test_support::records_with_id(recorded, id).size(), 1u);
        apply_undo(false);
        test_support::play_script_bytes(recorded);
        // The copy includes the closing record, hence the one extra. The comparison below covers
        // the points before it.
        ASSERT_EQ(int(dragged.size()), s->point_count + 1);
        for (int i = 0; i < s->point_count; ++i) {
            EXPECT_NEAR(shape_points(s)[i].x, dragged[size_t(i)].x, 2) << i;
            EXPECT_NEAR(shape_points(s)[i].y, dragged[size_t(i)].y, 2) << i;
        }
        (void)p;
    }
};

// The drag widens the square from 20 to 30, a factor of 1.5 from the left side, so the left
// corners and all heights stay.
TEST_F(shape_handles, the_right_side_changes_only_widths) {
    picture* p = open();
    shape_node* s = ready(p);
    start_recording();
    drag(p, 30, 15, 40, 15);
    EXPECT_EQ(newest_undo_code(p), 203);
    EXPECT_EQ(shape_points(s)[0].x, px(10));
    EXPECT_EQ(shape_points(s)[1].x, px(40));
    EXPECT_EQ(shape_points(s)[2].y, px(20));
    EXPECT_EQ(shape_points(s)[0].y, px(10));
    replays_the_same(p, s, 203);
}

// The corner is pulled to 40 wide and 15 tall, factors of 2 and 1.5. With shift both axes take 2,
// so the bottom lands at 10 + 2 * 10 = 30 and not at the mouse's 25.
TEST_F(shape_handles, shift_on_a_corner_keeps_proportions) {
    picture* p = open();
    shape_node* s = ready(p);
    start_recording();
    drag(p, 30, 20, 50, 25, shiftKey);
    EXPECT_EQ(shape_points(s)[2].x, px(50));
    EXPECT_EQ(shape_points(s)[2].y, px(30));  // twice as tall as well
    EXPECT_EQ(shape_points(s)[0].x, px(10));
    const auto bytes = recorder_done();
    const auto recs = test_support::records_with_id(bytes, 203);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].size(), 28u);
    EXPECT_NE(test_support::print_script_records(recs[0]).find("x_apply 1 y_apply 1 x_factor  2.00000 y_factor  2.00000"),
              std::string::npos);
}

// The same modifier does two things depending on the handle. From the centre (20, 15) the corner
// goes from (10, -5) to (5, 10), which is a quarter turn at equal distance.
TEST_F(shape_handles, command_on_a_corner_turns_and_on_a_side_skews) {
    picture* p = open();
    shape_node* s = ready(p);
    start_recording();
    // The top-right corner (30, 10) about the centre (20, 15) a quarter turn round to (25, 25).
    drag(p, 30, 10, 25, 25, cmdKey);
    EXPECT_EQ(newest_undo_code(p), 204);
    // A tolerance of 0x800 is 1/32 of a pixel, wider than for the skews, which are checked exactly
    // below.
    EXPECT_NEAR(shape_points(s)[1].x, px(25), 0x800);
    EXPECT_NEAR(shape_points(s)[1].y, px(25), 0x800);
    replays_the_same(p, s, 204);
    // The replay has turned the square again, so this undo brings back the upright one for the
    // next drag.
    apply_undo(false);

    start_recording();
    drag(p, 30, 15, 30, 25, cmdKey);  // the right side down by 10: the top leans
    EXPECT_EQ(newest_undo_code(p), 205);
    // The left side is the anchor: it stays at y 10 while the right side moves from 10 to 20.
    EXPECT_EQ(shape_points(s)[0].y, px(10));
    EXPECT_EQ(shape_points(s)[1].y, px(20));
    EXPECT_EQ(shape_points(s)[1].x, px(30));
    replays_the_same(p, s, 205);
    apply_undo(false);

    // The left side: the anchor is (right, top), so the record replays exactly.
    start_recording();
    drag(p, 10, 15, 10, 5, cmdKey);
    // Now the right side is the anchor and the left goes up by 10, from y 10 to 0.
    EXPECT_EQ(shape_points(s)[0].y, px(0));
    EXPECT_EQ(shape_points(s)[1].y, px(10));
    replays_the_same(p, s, 205);
}

// A flat line has no height to scale: that axis keeps 1.0 instead of dividing by zero.
TEST_F(shape_handles, an_axis_of_no_extent_keeps_its_size) {
    picture* p = open();
    shape_node* line = add_path(p, {{px(10), px(30)}, {px(50), px(30)}}, false);
    select(p, {line});
    set_current_tool(7);
    set_tool7_variant(0);
    // Takes the line's end, where the width grows from 40 to 50. The mouse also moves 10 down,
    // which must have no effect because the height is 0.
    drag(p, 50, 30, 60, 40);
    EXPECT_EQ(newest_undo_code(p), 203);
    EXPECT_EQ(shape_points(line)[1].x, px(60));
    EXPECT_EQ(shape_points(line)[1].y, px(30));
    EXPECT_EQ(shape_points(line)[0].y, px(30));
}

// Finds handles by window position, so picture coordinates are converted first. The results are
// 16.16, and shifting by 16 gives the whole pixels a Point takes, vertical first.
TEST_F(shape_handles, the_handles_show_and_set_the_cursor) {
    picture* p = open();
    ready(p);
    int16_t handle = -1;
    FixedPoint window{};
    image_to_window_fixed(p, {px(30), px(15)}, &window);
    EXPECT_TRUE(find_transform_handle(Point{int16_t(window.y >> 16), int16_t(window.x >> 16)}, &handle));
    // Number 5 is the middle of the right side, and number 0, checked next, is the bottom-left
    // corner.
    EXPECT_EQ(handle, 5);
    image_to_window_fixed(p, {px(10), px(20)}, &window);
    EXPECT_TRUE(find_transform_handle(Point{int16_t(window.y >> 16), int16_t(window.x >> 16)}, &handle));
    EXPECT_EQ(handle, 0);
    // Marks the whole window for drawing, and run_updates() then paints it, so the pixel read
    // below comes from a fresh draw.
    InvalRect(&w->portRect);
    run_updates();
    // Draw step 4 paints the handle squares in XOR over the white canvas.
    EXPECT_NE(shown(p, 30, 15), kWhite);
}

// Blend through menu 15 item 17 and dialog 303, and played blend records.
class shape_blends : public shape_operations {
protected:
    void SetUp() override {
        shape_operations::SetUp();
        // The dialog's settings last from one use to the next. The first test counts on the
        // defaults, with arc length on, so that its click turns it off.
        reset_blend();
    }
    // Counts from 0 and does not check the index, so it has to be less than the number of
    // children: the list runs in a circle and would continue at its head. The cast works because
    // the links are at the start of the node.
    static shape_node* member(cruiser* g, int i) {
        list_node* n = g->children.next;
        while (i--) n = n->next;
        return as_shape(reinterpret_cast<cruiser*>(n));
    }
    // The walk ends when it is back at the list's own head. It returns null when there is no
    // group, which the tests use to show that nothing was blended.
    static cruiser* first_group(picture* p) {
        for (list_node* n = p->node.children.next; n != &p->node.children; n = n->next)
            if (reinterpret_cast<cruiser*>(n)->type == cruiser_group) return reinterpret_cast<cruiser*>(n);
        return nullptr;
    }
};

// Point 0 goes from x 10 to 60, so the three steps have it at 22.5, 35 and 47.5. The bottom goes
// from y 20 to 80 and gives 35, 50 and 65.
TEST_F(shape_blends, two_rectangles_give_three_even_steps) {
    picture* p = open();
    shape_node* a = square(p, 10, 10, 20, 20);
    shape_node* b = square(p, 60, 50, 90, 80);
    select(p, {a, b});
    EXPECT_TRUE(enabled(15, 17));
    start_recording();
    type_into(4, "3");
    queue_click(14);  // arc length off
    press_key(host::kQtKeyReturn);
    choose(15, 17);
    cruiser* g = first_group(p);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(list_count(&g->children), 3);
    EXPECT_EQ(newest_undo_code(p), 209);
    // Walking back meets b first; its pair runs from a towards b: t = 1/4, 1/2, 3/4.
    for (int i = 0; i < 3; ++i) {
        const double t = (i + 1) / 4.0;
        const shape_node* m = member(g, i);
        const control_point& q0 = shape_points(a)[0];
        const control_point& p0 = shape_points(b)[0];
        EXPECT_NEAR(shape_points(m)[0].x, q0.x + (p0.x - q0.x) * t, 4) << i;
        EXPECT_NEAR(shape_points(m)[2].y, shape_points(a)[2].y + (shape_points(b)[2].y - shape_points(a)[2].y) * t, 4)
            << i;
    }
    const auto recs = test_support::records_with_id(recorder_done(), 209);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].size(), 22u);
    // The dialog was given the count and the arc-length click, so the other values printed here
    // are the defaults that reset_blend() set.
    EXPECT_EQ(test_support::print_script_records(recs[0]),
              "blend perspective  1.00000 count 3 ramp_kind 1 color_space 1 arc_length 0 align_starts 1\n");
    // The whole group goes in one undo, however many steps it holds.
    apply_undo(false);
    EXPECT_EQ(first_group(p), nullptr);
}

// The count may be at most 100. Return is refused with a beep and leaves the dialog open, so
// Escape is queued behind it to end the dialog and let choose() return.
TEST_F(shape_blends, out_of_range_numbers_keep_the_dialog_open) {
    picture* p = open();
    shape_node* a = square(p, 10, 10, 20, 20);
    shape_node* b = square(p, 60, 50, 90, 80);
    select(p, {a, b});
    const uint32_t beeps = SysBeepCount();
    type_into(4, "101");
    press_key(host::kQtKeyReturn);  // refused: the dialog stays
    press_key(host::kQtKeyEscape);
    choose(15, 17);
    EXPECT_GT(SysBeepCount(), beeps);
    EXPECT_EQ(first_group(p), nullptr);
}

// Three selected shapes are blended in neighbouring pairs, so they give two groups and not one.
// The second picture then blends a single pair several ways.
TEST_F(shape_blends, three_items_stroke_growth_colour_spaces_and_perspective) {
    picture* p = open();
    shape_node* a = square(p, 10, 10, 20, 20);
    shape_node* b = square(p, 40, 10, 50, 20);
    shape_node* c = square(p, 70, 10, 80, 20);
    select(p, {a, b, c});
    test_support::play_script_text(
        "blend perspective  1.00000 count 2 ramp_kind 1 color_space 1 arc_length 0 align_starts 0\n");
    int groups = 0;
    for (list_node* n = p->node.children.next; n != &p->node.children; n = n->next)
        groups += reinterpret_cast<cruiser*>(n)->type == cruiser_group;
    EXPECT_EQ(groups, 2);

    // A stroked and an unstroked shape: widths grow from 0; red to blue by the hue.
    picture* q = open();
    shape_node* red = square(q, 10, 10, 20, 20);
    shape_node* blue = square(q, 60, 10, 70, 20);
    red->fill_colour = 0xFF0000;
    blue->fill_colour = 0x0000FF;
    blue->shape_flags |= shape_stroked;
    blue->stroke_width = px(4);
    select(q, {red, blue});
    test_support::play_script_text(
        "blend perspective  1.00000 count 1 ramp_kind 1 color_space 2 arc_length 0 align_starts 0\n");
    cruiser* g = first_group(q);
    ASSERT_NE(g, nullptr);
    shape_node* mid = member(g, 0);
    // The unstroked shape counts as having width 0, so halfway to 4 is 2. The step itself is
    // stroked.
    EXPECT_EQ(mid->stroke_width, px(2));
    EXPECT_TRUE(mid->shape_flags & shape_stroked);
    EXPECT_FALSE(red->shape_flags & shape_stroked);  // the flag set for the blend is taken back
    // Colour space 2 goes from red to blue by way of green, so halfway green is the strongest
    // part. Space 3, tried below, takes the other way round through magenta, where green is the
    // weakest.
    const uint32_t green = mid->fill_colour;
    EXPECT_GT(green >> 8 & 0xFF, green >> 16 & 0xFF);
    EXPECT_GT(green >> 8 & 0xFF, green & 0xFF);
    const uint32_t magenta = lerp_color(0xFF0000, 0x0000FF, 0x8000, 3);
    EXPECT_LT(magenta >> 8 & 0xFF, magenta >> 16 & 0xFF);
    EXPECT_LT(magenta >> 8 & 0xFF, magenta & 0xFF);

    // Perspective 4.0 at t = 0.5: ln(2.5) / ln(4) of the way.
    apply_undo(false);
    // The earlier blend has been undone first, or first_group() could return its group instead of
    // the new one.
    test_support::play_script_text(
        "blend perspective  4.00000 count 1 ramp_kind 1 color_space 1 arc_length 0 align_starts 0\n");
    g = first_group(q);
    ASSERT_NE(g, nullptr);
    // The 2.5 is 1 + (4 - 1) * 0.5. The ratio is about 0.661, so x is near 43 where an even blend
    // would give 35.
    const double r = std::log(2.5) / std::log(4.0);
    EXPECT_NEAR(shape_points(member(g, 0))[0].x, px(10 + (60 - 10) * r), 8);
}

// Refusals are checked by counting the picture's items, since a blend that succeeds adds one group
// to that list.
TEST_F(shape_blends, a_shape_with_a_group_or_two_depths_cannot_blend) {
    picture* p = open();
    shape_node* a = square(p, 10, 10, 20, 20);
    cruiser* g = new_group_cruiser();
    ASSERT_NE(g, nullptr);
    list_insert(p->node.children.prev, &g->links);
    shape_node* inside = square(p, 40, 10, 50, 20, true);
    // The square is moved from the picture's list into the group, and the group's bounds are then
    // worked out again to include it.
    list_remove(&inside->node.links);
    list_insert(g->children.prev, &inside->node.links);
    update_group_bounds(g);
    g->selected = 1;
    select(p, {a});
    EXPECT_FALSE(enabled(15, 17));
    test_support::play_script_text(
        "blend perspective  1.00000 count 3 ramp_kind 1 color_space 1 arc_length 0 align_starts 0\n");
    // The shape and the group, with nothing added.
    EXPECT_EQ(list_count(&p->node.children), 2);
    // Different point counts are refused without arc-length matching.
    picture* q = open();
    shape_node* four = square(q, 10, 10, 20, 20);
    shape_node* three = add_path(q, {{px(40), px(10)}, {px(50), px(10)}, {px(45), px(20)}}, true, shape_filled);
    select(q, {four, three});
    test_support::play_script_text(
        "blend perspective  1.00000 count 3 ramp_kind 1 color_space 1 arc_length 0 align_starts 0\n");
    EXPECT_EQ(list_count(&q->node.children), 2);
    // With arc-length matching they blend.
    test_support::play_script_text(
        "blend perspective  1.00000 count 3 ramp_kind 1 color_space 1 arc_length 1 align_starts 1\n");
    // The two sources stay and one group is added.
    EXPECT_EQ(list_count(&q->node.children), 3);
}

// The first square already has a corner at the bottom, and its start moves to (40, 40) with the
// count unchanged. The second path starts at its bottom-left corner and gets a new point at (25,
// 40), so its closing copy moves from index 4 to 5.
TEST_F(shape_blends, align_starts_moves_the_start_to_the_lowest_point) {
    picture* p = open();
    shape_node* tl = square(p, 10, 10, 40, 40);  // drawn from its top-left, clockwise
    align_path_starts(&tl->node);
    EXPECT_EQ(shape_points(tl)[0].x, px(40));
    EXPECT_EQ(shape_points(tl)[0].y, px(40));
    EXPECT_EQ(tl->point_count, 4);
    shape_node* bl = add_path(p, {{px(10), px(40)}, {px(10), px(10)}, {px(40), px(10)}, {px(40), px(40)}}, true);
    align_path_starts(&bl->node);
    ASSERT_EQ(bl->point_count, 5);  // the bottom edge split at its middle
    EXPECT_EQ(shape_points(bl)[0].x, px(25));
    EXPECT_EQ(shape_points(bl)[0].y, px(40));
    EXPECT_EQ(shape_points(bl)[5].x, px(25));
}

// Align through menu 173 item 2 and dialog 308.
TEST_F(shape_operations, align_left_centres_right_and_leave) {
    picture* p = open();
    shape_node* a = square(p, 10, 10, 20, 20);
    shape_node* b = square(p, 40, 30, 60, 50);
    adjust_menus();
    select(p, {a, b});
    EXPECT_TRUE(enabled(173, 2));
    struct row {
        int16_t h_item;
        double a_left, b_left;
    };
    // The common box runs from x 10 to 60. Left edges go to 10. Centres go to 35, which puts the
    // 10-wide square at 30 and the 20-wide one at 25. Right edges at 60 give 50 and 40.
    const row rows[] = {{3, 10, 10}, {4, 30, 25}, {5, 50, 40}};
    for (const row& r : rows) {
        queue_click(r.h_item);
        queue_click(10);  // vertically: leave
        press_key(host::kQtKeyReturn);
        start_recording();
        choose(173, 2);
        EXPECT_EQ(a->fixed_bounds[0], px(r.a_left)) << r.h_item;
        EXPECT_EQ(b->fixed_bounds[0], px(r.b_left)) << r.h_item;
        EXPECT_EQ(a->fixed_bounds[1], px(10));
        EXPECT_EQ(b->fixed_bounds[1], px(30));
        EXPECT_EQ(newest_undo_code(p), 172);
        // Items 3, 4 and 5 stand for 0, 1 and 2 across, and 3 stands for leave, so the pictures
        // are 136, 140 and 144.
        EXPECT_EQ(align_preview_picture(), 133 + 4 * (r.h_item - 3) + 3);
        const auto recs = test_support::records_with_id(recorder_done(), 172);
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_EQ(recs[0].size(), 12u);
        // Each row starts from the first positions again, as the expected values are worked out
        // from those.
        apply_undo(false);
        EXPECT_EQ(a->fixed_bounds[0], px(10));
        EXPECT_EQ(b->fixed_bounds[0], px(40));
    }
    // Here 3 leaves the horizontal positions and 2 aligns the bottoms: the lowest is 50, so the
    // small square moves down to it.
    test_support::play_script_text("align h_just 3 v_just 2\n");
    EXPECT_EQ(a->fixed_bounds[3], px(50));
    EXPECT_EQ(b->fixed_bounds[3], px(50));
    EXPECT_EQ(a->fixed_bounds[0], px(10));
}

// A curve whose handles reach out widens the common box but moves by its outline.
TEST_F(shape_operations, align_counts_handles_in_the_box_but_moves_by_the_outline) {
    picture* p = open();
    shape_node* curve = add_path(p, {{px(20), px(30)}, {px(40), px(30)}}, false);
    shape_points(curve)[0].c1x = px(5);
    shape_points(curve)[0].c1y = px(30);
    // The handle was written straight into the point, so the stored bounds have to be worked out
    // again before the alignment uses them.
    compute_shape_bounds(curve);
    shape_node* box = square(p, 60, 10, 70, 20);
    select(p, {curve, box});
    test_support::play_script_text("align h_just 0 v_just 3\n");
    // The curve's points begin at x 20, so a common left of 5 can come from the handle alone.
    EXPECT_EQ(box->fixed_bounds[0], px(5));  // the handle's reach is the common left
    EXPECT_NEAR(curve->fixed_bounds[0], px(5), 2);  // moved by its outline
    EXPECT_LT(shape_points(curve)[0].c1x, px(5));  // its handle now reaches past the box
}

}  // namespace

namespace {

// An image floater of 20 by 20 at (left, top) whose pixels are hidden (fourth byte 255)
// outside rows and columns 5 to 14, or everywhere.
picture* add_image_floater(picture* p, int16_t left, int16_t top, bool any_visible) {
    picture* f = new_picture(20, 20);
    if (!f) return nullptr;
    for (int16_t y = 0; y < 20; ++y) {
        uint32_t row[20];
        // Columns and rows 5 to 14 get a fourth byte of 0 and show their colour. The others get
        // 255 and are hidden.
        for (int16_t x = 0; x < 20; ++x)
            row[x] = any_visible && x >= 5 && x < 15 && y >= 5 && y < 15 ? 0x00336699u : 0xFF000000u;
        write_tile_row(&f->canvas, y, 0, 20, row);
    }
    f->node.bounds = Rect{top, left, int16_t(top + 20), int16_t(left + 20)};
    f->node.visible = 1;
    f->node.selected = 1;
    // Inserting before the head of the circular list puts the floater at its end.
    list_insert(p->node.children.prev, &f->node.links);
    return f;
}

TEST_F(shape_operations, image_floaters_align_by_their_visible_pixels) {
    picture* p = open();
    shape_node* s = square(p, 10, 10, 20, 20);
    // The rectangle starts at x 40, but its first 5 columns are hidden, so what can be seen starts
    // at 45.
    picture* seen = add_image_floater(p, 40, 10, true);
    ASSERT_NE(seen, nullptr);
    select(p, {s});
    test_support::play_script_text("align h_just 0 v_just 3\n");
    // The common left is the square's 10, so the floater moves by 10 - 45 = -35, and its rectangle
    // goes from 40 to 5.
    EXPECT_EQ(seen->node.bounds.left, 5);  // its visible left (45) moved onto 10
    EXPECT_EQ(s->fixed_bounds[0], px(10));
    apply_undo(false);
    EXPECT_EQ(seen->node.bounds.left, 40);

    // Takes the first floater out of the selection, so that it has no part in the second
    // alignment.
    seen->node.selected = 0;
    picture* hidden = add_image_floater(p, 40, 10, false);
    ASSERT_NE(hidden, nullptr);
    test_support::play_script_text("align h_just 0 v_just 3\n");
    EXPECT_EQ(hidden->node.bounds.left, 10);  // no visible pixel: by its rectangle
}

}  // namespace

namespace {

// The preview shows picture 133 + 4h + v: left edges and left alone down put the first box
// at the left of the preview; right edges move it to the right.
TEST_F(shape_operations, the_align_preview_shows_the_choice) {
    picture* p = open();
    shape_node* a = square(p, 10, 10, 20, 20);
    shape_node* b = square(p, 40, 30, 60, 50);
    select(p, {a, b});
    // Tries left and right edges, the two choices that put the first box at opposite ends of the
    // preview.
    for (int16_t h : {0, 2}) {
        ASSERT_NE(GetPicture(int16_t(133 + 4 * h + 3)), nullptr);
        uint32_t left = 0, right = 0;
        queue_click(int16_t(3 + h));
        queue_click(10);
        // Captures by reference to bring the two pixels out of the dialog. That works because
        // choose() runs the action before the variables go out of scope.
        dialogs::queue_modal_idle_action([&] {
            DialogPtr d = FrontWindow();
            const Rect box = dialog_item_box(d, 11);
            // The mask drops the top byte and leaves the colour, so black compares as 0 and white
            // as 0xFFFFFF.
            left = ui_test::window_pixel(d, Point{int16_t(box.top + 10), int16_t(box.left + 6)}) & 0xFFFFFF;
            right = ui_test::window_pixel(d, Point{int16_t(box.top + 10), int16_t(box.right - 6)}) & 0xFFFFFF;
        });
        // Escape comes after the pixels have been read. The test is about what the dialog draws,
        // so it is left without accepting the choice.
        press_key(host::kQtKeyEscape);
        choose(173, 2);
        EXPECT_EQ(left, h == 0 ? 0u : 0xFFFFFFu) << h;
        EXPECT_EQ(right, h == 2 ? 0u : 0xFFFFFFu) << h;
    }
}

}  // namespace
