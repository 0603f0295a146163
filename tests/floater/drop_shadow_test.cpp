// The drop shadow through menu 173 item 1 and its dialog, and through played records: the
// kernel, the blurred coverage, the grouping, the refusals, undo and the replayed record.
#include "floater/drop_shadow.h"

#include <cstring>

#include "floater/floater_document_fixture.h"
#include "platform/testing/test_interface.h"
#include "platform/qt/qt_host.h"
#include "shape/shape_creation.h"
#include "shape/shape_node.h"
#include "shell/commands/menu_dispatch.h"
#include "ui/dialog_drawing.h"

namespace {

// The high byte of a pixel is its mask, where 0xFF means not covered. Covered black is therefore
// 0, and differs from this value in the mask alone.
constexpr uint32_t empty = 0xFF000000u;

// The shadow settings outlive a dialog or a played record, so they are reset on both sides of each
// test. Dialog input has to be queued before the menu command, because the command does not return
// until its dialog has closed.
class drop_shadow_test : public floater_document_fixture {
protected:
    void SetUp() override {
        floater_document_fixture::SetUp();
        reset_drop_shadow();
    }
    void TearDown() override {
        reset_drop_shadow();
        floater_document_fixture::TearDown();
    }
    static void menu(int16_t m, int16_t item) { do_menu_command(int32_t(m) << 16 | item, 0); }
    // Selects the whole text of the item first, so that typing replaces the old value. The item
    // and text are captured by value because the action runs after this function has returned.
    static void type_into(int16_t item, const std::string& text) {
        dialogs::queue_modal_idle_action([item, text] {
            DialogPtr d = FrontWindow();
            SelIText(d, item, 0, 32767);
            ui_test::type(text);
        });
    }
    static void press_key(int key) {
        dialogs::queue_modal_idle_action([key] { ui_test::special_key(key); });
    }
    // Names are Pascal strings: the length is in byte 0 and the characters follow it.
    static std::string name_of(const cruiser* c) { return std::string(reinterpret_cast<const char*>(c->name + 1), c->name[0]); }
    // Steps index links on from the back-most child. There is no check for the end of the list, so
    // index must be below the number of children. The cast relies on the links standing at the
    // start of a cruiser.
    static cruiser* child(cruiser* g, int index) {
        list_node* n = g->children.next;
        for (int i = 0; i < index; ++i) n = n->next;
        return reinterpret_cast<cruiser*>(n);
    }
    static int mask(picture* p, int16_t y, int16_t x) { return int(pixel(p, y, x) >> 24); }
};

// With thinness 1 the shape is a circle, so the angle must not change it. Ends are inclusive,
// hence the + 1 in the lengths. These add up to 4 + 6 + 6 + 6 + 4 = 26, the count, and the widest
// rows run from -3 to 2.
TEST_F(drop_shadow_test, KernelRowsOfACircle) {
    for (double angle : {0.0, 1.0}) {
        const shadow_kernel k = build_shadow_kernel(2.5, angle, 1.0);
        ASSERT_EQ(k.first_row, -2);
        ASSERT_EQ(k.last_row, 2);
        std::vector<int32_t> lengths;
        for (size_t j = 0; j < k.start.size(); ++j) lengths.push_back(k.end[j] - k.start[j] + 1);
        EXPECT_EQ(lengths, (std::vector<int32_t>{4, 6, 6, 6, 4})) << angle;
        EXPECT_EQ(k.count, 26);
        EXPECT_EQ(k.leftmost, -3);
        EXPECT_EQ(k.rightmost, 2);
    }
    // Radius 0 still yields one cell rather than an empty kernel, so a sharp shadow goes through
    // the same path as a blurred one.
    const shadow_kernel one = build_shadow_kernel(0, 2.0, 0.45);
    EXPECT_EQ(one.count, 1);
    // A thin ellipse along the horizontal: wide rows, few of them.
    const shadow_kernel flat = build_shadow_kernel(10, 0, 0.2);
    EXPECT_EQ(flat.first_row, -2);
    EXPECT_EQ(flat.last_row, 2);
}

TEST_F(drop_shadow_test, TheDialogOpensWithTheDefaultsAndRefusesValuesOutOfRange) {
    picture* f = add_floater(&doc->node, 40, 40, 20, 20, 0x00FF0000);
    make_current(&f->node);
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(173, 1));
    std::vector<std::string> shown;
    // Queued first, so it reads the fields before anything is typed. Capturing shown by reference
    // is sound because the dialog ends before the test does.
    dialogs::queue_modal_idle_action([&] {
        DialogPtr d = FrontWindow();
        for (int16_t item = 3; item <= 8; ++item) {
            Str255 t;
            get_item_text(d, item, t);
            shown.emplace_back(reinterpret_cast<char*>(t + 1), t[0]);
        }
    });
    // Each bad field gives its alert and the dialog stays; Cancel then changes nothing.
    type_into(5, "101");
    press_key(host::kQtKeyReturn);
    // Each field is put right before the next one is spoiled, so each Return meets a single bad
    // value and raises a single alert.
    type_into(5, "50");
    type_into(6, "101");
    press_key(host::kQtKeyReturn);
    type_into(6, "2");
    type_into(8, "0");
    press_key(host::kQtKeyReturn);
    press_key(host::kQtKeyEscape);
    start_recording();
    menu(173, 1);
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[0], "5");
    EXPECT_EQ(shown[1], "7");
    // The default opacity 40960 is 62.5% of 65536, shown rounded up to a whole percent.
    EXPECT_EQ(shown[2], "63");
    EXPECT_EQ(shown[3], "10.0");
    EXPECT_EQ(shown[5], "45");
    EXPECT_EQ(alerts(327), 1);
    EXPECT_EQ(alerts(328), 1);
    EXPECT_EQ(alerts(329), 1);
    EXPECT_EQ(recorded_bytes().size(), 0u);
    EXPECT_EQ(first_item(), &f->node);
    // Cancel drops even the valid 50 typed into the opacity field: the stored default is still
    // there.
    EXPECT_EQ(drop_shadow_params().opacity, 40960);
}

