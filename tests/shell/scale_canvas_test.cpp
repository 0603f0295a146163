// Scaling floaters through dialog 162 and enlarging canvases through dialog 163, with undo.
#include <cstring>
#include <string>
#include <vector>

#include "document_window_fixture.h"
#include "floater/floater_services.h"
#include "picture/pixelops/layer_neighbours.h"
#include "picture/pixelops/scale_floaters.h"
#include "floater/layer_walks.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "selection/frisket.h"
#include "platform/dialogs/dialogs.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"

namespace {

// Scales floaters and enlarges canvases, through the dialogs and through the functions beneath
// them, and checks that undo and redo bring back the same objects and pixels. A floater is
// replaced rather than changed: the new picture takes the old one's place in the parent's child
// list, and the undo step keeps the old one. Keys meant for a dialog are queued before the call
// that opens it, since that call returns when the dialog closes. Tests open a step with begin_undo
// before they call scale_floater or enlarge_canvas directly, while the scaling dialog and
// enlarge_document_canvas leave a step of their own.
class shell_scale_canvas : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        reset_undo_pool();
        init_undo_pool();
        // The percentage outlives a dialog, and the first test accepts the field untouched and
        // counts on 100.
        reset_scale_floaters();
        ASSERT_TRUE(create_new_picture(200, 100, 72.0, 1, 1, 1, 0x102030));
        doc = current_picture;
        alert_log_clear();
    }
    void TearDown() override {
        // The reverse of SetUp: the document goes while the undo pool still stands, and the pool
        // is reset after it.
        document_fixture::TearDown();
        reset_undo_pool();
    }
    // A floater of the document filled with `colour`, its top-left at (top, left).
    picture* floater(int16_t top, int16_t left, int16_t height, int16_t width, uint32_t colour,
                     cruiser* group = nullptr) {
        // new_picture takes the height first, as the parameters here do, while write_tile_row
        // wants a start column and a width.
        picture* f = new_picture(height, width);
        std::vector<uint32_t> row(static_cast<size_t>(width), colour);
        for (int16_t y = 0; y < height; ++y) write_tile_row(&f->canvas, y, 0, width, row.data());
        f->node.bounds = Rect{top, left, int16_t(top + height), int16_t(left + width)};
        cruiser* parent = group ? group : &doc->node;
        // The lists are circular and list_insert puts a node after the one given, so inserting
        // after the head's prev appends. Floaters therefore stand in the order in which they were
        // made, which the checks on the first child and its next rely on.
        list_insert(parent->children.prev, &f->node.links);
        return f;
    }
    static std::vector<uint32_t> canvas_of(picture* p) {
        std::vector<uint32_t> out(size_t(p->width) * size_t(p->height));
        // Row after row without gaps, so pixel (x, y) is at y * width + x and two canvases of one
        // size compare as plain vectors.
        for (int16_t y = 0; y < p->height; ++y)
            read_tile_row(&p->canvas, y, 0, p->width, out.data() + size_t(y) * size_t(p->width));
        return out;
    }
    // A square frisket in the mask from (a, a) to (b, b).
    static frisket* square_frisket(int a, int b) {
        // Coordinates are 16.16 fixed: 6 is stored as 6 << 16, the form in which the tests compare
        // the bounds. The corners go round the square in order.
        const FixedPoint pts[4] = {{a << 16, a << 16}, {b << 16, a << 16}, {b << 16, b << 16}, {a << 16, b << 16}};
        return new_polygon_frisket(pts, 4, frisket_in_mask);
    }
    // The cast needs the links to be the first member of a cruiser. On an empty list next is the
    // list head itself, so the result is a cruiser only when the parent has a child.
    cruiser* first_child(cruiser* parent) const { return reinterpret_cast<cruiser*>(parent->children.next); }
    static void replace_field(const char* text) {
        // Eight backspaces clear what the field holds before the new text is typed; without them
        // the digits would join the old value.
        for (int i = 0; i < 8; ++i) ui_test::special_key(host::kQtKeyBackspace);
        ui_test::type(text);
    }
    // Counts direct children only; the members of a group are not visited.
    size_t children_count() const {
        size_t n = 0;
        for (list_node* c = doc->node.children.next; c != &doc->node.children; c = c->next) ++n;
        return n;
    }
    picture* doc = nullptr;
};

