// Floater commands through their entries (Shapes menu, keys, palette actions, played
// scripts): grouping, stacking, masking, feather, restore frisket, opacity, the records and
// their text, selecting by path, and the palette controls that follow the current item.
#include <memory>
#include <string>
#include <vector>

#include "floater/floater_commands.h"
#include "floater/floater_document_fixture.h"
#include "floater/floater_list.h"
#include "floater/floater_records.h"
#include "floater/floater_services.h"
#include "floater/floater_tree_commands.h"
#include "floater/layer_walks.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/bytes.h"
#include "platform/dialogs/dialogs.h"
#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "shell/commands/menu_enabling.h"
#include "platform/qt/qt_host.h"
#include "platform/testing/test_interface.h"
#include "platform/text/strings.h"
#include "script/playback.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "selection/floater_adjuster.h"
#include "selection/floater_paths.h"
#include "selection/selection_fixture.h"
#include "shape/shape_node.h"
#include "shell/commands/key_commands.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/commands/tool_selection.h"
#include "shell/document_window_fixture.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "support/draw_canvas.h"
#include "support/script_text.h"

namespace {

using bytes = std::vector<uint8_t>;

// Gives each test a document with named floaters and the means to reach commands by key, menu,
// palette action or script. Most tests follow one pattern: build a tree, select in it, start
// recording, run the command, then check the tree, the recorded text and the newest undo record,
// and finally undo.
class floater_commands_test : public floater_document_fixture {
protected:
    // The current tool and its variant are state shared beyond the document, and some tests change
    // them, so they are put back for the next test.
    void TearDown() override {
        floater_document_fixture::TearDown();
        reset_tool_selection();
    }
    // This overload hides the base fixture's function of the same name, which takes a colour. Note
    // that new_picture wants the height first. The fill has a zero high byte, so every pixel is
    // covered, and inserting before the list head puts the new floater at the front.
    picture* add_floater(cruiser* owner, int16_t x, int16_t y, int16_t w, int16_t h, const char* name) {
        picture* f = new_picture(h, w);
        EXPECT_NE(f, nullptr);
        selection_test::fill_canvas(f, 0x00FF0000);
        f->node.bounds = Rect{y, x, int16_t(y + h), int16_t(x + w)};
        f->opacity = 0xFFFF;
        c_to_pstring(name, f->node.name);
        list_insert(owner->children.prev, &f->node.links);
        return f;
    }
    // Floaters A, B, C back to front, overlapping.
    void three() {
        // Each is 40 pixels square and shifted by 10, so every pair overlaps. The one-step
        // stacking moves depend on that overlap.
        a = add_floater(&doc->node, 10, 10, 40, 40, "A");
        b = add_floater(&doc->node, 20, 20, 40, 40, "B");
        c = add_floater(&doc->node, 30, 30, 40, 40, "C");
    }
    // The first item listed becomes the current one, so the list must not be empty. The document's
    // own flags are set as well, since they tell the commands that a floating selection exists.
    // Items selected earlier stay selected.
    void select(std::initializer_list<picture*> items) {
        for (picture* f : items) f->node.selected = 1;
        doc->current_cruiser = &(*items.begin())->node;
        doc->node.selected = doc->selection_floating = 1;
    }
    // Writes the tree back to front, with a space after each name and a group's members in
    // parentheses. A group holding A and C in front of B gives "B Group 1(A C ) ".
    static std::string names(cruiser* owner) {
        std::string s;
        for (list_node* n = owner->children.next; n != &owner->children; n = n->next) {
            auto* m = reinterpret_cast<cruiser*>(n);
            s += std::string(reinterpret_cast<const char*>(m->name + 1), m->name[0]);
            if (m->type == cruiser_group) s += "(" + names(m) + ")";
            s += ' ';
        }
        return s;
    }
    // Goes through the real key handler, so the mapping from key and modifiers to command is
    // tested along with the command.
    static void key(char ch, uint16_t modifiers) {
        EventRecord e{};
        e.what = keyDown;
        e.message = uint32_t(uint8_t(ch));
        e.modifiers = modifiers;
        handle_key_down(&e);
    }
    picture *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(floater_commands_test, GroupingFromTheMenuUndoAndUngroupWithTheKey) {
    three();
    // C is listed first and so is current, yet the group must hold A before C: members keep their
    // order in the tree, not the order of selection.
    select({c, a});
    start_recording();
    // A menu command packs the menu number in the high word and the item in the low word.
    do_menu_command((15 << 16) | 4, 0);
    bytes rec = recorded_bytes();
    // The record is nothing but its eight-byte header. Id 93 serves both directions: sub-code 1
    // groups and 0 ungroups.
    ASSERT_EQ(rec.size(), 8u);
    EXPECT_EQ(be::get16(&rec[0]), 93);
    EXPECT_EQ(be::get16(&rec[2]), 1);
    // The group lands in front of B, where its front-most member C stood, and not behind B, where
    // A was.
    EXPECT_EQ(names(&doc->node), "B Group 1(A C ) ");
    cruiser* g = doc->current_cruiser;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->type, cruiser_group);
    EXPECT_FALSE(g->open);
    ASSERT_NE(newest_undo_record(doc), nullptr);
    EXPECT_EQ(newest_undo_record(doc)->kind, 13);

