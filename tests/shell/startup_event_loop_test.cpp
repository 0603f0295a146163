// The event loop on the virtual clock: background write-back only after 150 ticks without a
// real event, and the ways the loop ends (Command-Q, File > Quit, the quit request, the main
// window's close box) or refuses to.
#include <gtest/gtest.h>

#include "platform/core/bytes.h"
#include "platform/events/events.h"
#include "platform/qt/qt_host.h"
#include "platform/time/ticks.h"
#include "shell/startup/quit.h"
#include "ui/current_document.h"
#include "shell/windows/document_window.h"
#include "shell/windows/window_objects.h"
#include "startup_fixture.h"

// fontconfig keeps its configuration for the life of the process once Qt has painted text
// (the main window's menu bar): not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using namespace startup_test;

class shell_event_loop : public startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
        install_window_procs();
        settle();
    }

    // Runs passes until five null passes in a row have gone by (start-up's updates served).
    void settle() {
        int quiet = 0;
        for (int i = 0; i < 200 && quiet < 5; ++i) {
            event_loop_pass();
            quiet = event_loop_state().real_event_seen ? 0 : quiet + 1;
        }
        ASSERT_EQ(quiet, 5);
    }

    // Passes until the quit message arrives, at most `limit`.
    bool run_until_quit(int limit = 60) {
        for (int i = 0; i < limit && !event_loop_state().quit_message; ++i) event_loop_pass();
        return event_loop_state().quit_message;
    }
};

TEST_F(shell_event_loop, WriteBackWaitsFor150TicksWithoutARealEvent) {
    ui_test::key('a');  // a plain key: a real event and nothing else
    const uint32_t key_time = TickCount();
    event_loop_pass();
    ASSERT_EQ(event_loop_state().real_event_seen, 1);
    const uint32_t calls = event_loop_state().write_back_calls;
    // Each idle pass sleeps 30 ticks: the tails at +0, +30 ... +150 are not past 150 ticks;
    // the one at +180 is.
    uint32_t first_write_back = 0;
    for (int i = 0; i < 20 && !first_write_back; ++i) {
        event_loop_pass();
        if (event_loop_state().write_back_calls > calls) first_write_back = TickCount();
        else EXPECT_EQ(event_loop_state().background_work_allowed, 0) << TickCount();
    }
    EXPECT_EQ(first_write_back, key_time + 180);
    EXPECT_EQ(event_loop_state().background_work_allowed, 1);

    // The next real event stops it again at once.
    ui_test::key('b');
    event_loop_pass();
    EXPECT_EQ(event_loop_state().background_work_allowed, 0);
    const uint32_t later = event_loop_state().write_back_calls;
    event_loop_pass();
    EXPECT_EQ(event_loop_state().write_back_calls, later);
}

TEST_F(shell_event_loop, BackgroundWriteBackIsOffWhenThePreferencesSaySo) {
    prefs().prefs_flags |= prefs_no_background_tiles;
    const uint32_t calls = event_loop_state().write_back_calls;
    ui_test::advance_clock(400);
    for (int i = 0; i < 5; ++i) event_loop_pass();
    EXPECT_EQ(event_loop_state().background_work_allowed, 1);
    EXPECT_EQ(event_loop_state().write_back_calls, calls);
}

int idle_calls = 0;
int16_t idle_answer = 0;
int16_t counting_idle(window_object*, EventRecord*) {
    ++idle_calls;
    return idle_answer;
}

TEST_F(shell_event_loop, OneWindowIdleMethodTakesThePlaceOfTheIdleTail) {
    window_object obj;
    init_window_object(&obj, kind_window);
    obj.wants_idle = 1;
    obj.methods.idle = &counting_idle;
    window_list->methods.insert(window_list, window_list, &obj);
    struct Case {
        int16_t answer;
        uint32_t sleep;
    };
    for (Case c : {Case{5, 5}, Case{-1, 30}, Case{40, 30}}) {
        idle_calls = 0;
        idle_answer = c.answer;
        ui_test::advance_clock(400);  // long past the write-back delay
        const uint32_t calls = event_loop_state().write_back_calls;
        event_loop_pass();
        EXPECT_EQ(idle_calls, 1) << c.answer;
        EXPECT_EQ(event_loop_state().event_sleep, c.sleep) << c.answer;
        EXPECT_EQ(event_loop_state().write_back_calls, calls) << c.answer;  // no idle tail
    }
    window_list->methods.unlink(window_list, &obj);
}

