// Input injected through Qt reaches the event queue, the mouse and key state, the tablet block.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/draw/regions.h"
#include "platform/events/events.h"
#include "platform/events/tablet.h"
#include "platform/qt/qt_host.h"
#include "platform/testing/test_interface.h"
#include "platform/time/ticks.h"

namespace {

// Each test runs between a fresh start and stop of the test interface, on a screen of 640 by 480.
// The tick values expected below (1000, 1005, 1030) count on the virtual clock reading 1000 after
// the start.
class platform_testing : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ui_test::start(640, 480)); }
    void TearDown() override { ui_test::stop(); }

    // An empty queue fails the test here but does not end it, so the caller's checks still run on
    // the returned record.
    static EventRecord next() {
        EventRecord e;
        EXPECT_TRUE(GetNextEvent(everyEvent, &e));
        return e;
    }
};

TEST_F(platform_testing, PressDragReleaseGiveMouseEventsAndButtonState) {
    ui_test::press(Point{100, 200}, shiftKey);
    // Asked before and after the press is taken from the queue: the button state does not hang on
    // the event still waiting there.
    EXPECT_TRUE(StillDown());
    EventRecord down = next();
    EXPECT_EQ(down.what, mouseDown);
    EXPECT_EQ(down.where, (Point{100, 200}));
    EXPECT_EQ(down.when, 1000u);
    EXPECT_EQ(down.modifiers, shiftKey);  // button down: btnState clear
    EXPECT_TRUE(StillDown());

    ui_test::move(Point{120, 230});
    Point p;
    GetGlobalMouse(&p);
    EXPECT_EQ(p, (Point{120, 230}));
    EXPECT_EQ(events::queue_length(), 0u);  // moves queue nothing

    ui_test::release(Point{125, 240});
    EXPECT_FALSE(StillDown());
    EventRecord up = next();
    EXPECT_EQ(up.what, mouseUp);
    EXPECT_EQ(up.where, (Point{125, 240}));
    // The flag is set while the button is up, so a release carries it. The shift key given with
    // the press is not carried over.
    EXPECT_EQ(up.modifiers, btnState);
}

TEST_F(platform_testing, KeysGiveCharacterAndKeyCode) {
    // The first three fields go into the injected key, the last three are what must come out. The
    // rows leave btnState out of want_mods because the loop adds it: no mouse button is down.
    struct Case {
        int qt_key;
        const char* text;
        uint16_t mods;
        uint8_t character, code;
        uint16_t want_mods;
    };
    const Case cases[] = {
        {'A', "a", 0, 'a', 0x00, 0},
        {'Q', "\x11", cmdKey, 'q', 0x0C, cmdKey},  // command-Q: Qt's text is a control char
        {'A', "A", shiftKey, 'A', 0x00, shiftKey},
        {'1', "!", shiftKey, '!', 0x12, shiftKey},
        {'.', ".", cmdKey, '.', 0x2F, cmdKey},
        {host::kQtKeyF1, "", 0, 16, 0x7A, 0},
        {host::kQtKeyF1 + 3, "", 0, 16, 0x76, 0},  // F4
        {host::kQtKeyLeft, "", 0, 28, 0x7B, 0},
        {host::kQtKeyRight, "", 0, 29, 0x7C, 0},
        {host::kQtKeyUp, "", 0, 30, 0x7E, 0},
        {host::kQtKeyDown, "", 0, 31, 0x7D, 0},
        {host::kQtKeyReturn, "\r", 0, 13, 0x24, 0},
        {host::kQtKeyEnter, "\r", 0, 3, 0x4C, 0},
        {host::kQtKeyBackspace, "\b", 0, 8, 0x33, 0},
        {host::kQtKeyEscape, "\x1b", 0, 27, 0x35, 0},
        {host::kQtKeyTab, "\t", 0, 9, 0x30, 0},
        {0xC9, "\xC3\xA9", 0, 0xE9, 0, 0},  // e acute: Qt's UTF-8 text as the byte 0xE9
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qt_key);
        // The last two arguments are repeat and release: both false is a first press, as the
        // keyDown, autoKey and keyUp checks in this test show.
        host::inject_key(c.qt_key, c.text, c.mods, false, false);
        EventRecord e = next();
        EXPECT_EQ(e.what, keyDown);
        EXPECT_EQ(e.message & charCodeMask, c.character);
        // The character sits in the low byte of the message and the key code in the byte above it,
        // hence the shift by 8.
        EXPECT_EQ((e.message & keyCodeMask) >> 8, c.code);
        EXPECT_EQ(e.modifiers, c.want_mods | btnState);
        KeyMap keys;
        GetKeys(keys);
        // The key map holds one bit for each key code. F1 is 0x7A, or 122, so its bit is number 2
        // of byte 15.
        EXPECT_TRUE(keys[c.code >> 3] & (1 << (c.code & 7)));
        host::inject_key(c.qt_key, c.text, c.mods, false, true);
        EXPECT_EQ(next().what, keyUp);
        GetKeys(keys);
        EXPECT_FALSE(keys[c.code >> 3] & (1 << (c.code & 7)));
    }
    // A character beyond one byte gives no key.
    uint8_t ch = 0, code = 0;
    EXPECT_FALSE(host::translate_key(0x20AC, "\xE2\x82\xAC", 0, &ch, &code));
    // A held key repeats as auto-keys; a modifier alone gives no event.
    host::inject_key('X', "x", 0, true, false);
    // X was not pressed before this, so the repeat flag alone makes the event an auto-key.
    EXPECT_EQ(next().what, autoKey);
    host::inject_key(host::kQtKeyShift, "", shiftKey, false, false);
    EXPECT_EQ(events::queue_length(), 0u);
}