    apply_undo(false);
    EXPECT_EQ(names(&doc->node), "A B C ");
    EXPECT_TRUE(a->node.selected && c->node.selected);
    apply_redo();
    EXPECT_EQ(names(&doc->node), "B Group 1(A C ) ");

    start_recording();
    key('U', 0x0100 | 0x0200);
    EXPECT_EQ(recorded_text(), "floating_ungroup_items\n");
    EXPECT_EQ(names(&doc->node), "B A C ");
    EXPECT_TRUE(a->node.selected && c->node.selected);
    ASSERT_NE(newest_undo_record(doc), nullptr);
    EXPECT_EQ(newest_undo_record(doc)->kind, 12);
    // The step remembers B, the neighbour just behind the place where the group stood, which gives
    // undo a position to put the group back.
    EXPECT_EQ(newest_undo_record(doc)->node_link, &b->node);
    apply_undo(false);
    EXPECT_EQ(names(&doc->node), "B Group 1(A C ) ");
    apply_redo();
    EXPECT_EQ(names(&doc->node), "B A C ");

    // The counter only grows.
    do_menu_command((15 << 16) | 4, 0);
    // Group 1 has been dissolved by now, but its number is not handed out again.
    EXPECT_EQ(names(&doc->node), "B Group 2(A C ) ");