// The shadow's offset lives in its bounds: left 40 + 3 = 43, top 30 + 4 = 34. Its pixels keep the
// floater's local coordinates, so the run in row 3, columns 2 to 5, is found at the same place in
// the shadow.
TEST_F(drop_shadow_test, RadiusZeroMovesTheCoverageAndGroupsTheShadowBeneath) {
    picture* f = add_floater(&doc->node, 40, 30, 10, 8, empty, "Leaf");
    for (int16_t x = 2; x < 6; ++x) set_pixel(f, 3, x, 0x00FF0000);
    make_current(&f->node);
    start_recording();
    play("create_drop_shadow dx 3 dy 4 collapse 0 opacity 0.500 radius 0.000 angle 0.00 thinness 1.000\n");
    EXPECT_EQ(recorded_text(),
              "create_drop_shadow dx 3 dy 4 collapse 0 opacity 0.500 radius  0.000 angle    0.00 thinness 1.000\n");
    cruiser* g = first_item();
    ASSERT_EQ(g->type, cruiser_group);
    EXPECT_EQ(name_of(g), "Leaf and shadow");
    EXPECT_EQ(doc->current_cruiser, g);
    // Child 0 is the back-most, so the shadow lies under the floater. The floater itself is moved
    // into the group, not copied, which the pointer check on child 1 confirms.
    picture* s = as_picture(child(g, 0));
    EXPECT_EQ(child(g, 1), &f->node);
    EXPECT_EQ(name_of(&s->node), "Shadow");
    EXPECT_EQ(s->opacity, 32768);
    EXPECT_EQ(s->node.bounds.top, 34);
    EXPECT_EQ(s->node.bounds.left, 43);
    EXPECT_EQ(s->height, 9);  // grown by the one-pixel kernel
    for (int16_t x = 0; x < 10; ++x) EXPECT_EQ(pixel(s, 3, x), x >= 2 && x < 6 ? 0u : empty) << x;
    EXPECT_EQ(pixel(s, 2, 3), empty);
    // One undo takes it all back.
    apply_undo(false);
    EXPECT_EQ(first_item(), &f->node);
    // The next link leads back to the list head, so the floater is once more the sole child and no
    // shadow or group is left behind it.
    EXPECT_EQ(f->node.links.next, &doc->node.children);
    EXPECT_EQ(doc->current_cruiser, &f->node);
}

TEST_F(drop_shadow_test, WithoutItemMaskingTheInsideIsCoveredAndTheBorderBlurred) {
    picture* f = add_floater(&doc->node, 40, 40, 20, 20, 0xFF00FF00);  // every pixel "empty"
    // With item masking off, the 0xFF mask bytes are disregarded and the whole 20 by 20 area casts
    // a shadow.
    f->item_masking_on = 0;
    make_current(&f->node);
    play("create_drop_shadow dx 0 dy 0 collapse 0 opacity 1.000 radius 2.000 angle 0.00 thinness 1.000\n");
    picture* s = as_picture(child(first_item(), 0));
    ASSERT_EQ(s->height, 25);  // 20 grown by the five rows of the kernel
    EXPECT_EQ(mask(s, 12, 12), 0);       // the middle, covered
    EXPECT_EQ(mask(s, 0, 0), 255);       // a corner of the margin, untouched
    // The kernel reaches 2 pixels out, so the shadow starts at 38 and its column 2 is document
    // column 40, the floater's left edge. About half the kernel falls inside there, hence the wide
    // limits around the middle value.
    const int edge = mask(s, 12, 2);     // on the floater's edge: half in
    EXPECT_GT(edge, 60);
    EXPECT_LT(edge, 200);
    EXPECT_EQ(s->node.bounds.top, 38);
}

