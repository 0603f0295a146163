// The stroke-response dialog: opened from Preferences > Brush Tracking, OK keeps the sliders'
// values, Cancel restores the settings, and the test stroke's measurement.
#include "shell/prefs/stroke_response_dialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "brush/stroke/stroke_response.h"
#include "document_window_fixture.h"
#include "palette/dialog_slider.h"
#include "picture/pixelops/colour_math.h"
#include "platform/time/ticks.h"

namespace {

class shell_stroke_response : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        InsertMenu(GetMenu(189), hierMenu);
        reset_stroke_response();
        reset_dialog_sliders();
    }
    void TearDown() override {
        reset_dialog_sliders();
        reset_stroke_response();
        document_fixture::TearDown();
    }

    // A click at a point local to the running dialog.
    static void click_in_dialog(Point local) {
        dialogs::queue_modal_idle_action([local] {
            WindowPtr d = FrontWindow();
            SetPort(d);
            Point g = local;
            LocalToGlobal(&g);
            ui_test::click(g);
        });
    }
    static void then_key(int qt_key) {
        dialogs::queue_modal_idle_action([qt_key] { ui_test::special_key(qt_key); });
    }
    static void run_from_menu() {
        adjust_menus();
        ASSERT_TRUE(menus::item_enabled(189, 2));
        do_menu_command(pack_menu_choice(189, 2), 0);
    }
};

enum step_box { left_box, right_box };

// A click on a step box of a slider item of the running dialog, found where the slider lies
// (its sliders are made in item order).
void click_step(int16_t item, step_box box) {
    dialogs::queue_modal_idle_action([item, box] {
        WindowPtr d = FrontWindow();
        dialog_slider* s = dialog_slider_list();
        for (int16_t i = kSpeedScaleSlider - 1; s; s = s->next)
            if (s->port == d && ++i == item) break;
        ASSERT_NE(s, nullptr);
        SetPort(d);
        Point g{int16_t((s->frame.top + s->frame.bottom) / 2),
                int16_t(box == left_box ? s->frame.left + 7 : s->frame.right - 7)};
        LocalToGlobal(&g);
        ui_test::click(g);
    });
}

TEST_F(shell_stroke_response, OkKeepsTheStepsAndRebuildsTheTables) {
    click_step(kSpeedScaleSlider, right_box);     // 36 + 1
    click_step(kPressureScaleSlider, left_box);   // 1.0 - 0.01
    click_step(kSpeedPowerSlider, left_box);      // 0.84 - 0.1
    click_step(kSpeedPowerSlider, left_box);
    then_key(host::kQtKeyReturn);
    int32_t builds = stroke_response().table_builds;
    run_from_menu();
    const auto& sr = stroke_response();
    EXPECT_EQ(sr.speed_scale, 37 << 16);
    EXPECT_EQ(sr.pressure_scale, 65536 - 655);
    EXPECT_EQ(sr.speed_power, 55050 - 2 * 6554);
    EXPECT_EQ(sr.pressure_power, 93061);
    EXPECT_GT(sr.table_builds, builds);
    EXPECT_EQ(dialog_slider_list(), nullptr);  // the sliders went with the dialog
    EXPECT_EQ(FrontWindow(), nullptr);
}

TEST_F(shell_stroke_response, StepsStopAtTheLimitsAndCancelRestores) {
    for (int i = 0; i < 3; ++i) click_step(kPressureScaleSlider, right_box);  // at 1.0
    click_step(kPressurePowerSlider, right_box);
    then_key(host::kQtKeyEscape);
    int32_t builds = stroke_response().table_builds;
    run_from_menu();
    EXPECT_EQ(stroke_response().pressure_scale, 1 << 16);
    EXPECT_EQ(stroke_response().pressure_power, 93061);
    EXPECT_EQ(stroke_response().table_builds, builds);

    // The limit: four presses on the right box of the pressure scale keep it at 1.0.
    for (int i = 0; i < 4; ++i) click_step(kPressureScaleSlider, right_box);
    then_key(host::kQtKeyReturn);
    run_from_menu();
    EXPECT_EQ(stroke_response().pressure_scale, 1 << 16);
}

TEST_F(shell_stroke_response, StillTestStrokeLeavesTheSliders) {
    click_in_dialog(Point{70, 200});  // press and release in the pad without moving
    then_key(host::kQtKeyReturn);
    run_from_menu();
    const auto& sr = stroke_response();
    EXPECT_EQ(sr.speed_scale, 36 << 16);
    EXPECT_EQ(sr.speed_power, 55050);
    EXPECT_EQ(sr.pressure_scale, 1 << 16);  // put back after the raw measurement
    EXPECT_EQ(sr.pressure_power, 93061);
}

// A stroke the clock drives: each tick the mouse moves right by the next step; after the last
// the button comes up.
std::vector<int16_t> g_steps;
size_t g_step = 0;
bool g_stroking = false;
Point g_at{};

void move_mouse(VBLTask* task) {
    task->vblCount = 1;
    if (!g_stroking) return;
    if (g_step < g_steps.size()) {
        g_at.h = int16_t(g_at.h + g_steps[g_step++]);
        ui_test::move(g_at);
    } else {
        ui_test::release(g_at);
        g_stroking = false;
    }
}