    // Nothing selected: nothing made, nothing recorded.
    clear_floater_selection(&doc->node);
    doc->current_cruiser = nullptr;
    start_recording();
    do_menu_command((15 << 16) | 4, 0);
    EXPECT_EQ(recorded_text(), "");
    EXPECT_EQ(names(&doc->node), "B Group 2(A C ) ");
}

TEST_F(floater_commands_test, GroupingInsideAnOpenGroupPutsTheGroupThere) {
    three();
    group_cruiser* outer = new_group_cruiser();
    c_to_pstring("G", outer->name);
    outer->open = 1;
    list_insert(doc->node.children.prev, &outer->links);
    picture* d = add_floater(outer, 0, 0, 10, 10, "D");
    picture* e = add_floater(outer, 0, 0, 10, 10, "E");
    // Both chosen floaters belong to the open group G, so the new group must replace them inside
    // it and not appear at the top level.
    select({e, d});
    do_group_floaters();
    EXPECT_EQ(names(&doc->node), "A B C G(Group 1(D E ) ) ");
}

TEST_F(floater_commands_test, StackingThroughButtonsAndPlayedRecords) {
    // A row with a script plays it, and a row without one calls the palette action, so the move
    // column matters only for the latter. Both ways must record the same kind of text.
    struct row {
        const char* played;  // or null: the palette action
        stacking_move move;
        const char* current;
        const char* order;
        const char* recorded;
    } rows[] = {
        {nullptr, stacking_move::to_back, "C", "C A B ", "floating_send_to_back\n"},
        {nullptr, stacking_move::to_front, "A", "B C A ", "floating_bring_to_front\n"},
        {"floating_forward_one\n", stacking_move::forward_one, "A", "B A C ", "floating_forward_one\n"},
        {"floating_backward_one\n", stacking_move::backward_one, "C", "A C B ", "floating_backward_one\n"},
        // Already front-most: the order stays, an undo step is still made.
        {nullptr, stacking_move::forward_one, "C", "A B C ", "floating_forward_one\n"},
    };
    for (const row& r : rows) {
        // Rebuilt for every row, so each move starts from the order A B C.
        clear_tree();
        three();
        picture* cur = r.current[0] == 'A' ? a : r.current[0] == 'B' ? b : c;
        select({cur});
        undo_record* before = newest_undo_record(doc);
        start_recording();
        if (r.played)
            play(r.played);
        else
            do_stacking_move(r.move);
        EXPECT_EQ(recorded_text(), r.recorded) << r.recorded;
        EXPECT_EQ(names(&doc->node), r.order) << r.recorded;
        // A new record on top proves that a step was made, even in the last row where the order
        // does not change.
        EXPECT_NE(newest_undo_record(doc), before);
    }
    // Forward one with no later overlapping member goes to the very front.
    while (!list_is_empty(&doc->node.children)) {
        list_node* n = doc->node.children.next;
        // Unlinked before it is disposed, so the next pass reads a valid first member from the
        // list head.
        list_remove(n);
        dispose_cruiser(reinterpret_cast<cruiser*>(n));
    }
    // Squares of 10 pixels at 0, 50 and 100 share no pixel, so A finds no overlapping member to
    // stop in front of.
    a = add_floater(&doc->node, 0, 0, 10, 10, "A");
    b = add_floater(&doc->node, 50, 50, 10, 10, "B");
    c = add_floater(&doc->node, 100, 100, 10, 10, "C");
    select({a});
    do_stacking_move(stacking_move::forward_one);
    EXPECT_EQ(names(&doc->node), "B C A ");
    apply_undo(false);
    EXPECT_EQ(names(&doc->node), "A B C ");
}

TEST_F(floater_commands_test, MaskingChoicesStoreTheirFlagsAndUndoSwapsBack) {
    three();
    select({b});
    start_recording();
    // The actions count choices from 0, while the recorded text and the controls count from 1.
    do_background_masking(2);  // choice 3
    EXPECT_EQ(b->background_masking_on, 1);
    EXPECT_EQ(b->background_masking_sense_inverted, 1);
    EXPECT_EQ(newest_undo_record(doc)->kind, 18);
    // On-flag and sense for each choice: the first turns masking off, the second turns it on with
    // sense 1, the third with sense 0.
    const uint8_t expect[3][2] = {{0, 0}, {1, 1}, {1, 0}};
    for (int16_t i = 0; i < 3; ++i) {
        do_item_masking(i);
        EXPECT_EQ(b->item_masking_on, expect[i][0]) << i;
        EXPECT_EQ(b->item_masking_sense, expect[i][1]) << i;
    }
    EXPECT_EQ(recorded_text(),
              "floating_background_masking 3\nfloating_item_masking 1\nfloating_item_masking 2\n"
              "floating_item_masking 3\n");
    refresh_floater_controls(0);
    EXPECT_EQ(floater_commands().item_masking_choice, 3);
    EXPECT_EQ(floater_commands().background_masking_choice, 3);
    // Takes back the last choice alone, so the floater returns to choice 2. The control follows
    // without a separate refresh.
    apply_undo(false);
    EXPECT_EQ(b->item_masking_on, 1);
    EXPECT_EQ(b->item_masking_sense, 1);
    EXPECT_EQ(floater_commands().item_masking_choice, 2);
}

TEST_F(floater_commands_test, FeatherIsClampedRefusedOnAChangedMaskAndRestoreNeedsASelectedOutline) {
    three();
    select({b});
    selection_test::append(&b->frisket_list, selection_test::rectangle(5, 5, 30, 30));
    // Feathers are 16.16 fixed point. The 9.0 asked for below exceeds this border of 3.0, so it is
    // cut to 3.0 with alert 127. The floater, the control and the record must then all hold the
    // reduced value, so that a replay gives the same result.
    b->mask_border = 3 << 16;  // the largest feather it takes
    floater_commands().floater_feather = 9 << 16;
    start_recording();
    floater_feather_changed();
    EXPECT_EQ(alerts(127), 1);
    EXPECT_EQ(b->mask_border_min, 3 << 16);
    EXPECT_EQ(floater_commands().floater_feather, 3 << 16);
    EXPECT_EQ(recorded_text(), "floating_feather    3.00000\n");
    EXPECT_EQ(newest_undo_record(doc)->kind, 20);
    apply_undo(false);
    EXPECT_EQ(b->mask_border_min, 0);

    alert_log_clear();
    // Once the mask has been changed, a new feather is refused with alert 348, and the control
    // falls back from 2.0 to the previous 1.0.
    b->mask_changed = 1;
    floater_commands().previous_feather = 1 << 16;
    floater_commands().floater_feather = 2 << 16;
    EXPECT_FALSE(set_floater_feather(b, 2 << 16, true));
    EXPECT_EQ(alerts(348), 1);
    EXPECT_EQ(floater_commands().floater_feather, 1 << 16);

    // No selected untraced outline: message 359 and nothing changes.
    alert_log_clear();
    undo_record* before = newest_undo_record(doc);
    start_recording();
    do_restore_frisket();
    EXPECT_EQ(alerts(359), 1);
    // No undo step is made, although the command is still recorded, as the last check shows.
    EXPECT_EQ(newest_undo_record(doc), before);
    EXPECT_EQ(b->mask_changed, 1);
    EXPECT_EQ(recorded_text(), "floating_restore_frisket\n");
}

TEST_F(floater_commands_test, OpacityFromTheDigitKeyAndFromPlayback) {
    three();
    select({b});
    // The digit key sets opacity under this tool: 5 stands for one half, 0x8000 of 0x10000.
    set_current_tool(7);
    start_recording();
    key('5', 0);
    EXPECT_EQ(b->opacity, 0x8000);
    EXPECT_EQ(recorded_text(), "floating_opacity    0.50000\n");
    EXPECT_EQ(newest_undo_record(doc)->kind, 19);
    play("floating_opacity 1.00000\n");
    EXPECT_EQ(newest_undo_record(doc)->serial, 2u);
    EXPECT_EQ(list_count(&newest_undo_record(doc)->node_entries), 1);
    // The control holds full opacity as 0x10000, but the floater stores it as 0xFFFF. Code that
    // compares the two has to allow for this.
    EXPECT_EQ(floater_commands().floater_opacity, 0x10000);
    EXPECT_EQ(b->opacity, 0xFFFF);
    apply_undo(false);
    EXPECT_EQ(b->opacity, 0x8000);

    // The method pop-up: setting 74, undo kind 21 restores it.
    start_recording();
    EXPECT_TRUE(apply_composite_method(4, true));
    // The record and the pop-up count methods from 1 and the floater from 0, so choice 4 is stored
    // as 3.
    EXPECT_EQ(b->composite_method, 3);
    EXPECT_EQ(recorded_text(), "compositing_method 4\n");
    apply_undo(false);
    EXPECT_EQ(b->composite_method, 0);
}

TEST_F(floater_commands_test, LineWidthSetsAndClearsTheStrokedFlag) {
    // The shape is built by hand in a zeroed block. Its list of children still needs list_init,
    // because an empty list is a head that points to itself, not a pair of nulls.
    Ptr block = NewPtrClear(sizeof(shape_node));
    ASSERT_NE(block, nullptr);
    auto* s = reinterpret_cast<shape_node*>(block);
    s->node.type = cruiser_shape;
    list_init(&s->node.children);
    s->node.bounds = Rect{0, 0, 10, 10};
    s->shape_flags = shape_stroked;
    list_insert(doc->node.children.prev, &s->node.links);
    s->node.selected = 1;
    doc->current_cruiser = &s->node;
    doc->node.selected = doc->selection_floating = 1;
    // Width zero clears the stroke flag and a positive width sets it again, so the flag and the
    // width stay in step. The stored width is 16.16 fixed point: 2.5 * 65536 = 0x28000.
    play("shape_linewidth 0.00000\n");
    EXPECT_EQ(s->shape_flags & shape_stroked, 0u);
    play("shape_linewidth 2.50000\n");
    EXPECT_NE(s->shape_flags & shape_stroked, 0u);
    EXPECT_EQ(s->stroke_width, 0x28000);
    // The fill check box: the flag with undo, recorded once.
    start_recording();
    do_shape_fill(1);
    EXPECT_NE(s->shape_flags & shape_filled, 0u);
    EXPECT_EQ(recorded_text(), "shape_fill is_on 1\n");
    apply_undo(false);
    EXPECT_EQ(s->shape_flags & shape_filled, 0u);
}

TEST_F(floater_commands_test, RecordsCompilePrintAndCompileAgain) {
    // Each row gives the id, the sub-code and the total length, read big-endian at offsets 0, 2
    // and 4. The length includes the eight-byte header, so a command without arguments has length
    // 8.
    struct row {
        const char* text;
        uint16_t id, sub;
        uint32_t length;
    } rows[] = {
        {"floating_opacity    0.25000\n", 98, 0, 12},
        {"compositing_method 3\n", 6, 74, 10},
        {"floating_feather    2.00000\n", 97, 0, 12},
        {"floating_select \"/2\"\n", 90, 0, 12},
        {"floating_name_and_options \"x\" top 0 left 0 algorithm 1\n", 91, 0, 16},
        {"floating_open_group\n", 92, 1, 8},
        {"floating_close_group\n", 92, 0, 8},
        {"shape_linewidth    1.50000\n", 213, 0, 12},
        {"shape_fill is_on 1\n", 210, 0, 10},
        {"floater_move item_size 3\n  string_data  /0,\n  floater_move2 to_size 2\n  string_data  /1\n", 150, 0,
         22},
        {"floater_list_attributes open 1 visible 0 item_size 2\n  string_data  /1\n", 256, 0, 16},
        {"floating_item_masking 2\n", 99, 1, 10},
        {"floating_background_masking 3\n", 99, 0, 10},
        {"floating_group_items\n", 93, 1, 8},
        {"floating_ungroup_items\n", 93, 0, 8},
        {"drop_all\n", 100, 0, 8},
        {"floating_bring_to_front\n", 94, 1, 8},
        {"floating_send_to_back\n", 94, 0, 8},
        {"floating_forward_one\n", 95, 1, 8},
        {"floating_backward_one\n", 95, 0, 8},
        {"floating_restore_frisket\n", 101, 0, 8},
        {"show_selection_marquee checked\n", 6, 65, 10},
        {"drop_with_mask unchecked\n", 6, 66, 10},
    };
    for (const row& r : rows) {
        bool ok = false;
        bytes b1 = test_support::compile_script_text(r.text, &ok);
        ASSERT_TRUE(ok) << r.text;
        ASSERT_GE(b1.size(), 8u) << r.text;
        EXPECT_EQ(be::get16(&b1[0]), r.id) << r.text;
        EXPECT_EQ(be::get16(&b1[2]), r.sub) << r.text;
        EXPECT_EQ(be::get32(&b1[4]), r.length) << r.text;
        const std::string printed = test_support::print_script_records(b1);
        // The text must come back exactly, padding included, so the rows are written the way the
        // printer lays them out. Compiling the printed text must then yield the same bytes.
        EXPECT_EQ(printed, r.text);
        EXPECT_EQ(test_support::compile_script_text(printed, &ok), b1) << r.text;
    }
    // A long path is printed in lines of at most 64 bytes.
    std::string path(100, '0');
    std::string text = "floater_list_attributes open 0 visible 1 item_size 100\n  string_data  " + path.substr(0, 64) +
                       "\n  string_data  " + path.substr(64) + "\n";
    bool ok = false;
    bytes b = test_support::compile_script_text(text, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(test_support::print_script_records(b), text);
    // Refused: a control character in a path, a method choice of 0, a choice out of range.
    for (const char* bad : {"floater_list_attributes open 0 visible 1 item_size 3\n  string_data  /\x01" "1\n",
                            "compositing_method 0\n", "floating_item_masking 4\n", "floating_opacity 1.5\n"}) {
        test_support::compile_script_text(bad, &ok);
        EXPECT_FALSE(ok) << bad;
    }
    // Compiled again because the loop ended with a different bad text, and the error code asked
    // for next belongs to this one. The literal is in two pieces because a hex escape takes in
    // every hex digit after it and would swallow the 1.
    test_support::compile_script_text("floater_list_attributes open 0 visible 1 item_size 3\n  string_data  /\x01" "1\n",
                                      &ok);
    EXPECT_EQ(parse_error(), 22);
}

TEST_F(floater_commands_test, PlayedMovesThatResolveNothingChangeNothingAndAreRecordedAgain) {
    three();
    const std::string text = "floater_move item_size 2\n  string_data  /0\n  floater_move2 to_size 2\n  string_data  /1\n";
    start_recording();
    // These paths name no item in this tree. The command is recorded all the same, and the order
    // stays as it was.
    play(text);
    EXPECT_EQ(recorded_text(), text);
    EXPECT_EQ(names(&doc->node), "A B C ");
    // A record whose sizes do not match its length is refused.
    bool ok = false;
    bytes b = test_support::compile_script_text(text, &ok);
    ASSERT_TRUE(ok);
    // Overwrites the first size field with 200, far more than the record holds. The printer must
    // then give no string data for it.
    be::put32(&b[8], 200);
    EXPECT_EQ(test_support::print_script_records(b).find("string_data"), std::string::npos);
}

TEST_F(floater_commands_test, NameAndOptionsPlayRenamesAndSetsTheMethodWithoutMoving) {
    three();
    select({b});
    const Rect before = b->node.bounds;
    start_recording();
    // Top and left are distances to move, not positions, so two zeros leave the floater where it
    // is. The algorithm number is stored unchanged, unlike the number after compositing_method.
    play("floating_name_and_options \"x\" top 0 left 0 algorithm 1\n");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b->node.name + 1), b->node.name[0]), "x");
    EXPECT_EQ(b->composite_method, 1);
    EXPECT_EQ(b->node.bounds.top, before.top);
    EXPECT_EQ(recorded_text(), "floating_name_and_options \"x\" top 0 left 0 algorithm 1\n");
    play("floating_name_and_options \"y\" top 5 left -3 algorithm 1\n");
    EXPECT_EQ(b->node.bounds.top, before.top + 5);
    EXPECT_EQ(b->node.bounds.left, before.left - 3);
    ASSERT_NE(newest_undo_record(doc), nullptr);
    EXPECT_EQ(newest_undo_record(doc)->kind, 17);
    // Name and position belong to one step, so a single undo restores the old place and the name
    // "x" given by the first play.
    apply_undo(false);
    EXPECT_EQ(b->node.bounds.top, before.top);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b->node.name + 1), b->node.name[0]), "x");
}

