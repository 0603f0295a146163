// Document actions: the delete, delay and view_mask script commands and the rectangle dialog,
// on a real document window.
#include "script_document_fixture.h"

#include "support/script_text.h"

#include <cstring>
#include <functional>
#include <vector>

#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/core/rects.h"
#include "platform/draw/ports.h"
#include "platform/events/events.h"
#include "platform/qt/qt_host.h"
#include "platform/time/ticks.h"
#include "script/playback.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "selection/selection_state.h"
#include "shell/commands/key_commands.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "shell/windows/clipboard.h"
#include "shell/windows/delete_selection.h"
#include "shell/windows/document_actions.h"

namespace {

using bytes = std::vector<uint8_t>;

// Runs document commands on a 60 by 40 picture in a real window and checks what each leaves in the
// canvas, selection, mask view and script recording. Commands arrive as played script text, key
// and mouse events or menu choices; results are read back through p and the recorder. Recording
// has to be on before the command whose bytes are compared, and the recorded script grows across
// the commands of one test. Dialog answers are queued before the command that opens the dialog,
// because they run while it is up.
class shell_document_actions : public script_document_fixture {
protected:
    void SetUp() override {
        script_document_fixture::SetUp();
        ASSERT_TRUE(create_new_picture(60, 40, 72.0, 1, 1, 1, 0x808080));
        p = current_picture;
    }
    // Pixels come out row by row, so (x, y) sits at index y * 60 + x; the delete test relies on
    // this when it looks up one pixel of its saved copy.
    std::vector<uint32_t> canvas() {
        std::vector<uint32_t> out, row(60);
        for (int16_t y = 0; y < 40; ++y) {
            read_tile_row(&p->canvas, y, 0, 60, row.data());
            out.insert(out.end(), row.begin(), row.end());
        }
        return out;
    }

