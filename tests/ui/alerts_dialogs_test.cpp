// Alerts and the progress window as real dialogs, driven through the headless interface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/draw/devices.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "platform/testing/test_interface.h"
#include "platform/text/strings.h"
#include "platform/time/ticks.h"
#include "platform/windows/windows.h"
#include "ui/alerts.h"
#include "support/dialog_resources.h"
#include "support/temp_dir.h"

namespace {

using test_support::add_resource;

void add_alert(int16_t id, Rect box, const std::vector<test_support::DialogItem>& items) {
    add_resource(four_cc("DITL"), id, test_support::ditl(items));
    add_resource(four_cc("ALRT"), id, test_support::alrt(box, id));
}

constexpr int16_t kOkCancel = 400;  // OK, Cancel, text
constexpr int16_t kOkOnly = 401;    // OK, text: item 2 is no button
constexpr uint32_t kBlack = 0x000000;

// The program's resources (the standard alert and the progress window) under a file of the
// test's own with two more alerts; alerts and progress with their dialogs; a virtual clock.
class shell_alerts_dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui_test::start(640, 480));
        ResetResourceManager();
        alerts_reset();
        const char* env = std::getenv("TESSARO_RESOURCE_DIR");
        std::string folder = env ? env : TESSARO_BUILD_DIR;
        ASSERT_GT(OpenResFileAtPath(folder + "/TESSARO4.RSR", fsRdPerm), 0);
        std::string path = dir_.file("alerts.rsrc");
        ASSERT_EQ(CreateResFileAtPath(path), noErr);
        ASSERT_GT(OpenResFileAtPath(path, fsRdWrPerm), 0);
        add_alert(kOkCancel, Rect{40, 40, 140, 340},
                  {{ctrlItem | btnCtrl, {70, 220, 90, 290}, "OK"},
                   {ctrlItem | btnCtrl, {70, 130, 90, 200}, "Cancel"},
                   {statText, {10, 60, 60, 290}, "Go on?"}});
        add_alert(kOkOnly, Rect{40, 40, 140, 340},
                  {{ctrlItem | btnCtrl, {70, 220, 90, 290}, "OK"},
                   {statText, {10, 60, 60, 290}, "Done."}});
        set_alert_dialogs(true);
        dialogs::set_modal_idle_limit(50);
    }
    void TearDown() override {
        alerts_reset();
        dialogs::set_modal_idle_limit(0);
        ResetResourceManager();
        ui_test::stop();
    }
    test_support::TempDir dir_;
};

TEST_F(shell_alerts_dialogs, ReturnAndEnterChooseItem1EscapeTheCancelButton) {
    struct {
        int key;
        int16_t alert;
        int16_t want;  // 0: no item chosen before the headless run gave up
    } cases[] = {
        {host::kQtKeyReturn, kOkCancel, 1},
        {host::kQtKeyEnter, kOkCancel, 1},
        {host::kQtKeyEscape, kOkCancel, 2},
        {host::kQtKeyReturn, kOkOnly, 1},
        {host::kQtKeyEscape, kOkOnly, 0},  // item 2 is a text: left to the alert
    };
    for (const auto& c : cases) {
        ui_test::special_key(c.key);
        uint32_t before = TickCount();
        EXPECT_EQ(caution_alert_centered(c.alert), c.want) << c.key << " " << c.alert;
        // A chosen button is flashed for 8 ticks.
        if (c.want > 0) {
            EXPECT_EQ(TickCount() - before, 8u) << c.key << " " << c.alert;
        }
        FlushEvents(everyEvent, 0);
    }
    // Each ran as a real caution alert, and each was logged.
    ASSERT_EQ(ui_test::alerts_shown().size(), 5u);
    EXPECT_EQ(ui_test::alerts_shown()[0].kind, 3);
    EXPECT_EQ(ui_test::alerts_shown()[0].texts[0], "Go on?");
    EXPECT_EQ(alert_log().size(), 5u);
}

TEST_F(shell_alerts_dialogs, MessageAlertRunsTheStandardAlertCentredBelowTheMenuBar) {
    Str255 text;
    c_to_pstring("Not enough memory.", text);
    ParamText(text, nullptr, nullptr, nullptr);
    ui_test::special_key(host::kQtKeyReturn);
    EXPECT_EQ(stop_alert_centered(6), 1);
    ASSERT_EQ(ui_test::alerts_shown().size(), 1u);
    EXPECT_EQ(ui_test::alerts_shown()[0].kind, 1);
    EXPECT_EQ(ui_test::alerts_shown()[0].texts[0], "Not enough memory.");

    // The template (132 by 380) was moved in memory: centred across the 640-pixel screen,
    // half-way down the height below the menu bar.
    Handle t = GetResource(four_cc("ALRT"), 6);
    ASSERT_TRUE(t);
    const auto* p = reinterpret_cast<const uint8_t*>(*t);
    int16_t h = GetMBarHeight();
    int16_t top = int16_t(h + ((480 - h) - 132) / 2);
    EXPECT_EQ(int16_t(be::get16(p)), top);
    EXPECT_EQ(int16_t(be::get16(p + 2)), 130);
    EXPECT_EQ(int16_t(be::get16(p + 4)), top + 132);
    EXPECT_EQ(int16_t(be::get16(p + 6)), 510);
}

