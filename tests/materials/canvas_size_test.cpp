// Canvas size from the canvas menu and from scripts: the document with its floaters, a
// floating group and its subgroups, and the cases that do nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "floater/layer_tree_fixture.h"
#include "floater/layer_walks.h"
#include "palette/runtime/palette_tables.h"
#include "platform/dialogs/dialogs.h"
#include "selection/selection_state.h"
#include "platform/qt/qt_host.h"
#include "selection/selection_document_fixture.h"
#include "shape/shape_buffers.h"
#include "shape/shape_creation.h"
#include "shape/shape_node.h"
#include "ui/alerts.h"

namespace {

using namespace selection_test;

class canvas_size : public selection_document_fixture {
protected:
    static void set_field(int16_t item, const char* text) {
        Str255 t{};
        t[0] = uint8_t(std::strlen(text));
        std::memcpy(t + 1, text, t[0]);
        set_item_text(FrontWindow(), item, t);
    }
};

TEST_F(canvas_size, TheMenuAddsMarginsMovesTheFloatersAndRecords) {
    picture* p = open(20, 10);
    layer_test::tree_owner owner{p};
    picture* f = layer_test::floater(2, 3, 4, 4, 0x00112233);
    layer_test::add(&p->node, &f->node);
    const pixels before = canvas_of(p);
    start_recording();
    dialogs::queue_modal_idle_action([] {
        set_field(5, "10");
        ui_test::special_key(host::kQtKeyReturn);
    });
    do_menu_command(pack_menu_choice(174, 2), 0);
    EXPECT_EQ(p->height, 20);
    EXPECT_EQ(p->width, 20);
    EXPECT_EQ(f->node.bounds.top, 13);
    EXPECT_EQ(f->node.bounds.left, 2);
    EXPECT_EQ(at(p, 4, 15), before[size_t(5) * 20 + 4]);
    const bytes record = recorded_bytes();
    EXPECT_EQ(record.size(), 16u);
    EXPECT_EQ(test_support::print_script_records(record), "canvas_size add_top 10 add_left 0 add_bottom 0 add_right 0\n");

    // Margins of 0 still run (an undo step) and are recorded.
    start_recording();
    play("canvas_size add_top 0 add_left 0 add_bottom 0 add_right 0\n");
    EXPECT_EQ(recorded_text(), "canvas_size add_top 0 add_left 0 add_bottom 0 add_right 0\n");
    EXPECT_EQ(p->height, 20);
    ASSERT_NE(newest_undo_record(p), nullptr);
    EXPECT_EQ(newest_undo_record(p)->command_id, 135);
}

TEST_F(canvas_size, AFloatingGroupGrowsEveryImageFloaterInItAsOneUndoStep) {
    picture* p = open(40, 40);
    layer_test::tree_owner owner{p};
    picture* a = layer_test::floater(2, 2, 5, 4, 0x00FF0000);
    picture* b = layer_test::floater(20, 10, 6, 3, 0x0000FF00);
    group_cruiser* inner = layer_test::group({&b->node});
    group_cruiser* outer = layer_test::group({&a->node, inner});
    layer_test::add(&p->node, outer);
    update_group_bounds(inner);
    update_group_bounds(outer);
    set_current_cruiser(p, outer);
    test_support::float_rect(p, outer->bounds);
    start_recording();
    play("canvas_size add_top 1 add_left 2 add_bottom 3 add_right 4\n");
    EXPECT_EQ(recorded_text(), "canvas_size add_top 1 add_left 2 add_bottom 3 add_right 4\n");
    // Each floater is a new one, 6 wider and 4 taller, its old top-left 2 right and 1 down.
    picture* a2 = as_picture(reinterpret_cast<cruiser*>(outer->children.next));
    picture* b2 = as_picture(reinterpret_cast<cruiser*>(inner->children.next));
    EXPECT_EQ(a2->width, 11);
    EXPECT_EQ(a2->height, 8);
    EXPECT_EQ(b2->width, 12);
    EXPECT_EQ(b2->height, 7);
    EXPECT_EQ(a2->node.bounds, (Rect{1, 0, 9, 11}));
    EXPECT_EQ(b2->node.bounds, (Rect{9, 18, 16, 30}));
    EXPECT_EQ(outer->bounds, (Rect{1, 0, 16, 30}));
    EXPECT_EQ(p->node.bounds, outer->bounds);
    ASSERT_NE(newest_undo_record(p), nullptr);
    EXPECT_EQ(newest_undo_record(p)->command_id, 152);
    apply_undo(false);
    EXPECT_EQ(reinterpret_cast<cruiser*>(outer->children.next), &a->node);
    EXPECT_EQ(reinterpret_cast<cruiser*>(inner->children.next), &b->node);
    EXPECT_EQ(a->width, 5);
}

TEST_F(canvas_size, WetPaintAFrameStackAndANegativeMarginChangeNothing) {
    picture* p = open(20, 10);
    start_recording();
    p->wet_paint_on = 1;
    alert_log_clear();
    play("canvas_size add_top 5 add_left 0 add_bottom 0 add_right 0\n");
    p->wet_paint_on = 0;
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().number, 330);
    EXPECT_EQ(p->height, 10);