    picture* p = nullptr;
};

TEST_F(shell_document_actions, delay_waits_sixty_ticks_a_second_and_records_itself_again) {
    start_recording();
    for (int seconds : {0, 5}) {
        uint32_t before = TickCount();
        play("delay " + std::to_string(seconds) + "\n");
        // The match is exact: 5 seconds must take 300 ticks, and 0 seconds none.
        EXPECT_EQ(TickCount() - before, uint32_t(seconds * 60)) << seconds;
    }
    bytes want = test_support::compile_script_text("delay 0\ndelay 5\n");
    EXPECT_EQ(test_support::session_bytes(recorder), want);
}

// A long delay never holds the program: windows are drawn meanwhile, and a key or a click
// ends it at once. Command-period ends it and stops the playback.
TEST_F(shell_document_actions, a_delay_draws_windows_and_ends_early_on_a_key_or_a_click) {
    set_command_period_probe(event_queue_command_period);  // the playback looks in the queue
    SetPort(p->port);
    // Points are vertical first, so this is row 20, column 30 of the window. LocalToGlobal
    // converts through the current port, which is why p->port is set beforehand.
    Point centre{20, 30};
    LocalToGlobal(&centre);
    struct row {
        const char* what;
        std::function<void()> input;
        bool play_goes_on;
    };
    const row rows[] = {
        {"a key", [] { ui_test::key('a'); }, true},
        {"a click", [&] { ui_test::click(centre); }, true},
        {"command-period", [] { ui_test::key('.', cmdKey); }, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // The input is already queued when playback starts, so the delay meets it as soon as it
        // looks.
        r.input();
        const uint32_t before = TickCount();
        bytes b = compile("delay 1000\n");
        EXPECT_EQ(play_open_session_to_end(open_memory_session(b.data(), uint32_t(b.size())), playback_from_library),
                  r.play_goes_on);
        // In full the delay would last 1000 * 60 = 60000 ticks; ending within one second shows it
        // was cut short.
        EXPECT_LT(TickCount() - before, 60u);
        EventRecord e{};
        EXPECT_FALSE(EventAvail(keyDownMask | mDownMask | mUpMask, &e));  // the input went to the delay
        // An abort left by one row must not reach the next playback. Command-period is the last
        // row, so this matters most for the one-second delay after the loop.
        set_user_abort(0);
    }
    // A window made invalid before the wait is drawn during it.
    SetPort(p->port);
    InvalRect(&p->port->portRect);
    const uint32_t before = TickCount();
    play("delay 1\n");
    EXPECT_EQ(TickCount() - before, 60u);
    EventRecord e{};
    EXPECT_FALSE(EventAvail(updateMask, &e));
}

// The argument does not set the view: each play flips it. From 0, the plays 1, 1, 0 give 1, 0, 1,
// and those results are what gets recorded.
TEST_F(shell_document_actions, view_mask_played_twice_leaves_the_view_as_it_was) {
    ASSERT_EQ(p->mask_view, 0);
    start_recording();
    play("view_mask is_on 1\n");
    EXPECT_EQ(p->mask_view, 1);
    play("view_mask is_on 1\n");
    EXPECT_EQ(p->mask_view, 0);
    play("view_mask is_on 0\n");
    EXPECT_EQ(p->mask_view, 1);
    // Recorded with the state each play left.
    EXPECT_EQ(test_support::session_bytes(recorder),
              test_support::compile_script_text("view_mask is_on 1\nview_mask is_on 0\nview_mask is_on 1\n"));
}

TEST_F(shell_document_actions, delete_fills_the_selection_and_an_aborted_one_changes_nothing) {
    std::vector<uint32_t> row(60);
    for (int16_t y = 0; y < 40; ++y) {
        // Each pixel gets its own value: x * 4 in the second-lowest byte and y in the lowest.
        // Column 3 of row 6 is 0xFF000C06. The largest x * 4 is 236, so it stays within its byte,
        // and no pixel starts out as the paper grey.
        for (int16_t x = 0; x < 60; ++x) row[size_t(x)] = 0xFF000000u | uint32_t(x * 4) << 8 | uint32_t(y);
        write_tile_row(&p->canvas, y, 0, 60, row.data());
    }
    const std::vector<uint32_t> before = canvas();
    // Top 2, left 3, bottom 6, right 9: rows 2 to 5 and columns 3 to 8 are selected, as bottom and
    // right are exclusive.
    set_rect_selection(p, Rect{2, 3, 6, 9});
    start_recording();
    // Command-period while the undo record is made, from the delete key.
    set_command_period_probe([] { return true; });
    EventRecord e{};
    e.what = keyDown;
    e.message = 8;
    handle_key_down(&e);
    // Left in place, the probe would go on reporting command-period during the played delete
    // below.
    set_command_period_probe(nullptr);
    EXPECT_EQ(canvas(), before);
    // The aborted path has to give back any suppression it took, or the delete played next would
    // go unrecorded.
    EXPECT_EQ(recording().recording_suppressed, 0);
    EXPECT_EQ(user_abort(), 0);  // taken by the delete
    EXPECT_TRUE(get_selection_kind(p, nullptr, nullptr));
    // The played command deletes and is recorded.
    play("delete\n");
    uint32_t px = 0;
    read_tile_row(&p->canvas, 2, 3, 1, &px);
    EXPECT_EQ(px & 0xFFFFFF, 0x808080u);
    // Row 6 is the first row below the selection, so it must keep its old pixel, while row 2 above
    // was filled with the paper colour.
    read_tile_row(&p->canvas, 6, 3, 1, &px);
    EXPECT_EQ(px, before[6 * 60 + 3]);
    bytes rec = test_support::session_bytes(recorder);
    // This has to stop the test on failure: stepping back 8 from the end of a shorter vector is
    // undefined.
    ASSERT_GE(rec.size(), 8u);
    EXPECT_EQ(bytes(rec.end() - 8, rec.end()), (bytes{0, 49, 0, 0, 0, 0, 0, 8}));
}

TEST_F(shell_document_actions, the_rectangle_dialog_refuses_a_height_of_0_and_stays) {
    set_rect_selection(p, Rect{4, 5, 14, 25});
    alert_log_clear();
    // Writes to whichever window is in front, so it works only while the dialog is up. The text
    // becomes a Pascal string, with its length in byte 0.
    auto set_field = [](int16_t item, const char* text) {
        DialogPtr d = FrontWindow();
        Str255 t;
        t[0] = uint8_t(std::strlen(text));
        std::memcpy(t + 1, text, t[0]);
        SetIText(dialog_item_handle(d, item), t);
    };
    WindowPtr dialog_seen = nullptr;
    // Two answers are queued, one for each confirmation: the first is refused, and the second runs
    // in the same dialog and closes it.
    dialogs::queue_modal_idle_action([&] {
        dialog_seen = FrontWindow();
        set_field(5, "4");  // bottom 4 = top: no height
        ui_test::special_key(host::kQtKeyReturn);
    });
    bool still_up = false;
    dialogs::queue_modal_idle_action([&] {
        still_up = FrontWindow() == dialog_seen;
        set_field(5, "20");
        set_field(6, "30");
        ui_test::special_key(host::kQtKeyReturn);
    });
    start_recording();
    EventRecord e{};
    e.what = keyDown;
    e.message = 'E';
    e.modifiers = cmdKey | shiftKey;
    handle_key_down(&e);
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().front().number, 140);
    EXPECT_TRUE(still_up);
    // Top 4 and left 5 are kept from the starting selection; bottom 20 and right 30 come from the
    // second answer.
    Rect want{4, 5, 20, 30};
    EXPECT_TRUE(EqualRect(&p->node.bounds, &want));
    EXPECT_NE(FrontWindow(), dialog_seen);
    // Only the rectangle taken is recorded, once.
    EXPECT_EQ(recorded(), compile("rectangle_selection top 4 left 5 bottom 20 right 30\n"));
}

}  // namespace

