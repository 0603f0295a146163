// The frisket list palette over a test port: the rows and their order, presses in the rows and
// their boxes, double clicks, row drags, scrolling, the group buttons, splitting, the in-mask
// key and the info dialog.
#include <memory>
#include <string>
#include <vector>

#include "palette/runtime/palette_tables.h"
#include "picture/tiles/undo_records.h"
#include "platform/dialogs/dialogs.h"
#include "platform/testing/test_interface.h"
#include "platform/text/strings.h"
#include "platform/windows/windows.h"
#include "script/registry.h"
#include "selection/frisket_list.h"
#include "selection/frisket_palette.h"
#include "selection/frisket_services.h"
#include "selection/frisket_walks.h"
#include "selection/selection_fixture.h"
#include "shape/shape_buffers.h"
#include "shell/commands/key_commands.h"
#include "shell/document_window_fixture.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "support/draw_canvas.h"

namespace {

// Drives the frisket list palette by row and checks the picture behind it. Friskets are appended
// to the picture's list, then presses, drags, keys or palette buttons act on them, and the tests
// read back the row order, the flags, the newest undo record and the pixels drawn. Rows run
// opposite to the list: the frisket appended last is row 0, and an open group's members follow the
// group's own row. The picture lives in a real document window, while the list draws into a
// separate canvas. Row numbers become pixels through this height, so it has to match the height
// the palette uses.
constexpr int16_t row_h = 15;

// Holds the open picture and the canvas the list is drawn on. The tables, key commands and list
// state are global, so both SetUp and TearDown reset them to keep one test's rows or scroll
// position out of the next.
class frisket_list_palette : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        ASSERT_TRUE(alloc_flatten_buffers());
        register_script_commands();
        reset_key_commands();
        build_palette_tables();
        p = new_picture(60, 80);
        ASSERT_NE(p, nullptr);
        p->whole_rect = Rect{0, 0, 60, 80};
        selection_test::fill_canvas(p, 0xFF808080u);
        ASSERT_TRUE(open_document_window(p));
        run_updates();
        canvas = std::make_unique<draw_test::Canvas>(140, 100, 0xFFFFFF, false);
        // Six rows: (91 - 1) / 15.
        frisket_list() = row_list{};
        bind_frisket_list_port(reinterpret_cast<GrafPort*>(&canvas->port), Rect{0, 0, 91, 140});
    }
    // The list state is cleared before the canvas is freed, because the port bound in SetUp is
    // part of that canvas. The flatten buffers go last, after the document that may still use them
    // has been torn down.
    void TearDown() override {
        frisket_list() = row_list{};
        reset_key_commands();
        reset_palette_tables();
        canvas.reset();
        document_fixture::TearDown();
        reset_shape_buffers();
    }
    // Appends to the end of the list, so each call puts its frisket at row 0 and pushes the
    // earlier ones down. The picture's list holds the frisket from then on; the returned pointer
    // is only for checks.
    frisket* add(double l, double t, double r, double b, uint16_t flags = frisket_in_mask, const char* name = "") {
        frisket* f = selection_test::rectangle(l, t, r, b, flags);
        c_to_pstring(name, f->name);
        selection_test::append(&p->frisket_list, f);
        return f;
    }
    // A press at the row's name (or at h), as the palette hands it on.
    void click_row(int16_t row, int16_t h = 60, uint16_t modifiers = 0, uint32_t when = 1000) {
        // Seven pixels below the row's top is about its middle: row 1 gives v = 22. Point takes v
        // before h.
        frisket_list_mouse_down(Point{int16_t(row * row_h + 7), h}, modifiers, when);
    }
    uint32_t pixel(int16_t h, int16_t v) { return canvas->at(h, v) & 0xFFFFFF; }
    // Looks for one exact colour between the row's edges: row 3 covers v 46 to 59 and h 1 to 138.
    // The top line of the row is left out, so a colour there is not credited to it.
    bool row_has(int16_t row, uint32_t colour) {
        for (int16_t v = int16_t(row * row_h + 1); v < row * row_h + row_h; ++v)
            for (int16_t h = 1; h < 139; ++h)
                if (pixel(h, v) == colour) return true;
        return false;
    }
    // Gives 0 when the picture has no undo record, which lets a test also check that nothing was
    // recorded.
    uint16_t last_undo() {
        undo_record* r = newest_undo_record(p);
        return r ? r->command_id : 0;
    }

    picture* p = nullptr;
    std::unique_ptr<draw_test::Canvas> canvas;
};

