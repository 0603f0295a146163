// The colour services through the running program: the colour pick of the tools, the picker
// style of menu 17, the colour set with its key, window, file and quit question.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "colour/colour_editing.h"
#include "colour/colour_pick.h"
#include "colour/colour_set.h"
#include "colour/colour_set_window.h"
#include "colour/current_colors.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_tables.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/draw/devices.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "selection/floating.h"
#include "shell/commands/tool_selection.h"
#include "shell/commands/menu_enabling.h"
#include "shell/prefs/preferences.h"
#include "ui/prefs_file.h"
#include "ui/alerts.h"
#include "shell/startup/quit.h"
#include "shell/startup/window_procs.h"
#include "shell/windows/document_clicks.h"
#include "shell/windows/document_list.h"
#include "shell/startup_fixture.h"
#include "shell/startup_painter.h"
#include "support/script_text.h"
#include "support/selection_builders.h"

// fontconfig keeps its configuration for the life of the process once Qt has painted text
// (the main window's menu bar): not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using namespace startup_test;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// The colour state, pick state, open documents and tool are process-wide, so they are reset around
// each test. The program is not started in SetUp: a test calls start() itself, after the default
// colour set file has been taken away.
class colour_services : public startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        without_default_file("Tessaro Colors");  // these start from no colour set file
        reset_colour_pick();
        reset_colour_editing();
        reset_current_colors();
    }
    void TearDown() override {
        set_alert_dialogs(false);
        // The quit test's observer refers to that test's local variables. If an ASSERT ends the
        // test early, it is still installed here and has to go before the documents are closed,
        // since an alert raised then would call it after those variables are gone.
        dialogs::set_alert_observer(nullptr);
        while (close_document_window()) {
        }
        reset_document_windows();
        reset_colour_pick();
        reset_colour_editing();
        reset_current_colors();
        reset_tool_selection();
        reset_document_clicks();
        current_picture = nullptr;
        startup_fixture::TearDown();
    }
    void start() {
        ASSERT_TRUE(start_program());
        install_window_procs();
    }
    // reset_all ends the running program's state; the same home folder is then named again, so the
    // new start reads the preferences and files the last one left. Pointers to windows or pictures
    // from before must not be used after this call.
    void restart() {
        reset_all();
        SetProgramFolders(dir.file("home"), app(), dir.file("cache"));
        start();
    }
    // Keys, menu choices and clicks are followed by a few passes, so that the event loop can act
    // on them before the checks.
    static void passes(int n) {
        for (int i = 0; i < n; ++i) event_loop_pass();
    }
    // Columns below 100 red, from 100 on green, on every row of the picture.
    static void paint_red_and_green(picture* p) {
        std::vector<uint32_t> row(size_t(p->width));
        for (int x = 0; x < p->width; ++x) row[size_t(x)] = x < 100 ? kRed : kGreen;
        for (int16_t y = 0; y < p->height; ++y) write_tile_row(&p->canvas, y, 0, p->width, row.data());
    }
    // A press at (x0, 20), a drag to (x1, 20) and the release, as the event loop hands them on.
    static void pick_drag(const painter& at, int x0, int x1, uint16_t modifiers = 0) {
        // The idle call between move and release is what lets the pick follow the drag to x1. The
        // modifiers go with every step, as if the key were held throughout.
        ui_test::press(at.global_of(x0, 20), modifiers);
        at.deliver(mDownMask);
        ui_test::move(at.global_of(x1, 20), modifiers);
        at.idle();
        ui_test::release(at.global_of(x1, 20), modifiers);
        at.deliver(mUpMask);
    }
    static bool checked(int16_t menu, int16_t item) {
        int16_t mark = 0;
        GetItemMark(GetMHandle(menu), item, &mark);
        return mark != 0;
    }
};