    int stand_in = 0;
    p->movie_frames = &stand_in;
    play("canvas_size add_top 5 add_left 0 add_bottom 0 add_right 0\n");
    p->movie_frames = nullptr;
    EXPECT_EQ(p->height, 10);
    EXPECT_TRUE(recorded_bytes().empty());

    bool ok = true;
    test_support::compile_script_text("canvas_size add_top -1 add_left 0 add_bottom 0 add_right 0\n", &ok);
    EXPECT_FALSE(ok);
}

TEST_F(canvas_size, AShapeAsTheCurrentNodeDoesNothing) {
    picture* p = open(30, 20);
    layer_test::tree_owner owner{p};
    ASSERT_TRUE(alloc_flatten_buffers());
    init_shape_raster_buffers();
    const Rect box{2, 2, 12, 12};
    shape_node* shape = make_shape_node(&box, shape_type_rectangle, 4, shape_filled);
    ASSERT_NE(shape, nullptr);
    compute_shape_bounds(shape);
    list_insert(p->node.children.prev, &shape->node.links);
    shape->node.selected = 1;
    set_current_cruiser(p, &shape->node);
    test_support::float_rect(p, shape->node.bounds);
    const Rect before = shape->node.bounds;
    start_recording();
    play("canvas_size add_top 5 add_left 5 add_bottom 5 add_right 5\n");
    EXPECT_EQ(shape->node.bounds, before);
    EXPECT_EQ(p->height, 20);
    EXPECT_TRUE(list_is_empty(&p->undo_list));
    EXPECT_TRUE(recorded_bytes().empty());
}

}  // namespace

namespace {

// The floater palette's canvas button (18): with a floater selection, the current floater's
// canvas-size dialog is asked for it; without one the document keeps its size.
TEST_F(canvas_size, TheFloaterPalettesCanvasButtonGrowsTheCurrentFloater) {
    picture* p = open(40, 40);
    layer_test::tree_owner owner{p};
    picture* f = layer_test::floater(2, 3, 4, 4, 0x00112233);
    layer_test::add(&p->node, &f->node);
    build_palette_tables();
    action_proc canvas_button = binding_tables().push_button_action[18];
    ASSERT_NE(canvas_button, nullptr);
    // The dialog, when it is asked for, counts and is cancelled.
    int asked = 0;
    dialogs::queue_modal_idle_action([&asked] {
        ++asked;
        ui_test::special_key(host::kQtKeyEscape);
    });
    canvas_button();  // no floater selection: nothing is asked
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(p->height, 40);

    f->node.selected = 1;  // a floater selection: the current floater is selected
    set_current_cruiser(p, &f->node);
    test_support::float_rect(p, f->node.bounds);
    canvas_button();  // asked for the floater, cancelled: nothing changes
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(f->height, 4);

    // Two rows on top (field 5): the floater is a new node in the old one's place and the
    // current one, two taller, its bounds grown upwards; the document keeps its size.
    dialogs::queue_modal_idle_action([&asked] {
        ++asked;
        set_field(5, "2");
        ui_test::special_key(host::kQtKeyReturn);
    });
    canvas_button();
    EXPECT_EQ(asked, 2);
    cruiser* grown = p->current_cruiser;
    ASSERT_NE(grown, nullptr);
    ASSERT_EQ(grown->type, cruiser_picture);
    EXPECT_EQ(as_picture(grown)->height, 6);
    EXPECT_EQ(as_picture(grown)->width, 4);
    EXPECT_EQ(grown->bounds.bottom - grown->bounds.top, 6);
    EXPECT_EQ(grown->bounds.bottom, 7);
    EXPECT_EQ(reinterpret_cast<cruiser*>(p->node.children.next), grown);
    EXPECT_EQ(p->height, 40);
    reset_palette_tables();
}

}  // namespace
