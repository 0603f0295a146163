// Plug-in filters through the effect frame: the areas they work on, undo, the repeat item,
// the `plugin_filter` record and its play, cancelling, result codes and values a module
// should never have handed back.
#include <cstdlib>

#include "plugin_fixture.h"
#include "plugin/plugin_run.h"
#include "ui/alerts.h"

namespace {

using namespace plugin_test;

// Runs the test module's filters, Invert, Progress and No Memory, from menu 60 or from script
// text, and compares whole canvases taken before and after. Each case scans the modules first so
// that menu and script can find them. A successful run leaves changed pixels, an undo record and a
// script record; a cancelled or failed one must leave the pixels as they were, with nothing to
// undo and nothing recorded.
class plugin_filters : public plugin_fixture {};

TEST_F(plugin_filters, InvertOverARectangleChangesItAloneUndoesAndRepeats) {
    scan_good();
    picture* p = open(40, 20);
    // Rows 3 to 11 and columns 5 to 20: bottom and right are exclusive, as in the inside test
    // below.
    const Rect r{3, 5, 12, 21};
    test_support::select_rect(p, r);
    const std::vector<uint32_t> before = canvas_of(p);
    adjust_menus();
    ASSERT_TRUE(menus::item_enabled(60, 1));
    ASSERT_TRUE(menus::deliver_choice(60, 1));
    // MenuSelect hands back the choice delivered above, so the point passed to it does not matter.
    do_menu_command(MenuSelect(Point{0, 0}), 0);
    const std::vector<uint32_t> after = canvas_of(p);
    for (int y = 0; y < p->height; ++y)
        for (int x = 0; x < p->width; ++x) {
            const size_t i = size_t(y) * size_t(p->width) + size_t(x);
            const bool inside = y >= r.top && y < r.bottom && x >= r.left && x < r.right;
            ASSERT_EQ(after[i], inside ? inverted(before[i]) : before[i]) << x << "," << y;
        }
    EXPECT_EQ(p->modified, 1);
    ASSERT_NE(newest_undo_record(p), nullptr);
    EXPECT_EQ(newest_undo_record(p)->command_id, plugin_filter_command_id);
    // Undo has to restore the canvas exactly, which also gives the repeat below the same starting
    // pixels.
    do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(canvas_of(p), before);

    // Effects item 1 is now the filter, and runs it again.
    EXPECT_EQ(item_text(167, 1), "Invert");
    adjust_menus();
    ASSERT_TRUE(menus::item_enabled(167, 1));
    do_menu_command(pack_menu_choice(167, 1), 0);
    EXPECT_EQ(canvas_of(p), after);
    // One record for the menu run and one for the repeat; undoing the first did not take its
    // record away.
    EXPECT_EQ(recorded(plugin_filter_command_id).size(), 2u);
}

TEST_F(plugin_filters, TheWholePictureGoesThroughTheMaskAndKeepsEveryMaskByte) {
    scan_good();
    picture* p = open_half_masked();
    const std::vector<uint32_t> before = canvas_of(p);
    do_menu_command(pack_menu_choice(60, 1), 0);
    const std::vector<uint32_t> after = canvas_of(p);
    for (size_t i = 0; i < before.size(); ++i) {
        // The column comes from the running index. The mask lets the filter through in columns 0
        // to 19; whole words are compared, with the top byte left in.
        const int x = int(i % size_t(p->width));
        ASSERT_EQ(after[i], x < 20 ? inverted(before[i]) : before[i]) << i;
    }
}

TEST_F(plugin_filters, TheCurrentFloaterIsTheTargetAndTheCanvasStaysAsItWas) {
    scan_good();
    picture* p = open(40, 20);
    picture* f = floater(4, 6, 8, 10);
    // Two snapshots, because the floater must change while the canvas under it must not.
    const std::vector<uint32_t> canvas = canvas_of(p), before = canvas_of(f);
    do_menu_command(pack_menu_choice(60, 1), 0);
    const std::vector<uint32_t> after = canvas_of(f);
    for (size_t i = 0; i < before.size(); ++i) ASSERT_EQ(after[i], inverted(before[i])) << i;
    EXPECT_EQ(canvas_of(p), canvas);
    do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(canvas_of(f), before);
}

TEST_F(plugin_filters, TheRecordPrintsCompilesBackAndPlaysToTheSamePixels) {
    scan_good();
    picture* p = open(30, 12);
    test_support::select_rect(p, Rect{2, 2, 9, 17});
    do_menu_command(pack_menu_choice(60, 1), 0);
    const std::vector<uint32_t> by_menu = canvas_of(p);
    const auto records = recorded(plugin_filter_command_id);
    // The length of 22 counts the header too: 8 bytes of header, 1 + 4 + 1 for "Test" and 1 + 6 +
    // 1 for "Invert", each string padded to an even size.
    ASSERT_EQ(records.size(), 1u);
    // Header {77, 0, 22}, then "Test" and "Invert" as padded length-prefixed strings.
    EXPECT_EQ(records[0], (std::vector<uint8_t>{0, 77, 0, 0, 0, 0, 0, 22, 4, 'T', 'e', 's', 't', 0,
                                                6, 'I', 'n', 'v', 'e', 'r', 't', 0}));
    const std::string printed = test_support::print_script_records(records[0]);
    EXPECT_EQ(printed, "plugin_filter \"Test\" \"Invert\"\n");
    bool ok = false;
    EXPECT_EQ(test_support::compile_script_text(printed, &ok), records[0]);
    EXPECT_TRUE(ok);
    ASSERT_TRUE(close_document_window(false));

    picture* fresh = open(30, 12);
    // The record names the filter but not the area, so the same selection must be made again
    // before playing it.
    test_support::select_rect(fresh, Rect{2, 2, 9, 17});
    play(printed);
    EXPECT_EQ(canvas_of(fresh), by_menu);
    EXPECT_FALSE(undo_empty(fresh));
}

TEST_F(plugin_filters, AFilterNotInstalledIsToldAndFailsTheStep) {
    scan_good();
    picture* p = open(30, 12);
    const std::vector<uint32_t> before = canvas_of(p);
    // The second step is a witness: had playback gone on, negative would have changed the canvas.
    play("plugin_filter \"Test\" \"Missing\"\nnegative\n");
    EXPECT_EQ(canvas_of(p), before);  // the step failed, the playback stopped
    const auto alerts = coded_alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].code, four_cc("MISS"));
    EXPECT_NE(alerts[0].text.find("\"Missing\""), std::string::npos) << alerts[0].text;
    // A path is only ever a name to look up.
    alert_log_clear();
    play("plugin_filter \"Test\" \"../plugins/test_filters.so\"\n");
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_EQ(coded_alerts().size(), 1u);
}