TEST_F(floater_commands_test, PathsSelectByPosition) {
    // With A, B and C back to front, "/0" is A, "/1" is C and "/2" is B: after the back-most
    // member the count runs from the front backwards. Message 0 means the path is refused without
    // an alert.
    struct row {
        int members;
        const char* path;
        bool taken;
        const char* selected;  // member names
        int16_t message;
    } rows[] = {
        {1, "/0", true, "A", 0},   {1, "/1", false, "", 245},  {3, "/0", true, "A", 0},
        {3, "/1", true, "C", 0},   {3, "/2", true, "B", 0},    {3, "/3", false, "", 245},
        {3, "/1,2", true, "BC", 0}, {3, "2", false, "", 0},    {3, "/", false, "", 0},
        {3, "/1/0", false, "", 243}, {3, "/1x", false, "C", 244}, {3, "/99999999999999999999", false, "", 245},
    };
    for (const row& r : rows) {
        clear_tree();
        doc->current_cruiser = nullptr;
        a = add_floater(&doc->node, 1, 1, 5, 5, "A");
        if (r.members == 3) {
            b = add_floater(&doc->node, 2, 2, 5, 5, "B");
            c = add_floater(&doc->node, 3, 3, 6, 6, "C");
        }
        alert_log_clear();
        // A failure can come after part of the work: "/1x" selects C before it meets the bad
        // character, and C stays selected. The path with twenty digits must count as out of range
        // and not wrap round to a valid index.
        EXPECT_EQ(select_floater_by_path(r.path), r.taken) << r.path;
        std::string sel;
        for (list_node* n = doc->node.children.next; n != &doc->node.children; n = n->next) {
            auto* m = reinterpret_cast<cruiser*>(n);
            // Collected in tree order, which is why "/1,2" reads BC although C was named first.
            if (m->selected) sel += char(m->name[1]);
        }
        EXPECT_EQ(sel, r.selected) << r.path;
        EXPECT_EQ(alert_log().size(), r.message ? 1u : 0u) << r.path;
        if (r.message) {
            EXPECT_EQ(alerts(r.message), 1) << r.path;
        }
    }
    // The first one named is current and gives the document its bounds.
    EXPECT_TRUE(select_floater_by_path("/1,2"));
    // Index 1 is C, so C is current even though B lies before it in the list.
    EXPECT_EQ(doc->current_cruiser, &c->node);
    EXPECT_EQ(doc->node.bounds.bottom, c->node.bounds.bottom);
}