// Five rows come from three list entries, because the open group adds its two members. Four more
// friskets make nine rows, of which six fit, so the scroll maximum is 9 - 6 = 3.
TEST_F(frisket_list_palette, RowsRunFromTheLastFrisketAndShowTheirState) {
    frisket* a = add(0, 0, 10, 10, frisket_in_mask, "a");
    frisket* b = add(20, 0, 30, 10, frisket_in_mask | frisket_inverted | frisket_selected, "b");
    frisket* m1 = selection_test::rectangle(40, 0, 50, 10, frisket_traced | frisket_in_mask);
    frisket* m2 = selection_test::rectangle(40, 20, 50, 30);
    c_to_pstring("traced", m1->name);
    frisket* g = selection_test::group_of({m1, m2});
    g->group_open = 1;
    selection_test::append(&p->frisket_list, g);
    ASSERT_EQ(frisket_row_count(), 5);
    EXPECT_EQ(frisket_at_row(0), g);
    EXPECT_EQ(frisket_at_row(1), m2);
    EXPECT_EQ(frisket_at_row(2), m1);
    EXPECT_EQ(frisket_at_row(3), b);
    EXPECT_EQ(frisket_at_row(4), a);
    // Depth counts from 1 for friskets directly in the list, so a member of such a group has 2.
    EXPECT_EQ(m1->depth, 2);
    redraw_frisket_list();
    EXPECT_TRUE(row_has(3, 0xB0B0FF));   // selected
    EXPECT_FALSE(row_has(4, 0xB0B0FF));
    EXPECT_TRUE(row_has(3, 0xFF0000));   // inverted: red
    EXPECT_TRUE(row_has(2, 0x008000));   // traced: green
    EXPECT_TRUE(row_has(4, 0x0000FF));   // else blue
    EXPECT_TRUE(row_has(0, 0xB0FFB0));   // an open group's triangle
    // With fewer rows than fit the bar is dimmed at maximum 0.
    update_frisket_list_scroll_bar(true);
    EXPECT_TRUE(frisket_list().scroll_dimmed);
    EXPECT_EQ(frisket_list().scroll_max, 0);
    for (int i = 0; i < 4; ++i) add(0, 40, 5, 45);
    update_frisket_list_scroll_bar(true);
    EXPECT_FALSE(frisket_list().scroll_dimmed);
    EXPECT_EQ(frisket_list().scroll_max, 3);
    frisket_list_scroll_by(2);
    EXPECT_EQ(p->first_frisket_row, 2);
    // From row 2 a step of 5 would reach 7, but the scroll stops at the maximum of 3.
    frisket_list_scroll_by(5);
    EXPECT_EQ(p->first_frisket_row, 3);
    EXPECT_EQ(frisket_at_row(7), b);  // the four new ones come first
    redraw_frisket_list();
    EXPECT_TRUE(row_has(4, 0xB0B0FF));  // row 7, fifth of those shown from row 3
    EXPECT_FALSE(row_has(3, 0xB0B0FF));
}

TEST_F(frisket_list_palette, ADoubleClickNeedsTheSameRowAndLessThanThreePixels) {
    add(0, 0, 10, 10, frisket_in_mask, "a");
    add(20, 0, 30, 10, frisket_in_mask, "b");
    int dialogs_seen = 0;
    auto cancel_and_count = [&] {
        // The queued action waits until a modal dialog runs, then counts it and closes it with
        // Escape. It is queued once, before the first press, so a dialog opened too early would
        // show up in the count.
        dialogs::queue_modal_idle_action([&] {
            ++dialogs_seen;
            ui_test::special_key(host::kQtKeyEscape);
        });
    };
    cancel_and_count();
    click_row(0, 60, 0, 1000);
    click_row(0, 63, 0, 1002);  // 3 pixels away: too far
    EXPECT_EQ(dialogs_seen, 0);
    click_row(1, 60, 0, 1004);  // another row
    EXPECT_EQ(dialogs_seen, 0);
    // Same row as the press before and only 2 pixels away, so this pair is the double click. The
    // times are all 2 apart, which leaves distance and row to decide the outcome.
    click_row(1, 62, 0, 1006);
    EXPECT_EQ(dialogs_seen, 1);
}