TEST_F(shell_scale_canvas, AHundredPerCentStillMakesANewFloaterAndAnUndoStep) {
    picture* f = floater(10, 20, 8, 12, 0x00ABCDEF);
    // The node's address is kept to tell the original frisket from its copy. From here to the end
    // of the test the variable hides the type of the same name.
    list_node* frisket = &square_frisket(2, 6)->links;
    list_insert(&f->frisket_list, frisket);
    f->node.selected = 1;
    set_current_cruiser(doc, &f->node);
    ui_test::special_key(host::kQtKeyReturn);
    ASSERT_TRUE(scale_floaters_dialog(&f->node));
    auto* now = as_picture(first_child(&doc->node));
    // Comparing addresses and then contents tells a real replacement from a floater that was left
    // alone because nothing had to be scaled.
    EXPECT_NE(now, f);
    EXPECT_EQ(now->node.bounds, f->node.bounds);
    EXPECT_EQ(canvas_of(now), canvas_of(f));
    EXPECT_EQ(doc->current_cruiser, &now->node);
    // The new floater has a copy of the friskets; the old one keeps its own for undo.
    ASSERT_FALSE(list_is_empty(&now->frisket_list));
    EXPECT_NE(now->frisket_list.next, frisket);
    EXPECT_EQ(f->frisket_list.next, frisket);
    ASSERT_NE(newest_undo_record(doc), nullptr);
    EXPECT_EQ(newest_undo_record(doc)->kind, 11);
    apply_undo(false);
    EXPECT_EQ(first_child(&doc->node), &f->node);
    EXPECT_EQ(doc->current_cruiser, &f->node);
    EXPECT_EQ(f->frisket_list.next, frisket);
    EXPECT_EQ(as_frisket(frisket)->bounds.right, 6 << 16);
    apply_redo();
    // Redo brings back the very picture the dialog made; it does not scale a second time.
    EXPECT_EQ(first_child(&doc->node), &now->node);
}

TEST_F(shell_scale_canvas, AFloaterReplacedTwiceInOneStepUndoesToTheFirstAndRedoesToTheLast) {
    // Scaled to 200 per cent, then given a top margin of 3 and a left one of 4, in one step.
    picture* f = floater(10, 20, 8, 12, 0x00ABCDEF);
    list_insert(&f->frisket_list, &square_frisket(2, 6)->links);
    ASSERT_TRUE(begin_undo(doc, 11, scale_floaters_command));
    // The factor is 16.16 fixed, so 0x20000 is 2.0. The record passed is the step just opened, and
    // the enlargement below falls into the same step.
    scale_floater(&f->node, 0x20000, newest_undo_record(doc));
    auto* twice = as_picture(first_child(&doc->node));
    ASSERT_NE(twice, f);
    ASSERT_TRUE(enlarge_canvas(twice, 3, 4, 0, 0));
    auto* last = as_picture(first_child(&doc->node));
    ASSERT_NE(last, twice);
    // 8 by 12 doubles to 16 by 24; the margins then give 16 + 3 = 19 rows and 24 + 4 = 28 columns.
    EXPECT_EQ(last->height, 19);
    EXPECT_EQ(last->width, 28);
    // The frisket: scaled to 4..12, then moved by the margins to (8, 7)..(16, 15).
    const frisket* k = as_frisket(last->frisket_list.next);
    EXPECT_EQ(k->bounds.left, 8 << 16);
    EXPECT_EQ(k->bounds.top, 7 << 16);
    EXPECT_EQ(k->bounds.right, 16 << 16);
    // The nearest edge to the friskets is the bottom: 19 - 15 = 4.
    EXPECT_EQ(last->mask_border, 4 << 16);
    const std::vector<uint32_t> shown = canvas_of(last);

    // The second round starts from what a redo left behind, so a redo that spoils the record or
    // the kept pictures shows up here.
    for (int round = 0; round < 2; ++round) {
        apply_undo(false);
        ASSERT_EQ(first_child(&doc->node), &f->node) << round;
        // One child means that neither the picture in between nor the last one stays linked beside
        // the first.
        EXPECT_EQ(children_count(), 1u);
        EXPECT_EQ(f->node.bounds, (Rect{10, 20, 18, 32}));
        EXPECT_EQ(as_frisket(f->frisket_list.next)->bounds.right, 6 << 16);
        apply_redo();
        ASSERT_EQ(first_child(&doc->node), &last->node) << round;
        EXPECT_EQ(children_count(), 1u);
        EXPECT_EQ(canvas_of(last), shown);
        EXPECT_EQ(as_frisket(last->frisket_list.next)->bounds.right, 16 << 16);
    }
}