TEST_F(shell_alerts_dialogs, MissingTemplateStopBeepsOthersSaySo) {
    uint32_t beeps = SysBeepCount();
    EXPECT_EQ(stop_alert_centered(999), 2);
    EXPECT_EQ(SysBeepCount() - beeps, 1u);
    EXPECT_TRUE(ui_test::alerts_shown().empty());

    for (auto present : {caution_alert_centered, note_alert_centered}) {
        alert_log_clear();
        ui_test::answer_alert(1);  // the text alert
        EXPECT_EQ(present(999), 2);
        ASSERT_EQ(alert_log().size(), 2u);
        EXPECT_EQ(alert_log()[1].kind, alert_kind::text);
        EXPECT_EQ(alert_log()[1].text, "ALRT not found");
        EXPECT_EQ(ui_test::alerts_shown().back().texts[0], "ALRT not found");
    }
    EXPECT_EQ(SysBeepCount() - beeps, 1u);
}

// The marker's centre for a fraction: 5 pixels inside the scale's left edge (14 in dialog 99)
// plus fraction * 201 / 65536, four pixels above the scale's bottom (52).
Point marker_centre(uint16_t fraction) {
    return Point{48, int16_t(14 + 5 + ((uint32_t(fraction) * 201) >> 16))};
}

TEST_F(shell_alerts_dialogs, ProgressShowsOnlyAfter90TicksBelowThreeQuarters) {
    const unsigned char message[] = "\x08Printing";
    progress_start(message);
    ui_test::advance_clock(90);
    EXPECT_FALSE(progress_update(1000));  // start + 90 is not yet past
    EXPECT_EQ(progress_state().window, nullptr);
    ui_test::advance_clock(1);
    EXPECT_FALSE(progress_update(2000));
    WindowPtr w = progress_state().window;
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(peek(w)->visible);
    // A quarter of the way down the height below the menu bar, centred across.
    Point origin{0, 0};
    SetPort(w);
    LocalToGlobal(&origin);
    int16_t h = GetMBarHeight();
    EXPECT_EQ(origin.h, (640 - 240) / 2);
    EXPECT_EQ(origin.v, h + ((480 - h) - 76) * 25 / 100);

    EXPECT_EQ(ui_test::window_pixel(w, marker_centre(2000)), kBlack);
    EXPECT_FALSE(progress_update(40000));
    EXPECT_EQ(ui_test::window_pixel(w, marker_centre(40000)), kBlack);
    EXPECT_NE(ui_test::window_pixel(w, marker_centre(2000)), kBlack);
    // The indicator never goes back.
    EXPECT_FALSE(progress_update(3000));
    EXPECT_EQ(ui_test::window_pixel(w, marker_centre(40000)), kBlack);
    EXPECT_NE(ui_test::window_pixel(w, marker_centre(3000)), kBlack);

    // Uncovered while the work runs: the next report redraws it in place, marker and all.
    SetPort(w);
    EraseRect(&w->portRect);
    InvalRect(&w->portRect);
    ASSERT_NE(ui_test::window_pixel(w, marker_centre(40000)), kBlack);
    EXPECT_FALSE(progress_update(40000));
    EXPECT_EQ(ui_test::window_pixel(w, marker_centre(40000)), kBlack);

    progress_end();
    EXPECT_EQ(progress_state().window, nullptr);
    EXPECT_EQ(progress_state().phase, progress_phase::none);
}

TEST_F(shell_alerts_dialogs, ProgressNeverShownWhenQuickOrThreeQuartersDone) {
    const unsigned char message[] = "\x05Quick";
    // Ends within 90 ticks.
    progress_start(message);
    for (uint16_t f = 0; f < 60000; f += 6000) {
        ui_test::advance_clock(9);
        EXPECT_FALSE(progress_update(f));
    }
    EXPECT_EQ(progress_state().window, nullptr);
    progress_end();
    // Three quarters done once 90 ticks have passed.
    progress_start(message);
    ui_test::advance_clock(91);
    EXPECT_FALSE(progress_update(49152));
    EXPECT_FALSE(progress_update(60000));
    EXPECT_EQ(progress_state().window, nullptr);
    progress_end();
    EXPECT_EQ(FrontWindow(), nullptr);
}

TEST_F(shell_alerts_dialogs, CommandPeriodCancelsProgressAndFlushesMouseAndKeys) {
    const unsigned char message[] = "\x04Work";
    progress_start(message);
    EXPECT_FALSE(progress_update(100));
    ui_test::click(Point{200, 200});
    ui_test::key('a');
    ui_test::key('.', cmdKey);
    EventRecord e;
    ASSERT_TRUE(EventAvail(mDownMask, &e));
    EXPECT_TRUE(progress_update(200));
    EXPECT_EQ(user_abort(), 1);
    EXPECT_FALSE(EventAvail(mDownMask | mUpMask | keyDownMask, &e));
    // Sticky until cleared.
    EXPECT_TRUE(progress_update(300));
    progress_end();
    set_user_abort(0);

    // While cancelling is disabled Command-period is not noticed and stays queued.
    set_cancel_disabled(1);
    progress_start(message);
    ui_test::key('.', cmdKey);
    EXPECT_FALSE(progress_update(100));
    EXPECT_EQ(user_abort(), 0);
    EXPECT_TRUE(EventAvail(keyDownMask, &e));
    progress_end();
    set_cancel_disabled(0);
}

}  // namespace