TEST_F(frisket_list_palette, TheBoxesSwitchTheMaskAndInvertCurves) {
    frisket* f = add(10, 10, 30, 30, 0, "f");
    click_row(0, 7);  // column A of depth 1: 0 to 15
    EXPECT_TRUE(f->flags & frisket_in_mask);
    EXPECT_EQ(last_undo(), 242);
    // A mask value of 0 means the pixel is covered. (20, 20) lies within the frisket's 10 to 30
    // square, so the switch reached the mask itself as well as the flag.
    EXPECT_EQ(selection_test::mask_at(p, 20, 20), 0);
    // Column B inverts only a curve frisket.
    click_row(0, 22);
    EXPECT_FALSE(f->flags & frisket_inverted);
    // One zeroed curve point is enough to make this a curve frisket for the box. The next press
    // repeats the refused one exactly, so the curve is the only difference between them.
    f->curve_count = 1;
    f->curve = NewHandleClear(frisket_curve_point_bytes);
    click_row(0, 22);
    EXPECT_TRUE(f->flags & frisket_inverted);
    EXPECT_EQ(last_undo(), 241);
}

TEST_F(frisket_list_palette, DraggedRowsMoveInTheListAndIntoOpenGroups) {
    frisket* a = add(0, 0, 10, 10, frisket_in_mask, "a");
    frisket* b = add(20, 0, 30, 10, frisket_in_mask, "b");
    frisket* c = add(40, 0, 50, 10, frisket_in_mask, "c");
    // Rows c, b, a: the top row dragged below the last becomes the last.
    int16_t r = 0;
    // v = 2 * 15 + 7 = 37 falls in row 2, the last one. The last row is the first list entry, so c
    // moves to the head of the list.
    ASSERT_TRUE(frisket_row_drag_step(c, &r, Point{int16_t(2 * row_h + 7), 60}, false));
    EXPECT_EQ(last_undo(), 243);
    EXPECT_EQ(frisket_at_row(2), c);
    EXPECT_EQ(as_frisket(p->frisket_list.next), c);
    (void)a;
    (void)b;
    // Onto a member row of an open group: a member, and the group grows.
    frisket* m = selection_test::rectangle(60, 40, 70, 50);
    frisket* g = selection_test::group_of({m});
    g->group_open = 1;
    selection_test::append(&p->frisket_list, g);  // rows g, m, b, a, c
    ASSERT_EQ(frisket_at_row(1), m);
    // c is now the list's first entry and therefore sits in the fifth row; the step is told the
    // row the drag starts from.
    r = 4;
    ASSERT_TRUE(frisket_row_drag_step(c, &r, Point{int16_t(1 * row_h + 7), 60}, true));
    EXPECT_EQ(frisket_parent_group(c), g);
    // The group's bounds become the union of its members in 16.16 pixels: left 40 from c, right 70
    // from m.
    EXPECT_EQ(g->bounds.left, 40 << 16);
    EXPECT_EQ(g->bounds.right, 70 << 16);
}

TEST_F(frisket_list_palette, GroupingUngroupingAndSplitting) {
    frisket* a = add(0, 0, 10, 10, frisket_in_mask | frisket_selected, "a");
    frisket* b = add(20, 0, 30, 10, frisket_in_mask | frisket_selected, "b");
    add(40, 0, 50, 10, frisket_in_mask, "c");
    // Button 2 groups the selected friskets. The unselected c stays outside and keeps row 0, so
    // the list has two entries and the group is row 1, already open with its members in rows 2 and
    // 3.
    binding_tables().push_button_action[2]();
    EXPECT_EQ(last_undo(), 244);
    ASSERT_EQ(list_count(&p->frisket_list), 2);
    frisket* g = frisket_at_row(1);
    ASSERT_TRUE(g && g->is_group);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(g->name + 1), g->name[0]), "Group 0");
    // Members keep their row order: b above a.
    EXPECT_EQ(frisket_at_row(2), b);
    EXPECT_EQ(frisket_at_row(3), a);
    // Ungrouping puts the members back in the list, giving three entries again, and leaves both of
    // them selected.
    binding_tables().push_button_action[3]();
    EXPECT_EQ(last_undo(), 246);
    EXPECT_EQ(list_count(&p->frisket_list), 3);
    EXPECT_TRUE((a->flags & frisket_selected) && (b->flags & frisket_selected));

    // A command-press on a frisket with holes splits it.
    deselect_all_friskets();
    frisket* ring = selection_test::rectangle(0, 20, 40, 60, frisket_in_mask);
    selection_test::add_child(ring, selection_test::rectangle(10, 30, 20, 40, frisket_in_mask));
    selection_test::add_child(ring, selection_test::rectangle(25, 30, 35, 40, frisket_in_mask | frisket_inverted));
    selection_test::append(&p->frisket_list, ring);
    click_row(0, 60, cmdKey);
    EXPECT_EQ(last_undo(), 244);
    frisket* split = frisket_at_row(0);
    ASSERT_TRUE(split && split->is_group);
    // The ring and its two holes end up as three members side by side. The ring is the same object
    // as before, now without children.
    ASSERT_EQ(list_count(&split->children), 3);
    EXPECT_TRUE(list_is_empty(&ring->children));
    for_frisket_children(split, [&](frisket* m) {
        if (m != ring) {
            // One hole started inverted and the other did not, yet both end inverted: the flag is
            // set from the owner's and not toggled.
            EXPECT_TRUE(m->flags & frisket_inverted);  // opposite to the owner's 0
        }
    });
}