TEST_F(plugin_filters, TheItemsAreDisabledInMaskViewForAGroupAndWithoutAPicture) {
    scan_good();
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(167, 13));
    picture* p = open(30, 12);
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(167, 13));
    // Run once so that the repeat item has a filter to repeat; its state can then be checked in
    // mask view.
    do_menu_command(pack_menu_choice(60, 1), 0);
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(167, 1));
    p->mask_view = 1;
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(167, 13));
    EXPECT_FALSE(menus::item_enabled(60, 1));
    EXPECT_FALSE(menus::item_enabled(167, 1));  // the repeat item follows
    p->mask_view = 0;
    cruiser* group = new_group_cruiser();
    ASSERT_NE(group, nullptr);
    list_insert(p->node.children.prev, &group->links);
    group->selected = 1;
    set_current_cruiser(p, group);
    test_support::float_rect(p, Rect{0, 0, 5, 5});
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(167, 13));
    // A disabled item also refuses a delivered choice, so it cannot be reached that way either.
    EXPECT_FALSE(menus::deliver_choice(167, 13));
    // The group was linked in by hand, so it is taken out the same way: first no longer current,
    // then off the list, and only then freed.
    set_current_cruiser(p, nullptr);
    list_remove(&group->links);
    dispose_cruiser(group);
}

TEST_F(plugin_filters, CommandPeriodDuringTheProgressFilterLeavesNoTrace) {
    scan_good();
    cancelled_play_leaves_no_trace("plugin_filter \"Test\" \"Progress\"\n");
    // From the menu, cancelled a few rows in.
    picture* p = open(200, 120);
    const std::vector<uint32_t> before = canvas_of(p);
    // Static so that the probe can count without capturing anything, and set to 0 separately
    // because a static keeps its value if the test runs again.
    static int calls;
    calls = 0;
    // Answers false four times and true from the fifth call on, so the filter has begun its work
    // when it is stopped.
    set_command_period_probe([] { return ++calls > 4; });
    do_menu_command(pack_menu_choice(60, 2), 0);
    set_command_period_probe(nullptr);
    // Shows that the cancel was really given; without it, unchanged pixels would prove little.
    EXPECT_GT(calls, 4);
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_TRUE(undo_empty(p));
    EXPECT_TRUE(coded_alerts().empty());
    EXPECT_TRUE(recorded(plugin_filter_command_id).empty());
}

TEST_F(plugin_filters, AResultCodeOrACallOutsideTheAreaIsToldAndChangesNothing) {
    scan_good();
    struct failure_case {
        const char* what;
        int16_t item;
        const char* bad_call;
        uint32_t code;
        const char* text;
    } cases[] = {
        {"nMEM", 3, nullptr, four_cc("nMEM"), "'nMEM'"},
        {"a row past the area", 1, "past", four_cc("PARM"), "a write of rows 20 + 1"},
        {"a row before the area", 1, "before", four_cc("PARM"), "a read of rows -1 + 1"},
        {"one row too many", 1, "count", four_cc("PARM"), "a write of rows 0 + 21"},
        {"no pixels", 1, "null", four_cc("PARM"), "a write of rows 0 + 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        alert_log_clear();
        if (c.bad_call) setenv("TESSARO_TEST_BAD_CALL", c.bad_call, 1);
        // The height of 20 fixes the expected texts: the row past the area is 20, and one row too
        // many is 21.
        picture* p = open(30, 20);
        const std::vector<uint32_t> before = canvas_of(p);
        do_menu_command(pack_menu_choice(60, c.item), 0);
        // Unset straight after the run, since the module reads it on every run and a later case or
        // test would inherit the bad call.
        unsetenv("TESSARO_TEST_BAD_CALL");
        // Invert has written all its rows by the time it makes the bad call, so this also checks
        // that finished work is thrown away.
        EXPECT_EQ(canvas_of(p), before);
        EXPECT_TRUE(undo_empty(p));
        const auto alerts = coded_alerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].code, c.code);
        EXPECT_NE(alerts[0].text.find(c.text), std::string::npos) << alerts[0].text;
        ASSERT_TRUE(close_document_window(false));
    }
    EXPECT_TRUE(recorded(plugin_filter_command_id).empty());
}

}  // namespace