TEST_F(floater_commands_test, ControlsFollowTheCurrentItem) {
    three();
    // Only B gets an outline. That is why button 20 is expected on for B and off for A.
    selection_test::append(&b->frisket_list, selection_test::rectangle(1, 1, 5, 5));
    group_cruiser* g = new_group_cruiser();
    list_insert(doc->node.children.prev, &g->links);
    Ptr block = NewPtrClear(sizeof(shape_node));
    auto* s = reinterpret_cast<shape_node*>(block);
    s->node.type = cruiser_shape;
    list_init(&s->node.children);
    s->fill_opacity = 0x4000;
    list_insert(doc->node.children.prev, &s->node.links);
    // Buttons that appear in neither list of a row are not checked for that item.
    struct row {
        cruiser* current;
        std::vector<int> on, off;
    } rows[] = {
        {nullptr, {16}, {15, 28, 29, 30, 31, 20, 13, 14, 19, 18, 17}},
        {g, {16, 28, 29, 30, 31, 13, 18, 17, 15, 14, 19}, {20}},
        {&b->node, {16, 28, 13, 15, 20}, {14, 19}},
        {&a->node, {16, 28}, {14, 19, 20}},
        {&s->node, {16, 28, 13}, {14, 19, 20}},
    };
    for (const row& r : rows) {
        doc->current_cruiser = r.current;
        refresh_floater_controls(0);
        for (int n : r.on) EXPECT_TRUE(floater_button_enabled(n)) << n;
        for (int n : r.off) EXPECT_FALSE(floater_button_enabled(n)) << n;
    }
    // The last row left the shape current, and for a shape the opacity control shows its fill
    // opacity. A group has none of its own here, so the control goes to full.
    EXPECT_EQ(floater_commands().floater_opacity, 0x4000);
    doc->current_cruiser = g;
    refresh_floater_controls(0);
    EXPECT_EQ(floater_commands().floater_opacity, 0x10000);
}