TEST_F(colour_services, the_dropper_follows_the_drag_and_records_the_colour_once) {
    start();
    picture* p = file_new();
    ASSERT_NE(p, nullptr);
    paint_red_and_green(p);
    set_current_tool(5);
    painter at{p};
    {
        test_support::recorded_script rec;
        ui_test::press(at.global_of(50, 20));
        at.deliver(mDownMask);
        EXPECT_EQ(current_colors().current_color, kRed);
        EXPECT_TRUE(drag_in_progress());
        ui_test::move(at.global_of(150, 20));
        at.idle();
        EXPECT_EQ(current_colors().current_color, kGreen);
        EXPECT_EQ(current_colors().primary_color_rgb, kGreen);
        ui_test::release(at.global_of(150, 20));
        at.deliver(mUpMask);
        EXPECT_FALSE(drag_in_progress());
        // Red was current during the press, but the record holds just the colour at the release,
        // as one command.
        EXPECT_EQ(test_support::print_script_records(rec.take()), "color red 0 green 255 blue 0\n");
    }
    // The background colour being edited: the pick goes there and records it.
    colour_editing().which = edited_colour::background;
    test_support::recorded_script rec;
    // This drag runs from green to red, so the red that is recorded must be where the drag ended.
    // The foreground stays green from the first half.
    pick_drag(at, 150, 50);
    EXPECT_EQ(current_colors().current_background_color, kRed);
    EXPECT_EQ(current_colors().current_color, kGreen);
    EXPECT_EQ(current_colors().secondary_color_rgb, kRed);
    EXPECT_EQ(test_support::print_script_records(rec.take()), "background_color red 255 green 0 blue 0\n");
}

TEST_F(colour_services, the_pick_takes_the_colour_seen_through_the_floaters) {
    start();
    picture* p = file_new();
    ASSERT_NE(p, nullptr);
    paint_red_and_green(p);
    // Top, left, bottom, right: rows 10 to 29 and columns 40 to 59. The pick at (50, 20) falls
    // inside and the one at (80, 20) outside.
    test_support::select_rect(p, Rect{10, 40, 30, 60});
    ASSERT_TRUE(float_selection_pixels(p, true, true));
    picture* f = as_picture(p->current_cruiser);
    ASSERT_NE(f, nullptr);
    // The canvas under the floater is red at these columns, so blue can come from the floater
    // alone.
    std::vector<uint32_t> blue(size_t(f->width), kBlue);
    for (int16_t y = 0; y < f->height; ++y) write_tile_row(&f->canvas, y, 0, f->width, blue.data());
    set_current_tool(5);
    pick_drag(painter{p}, 50, 50);
    EXPECT_EQ(current_colors().current_color, kBlue);
    pick_drag(painter{p}, 80, 80);  // beside the floater: the canvas
    EXPECT_EQ(current_colors().current_color, kRed);
}

TEST_F(colour_services, command_presses_of_the_other_tools_pick_and_change_nothing_else) {
    start();
    picture* p = file_new();
    ASSERT_NE(p, nullptr);
    paint_red_and_green(p);
    painter at{p};
    const std::vector<uint32_t> canvas = at.canvas();
    struct {
        int16_t tool;
        uint16_t modifiers;
        bool picks;
    } cases[] = {
        {tool_brush, cmdKey, true}, {6, cmdKey, true},  {7, cmdKey, true}, {8, cmdKey, true},
    };
    for (const auto& c : cases) {
        // The case before left green as the current colour; without a fresh start at blue, a press
        // that picked nothing would still pass.
        current_colors().current_color = kBlue;
        set_current_tool(c.tool);
        test_support::recorded_script rec;
        pick_drag(at, 150, 150, c.modifiers);
        EXPECT_EQ(current_colors().current_color, c.picks ? kGreen : kBlue) << c.tool;
        EXPECT_EQ(at.canvas(), canvas) << c.tool;
        if (c.picks) {
            EXPECT_EQ(test_support::print_script_records(rec.take()), "color red 0 green 255 blue 0\n");
        }
    }
}

