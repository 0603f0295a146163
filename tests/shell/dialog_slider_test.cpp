// Dialog sliders whose bound value lies outside their range: the thumb and the steps stay
// within the range, with no overflow on the way.
#include "palette/dialog_slider.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/core/bytes.h"
#include "platform/draw/ports.h"
#include "platform/resources/resources.h"
#include "platform/draw/shapes.h"
#include "platform/testing/test_interface.h"
#include "platform/text/strings.h"
#include "platform/windows/windows.h"
#include "support/dialog_resources.h"
#include "support/temp_dir.h"

namespace {

class shell_dialog_slider : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui_test::start(640, 480));
        reset_dialog_sliders();
        Rect bounds{100, 100, 200, 400};
        Str255 t;
        c_to_pstring("Sliders", t);
        window = NewCWindow(nullptr, &bounds, t, true, zoomDocProc, kFirstWindowOfClass, true, 0);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        reset_dialog_sliders();
        DisposeWindow(window);
        ui_test::stop();
    }

    // Frame (11, 11, 23, 199): boxes 13 wide, the track 24..186 (162 positions), the right
    // box from 187.
    dialog_slider* make(Fixed minimum, Fixed maximum, Fixed* bound) {
        Rect r{10, 10, 26, 200};
        return new_dialog_slider(&r, minimum, maximum, bound, window, nullptr, nullptr, nullptr, 1 << 16);
    }
    // A press and release on the right step box, then the slider tracks it.
    void step_right(dialog_slider* s) {
        Point local{17, 193}, global = local;
        SetPort(window);
        LocalToGlobal(&global);
        ui_test::press(global);
        ui_test::release(global);
        track_dialog_slider(s, local);
    }

    WindowPtr window = nullptr;
};

TEST_F(shell_dialog_slider, BoundValueFarAboveTheRangePutsTheThumbAtTheEnd) {
    Fixed value = INT32_MAX;
    dialog_slider* s = make(-4 << 16, 4 << 16, &value);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->track_width, 162);
    EXPECT_EQ(s->position, 162);
    value = INT32_MIN + 1;
    update_dialog_slider(s);
    EXPECT_EQ(s->position, 0);
}

TEST_F(shell_dialog_slider, StepFromAnOutOfRangeValueStopsAtTheMaximum) {
    Fixed value = INT32_MAX - (1 << 15);
    dialog_slider* s = make(0, 100 << 16, &value);
    ASSERT_NE(s, nullptr);
    step_right(s);
    EXPECT_EQ(value, 100 << 16);
    EXPECT_EQ(s->position, 162);
}

TEST_F(shell_dialog_slider, APaletteOverTheTrackMarksTheSliderCovered) {
    Fixed value = 1 << 16;
    dialog_slider* s = make(0, 4 << 16, &value);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->covered, 0);
    // A palette window over the window's top-left, where the track lies.
    Rect bounds{90, 90, 140, 200};
    Str255 t;
    c_to_pstring("Palette", t);
    WindowPtr palette = NewCWindow(nullptr, &bounds, t, true, floatProc, kFirstWindowOfClass, false, 0);
    ASSERT_NE(palette, nullptr);
    mark_covered_sliders();
    EXPECT_EQ(s->covered, 1);
    // Moved away, the next check finds the slider clear.
    MoveWindow(palette, 500, 400, false);
    mark_covered_sliders();
    EXPECT_EQ(s->covered, 0);
    DisposeWindow(palette);
}

// A step draws again only the strip round the old and the new thumb: a mark painted beside
// the thumb goes, one at the far end of the track stays.
TEST_F(shell_dialog_slider, AStepRedrawsOnlyTheStripBetweenTheOldAndTheNewThumb) {
    Fixed value = 0;
    dialog_slider* s = make(0, 162 << 16, &value);  // one unit a position
    ASSERT_NE(s, nullptr);
    update_dialog_slider(s);
    const Point near{int16_t(s->track.top + 1), int16_t(s->thumb.right + 1)},
        far{int16_t(s->track.top + 1), int16_t(s->track.right - 10)};
    SetPort(window);
    const RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    for (Point at : {near, far}) {
        Rect px{at.v, at.h, int16_t(at.v + 1), int16_t(at.h + 1)};
        PaintRect(&px);
    }
    ForeColor(blackColor);
    step_right(s);
    EXPECT_EQ(s->position, 1);
    EXPECT_NE(ui_test::window_pixel(window, near) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(ui_test::window_pixel(window, far) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(shell_dialog_slider, LabelWidthsRiseToTheWidestAndRestoreTheFont) {
    Str255 a, b;
    c_to_pstring("Amount", a);
    c_to_pstring("Softness and more", b);
    SetPort(window);
    const int16_t wa = dialog_string_width(a, 3, 9), wb = dialog_string_width(b, 3, 9);
    EXPECT_GT(wb, wa);
    EXPECT_EQ(window->txFont, 0);
    EXPECT_EQ(window->txSize, 12);
    slider_label_width() = 0;
    measure_slider_label(2, 1, 3, 9);  // no string list here: an empty label
    EXPECT_EQ(slider_label_width(), 0);
    // String list 2 in a file of the test's own: the width rises to the widest label measured.
    test_support::TempDir dir;
    ResetResourceManager();
    ASSERT_EQ(CreateResFileAtPath(dir.file("labels.rsrc")), noErr);
    ASSERT_GE(OpenResFileAtPath(dir.file("labels.rsrc"), fsRdWrPerm), 0);
    test_support::add_resource(four_cc("STR#"), 2, test_support::str_list({"Amount", "Softness and more", "Size"}));
    for (int16_t item : {1, 2, 3}) measure_slider_label(2, item, 3, 9);
    EXPECT_EQ(slider_label_width(), wb);
    ResetResourceManager();
}

}  // namespace