TEST_F(platform_testing, WaitNextEventSleepsOnTheVirtualClock) {
    EventRecord e;
    // Nothing is queued, so the call sleeps its full 30 ticks and itself moves the clock from 1000
    // to 1030.
    EXPECT_FALSE(WaitNextEvent(everyEvent, &e, 30, nullptr));
    EXPECT_EQ(e.what, nullEvent);
    EXPECT_EQ(TickCount(), 1030u);
    // An event already waiting comes at once, the clock untouched.
    ui_test::click(Point{10, 10});
    EXPECT_TRUE(WaitNextEvent(everyEvent, &e, 30, nullptr));
    EXPECT_EQ(e.what, mouseDown);
    EXPECT_EQ(TickCount(), 1030u);
}

TEST_F(platform_testing, LeavingTheMouseRegionGivesMouseMoved) {
    RgnHandle rgn = NewRgn();
    SetRectRgn(rgn, 0, 0, 100, 100);  // left, top, right, bottom
    ui_test::move(Point{50, 50});
    EventRecord e;
    // The pointer is inside the region, so no event comes and all 5 ticks pass.
    EXPECT_FALSE(WaitNextEvent(everyEvent, &e, 5, rgn));
    EXPECT_EQ(TickCount(), 1005u);
    ui_test::move(Point{50, 150});
    // A horizontal position of 150 is past the right edge at 100. The event comes at once, which
    // is why the clock still reads 1005 below.
    EXPECT_TRUE(WaitNextEvent(everyEvent, &e, 5, rgn));
    EXPECT_EQ(e.what, osEvt);
    EXPECT_EQ(e.message >> 24, mouseMovedMessage);
    EXPECT_EQ(e.where, (Point{50, 150}));
    EXPECT_EQ(TickCount(), 1005u);
    DisposeRgn(rgn);
}

// What the sampler saw at its last run. The task must stay the first member, since the sampler is
// handed only a VBLTask pointer and casts it back to this record.
struct TaskSeen {
    VBLTask task;
    int runs = 0;
    uint16_t pressure = 0;
    uint32_t x = 0, y = 0;
    uint8_t status = 0;
};

void sampler(VBLTask* t) {
    auto* seen = reinterpret_cast<TaskSeen*>(t);  // the task record comes first
    // Asks for another run at the next tick; a task whose count stays at 0 is not called again.
    seen->task.vblCount = 1;
    const uint8_t* b = tablet::info();
    ++seen->runs;
    seen->status = b[52];
    seen->pressure = be::get16(b + 62);
    seen->x = be::get32(b + 68);
    seen->y = be::get32(b + 72);
}