TEST_F(floater_commands_test, RestoreFrisketRendersTheSelectedOutlinesIntoAnEmptiedMask) {
    three();
    select({b});
    selection_test::append(&b->frisket_list, selection_test::rectangle(5, 5, 30, 30, uint16_t(frisket_in_mask | 0x2)));
    // The mask region is set to the floater's full 40 by 40 size, so the point (1, 1) outside the
    // outline is part of what gets rendered.
    b->mask_bounds = Rect{0, 0, 40, 40};
    b->mask_changed = 1;
    EXPECT_EQ(selection_test::mask_at(b, 1, 1), 0);
    start_recording();
    do_restore_frisket();
    EXPECT_EQ(alert_log().size(), 0u);
    // The mask starts at 0 everywhere. After rendering, the part outside the outline is 255, not
    // covered, while the inside stays 0. The changed mark is cleared too, since the mask matches
    // its outlines again.
    EXPECT_EQ(selection_test::mask_at(b, 1, 1), 255);
    EXPECT_EQ(selection_test::mask_at(b, 10, 10), 0);
    EXPECT_EQ(b->mask_changed, 0);
    EXPECT_EQ(recorded_text(), "floating_restore_frisket\n");
    apply_undo(false);
    EXPECT_EQ(selection_test::mask_at(b, 1, 1), 0);
}

// Replaces the item's text directly in the front dialog, so it has to run while that dialog is
// open, from a queued action.
void set_field(int16_t item, const char* text) {
    Str255 t;
    c_to_pstring(text, t);
    SetIText(dialog_item_handle(FrontWindow(), item), t);
}

std::string item_name(cruiser* c) { return std::string(reinterpret_cast<const char*>(c->name + 1), c->name[0]); }

