// The floater list drawn into a port of the test's own: rows, selection, separators, the
// open box and the eye, scrolling, row drags as one undo step and double clicks.
#include <string>

#include "floater/floater_commands.h"
#include "floater/floater_list.h"
#include "floater/floater_services.h"
#include "floater/floater_tree_commands.h"
#include "floater/layer_walks.h"
#include "palette/palette_table.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/events/events.h"
#include "platform/text/strings.h"
#include "shell/document_window_fixture.h"
#include "ui/alerts.h"
#include "support/draw_canvas.h"

namespace {

constexpr uint32_t grey = 0xC0C0C0, blue = 0xB0B0FF, dark = 0x808080;

class floater_list_test : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        reset_undo_pool();
        init_undo_pool();
        reset_floater_commands();
        reset_floater_list();
        alert_log_clear();
        doc = new_picture(200, 200);
        ASSERT_NE(doc, nullptr);
        current_picture = doc;
        canvas = std::make_unique<draw_test::Canvas>(120, 100, 0xFFFFFF, false);
        // Six rows: (91 - 1) / 15.
        bind_floater_list(reinterpret_cast<GrafPort*>(&canvas->port), Rect{0, 0, 91, 120});
    }
    void TearDown() override {
        free_picture_undo_records(doc);
        while (doc->node.children.next && !list_is_empty(&doc->node.children)) {
            list_node* n = doc->node.children.next;
            list_remove(n);
            dispose_cruiser(reinterpret_cast<cruiser*>(n));
        }
        current_picture = nullptr;
        release_picture(doc);
        reset_floater_list();
        canvas.reset();
        document_fixture::TearDown();
        reset_undo_pool();
    }
    cruiser* add(cruiser* owner, const char* name, int16_t x = 0) {
        picture* f = new_picture(10, 10);
        f->node.bounds = Rect{0, x, 10, int16_t(x + 10)};
        c_to_pstring(name, f->node.name);
        list_insert(owner->children.prev, &f->node.links);
        return &f->node;
    }
    group_cruiser* add_group(const char* name, bool open) {
        group_cruiser* g = new_group_cruiser();
        c_to_pstring(name, g->name);
        g->open = open ? 1 : 0;
        list_insert(doc->node.children.prev, &g->links);
        return g;
    }
    uint32_t at(int h, int v) { return canvas->at(h, v) & 0xFFFFFF; }
    // A point in the name part of a row.
    static Point in_row(int16_t row) { return Point{int16_t(row * 15 + 7), 100}; }
    std::string rows() {
        std::string s;
        for (uint16_t r = 0; r < floater_row_count(); ++r) {
            cruiser* c = floater_at_row(r);
            s += std::string(reinterpret_cast<const char*>(c->name + 1), c->name[0]) + ' ';
        }
        return s;
    }

    picture* doc = nullptr;
    std::unique_ptr<draw_test::Canvas> canvas;
};

TEST_F(floater_list_test, EmptyRowsAreGreyAndTheFirstEmptyRowGetsTheSeparator) {
    draw_floater_list();
    for (int v : {2, 15, 30, 45, 60, 80}) EXPECT_EQ(at(60, v), grey) << v;

    add(&doc->node, "A");
    cruiser* b = add(&doc->node, "B");
    add(&doc->node, "C");
    b->selected = 1;
    draw_floater_list();
    EXPECT_EQ(at(100, 7), grey);       // row 0: C
    EXPECT_EQ(at(100, 22), blue);      // row 1: B, selected
    EXPECT_EQ(at(100, 15), dark);      // separator at the top of row 1
    EXPECT_EQ(at(100, 45), dark);      // the fourth row, the first empty one
    EXPECT_EQ(at(100, 60), grey);      // rows below it have none
    EXPECT_EQ(at(100, 50), grey);
}

TEST_F(floater_list_test, ClosingAGroupRemovesItsRowsAndPullsTheScrollBack) {
    group_cruiser* g = add_group("G", true);
    for (const char* n : {"m1", "m2", "m3", "m4", "m5", "m6"}) add(g, n);
    add(&doc->node, "top");
    EXPECT_EQ(floater_row_count(), 8);
    update_floater_list_scrollbar();
    EXPECT_FALSE(floater_list().scroll_dimmed);
    EXPECT_EQ(floater_list().scroll_max, 2);
    scroll_floater_list_by(1);
    scroll_floater_list_by(1);
    scroll_floater_list_by(1);  // kept at the maximum
    EXPECT_EQ(doc->first_floater_row, 2);
    // G is row 1, first visible row 2: scroll up to show it and close it by its open box.
    set_floater_list_scroll(1);
    floater_list_mouse_down(Point{int16_t(0 * 15 + 7), 4}, 0, 1000);  // row 1 at depth 1: the box at 0..15
    EXPECT_FALSE(g->open);
    EXPECT_EQ(rows(), "top G ");
    EXPECT_EQ(doc->first_floater_row, 0);
    EXPECT_TRUE(floater_list().scroll_dimmed);
}