TEST_F(shell_scale_canvas, AGroupScalesItsMembersAboutItsCentre) {
    group_cruiser* g = new_group_cruiser();
    list_insert(doc->node.children.prev, &g->links);
    // Members at 0..40 and 160..200 across: the group's centre is 100.
    picture* a = floater(10, 0, 20, 40, 0x00FF0000, g);
    picture* b = floater(30, 160, 20, 40, 0x0000FF00, g);
    // Gives the group the union of its members, 10..50 down and 0..200 across; the centre used
    // below comes from that.
    update_group_bounds(g);
    replace_field("50");
    ui_test::special_key(host::kQtKeyReturn);
    ASSERT_TRUE(scale_floaters_dialog(g));
    EXPECT_EQ(scale_floaters_percentage(), 50);
    auto* a2 = as_picture(first_child(g));
    auto* b2 = as_picture(reinterpret_cast<cruiser*>(a2->node.links.next));
    ASSERT_NE(a2, a);
    ASSERT_NE(b2, b);
    // 100 pixels left of the centre becomes 50 left of it; the vertical centre is 30.
    EXPECT_EQ(a2->node.bounds, (Rect{20, 50, 30, 70}));
    // The second member spans 60 to 100 right of the centre, so 30 to 50 right of it after
    // halving: 130..150. Its top lies on the vertical centre and stays at 30, and its height of 20
    // becomes 10.
    EXPECT_EQ(b2->node.bounds, (Rect{30, 130, 40, 150}));
    EXPECT_EQ(g->bounds, (Rect{20, 50, 40, 150}));
    EXPECT_EQ(canvas_of(a2)[0], 0x00FF0000u);
    apply_undo(false);
    EXPECT_EQ(first_child(g), &a->node);
    // Both members are back in their old order, not merely back in the group.
    EXPECT_EQ(reinterpret_cast<cruiser*>(a->node.links.next), &b->node);
    EXPECT_EQ(g->bounds, (Rect{10, 0, 50, 200}));
}

TEST_F(shell_scale_canvas, ASideOutOfRangeLeavesTheFloaterAsItIs) {
    picture* f = floater(0, 0, 2, 3, 0x00112233);
    ASSERT_TRUE(begin_undo(doc, 11, scale_floaters_command));
    scale_floater(&f->node, 0x1000, newest_undo_record(doc));  // 1/16: a side of 0
    EXPECT_EQ(first_child(&doc->node), &f->node);
    picture* wide = floater(0, 0, 2, 20000, 0x00112233);
    // 40,000 is beyond 32,767, the largest value a 16-bit coordinate holds, so this floater too
    // must stay in its place after the first.
    scale_floater(&wide->node, 0x20000, newest_undo_record(doc));  // 40,000 wide
    EXPECT_EQ(reinterpret_cast<cruiser*>(f->node.links.next), &wide->node);
}