namespace {

// Two conditions decide: the picture has at least one frisket, and the display mode is not 1. Mode
// 0 gives false with an empty list and true with one frisket.
TEST_F(shell_document_actions, the_frisket_display_is_usable_unless_it_is_an_overlay) {
    list_node frisket{};
    struct row {
        bool friskets;
        uint8_t display_mode;
        bool usable;
    };
    for (const row& r : {row{false, 0, false}, row{true, 0, true}, row{true, 1, false}, row{true, 2, true}}) {
        if (r.friskets) list_insert(&p->frisket_list, &frisket);
        p->frisket_display_mode = r.display_mode;
        EXPECT_EQ(frisket_display_usable(), r.usable) << r.friskets << " " << int(r.display_mode);
        // The same node is inserted again by the next row, and it lives on the stack, so it must
        // be unlinked each time.
        if (r.friskets) list_remove(&frisket);
    }
    p->frisket_display_mode = 0;
    current_picture = nullptr;
    EXPECT_FALSE(frisket_display_usable());
    // Put back so that the fixture's teardown finds the picture current again.
    current_picture = p;
}

TEST_F(shell_document_actions, the_screen_bounds_are_the_main_screen) {
    Rect main{}, other{};
    // Starts as true so that the check below passes only if the call writes false.
    bool has_other = true;
    screen_bounds(&main, &other, &has_other);
    EXPECT_FALSE(has_other);
    EXPECT_EQ(main.right - main.left, 640);
    EXPECT_EQ(main.bottom - main.top, 480);
}

}  // namespace

namespace {

TEST_F(shell_document_actions, the_view_menu_turns_the_mask_view_and_the_selection_menu_edits_the_rectangle) {
    // Menu 26 goes in with -1, which the Menu Manager takes as a submenu outside the menu bar; 0
    // appends menu 174 to the end of the bar.
    for (int16_t id : {174, 26}) InsertMenu(GetMenu(id), id == 26 ? -1 : 0);
    start_recording();
    do_menu_command(pack_menu_choice(174, 18), 0);
    EXPECT_EQ(p->mask_view, 1);
    EXPECT_EQ(recorded(), compile("view_mask is_on 1\n"));
    do_menu_command(pack_menu_choice(174, 18), 0);
    EXPECT_EQ(p->mask_view, 0);

    set_rect_selection(p, Rect{1, 2, 5, 9});
    dialogs::queue_modal_idle_action([] {
        Str255 t = {2, '1', '2'};
        SetIText(dialog_item_handle(FrontWindow(), 5), t);  // bottom 12
        ui_test::special_key(host::kQtKeyReturn);
    });
    do_menu_command(pack_menu_choice(26, 4), 0);
    // Only the bottom edge was typed, so 5 becomes 12 and the other three sides stay.
    Rect want{1, 2, 12, 9};
    EXPECT_TRUE(EqualRect(&p->node.bounds, &want));
    EXPECT_EQ(recorded(), compile("view_mask is_on 1\nview_mask is_on 0\n"
                                  "rectangle_selection top 1 left 2 bottom 12 right 9\n"));
}

}  // namespace