TEST_F(floater_commands_test, TheOptionsDialogRenamesMovesAndNotesAsOneStep) {
    three();
    select({b});
    b->node.node_flags = 0x1000;  // a choice kept while the role box is off
    std::vector<std::string> steps;
    // An empty name: OK does nothing. A top that is not a number: message 12. A move past
    // the coordinate range: message 13. Then a good answer.
    dialogs::queue_modal_idle_action([&] {
        steps.push_back(dialogs::item_text(FrontWindow(), 12));
        set_field(3, "");
        ui_test::special_key(host::kQtKeyReturn);
    });
    dialogs::queue_modal_idle_action([&] {
        steps.push_back("still");
        set_field(3, "Sky");
        set_field(4, "abc");
        ui_test::special_key(host::kQtKeyReturn);
    });
    dialogs::queue_modal_idle_action([&] {
        // Too large because of the height: 32760 + 40 = 32800, which is past 32767, the largest
        // 16-bit coordinate.
        set_field(4, "32760");
        ui_test::special_key(host::kQtKeyReturn);
    });
    dialogs::queue_modal_idle_action([&] {
        // The dialog takes positions while the record holds distances. From 20, 20 to 25, 18 is
        // recorded as top 5, left -2.
        set_field(4, "25");
        set_field(5, "18");
        set_field(6, "a note");
        ui_test::special_key(host::kQtKeyReturn);
    });
    start_recording();
    key(13, 0);  // return with a floating selection
    EXPECT_EQ(steps, (std::vector<std::string>{"Name:", "still"}));
    EXPECT_EQ(alerts(12), 1);
    EXPECT_EQ(alerts(13), 1);
    EXPECT_EQ(item_name(&b->node), "Sky");
    EXPECT_EQ(b->node.bounds.top, 25);
    EXPECT_EQ(b->node.bounds.left, 18);
    ASSERT_NE(b->node.note, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b->node.note + 1), b->node.note[0]), "a note");
    // The choice bits survive an OK even though the role box is off.
    EXPECT_EQ(b->node.node_flags, 0x1000u);
    EXPECT_EQ(recorded_text(), "floating_name_and_options \"Sky\" top 5 left -2 algorithm 0\n");
    undo_record* r = newest_undo_record(doc);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, 17);
    EXPECT_EQ(r->command_id, 91);
    apply_undo(false);
    EXPECT_EQ(item_name(&b->node), "B");
    EXPECT_EQ(b->node.bounds.top, 20);
    EXPECT_EQ(b->node.bounds.left, 20);

    // Menu 186 item 12 reaches the same dialog, and records as the key does.
    std::string seen;
    dialogs::queue_modal_idle_action([&] {
        seen = dialogs::item_text(FrontWindow(), 12);
        set_field(3, "Moon");
        ui_test::special_key(host::kQtKeyReturn);
    });
    start_recording();
    // The same menu item serves two dialogs. With a floating selection it opens the item's
    // options; with none, further down, it edits the document's note, and the floater's name must
    // stay as it is.
    do_menu_command((186 << 16) | 12, 0);
    EXPECT_EQ(seen, "Name:");
    EXPECT_EQ(recorded_text(), "floating_name_and_options \"Moon\" top 0 left 0 algorithm 0\n");
    // Without selected items: the document's info.
    clear_floater_selection(&doc->node);
    doc->current_cruiser = nullptr;
    dialogs::queue_modal_idle_action([&] {
        set_field(3, "about it");
        ui_test::special_key(host::kQtKeyReturn);
    });
    do_menu_command((186 << 16) | 12, 0);
    ASSERT_NE(doc->node.note, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(doc->node.note + 1), doc->node.note[0]), "about it");
    EXPECT_EQ(item_name(&b->node), "Moon");
}

// Grouping needs a selection, and ungrouping needs a group. Grouping leaves the new group current,
// so item 5 becomes available without a further selection.
TEST_F(floater_commands_test, ShapesMenuGroupItemsFollowTheSelection) {
    three();
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(15, 4));
    EXPECT_FALSE(menus::item_enabled(15, 5));
    select({a, b});
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(15, 4));
    EXPECT_FALSE(menus::item_enabled(15, 5));
    do_group_floaters();
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(15, 5));
}

}  // namespace