TEST_F(shell_scale_canvas, FloaterMarginsCopyAndMayCutTheBottom) {
    picture* f = floater(5, 6, 10, 12, 0x00445566);
    ASSERT_TRUE(begin_undo(doc, 11, 152));
    // 0, 0, 0, 0 through the dialog: a copy of the same size.
    ui_test::special_key(host::kQtKeyReturn);
    // Starting from 1 shows that the dialog writes the zeros itself.
    int16_t t = 1, l = 1, b = 1, r = 1;
    ASSERT_TRUE(canvas_size_dialog(f, &t, &l, &b, &r));
    EXPECT_EQ(t + l + b + r, 0);
    ASSERT_TRUE(enlarge_canvas(f, t, l, b, r));
    auto* copy = as_picture(first_child(&doc->node));
    EXPECT_NE(copy, f);
    EXPECT_EQ(copy->node.bounds, f->node.bounds);
    EXPECT_EQ(canvas_of(copy), canvas_of(f));
    // A bottom margin of minus the height is taken; one row more is not (the dialog stays).
    ui_test::special_key(host::kQtKeyTab);
    ui_test::special_key(host::kQtKeyTab);
    // The top field is active when the dialog opens, and two tabs lead to the bottom one. The
    // floater is 10 high, so -11 would leave a height of -1.
    replace_field("-11");
    ui_test::special_key(host::kQtKeyReturn);
    // Return is refused and the dialog stays open, so this key is what closes it and makes the
    // call return false.
    ui_test::special_key(host::kQtKeyEscape);
    EXPECT_FALSE(canvas_size_dialog(copy, &t, &l, &b, &r));
    ui_test::special_key(host::kQtKeyTab);
    ui_test::special_key(host::kQtKeyTab);
    replace_field("-10");
    ui_test::special_key(host::kQtKeyReturn);
    ASSERT_TRUE(canvas_size_dialog(copy, &t, &l, &b, &r));
    EXPECT_EQ(b, -10);
    ASSERT_TRUE(enlarge_canvas(copy, t, l, b, r));
    auto* flat = as_picture(first_child(&doc->node));
    EXPECT_EQ(flat->height, 0);
    EXPECT_EQ(flat->width, 12);
    // Undo puts the first floater back.
    apply_undo(false);
    // Both replacements belong to the one step opened at the start, so a single undo goes past the
    // copy to the first floater.
    EXPECT_EQ(first_child(&doc->node), &f->node);
}

TEST_F(shell_scale_canvas, TheMarginsDialogDrawsItsTwoFrames) {
    uint32_t edges[2] = {}, inside[2] = {};
    // The pixels have to be read while the dialog is on screen, so the action runs inside its
    // modal loop and hands them out through the captured arrays.
    dialogs::queue_modal_idle_action([&] {
        DialogPtr d = FrontWindow();
        for (int i = 0; i < 2; ++i) {
            // The two frames are items 21 and 23. Each is sampled halfway down, once on its left
            // edge and once 3 pixels inside.
            const Rect box = dialog_item_box(d, int16_t(21 + 2 * i));
            const int16_t v = int16_t((box.top + box.bottom) / 2);
            edges[i] = ui_test::window_pixel(d, Point{v, box.left});
            inside[i] = ui_test::window_pixel(d, Point{v, int16_t(box.left + 3)});
        }
        ui_test::special_key(host::kQtKeyEscape);
    });
    int16_t t = 0, l = 0, b = 0, r = 0;
    EXPECT_FALSE(canvas_size_dialog(doc, &t, &l, &b, &r));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(edges[i], kButtonShadowColour) << i;
        EXPECT_NE(inside[i], kButtonShadowColour) << i;
    }
}