TEST_F(floater_list_test, ARowDragIsOneUndoStepAndScrollsPastTheBottom) {
    for (const char* n : {"a", "b", "c", "d", "e", "f", "g", "h"}) add(&doc->node, n);
    EXPECT_EQ(rows(), "h g f e d c b a ");
    cruiser* h = floater_at_row(0);
    ASSERT_TRUE(begin_floater_row_drag(h, 0));
    EXPECT_TRUE(floater_row_drag_step(in_row(2)));
    EXPECT_EQ(rows(), "g f h e d c b a ");
    // Below the list: one row of scrolling per step.
    floater_row_drag_step(Point{95, 100});
    EXPECT_EQ(doc->first_floater_row, 1);
    floater_row_drag_step(Point{95, 100});
    EXPECT_EQ(doc->first_floater_row, 2);
    floater_row_drag_step(Point{95, 100});
    EXPECT_EQ(doc->first_floater_row, 2);  // no rows left below
    end_floater_row_drag();
    EXPECT_EQ(rows(), "g f e d c b a h ");
    undo_record* r = newest_undo_record(doc);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, 5);
    EXPECT_EQ(r->command_id, 150);
    EXPECT_EQ(r->links.next, &doc->undo_list);  // the only step
    apply_undo(false);
    EXPECT_EQ(rows(), "h g f e d c b a ");
}

TEST_F(floater_list_test, TheEyeHidesTheItemAndAGroupsMembers) {
    group_cruiser* g = add_group("G", true);
    cruiser* m = add(g, "m");
    cruiser* lone = add(&doc->node, "x");
    floater_list_mouse_down(Point{7, 20}, 0, 1000);  // row 0 (x, depth 1): eye at 16..31
    EXPECT_TRUE(lone->flags & node_hidden_flag);
    floater_list_mouse_down(Point{22, 20}, 0, 2000);  // row 1: G
    EXPECT_TRUE(g->flags & node_hidden_flag);
    EXPECT_TRUE(m->flags & node_hidden_flag);
    floater_list_mouse_down(Point{22, 20}, 0, 3000);
    EXPECT_FALSE(m->flags & node_hidden_flag);
}

TEST_F(floater_list_test, DoubleClicksNeedTheSameRowAndOpenTheOptionsDialog) {
    add(&doc->node, "a");
    add(&doc->node, "b");
    int dialog_passes = 0;
    for (int i = 0; i < 3; ++i) dialogs::queue_modal_idle_action([&dialog_passes] { ++dialog_passes; });
    // Two pixels apart, on rows 0 and 1: no double click.
    floater_list_mouse_down(Point{13, 100}, 0, 1000);
    floater_list_mouse_down(Point{15, 100}, 0, 1005);
    EXPECT_EQ(dialog_passes, 0);
    floater_list_mouse_down(Point{16, 101}, 0, 1010);
    EXPECT_GT(dialog_passes, 0);
    // The cancelled dialog changes nothing and makes no undo step.
    EXPECT_EQ(newest_undo_record(doc), nullptr);
}

TEST_F(floater_list_test, AClickSelectsTheRowAndTheToolPaletteShowsItsKind) {
    palette_record tools{};
    palette_state states[4];  // the tool palette's states for the kinds of layer
    for (int i = 0; i < 4; ++i) {
        states[i].number = int16_t(i == 0 ? 7 : 19 + i);
        tools.states.push_back(&states[i]);
    }
    set_palette_entry(5, &tools);
    group_cruiser* g = add_group("G", false);
    cruiser* x = add(&doc->node, "x");
    floater_list_mouse_down(Point{22, 100}, 0, 1000);  // row 1: G
    EXPECT_TRUE(g->selected);
    EXPECT_EQ(doc->current_cruiser, g);
    EXPECT_EQ(tools.current_state, 21);
    floater_list_mouse_down(Point{7, 100}, 0, 2000);  // row 0: x, G deselected
    EXPECT_FALSE(g->selected);
    EXPECT_EQ(doc->current_cruiser, x);
    EXPECT_EQ(tools.current_state, 7);
    floater_list_mouse_down(Point{22, 100}, 0x0200, 3000);  // shift adds G
    EXPECT_TRUE(g->selected && x->selected);
    // Below the last row: the selection goes.
    floater_list_mouse_down(Point{60, 100}, 0, 4000);
    EXPECT_FALSE(g->selected || x->selected);
    reset_palette_table();
}

}  // namespace
