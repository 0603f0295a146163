/*
 * Drives the event queue by hand and checks what the event calls hand back. Tests post records or
 * set the mouse, button and key state, then read through EventAvail, GetNextEvent or
 * WaitNextEvent. The clock is virtual, starting at 1000, so sleeping and periodic tasks can be
 * counted in exact ticks. Queue, input state and hooks live outside the fixture object, which is
 * why the fixture resets them around each test.
 */
#include "platform/events/events.h"

#include <gtest/gtest.h>

#include "platform/time/ticks.h"

namespace {

class platform_events : public ::testing::Test {
protected:
    void SetUp() override {
        events::reset();
        SetVirtualClock(true);
        SetTicks(1000);
    }
    void TearDown() override {
        // Both hooks go before anything else can ask for an event: a pending source may capture
        // locals of the test body, which are gone by now.
        events::set_region_test(nullptr);
        events::set_pending_source(nullptr);
        events::reset();
        SetVirtualClock(false);
    }
    static EventRecord key(char c, uint16_t mods = 0) {
        EventRecord e;
        e.what = keyDown;
        // Going through uint8_t keeps characters above 127 from sign-extending into the upper
        // message bytes.
        e.message = uint8_t(c);
        e.modifiers = mods;
        return e;
    }
};

TEST_F(platform_events, RecordPacksToSixteenBigEndianBytes) {
    EventRecord e;
    e.what = keyDown;
    e.message = 0x00002E2E;
    e.when = 0x01020304;
    e.where = {-2, 300};
    e.modifiers = cmdKey | shiftKey;
    uint8_t b[16];
    pack_event_record(e, b);
    // The order is what (2 bytes), message (4), when (4), where as v then h (2 each), modifiers
    // (2). So -2 becomes FF FE and 300 becomes 01 2C.
    const uint8_t want[16] = {0, 3, 0, 0, 0x2E, 0x2E, 1, 2, 3, 4, 0xFF, 0xFE, 0x01, 0x2C, 0x03, 0x00};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(b[i], want[i]) << i;
    EventRecord back = unpack_event_record(b);
    EXPECT_EQ(back.what, e.what);
    EXPECT_EQ(back.message, e.message);
    EXPECT_EQ(back.when, e.when);
    EXPECT_EQ(back.where, e.where);
    EXPECT_EQ(back.modifiers, e.modifiers);
}

TEST_F(platform_events, MasksSelectAndFlushStopsAtTheStopMask) {
    EventRecord down;
    down.what = mouseDown;
    events::post(down);
    events::post(key('a'));
    EventRecord e;
    EXPECT_TRUE(EventAvail(keyDownMask, &e));
    EXPECT_EQ(e.what, keyDown);
    EXPECT_EQ(events::queue_length(), 2u);  // EventAvail leaves it
    EXPECT_TRUE(GetNextEvent(keyDownMask, &e));
    EXPECT_EQ(events::queue_length(), 1u);
    EXPECT_FALSE(GetNextEvent(keyDownMask, &e));
    EXPECT_EQ(e.what, nullEvent);

    events::post(key('b'));
    events::post(down);
    events::post(key('c'));
    // The first mouse-down was never taken and still heads the queue, so the flush ends before it
    // reaches either key.
    FlushEvents(keyDownMask, mUpMask | mDownMask);  // stops at the first mouse-down
    int keys = 0;
    WalkEventQueue([&](const EventRecord& r) { keys += r.what == keyDown; return true; });
    EXPECT_EQ(keys, 2);
    FlushEvents(everyEvent, 0);
    EXPECT_EQ(events::queue_length(), 0u);
}

TEST_F(platform_events, WaitNextEventSleepsOnTheVirtualClockThenGivesNull) {
    EventRecord e;
    EXPECT_FALSE(WaitNextEvent(everyEvent, &e, 30, nullptr));
    EXPECT_EQ(e.what, nullEvent);
    EXPECT_GE(TickCount(), 1030u);
    events::post(key('x'));
    uint32_t before = TickCount();
    EXPECT_TRUE(WaitNextEvent(everyEvent, &e, 30, nullptr));
    EXPECT_EQ(e.what, keyDown);
    EXPECT_EQ(TickCount(), before);  // a queued event is taken at once
}

TEST_F(platform_events, LeavingTheMouseRegionGivesMouseMoved) {
    // The region is a stand-in here: points with h below 100 are inside.
    events::set_region_test([](RgnHandleRef, Point p) { return p.h < 100; });
    // Only the address matters: it gives WaitNextEvent a non-null region, and the test function
    // above ignores it.
    int token = 0;
    events::set_mouse({10, 50});
    EventRecord e;
    EXPECT_FALSE(WaitNextEvent(everyEvent, &e, 5, &token));
    events::set_mouse({10, 150});
    EXPECT_TRUE(WaitNextEvent(everyEvent, &e, 5, &token));
    EXPECT_EQ(e.what, osEvt);
    EXPECT_EQ(e.message >> 24, mouseMovedMessage);
    EXPECT_EQ(e.where, (Point{10, 150}));
}

TEST_F(platform_events, PendingUpdatesComeWhenTheQueueHasNothingWanted) {
    bool due = true;
    // With remove false the update stays due, so the EventAvail below can see it and the
    // GetNextEvent after it still gets it.
    events::set_pending_source([&](uint16_t mask, EventRecord* e, bool remove) {
        if (!due || !(mask & updateMask)) return false;
        *e = EventRecord{};
        e->what = updateEvt;
        e->message = 42;
        if (remove) due = false;
        return true;
    });
    events::post(key('k'));
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(everyEvent, &e));
    EXPECT_EQ(e.what, keyDown);  // queued input first
    ASSERT_TRUE(EventAvail(everyEvent, &e));
    EXPECT_EQ(e.what, updateEvt);
    ASSERT_TRUE(GetNextEvent(everyEvent, &e));
    EXPECT_EQ(e.message, 42u);
    EXPECT_FALSE(GetNextEvent(everyEvent, &e));
}