TEST_F(shell_scale_canvas, ATopMarginMovesEverythingDownAndUndoRestoresIt) {
    picture* f = floater(5, 6, 10, 12, 0x00445566);
    // The record starts cleared, so the fields not set here are zero. It is linked into the
    // document's list and not disposed of in this test.
    Ptr block = NewPtrClear(sizeof(annotation_record));
    auto* note = reinterpret_cast<annotation_record*>(block);
    note->source = Point{3, 4};
    note->destination = Point{20, 30};
    list_insert(doc->annotation_list.prev, &note->links);
    std::vector<uint32_t> row(200);
    for (int16_t y = 0; y < 100; ++y) {
        // The row number sits in the top byte and the rest stays below 0x01000000 (at most 199 * 3
        // + 99 * 5 = 1092), so no two rows are alike and a shift by a wrong number of rows is
        // noticed.
        for (int x = 0; x < 200; ++x) row[size_t(x)] = uint32_t(x * 3 + y * 5) | 0x01000000u * uint32_t(y);
        write_tile_row(&doc->canvas, y, 0, 200, row.data());
    }
    const std::vector<uint32_t> before = canvas_of(doc);
    replace_field("10");
    ui_test::special_key(host::kQtKeyReturn);
    int16_t t = 0, l = 0, b = 0, r = 0;
    ASSERT_TRUE(canvas_size_dialog(doc, &t, &l, &b, &r));
    ASSERT_EQ(t, 10);
    ASSERT_TRUE(enlarge_document_canvas(doc, t, l, b, r));
    EXPECT_EQ(doc->height, 110);
    EXPECT_EQ(doc->width, 200);
    EXPECT_EQ(f->node.bounds, (Rect{15, 6, 25, 18}));
    // A Point holds the vertical coordinate first, so a top margin of 10 turns 3 into 13 and
    // leaves the 4.
    EXPECT_EQ(note->source, (Point{13, 4}));
    EXPECT_EQ(note->destination, (Point{30, 30}));
    const std::vector<uint32_t> after = canvas_of(doc);
    for (size_t i = 0; i < 10 * 200; ++i) ASSERT_EQ(after[i], 0xFF102030u) << i;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin() + 10 * 200));
    EXPECT_EQ(newest_undo_record(doc)->kind, 24);

    apply_undo(false);
    EXPECT_EQ(doc->height, 100);
    EXPECT_EQ(canvas_of(doc), before);
    EXPECT_EQ(f->node.bounds, (Rect{5, 6, 15, 18}));
    EXPECT_EQ(note->source, (Point{3, 4}));
    apply_redo();
    EXPECT_EQ(doc->height, 110);
    EXPECT_EQ(canvas_of(doc), after);
    EXPECT_EQ(f->node.bounds, (Rect{15, 6, 25, 18}));
}

TEST_F(shell_scale_canvas, MarginsPastTheLargestSideChangeNothing) {
    const std::vector<uint32_t> before = canvas_of(doc);
    // 100 + 32700 and 200 + 32600 both come to 32,800, just over the 16-bit limit of 32,767.
    EXPECT_FALSE(enlarge_document_canvas(doc, 0, 0, 32700, 0));
    EXPECT_FALSE(enlarge_document_canvas(doc, 0, 32600, 0, 0));
    EXPECT_EQ(doc->height, 100);
    EXPECT_EQ(canvas_of(doc), before);
    // A refused enlargement leaves no empty step for the user to undo.
    EXPECT_EQ(newest_undo_record(doc), nullptr);
    picture* f = floater(0, 0, 10, 10, 0);
    ASSERT_TRUE(begin_undo(doc, 11, 152));
    // 10 + 32760 = 32,770, also past the limit, this time for a floater and with a step already
    // open.
    EXPECT_FALSE(enlarge_canvas(f, 0, 0, 0, 32760));
    EXPECT_EQ(first_child(&doc->node), &f->node);
}

}  // namespace