TEST_F(colour_services, a_press_in_a_document_behind_picks_from_it_and_leaves_it_behind) {
    start();
    picture* behind = file_new();
    ASSERT_NE(behind, nullptr);
    paint_red_and_green(behind);
    picture* front = file_new();
    ASSERT_NE(front, nullptr);
    ASSERT_NE(front, behind);
    set_current_tool(5);
    painter at{behind};
    // The front window moved aside, so that part of the back one shows.
    const Point corner = at.global_of(0, 0);
    // Moved 120 right and 60 down from the back picture's corner, which leaves a strip of it
    // uncovered at the left and top.
    MoveWindow(front->port, int16_t(corner.h + 120), int16_t(corner.v + 60), false);
    passes(3);
    // A point of the back window that the front one leaves uncovered.
    int x = -1, y = -1;
    // Tries points 4 pixels apart until FindWindow reports the back window's content there;
    // setting x ends both loops. Window frames decide what is covered, so the spot is searched for
    // and not computed.
    for (int yy = 2; yy < 110 && x < 0; yy += 4)
        for (int xx = 2; xx < 190 && x < 0; xx += 4) {
            WindowPtr hit = nullptr;
            if (FindWindow(at.global_of(xx, yy), &hit) == inContent && hit == behind->port) x = xx, y = yy;
        }
    ASSERT_GE(x, 0);
    ui_test::press(at.global_of(x, y));
    at.deliver(mDownMask);
    ui_test::release(at.global_of(x, y));
    at.deliver(mUpMask);
    EXPECT_EQ(current_colors().current_color, x < 100 ? kRed : kGreen);
    EXPECT_EQ(current_picture, front);
    EXPECT_EQ(document_windows().current_document_window, front->port);
}

TEST_F(colour_services, menu_17_stores_the_picker_style_and_a_restart_keeps_it) {
    start();
    // All bits start set so that the cleared ones show. Item 3 turns FF into 5D, which clears A2
    // and keeps 40; item 1 then gives 1D, the same value without 40. So bit 40 tells the two
    // styles apart.
    prefs().prefs_flags = 0xFF;
    ASSERT_TRUE(ui_test::choose_menu(17, 3));
    passes(3);
    EXPECT_EQ(prefs().prefs_flags, 0x5D);
    {
        // Get1Resource looks in the current resource file alone, so the preferences file has to be
        // current while the resource is read. The handle is released before the scope ends.
        prefs_file_scope scope;
        Handle h = Get1Resource(0x50545250, 2);  // 'PTRP'
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(uint8_t((*h)[1]), 0x5D);
        ReleaseResource(h);
    }
    EXPECT_TRUE(checked(17, 3));
    EXPECT_FALSE(checked(17, 1));
    ASSERT_TRUE(ui_test::choose_menu(17, 1));
    passes(3);
    EXPECT_EQ(prefs().prefs_flags, 0x1D);
    EXPECT_TRUE(checked(17, 1));
    EXPECT_FALSE(checked(17, 3));
    ASSERT_TRUE(ui_test::choose_menu(17, 3));
    passes(3);
    // 0x5D keeps the reject bit: the restart starts from a fresh record.
    restart();
    EXPECT_EQ(prefs().prefs_flags, 0x01);
    EXPECT_TRUE(checked(17, 1));
    ASSERT_TRUE(ui_test::choose_menu(17, 3));
    passes(3);
    // From the fresh record's 01, item 3 adds 40 and gives 41. This value is accepted at the next
    // start, where 5D was not.
    EXPECT_EQ(prefs().prefs_flags, 0x41);
    restart();
    EXPECT_EQ(prefs().prefs_flags, 0x41);
    EXPECT_TRUE(checked(17, 3));
    EXPECT_FALSE(checked(17, 1));
}

