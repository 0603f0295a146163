// TESSARO_EXIT_AT_FIRST_IDLE: a started program's event loop serves what is queued, then
// prints one line and returns at its first null event. Without it (or with it empty) the loop
// goes on idling; a periodic task on the virtual clock ends such a loop so no test can hang.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/events/events.h"
#include "startup_fixture.h"

namespace {

using namespace startup_test;

constexpr int16_t watchdog_ticks = 900;
bool watchdog_fired = false;

void watchdog(VBLTask* task) {
    watchdog_fired = true;
    post_quit_message();
    task->vblCount = watchdog_ticks;
}

class shell_startup_exit : public startup_fixture {
protected:
    void TearDown() override {
        VRemove(&task);
        unsetenv("TESSARO_EXIT_AT_FIRST_IDLE");
        startup_fixture::TearDown();
    }

    // Starts the program, queues a plain key, runs the event loop to its end; returns what it
    // printed.
    std::string run_loop(const char* setting) {
        if (setting)
            setenv("TESSARO_EXIT_AT_FIRST_IDLE", setting, 1);
        else
            unsetenv("TESSARO_EXIT_AT_FIRST_IDLE");
        EXPECT_TRUE(start_program());
        install_window_procs();
        watchdog_fired = false;
        task.vblAddr = &watchdog;
        task.vblCount = watchdog_ticks;
        EXPECT_EQ(VInstall(&task), noErr);
        ui_test::key('a');  // a real event queued ahead of the first null event
        // Marked as if the last pass had seen a real event: only a pass that classifies its
        // own event clears it.
        event_loop_state().real_event_seen = 1;
        passes_before = event_loop_state().passes;
        testing::internal::CaptureStdout();
        event_loop();
        return testing::internal::GetCapturedStdout();
    }

    VBLTask task;
    uint32_t passes_before = 0;
};

TEST_F(shell_startup_exit, SetHookEndsTheLoopAtTheFirstNullEvent) {
    const std::string out = run_loop("1");
    EXPECT_FALSE(watchdog_fired);
    EXPECT_TRUE(event_loop_state().quit_message);
    EXPECT_EQ(event_loop_state().real_event_seen, 0);  // the last event was a null event
    EventRecord e;
    EXPECT_FALSE(EventAvail(keyDownMask, &e));
    // The key had a pass of its own before the null event's.
    EXPECT_GE(event_loop_state().passes - passes_before, 2u);
    EXPECT_EQ(out.rfind("Tessaro: first null event", 0), 0u) << out;
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;  // one line
}

// Without the hook the loop idles on (its idle tail runs) until the watchdog ends it.
TEST_F(shell_startup_exit, UnsetHookLeavesTheLoopIdling) {
    EXPECT_EQ(run_loop(nullptr), "");
    EXPECT_TRUE(watchdog_fired);
    EXPECT_GT(event_loop_state().write_back_calls, 0u);
}

TEST_F(shell_startup_exit, EmptyHookLeavesTheLoopIdling) {
    EXPECT_EQ(run_loop(""), "");
    EXPECT_TRUE(watchdog_fired);
    EXPECT_GT(event_loop_state().write_back_calls, 0u);
}

}  // namespace