TEST_F(frisket_list_palette, TheAmpersandKeySwitchesTheSelectionIntoTheMask) {
    frisket* f = add(10, 10, 30, 30, frisket_selected, "f");
    EventRecord e{};
    e.what = keyDown;
    e.message = '&';
    handle_key_down(&e);
    EXPECT_TRUE(f->flags & frisket_in_mask);
    EXPECT_EQ(last_undo(), 247);
    EXPECT_EQ(selection_test::mask_at(p, 20, 20), 0);
}

TEST_F(frisket_list_palette, ReturnOpensTheInfoOfTheFirstSelectedRow) {
    add(10, 10, 30, 30, frisket_in_mask | frisket_selected, "low");
    add(40, 10, 50, 30, frisket_in_mask | frisket_selected, "high");
    std::string shown;
    // The action runs while the dialog is in front, reads the name from item 3 and cancels. It
    // must be queued before the key, since the key handler does not return until the dialog
    // closes.
    dialogs::queue_modal_idle_action([&] {
        Str255 name;
        get_item_text(FrontWindow(), 3, name);
        shown.assign(reinterpret_cast<char*>(name + 1), name[0]);
        ui_test::special_key(host::kQtKeyEscape);
    });
    EventRecord e{};
    e.what = keyDown;
    e.message = '\r';
    handle_key_down(&e);
    EXPECT_EQ(shown, "high");  // row 0: the list's last
}

TEST_F(frisket_list_palette, TheInfoDialogRefusesLongNamesAndMovesOnlyWhenAsked) {
    frisket* f = add(10, 10, 30, 30, frisket_in_mask | frisket_selected, "f");
    // Return on an untouched dialog is accepted, but with nothing changed no undo record is made.
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    ASSERT_TRUE(show_frisket_info(f));
    EXPECT_EQ(last_undo(), 0);

    // Three actions are queued for one dialog. A refused Return keeps it open for the next action:
    // first a name of 32 characters, then a good name with a bad number in item 4, then a good
    // number. The name from the second round stays in its field and is taken with the third.
    alert_log_clear();
    dialogs::queue_modal_idle_action([] {
        DialogPtr d = FrontWindow();
        Str255 name;
        c_to_pstring(std::string(32, 'x').c_str(), name);
        set_item_text(d, 3, name);
        ui_test::special_key(host::kQtKeyReturn);
    });
    dialogs::queue_modal_idle_action([] {
        DialogPtr d = FrontWindow();
        Str255 text;
        c_to_pstring("neu", text);
        set_item_text(d, 3, text);
        c_to_pstring("40000", text);  // past what 16.16 holds: refused
        set_item_text(d, 4, text);
        ui_test::special_key(host::kQtKeyReturn);
    });
    dialogs::queue_modal_idle_action([] {
        DialogPtr d = FrontWindow();
        Str255 text;
        c_to_pstring("12.5", text);
        set_item_text(d, 4, text);
        ui_test::special_key(host::kQtKeyReturn);
    });
    ASSERT_TRUE(show_frisket_info(f));
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().front().number, 335);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f->name + 1), f->name[0]), "neu");
    // Item 4 is the top edge: 12.5 * 65536 = 819200. The left edge, whose field was not edited,
    // stays at 10.
    EXPECT_EQ(f->bounds.top, Fixed(12.5 * 65536));
    EXPECT_EQ(f->bounds.left, 10 << 16);
    EXPECT_EQ(last_undo(), 240);
}

}  // namespace