TEST_F(colour_services, the_key_the_window_and_its_swatches) {
    start();
    ASSERT_NE(colour_set_window(), nullptr);
    EXPECT_TRUE(color_set().entries.empty());
    current_colors().current_color = 0x336699;
    // Both the capital and the small letter must work with command and shift. Each press appends,
    // so the entries stand in the order they were added.
    ui_test::key('K', cmdKey | shiftKey);
    passes(3);
    current_colors().current_color = 0xCC8800;
    ui_test::key('k', cmdKey | shiftKey);
    passes(3);
    ASSERT_EQ(color_set().entries.size(), 2u);
    EXPECT_EQ(color_set().entries[0].rgb, 0x336699u);
    EXPECT_EQ(color_set().entries[1].rgb, 0xCC8800u);
    EXPECT_TRUE(color_set().changed);

    // The window exists from the start but is hidden, and adding colours does not show it.
    WindowPtr w = colour_set_window();
    EXPECT_FALSE(peek(w)->visible);
    ASSERT_TRUE(ui_test::choose_menu(185, colour_set_window_item));
    passes(3);
    EXPECT_TRUE(peek(w)->visible);
    EXPECT_TRUE(checked(185, colour_set_window_item));
    // The swatches show the entries.
    const Rect second = colour_set_swatch_rect(1);
    EXPECT_EQ(ui_test::window_pixel(w, Point{int16_t(second.top + 4), int16_t(second.left + 4)}) & 0xFFFFFF, 0xCC8800u);

    // A click on the second swatch makes its colour current and records it.
    current_colors().current_color = 0;
    // LocalToGlobal converts from the current port, so the window has to be made current first.
    // The same holds inside the close box search below.
    SetPort(w);
    Point at{int16_t(second.top + 3), int16_t(second.left + 3)};
    LocalToGlobal(&at);
    {
        test_support::recorded_script rec;
        ui_test::click(at);
        passes(4);
        EXPECT_EQ(current_colors().current_color, 0xCC8800u);
        EXPECT_EQ(test_support::print_script_records(rec.take()), "color red 204 green 136 blue 0\n");
    }

    // The close box hides it and unchecks the item.
    Point box{0, 0};
    bool found = false;
    // The title bar lies above the content, where local v is negative. It is searched point by
    // point, upwards and from the left, until FindWindow answers inGoAway for this window; the
    // first hit ends both loops.
    for (int16_t v = int16_t(w->portRect.top - 1); v > -30 && !found; --v)
        for (int16_t h = 0; h < 40 && !found; ++h) {
            Point g{v, h};
            SetPort(w);
            LocalToGlobal(&g);
            WindowPtr under = nullptr;
            if (FindWindow(g, &under) == inGoAway && under == w) {
                box = g;
                found = true;
            }
        }
    ASSERT_TRUE(found);
    ui_test::click(box);
    passes(4);
    EXPECT_FALSE(peek(w)->visible);
    EXPECT_FALSE(checked(185, colour_set_window_item));
}

// The colour set's palette controls: push button 11 adds, buttons 1 to 16 choose, toggle 6
// shows and hides the window.
TEST_F(colour_services, the_colour_set_controls_of_the_palettes) {
    start();
    palette_binding_tables& t = binding_tables();
    ASSERT_NE(t.push_button_action[11], nullptr);
    // The actions are called straight from the binding table, without a press on a palette, so the
    // bindings are tested by themselves.
    for (uint32_t c : {0x111111u, 0x222222u, 0x333333u}) {
        current_colors().current_color = c;
        t.push_button_action[11]();
    }
    ASSERT_EQ(color_set().entries.size(), 3u);
    current_colors().current_color = 0;
    for (int n = 1; n <= 16; ++n) ASSERT_NE(t.kind17_action[n], nullptr) << n;
    // Buttons count from 1 and entries from 0: button 2 gives entries[1], which is 222222.
    t.kind17_action[2]();
    EXPECT_EQ(current_colors().current_color, 0x222222u);
    t.kind17_action[9]();  // no ninth entry: nothing changes
    EXPECT_EQ(current_colors().current_color, 0x222222u);
    ASSERT_NE(t.two_state_toggle[6], nullptr);
    t.two_state_toggle[6](6, 1);
    EXPECT_TRUE(peek(colour_set_window())->visible);
    EXPECT_TRUE(checked(185, colour_set_window_item));
    t.two_state_toggle[6](6, 0);
    EXPECT_FALSE(peek(colour_set_window())->visible);
    EXPECT_FALSE(checked(185, colour_set_window_item));
}

// The palette locations keep the window's place and whether it shows.
TEST_F(colour_services, the_window_comes_back_where_it_was_left) {
    start();
    WindowPtr w = colour_set_window();
    ASSERT_NE(w, nullptr);
    toggle_colour_set_window();
    MoveWindow(w, 300, 200, false);
    passes(3);
    auto place = [](WindowPtr window) {
        SetPort(window);
        Point corner{window->portRect.top, window->portRect.left};
        LocalToGlobal(&corner);
        return corner;
    };
    const Point before = place(w);
    ASSERT_TRUE(do_quit());
    restart();
    // The restart makes a new window, so w is fetched again; the old pointer must not be used.
    w = colour_set_window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(peek(w)->visible);
    EXPECT_TRUE(checked(185, colour_set_window_item));
    const Point after = place(w);
    EXPECT_EQ(after.h, before.h);
    EXPECT_EQ(after.v, before.v);
    // Hidden when left hidden.
    toggle_colour_set_window();
    // The stored state was visible until now, so a hidden window after this restart means that the
    // quit wrote the new state.
    ASSERT_TRUE(do_quit());
    restart();
    EXPECT_FALSE(peek(colour_set_window())->visible);
    EXPECT_FALSE(checked(185, colour_set_window_item));
}