TEST_F(platform_events, ActivateComesBeforeQueuedInputAndUpdateAfter) {
    bool activate_due = true, update_due = true;
    // The source offers both kinds, so the key can come between them only if activates are asked
    // for before the queue and updates after it.
    events::set_pending_source([&](uint16_t mask, EventRecord* e, bool remove) {
        *e = EventRecord{};
        if (activate_due && (mask & activMask)) {
            e->what = activateEvt;
            if (remove) activate_due = false;
            return true;
        }
        if (update_due && (mask & updateMask)) {
            e->what = updateEvt;
            if (remove) update_due = false;
            return true;
        }
        return false;
    });
    events::post(key('q'));
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(everyEvent, &e));
    EXPECT_EQ(e.what, activateEvt);
    ASSERT_TRUE(GetNextEvent(everyEvent, &e));
    EXPECT_EQ(e.what, keyDown);
    ASSERT_TRUE(GetNextEvent(everyEvent, &e));
    EXPECT_EQ(e.what, updateEvt);
    EXPECT_FALSE(GetNextEvent(everyEvent, &e));
}

TEST_F(platform_events, ButtonAndModifiers) {
    EXPECT_FALSE(StillDown());
    EXPECT_EQ(events::current_modifiers() & btnState, btnState);  // set while up
    events::set_button(true);
    events::set_modifiers(optionKey);
    EXPECT_TRUE(StillDown());
    // btnState works the other way round: with the button down the bit is clear, leaving optionKey
    // alone.
    EXPECT_EQ(events::current_modifiers(), optionKey);
    EventRecord up;
    up.what = mouseUp;
    events::post(up);
    EXPECT_FALSE(StillDown());  // the release is already queued
    // WaitMouseUp also takes the mouse-up out of the queue.
    EXPECT_FALSE(WaitMouseUp());
    EXPECT_EQ(events::queue_length(), 0u);

    KeyMap keys;
    events::set_key_state(49, true);  // space
    GetKeys(keys);
    // Key 49 is bit 49 % 8 = 1 of byte 49 / 8 = 6.
    EXPECT_EQ(keys[6], 1 << 1);
}

int runs = 0;
// Setting the count back to 1 makes the task due again on the next tick; five ticks then give five
// runs.
void count_run(VBLTask* t) {
    ++runs;
    t->vblCount = 1;
}

TEST_F(platform_events, PeriodicTasksRunOncePerElapsedTick) {
    runs = 0;
    VBLTask task;
    task.vblAddr = count_run;
    ASSERT_EQ(VInstall(&task), noErr);
    AdvanceTicks(5);
    PumpPlatformEvents();
    EXPECT_EQ(runs, 5);
    EventRecord e;
    // Sleeping runs the tasks as well: three more ticks take the count from 5 to 8.
    WaitNextEvent(everyEvent, &e, 3, nullptr);
    EXPECT_EQ(runs, 8);
    ASSERT_EQ(VRemove(&task), noErr);
    AdvanceTicks(5);
    PumpPlatformEvents();
    EXPECT_EQ(runs, 8);
    EXPECT_NE(VRemove(&task), noErr);
    VBLTask bad;
    bad.qType = 0;
    EXPECT_NE(VInstall(&bad), noErr);
}

}  // namespace