TEST_F(shell_event_loop, CommandQQuitsAndTheLoopEnds) {
    ui_test::key('q', cmdKey);
    EXPECT_TRUE(run_until_quit());
    EXPECT_EQ(event_loop_state().quitting, 1);
    EXPECT_EQ(startup().mouse_region, nullptr);  // torn down by quitting
}

TEST_F(shell_event_loop, FileQuitFromTheMenuBarQuits) {
    ASSERT_TRUE(ui_test::choose_menu(186, 24));
    EXPECT_TRUE(run_until_quit());
    EXPECT_EQ(event_loop_state().quitting, 1);
}

TEST_F(shell_event_loop, QuitRequestEndsTheLoop) {
    EXPECT_TRUE(host::menu_command(0xFFFF));
    EXPECT_TRUE(run_until_quit(2));
}

TEST_F(shell_event_loop, AutoRepeatedCommandKeyDoesNothing) {
    EventRecord e;
    e.what = autoKey;
    e.message = 'q';
    e.modifiers = cmdKey;
    events::post(e);
    EXPECT_FALSE(run_until_quit(5));
    EXPECT_EQ(event_loop_state().quitting, 0);
}

TEST_F(shell_event_loop, QuitWithTheQuitItemDisabledChangesNothing) {
    DisableItem(GetMHandle(186), 24);
    EXPECT_FALSE(do_quit());
    EXPECT_EQ(event_loop_state().quitting, 0);
    EXPECT_NE(startup().mouse_region, nullptr);
    // The close box then leaves the program running.
    EXPECT_FALSE(main_window_close());
    EXPECT_FALSE(run_until_quit(5));
}

TEST_F(shell_event_loop, CloseBoxQuitsAndASecondCloseAlsoSendsCommandQ) {
    DisableItem(GetMHandle(186), 24);
    EXPECT_FALSE(main_window_close());  // refused: only the request is marked
    EXPECT_TRUE(window_procs().close_requested);
    EXPECT_EQ(events::queue_length(), 0u);
    EnableItem(GetMHandle(186), 24);
    EXPECT_FALSE(main_window_close());  // the window stays until the quit message
    EXPECT_EQ(event_loop_state().quitting, 1);
    bool command_q = false;
    WalkEventQueue([&](const EventRecord& e) {
        if (e.what == keyDown && (e.message & 0xFF) == 'Q' && (e.modifiers & cmdKey))
            command_q = true;
        return true;
    });
    EXPECT_TRUE(command_q);
    EXPECT_TRUE(run_until_quit());
}

TEST_F(shell_event_loop, QuitSavesThePreferencesFile) {
    UseResFile(startup().main_data_file);
    ASSERT_EQ(Get1Resource(four_cc("SVSF"), 0), nullptr);  // a first start has none
    ASSERT_TRUE(do_quit());
    EXPECT_TRUE(do_quit());  // a second quit only agrees
    reset_all();
    int16_t ref = OpenResFileAtPath(home_file("Tessaro Settings"), fsRdPerm);
    ASSERT_GT(ref, 0);
    UseResFile(ref);
    SetResLoad(true);
    Handle folders = Get1Resource(four_cc("SVSF"), 0);
    ASSERT_NE(folders, nullptr);
    EXPECT_EQ(GetHandleSize(folders), 1796);
    EXPECT_EQ(be::get32(*folders), 0x57575757u);
    ASSERT_NE(Get1Resource(four_cc("UNPR"), 0), nullptr);
}

}  // namespace

TEST_F(shell_event_loop, QuitClosesEveryDocumentFirst) {
    ASSERT_TRUE(create_new_picture(40, 30, 72.0, 0, 0, 0, 0x00FFFFFF));
    ASSERT_TRUE(create_new_picture(50, 20, 72.0, 0, 0, 0, 0x00FFFFFF));
    ASSERT_NE(document_windows().current_document_window, nullptr);
    const int closes = document_setup().closes_recorded;
    ASSERT_TRUE(do_quit());
    EXPECT_EQ(document_windows().current_document_window, nullptr);
    EXPECT_EQ(current_picture, nullptr);
    EXPECT_TRUE(document_windows().open_documents.empty());
    EXPECT_EQ(document_setup().closes_recorded, closes + 2);
}