TEST_F(platform_testing, TabletSampleReachesTheBlockAndTheNextTick) {
    int16_t ref = 0;
    // A Pascal string: the first byte is the length, 6 for the dot and five letters.
    Str255 name = {6, '.', 'W', 'a', 'c', 'o', 'm'};
    ASSERT_EQ(OpenDriver(name, &ref), noErr);
    uint8_t* block = nullptr;
    // Gives the address of the live block, not a copy, so the samples injected later can be read
    // through the same pointer.
    ASSERT_EQ(Status(ref, 20, &block), noErr);
    ASSERT_EQ(block, tablet::info());
    EXPECT_EQ(be::get32(block + 36), four_cc("TBLT"));
    EXPECT_EQ(int16_t(be::get16(block + 42)), kTabletPressureLevels);
    EXPECT_EQ(int16_t(be::get16(block + 96)), 640);  // the screen the tablet maps to
    EXPECT_EQ(int16_t(be::get16(block + 98)), 480);

    TaskSeen seen;
    seen.task.vblAddr = sampler;
    // A count of 1 makes the task due at the first tick after it is installed.
    seen.task.vblCount = 1;
    ASSERT_EQ(VInstall(&seen.task), noErr);

    host::TabletInput in;
    in.x = 100.5;
    in.y = 50.25;
    in.pressure = 0.5;
    in.kind = 0;
    ui_test::tablet(in);
    EXPECT_EQ(be::get16(block + 62), 512);   // round(0.5 * 1023)
    EXPECT_EQ(be::get32(block + 68), 402u);  // 100.5 * 4 units per pixel
    EXPECT_EQ(be::get32(block + 72), 201u);
    EXPECT_EQ(block[52] & 0xC0, 0x80);
    // Straight up: altitude 90.
    EXPECT_EQ(be::get16(block + 82), 90);

    PumpPlatformEvents();
    EXPECT_EQ(seen.runs, 0);  // no tick yet
    // A pump without a tick ran nothing above. One tick followed by a pump gives exactly one run.
    ui_test::advance_clock(1);
    PumpPlatformEvents();
    EXPECT_EQ(seen.runs, 1);
    EXPECT_EQ(seen.pressure, 512);
    EXPECT_EQ(seen.x, 402u);
    EXPECT_EQ(seen.status & 0xC0, 0x80);
    // The record is on this test's stack, so it must leave the task queue before the test returns.
    // An ASSERT placed between VInstall and this line could return early and skip the removal.
    VRemove(&seen.task);

    // Turning the pen over: the eraser end, and the event that tells the program to switch.
    events::reset();
    in.eraser = true;
    ui_test::tablet(in);
    EXPECT_EQ(block[40] & 0x30, 0x30);
    EXPECT_EQ(block[52] & 0x20, 0x20);
    // Takes the front event, so nothing from the first sample may still be queued, hence the reset
    // before the pen is turned.
    EventRecord e = next();
    EXPECT_EQ(e.what, osEvt);
    // The top byte is the same as for a pointer leaving its region; the 0x0C in the low byte has
    // to be checked as well to know this event.
    EXPECT_EQ(e.message, (uint32_t(mouseMovedMessage) << 24) | 0x0C);
    EXPECT_EQ(CloseDriver(ref), noErr);
}

TEST_F(platform_testing, TabletPressComesAsAMousePressToo) {
    host::TabletInput in;
    // Tablet input gives x first, but a Point holds the vertical first, so this press is looked
    // for at Point{40, 30}.
    in.x = 30;
    in.y = 40;
    in.pressure = 1.0;
    in.kind = 1;
    ui_test::tablet(in);
    EXPECT_EQ(be::get16(tablet::info() + 62), 1023);
    EventRecord e;
    bool got_down = false;
    // Empties the whole queue, so other events may come before or after the press. With several
    // presses the last one decides.
    while (GetNextEvent(everyEvent, &e))
        if (e.what == mouseDown) got_down = e.where == Point{40, 30};
    EXPECT_TRUE(got_down);
}

TEST_F(platform_testing, DroppedFilesReachTheHandlerInOrder) {
    std::vector<std::string> got;
    // The list is assigned, not appended, so a handler called once for each file would leave only
    // the last path and fail.
    host::set_drop_handler([&](const std::vector<std::string>& paths) { got = paths; });
    ui_test::drop_files({"/tmp/a.rif", "/tmp/b.tif", "/tmp/c c.jpg"}, Point{100, 100});
    EXPECT_EQ(got, (std::vector<std::string>{"/tmp/a.rif", "/tmp/b.tif", "/tmp/c c.jpg"}));
}

}  // namespace

namespace {

TEST_F(platform_testing, QuitRequestRunsTheQuitHandlerFromThePump) {
    int quits = 0;
    host::set_quit_handler([&] { ++quits; });
    // The request is accepted but only noted; the handler runs later, from the event call, and the
    // second event call must not run it again.
    EXPECT_TRUE(host::menu_command(0xFFFF));
    EXPECT_EQ(quits, 0);  // not from inside the request
    EventRecord e;
    GetNextEvent(everyEvent, &e);
    EXPECT_EQ(quits, 1);
    GetNextEvent(everyEvent, &e);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(host::menu_command(0x1234));
}

TEST_F(platform_testing, SecondCopyAsksTheFirstToComeForward) {
    // A name of its own, so parallel runs do not meet.
    std::string title = "Tessaro test " + std::to_string(std::random_device{}());
    int raised = 0;
    ASSERT_TRUE(host::claim_single_instance(title));
    host::set_raise_handler([&] { ++raised; });
    // A second claim of the same title in this process acts as the second copy: it is refused, and
    // the holder is asked to come forward.
    EXPECT_FALSE(host::claim_single_instance(title));
    // The request reaches the holder through the event loop, so the loop is stepped until it
    // arrives, with 50 steps as the limit.
    for (int i = 0; i < 50 && raised == 0; ++i) ui_test::step();
    EXPECT_EQ(raised, 1);
    host::release_single_instance();
    EXPECT_TRUE(host::claim_single_instance(title));  // free again
    host::release_single_instance();
}

}  // namespace