// Reset Palettes shows the window beside the controls palette, both on the screen's bottom
// edge, clear of each other.
TEST_F(colour_services, reset_palettes_places_the_window_beside_the_controls) {
    start();
    WindowPtr w = colour_set_window();
    ASSERT_NE(w, nullptr);
    palette_record* controls = palette_table_entry(5);
    ASSERT_TRUE(controls && controls->window);
    ASSERT_FALSE(peek(w)->visible);
    ASSERT_TRUE(ui_test::choose_menu(185, 2));
    passes(4);
    // The structure region covers the whole window with its frame and title bar, so edges are
    // compared as seen on screen: bottoms level and a gap of 4 pixels between the frames.
    const Rect mine = (**peek(w)->strucRgn).rgnBBox;
    const Rect beside = (**peek(controls->window)->strucRgn).rgnBBox;
    EXPECT_EQ(mine.bottom, beside.bottom);
    EXPECT_EQ(mine.left, beside.right + 4);
    EXPECT_TRUE(peek(w)->visible);
    EXPECT_TRUE(checked(185, colour_set_window_item));
}

TEST_F(colour_services, quit_asks_for_a_changed_set_and_saves_it_for_the_next_start) {
    start();
    set_alert_dialogs(true);
    // The user's answer to the question, and what it said.
    int16_t answer = 0;
    std::vector<std::string> asked;
    auto answer_with = [&](int16_t item) {
        // The observer is called after answer_with has returned, so it must not refer to item,
        // which is gone by then. It reads answer, a local of the test, instead.
        answer = item;
        dialogs::set_alert_observer([&](const dialogs::AlertShown& a) -> int16_t {
            asked.push_back(a.texts.empty() ? "" : a.texts.back());
            return answer;
        });
    };
    ASSERT_TRUE(append_color_set_entry(0x010203, nullptr));
    ASSERT_TRUE(append_color_set_entry(0xA0B0C0, nullptr));
    // Marked by hand, because this flag decides whether the quit asks.
    color_set().changed = true;
    const std::string file = home_file("Tessaro Colors");
    // Cancel: the quit stops and the program runs on.
    answer_with(2);
    // Item 2 makes do_quit return false and leaves quitting unset, which is why the same program
    // can be asked to quit again with item 3.
    EXPECT_FALSE(do_quit());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("Tessaro Colors"), std::string::npos) << asked[0];
    EXPECT_FALSE(event_loop_state().quitting);
    EXPECT_FALSE(std::filesystem::exists(file));
    // Don't Save: the program quits and the file stays as it was (none).
    answer_with(3);
    EXPECT_TRUE(do_quit());
    EXPECT_FALSE(std::filesystem::exists(file));

    restart();
    set_alert_dialogs(true);
    EXPECT_TRUE(color_set().entries.empty());
    ASSERT_TRUE(append_color_set_entry(0x010203, nullptr));
    ASSERT_TRUE(append_color_set_entry(0xA0B0C0, nullptr));
    color_set().changed = true;
    answer_with(1);  // Save
    EXPECT_TRUE(do_quit());
    EXPECT_TRUE(std::filesystem::exists(file));

    restart();
    ASSERT_EQ(color_set().entries.size(), 2u);
    EXPECT_EQ(color_set().entries[0].rgb, 0x010203u);
    EXPECT_EQ(color_set().entries[1].rgb, 0xA0B0C0u);
    // A set that did not change quits without asking.
    set_alert_dialogs(true);
    asked.clear();
    // Cancel is the prepared answer on purpose: if the question did appear, do_quit would return
    // false and the check would fail.
    answer_with(2);
    EXPECT_TRUE(do_quit());
    EXPECT_TRUE(asked.empty());
    // The observer refers to asked and answer, so it is removed before they go out of scope.
    dialogs::set_alert_observer(nullptr);
}

}  // namespace