class shell_stroke_response_live : public shell_stroke_response {
protected:
    void stroke(const std::vector<int16_t>& steps, Point start_local) {
        g_steps = steps;
        g_step = 0;
        dialogs::queue_modal_idle_action([start_local] {
            WindowPtr d = FrontWindow();
            SetPort(d);
            Point g = start_local;
            LocalToGlobal(&g);
            g_at = g;
            ui_test::press(g);
            g_stroking = true;
        });
    }
    void SetUp() override {
        shell_stroke_response::SetUp();
        task.vblAddr = move_mouse;
        ASSERT_EQ(VInstall(&task), noErr);
    }
    void TearDown() override {
        VRemove(&task);
        g_stroking = false;
        shell_stroke_response::TearDown();
    }
    VBLTask task;
};

TEST_F(shell_stroke_response_live, StrokeAtOneSpeedKeepsTheSpeedSliders) {
    stroke(std::vector<int16_t>(12, 3), Point{70, 40});
    uint32_t pad_dot = 0;
    dialogs::queue_modal_idle_action([&pad_dot] {
        // A dot of radius 5 on the stroke's path, in the speed's colour.
        uint32_t p = ui_test::window_pixel(FrontWindow(), Point{70, 52});
        pad_dot = p;
        ui_test::special_key(host::kQtKeyReturn);
    });
    run_from_menu();
    EXPECT_EQ(stroke_response().speed_scale, 36 << 16);
    EXPECT_EQ(stroke_response().speed_power, 55050);
    EXPECT_EQ(stroke_response().pressure_scale, 1 << 16);  // the mouse presses at 1.0 throughout
    EXPECT_EQ(stroke_response().pressure_power, 93061);
    // 3 pixels a tick: hue FixDiv(3.0, 75.0) / 257 = 2621 / 257 = 10, full saturation, mid light.
    EXPECT_EQ(pad_dot, hls_to_rgb((10u << 24) | (0xFFu << 16) | (0x80u << 8)) & 0xFFFFFFu) << std::hex << pad_dot;
}

TEST_F(shell_stroke_response_live, FasterEndSetsTheSpeedScaleToTheMaximum) {
    stroke({2, 2, 2, 2, 6, 6, 6, 6}, Point{70, 40});
    then_key(host::kQtKeyReturn);
    run_from_menu();
    EXPECT_EQ(stroke_response().speed_scale, 6 << 16);
    // The mean lies below the maximum, so the power that maps it to one half is above 1.
    EXPECT_GT(stroke_response().speed_power, 65536);
    EXPECT_EQ(stroke_response().pressure_scale, 1 << 16);

    // The same stroke, then Cancel: the settings stay as they were.
    stroke({2, 2, 2, 2, 9, 9, 9, 9}, Point{70, 40});
    then_key(host::kQtKeyEscape);
    run_from_menu();
    EXPECT_EQ(stroke_response().speed_scale, 6 << 16);
}

// The measurement itself, worked by hand.
TEST(shell_stroke_response_stats, SpeedsMeansAndPowers) {
    test_stroke_stats s;
    Fixed v = -1;
    EXPECT_FALSE(add_test_stroke_point(&s, 0, 0, 100, 1 << 16, &v));                 // starts
    EXPECT_TRUE(add_test_stroke_point(&s, 3 << 16, 4 << 16, 101, 1 << 15, &v));      // 5 px in 1 tick
    EXPECT_EQ(v, 5 << 16);
    EXPECT_FALSE(add_test_stroke_point(&s, 9 << 16, 4 << 16, 101, 1 << 16, &v));     // same tick
    EXPECT_TRUE(add_test_stroke_point(&s, 3 << 16, 4 << 16, 103, 1 << 16, &v));      // 0 px in 2
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(add_test_stroke_point(&s, 3 << 16, 10 << 16, 105, 1 << 14, &v));     // 6 px in 2
    EXPECT_EQ(v, 3 << 16);
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(s.max_speed, 5 << 16);
    EXPECT_EQ(s.max_pressure, 1 << 16);
    Fixed ss = 1, sp = 2, ps = 3, pp = 4;
    bool speed_set = false, pressure_set = false;
    test_stroke_settings(s, &ss, &sp, &ps, &pp, &speed_set, &pressure_set);
    ASSERT_TRUE(speed_set);
    ASSERT_TRUE(pressure_set);
    // Mean speed 8/3 of a maximum of 5: ln 0.5 / ln(8/15) = 1.102669 -> 72265.
    EXPECT_EQ(ss, 5 << 16);
    EXPECT_NEAR(sp, 72265, 1);
    // Mean pressure (0.5 + 1 + 0.25) / 3 = 0.58333 of 1.0: ln 0.5 / ln 0.58333 = 1.285995 -> 84279.
    EXPECT_EQ(ps, 1 << 16);
    EXPECT_NEAR(pp, 84279, 1);

    // Nothing counted: nothing set. Constant speed and pressure: nothing set either.
    test_stroke_stats none;
    add_test_stroke_point(&none, 0, 0, 5, 1 << 16, &v);
    test_stroke_settings(none, &ss, &sp, &ps, &pp, &speed_set, &pressure_set);
    EXPECT_FALSE(speed_set);
    EXPECT_FALSE(pressure_set);
    test_stroke_stats even;
    for (int i = 0; i < 5; ++i) add_test_stroke_point(&even, (2 * i) << 16, 0, uint32_t(10 + i), 1 << 15, &v);
    test_stroke_settings(even, &ss, &sp, &ps, &pp, &speed_set, &pressure_set);
    EXPECT_FALSE(speed_set);
    EXPECT_FALSE(pressure_set);
    // A clock that went back gives no speed.
    EXPECT_FALSE(add_test_stroke_point(&even, 0, 0, 2, 1 << 16, &v));
}

}  // namespace