namespace {

// The list's presses in a port of the test's own: six rows of 15 pixels.
class floater_list_records_test : public floater_commands_test {
protected:
    void SetUp() override {
        floater_commands_test::SetUp();
        reset_floater_list();
        canvas = std::make_unique<draw_test::Canvas>(120, 100, 0xFFFFFF, false);
        // The rectangle is 91 high: six rows of 15 make 90, with one pixel left over.
        bind_floater_list(reinterpret_cast<GrafPort*>(&canvas->port), Rect{0, 0, 91, 120});
    }
    void TearDown() override {
        // The list is released first because it is bound to the canvas's port, which the next line
        // frees.
        reset_floater_list();
        canvas.reset();
        floater_commands_test::TearDown();
    }
    std::unique_ptr<draw_test::Canvas> canvas;
};

TEST_F(floater_list_records_test, ARowDragRecordsPathsThatPlayTheSameMove) {
    three();
    // Added last, D is front-most. Rows list the tree front to back, the reverse of the order that
    // names() prints.
    add_floater(&doc->node, 0, 0, 5, 5, "D");  // in front: rows D C B A
    start_recording();
    // C (row 1) dragged down to the last row: the back-most place.
    ASSERT_TRUE(begin_floater_row_drag(&c->node, 1));
    // Vertical position 3 * 15 + 7 = 52 is the middle of row 3, the last one.
    EXPECT_TRUE(floater_row_drag_step(Point{int16_t(3 * 15 + 7), 100}));
    end_floater_row_drag();
    EXPECT_EQ(names(&doc->node), "C A B D ");
    const std::string text = recorded_text();
    EXPECT_EQ(text.rfind("floater_move item_size ", 0), 0u) << text;
    // A drop at the very back has no item behind it to serve as anchor, so the target path is "@"
    // instead of an item's path.
    EXPECT_NE(text.find("floater_move2 to_size 1\n  string_data  @\n"), std::string::npos) << text;

    // Undone, the played record makes the same move and is recorded again.
    apply_undo(false);
    EXPECT_EQ(names(&doc->node), "A B C D ");
    start_recording();
    play(text);
    EXPECT_EQ(names(&doc->node), "C A B D ");
    EXPECT_EQ(recorded_text(), text);

    // Up onto another row: the anchor is an item.
    start_recording();
    ASSERT_TRUE(begin_floater_row_drag(&a->node, 2));  // rows D B A C
    // Row 0 is D. Dropped on it from below, A lands in front of D.
    EXPECT_TRUE(floater_row_drag_step(Point{int16_t(0 * 15 + 7), 100}));
    end_floater_row_drag();
    EXPECT_EQ(names(&doc->node), "C B D A ");
    const std::string up = recorded_text();
    apply_undo(false);
    EXPECT_EQ(names(&doc->node), "C A B D ");
    play(up);
    EXPECT_EQ(names(&doc->node), "C B D A ");
}

TEST_F(floater_list_records_test, EyeAndOpenBoxClicksRecordTheListAttributes) {
    cruiser* grp = add_group(&doc->node, "G");
    add_floater(grp, 0, 0, 5, 5, "m");
    static_cast<group_cruiser*>(grp)->open = 1;
    start_recording();
    floater_list_mouse_down(Point{7, 20}, 0, 1000);  // row 0, G at depth 1: the eye at 16..31
    EXPECT_TRUE(grp->flags & node_hidden_flag);
    // Kept before the second click, so the play below runs the eye's record alone. That record
    // carries both states, open as well as visible.
    const std::string hidden = recorded_text();
    EXPECT_NE(hidden.find("floater_list_attributes open 1 visible 0 item_size "), std::string::npos) << hidden;
    floater_list_mouse_down(Point{7, 4}, 0, 2000);  // its open box closes it
    EXPECT_FALSE(static_cast<group_cruiser*>(grp)->open);
    // Played, the records put the group back as they describe it.
    grp->flags &= uint8_t(~node_hidden_flag);
    static_cast<group_cruiser*>(grp)->open = 1;
    // Both fields were reset by hand, so the play has to hide the group again while leaving it
    // open.
    play(hidden);
    EXPECT_TRUE(grp->flags & node_hidden_flag);
    EXPECT_TRUE(static_cast<group_cruiser*>(grp)->open);
    // A path that names nothing changes nothing.
    grp->flags &= uint8_t(~node_hidden_flag);
    play("floater_list_attributes open 0 visible 0 item_size 4\n  string_data  (7)~\n");
    EXPECT_FALSE(grp->flags & node_hidden_flag);
}

TEST_F(floater_list_records_test, AClickOnARowRecordsTheSelectedItem) {
    three();
    start_recording();
    // Vertical position 22 falls in row 1 (22 / 15 = 1), and with rows C, B, A that is B.
    floater_list_mouse_down(Point{22, 100}, 0, 1000);  // row 1: B
    EXPECT_TRUE(b->node.selected);
    const std::string text = recorded_text();
    EXPECT_NE(text.find("item_selection_path size "), std::string::npos) << text;
    // Played into the same tree with nothing selected, it selects B again.
    b->node.selected = 0;
    doc->current_cruiser = nullptr;
    play(text);
    EXPECT_TRUE(b->node.selected);
    EXPECT_EQ(doc->current_cruiser, &b->node);
}

}  // namespace

namespace {

// Slider 20 let go: the current floater's feather, or under the frisket tool the feather of
// the document's selected friskets.
TEST_F(floater_commands_test, SliderTwentyFeathersTheFriskToolsSelectionInsteadOfTheFloater) {
    three();
    select({b});
    selection_test::append(&b->frisket_list, selection_test::rectangle(5, 5, 30, 30));
    b->mask_border = 10 << 16;
    // A second outline, owned by the document and selected. The floater's own feather and this one
    // are the two possible targets of the slider.
    frisket* f = selection_test::rectangle(40, 40, 60, 60, uint16_t(frisket_in_mask | frisket_selected));
    selection_test::append(&doc->frisket_list, f);
    // Calls the release action straight from the binding table. It takes no arguments and works
    // from the shared feather setting, so that has to be stored before each call.
    action_proc released = binding_tables().slider_release[20];
    ASSERT_NE(released, nullptr);
    floater_commands().floater_feather = 2 << 16;
    released();
    EXPECT_EQ(b->mask_border_min, 2 << 16);
    EXPECT_EQ(f->feather, 0);

    // The tool and its variant alone redirect the same action. The floater is still selected, yet
    // its feather of 2.0 must not follow the new value of 4.0.
    set_current_tool(tool_layer);
    set_tool7_variant(1);
    floater_commands().floater_feather = 4 << 16;
    released();
    EXPECT_EQ(f->feather, 4 << 16);
    EXPECT_EQ(b->mask_border_min, 2 << 16);  // the floater keeps its own
}

}  // namespace