TEST_F(drop_shadow_test, AGroupOfTwoGetsAShadowGroupPerMemberAndTheMenuRecordReplays) {
    cruiser* g = add_group(&doc->node, "Pair");
    picture* a = add_floater(g, 10, 10, 12, 12, 0x00FF0000, "A");
    picture* b = add_floater(g, 60, 60, 12, 12, 0x000000FF, "B");
    // The group's bounds must take in the new members first. Their lowest edge is 60 + 12 = 72,
    // the figure the check on the shadows' reach starts from.
    update_group_bounds(g);
    make_current(g);
    type_into(6, "3");
    press_key(host::kQtKeyReturn);
    start_recording();
    menu(173, 1);
    const std::vector<uint8_t> bytes = recorded_bytes();
    const auto records = test_support::records_with_id(bytes, drop_shadow_command);
    // One record covers the whole command, although a shadow is made for each of the two members.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].size(), 28u);
    ASSERT_EQ(child(g, 0)->type, cruiser_group);
    ASSERT_EQ(child(g, 1)->type, cruiser_group);
    EXPECT_EQ(name_of(child(g, 0)), "A and shadow");
    EXPECT_EQ(child(child(g, 1), 1), &b->node);
    picture* shadow = as_picture(child(child(g, 0), 0));
    std::vector<uint32_t> before;
    for (int16_t y = 0; y < shadow->height; ++y)
        for (int16_t x = 0; x < shadow->width; ++x) before.push_back(pixel(shadow, y, x));
    EXPECT_GT(g->bounds.bottom, 72);  // the shadows hang below the members

    apply_undo(false);
    EXPECT_EQ(child(g, 0), &a->node);
    EXPECT_EQ(child(g, 1), &b->node);
    // Clears the radius 3 left by the dialog, so the replay has to take its settings from the
    // record.
    reset_drop_shadow();
    test_support::play_script_bytes(bytes);
    picture* again = as_picture(child(child(g, 0), 0));
    std::vector<uint32_t> after;
    for (int16_t y = 0; y < again->height; ++y)
        for (int16_t x = 0; x < again->width; ++x) after.push_back(pixel(again, y, x));
    EXPECT_EQ(after, before);
}

TEST_F(drop_shadow_test, WithCollapseTheShadowAndTheFloaterBecomeOneFloater) {
    picture* f = add_floater(&doc->node, 40, 40, 10, 10, 0x00FF0000, "Leaf");
    make_current(&f->node);
    play("create_drop_shadow dx 4 dy 4 collapse 1 opacity 1.000 radius 0.000 angle 0.00 thinness 1.000\n");
    cruiser* merged = first_item();
    ASSERT_EQ(merged->type, cruiser_picture);
    EXPECT_EQ(merged->links.next, &doc->node.children);  // alone in the tree
    picture* m = as_picture(merged);
    EXPECT_EQ(m->node.bounds.left, 40);
    // The shadow spans 44 to 55, that is 10 columns plus 1 for the kernel. Joined with the
    // floater's 40 to 50 this makes 40 to 55, a width of 15. Pixel 13, 13 lies past the floater's
    // last column, 9, so the shadow alone covers it.
    EXPECT_EQ(m->width, 15);                             // the floater and its shadow, 4 + 1 further
    EXPECT_EQ(pixel(m, 1, 1) & 0xFFFFFF, 0xFF0000u);     // the floater on top
    EXPECT_EQ(pixel(m, 13, 13), 0u);                     // the shadow alone: black, covered
    apply_undo(false);
    EXPECT_EQ(first_item(), &f->node);
}

// With neither the fill nor the stroke flag set there is no coverage to cast a shadow. The command
// must then leave no record and no half-built group around the shape.
TEST_F(drop_shadow_test, AShapeThatPaintsNothingFails) {
    const Rect box{20, 20, 40, 40};
    shape_node* s = make_shape_node(&box, shape_type_rectangle, 4, 0);
    ASSERT_NE(s, nullptr);
    list_insert(doc->node.children.prev, &s->node.links);
    make_current(&s->node);
    start_recording();
    play("create_drop_shadow dx 5 dy 7 collapse 0 opacity 0.625 radius 10.000 angle 2.00 thinness 0.450\n");
    EXPECT_EQ(recorded_bytes().size(), 0u);
    EXPECT_EQ(first_item(), &s->node);
    EXPECT_EQ(s->node.links.next, &doc->node.children);
}

}  // namespace
