// Controls in a window, tracked through injected presses.
#include "platform/controls/controls.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/text.h"
#include "platform/testing/test_interface.h"
#include "platform/text/strings.h"

namespace {

std::vector<int16_t> g_action_parts;

void record_action(ControlHandle c, int16_t part) {
    g_action_parts.push_back(part);
    int16_t step = part == inUpButton ? -1 : part == inDownButton ? 1 : part == inPageUp ? -10 : 10;
    SetCtlValue(c, int16_t(GetCtlValue(c) + step));
}

class platform_controls : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui_test::start(640, 480));
        g_action_parts.clear();
        Rect bounds{100, 100, 300, 300};
        Str255 t;
        c_to_pstring("Doc", t);
        w = NewCWindow(nullptr, &bounds, t, true, documentProc, kFirstWindowOfClass, true, 0);
        SetPort(w);
        // A vertical bar at the right: 0..200 local, value 0..100.
        Rect bar{0, 185, 186, 201};
        bar_c = NewControl(w, &bar, nullptr, true, 0, 0, 100, scrollBarProc, 0);
        Rect button{10, 10, 30, 80};
        c_to_pstring("Go", t);
        button_c = NewControl(w, &button, t, true, 0, 0, 1, pushButProc, 7);
    }
    void TearDown() override { ui_test::stop(); }

    // Local point of the window to global.
    static Point global(Point local) { return Point{int16_t(local.v + 100), int16_t(local.h + 100)}; }

    WindowPtr w = nullptr;
    ControlHandle bar_c = nullptr, button_c = nullptr;
};

TEST_F(platform_controls, FindControlParts) {
    // Track 16..170, thumb 16 long: at value 0 it covers 16..32.
    struct Case {
        Point local;
        int16_t part;
        ControlHandle c;
    };
    const Case cases[] = {
        {{5, 190}, inUpButton, bar_c},  {{180, 190}, inDownButton, bar_c},
        {{20, 190}, inThumb, bar_c},    {{100, 190}, inPageDown, bar_c},
        {{20, 40}, inButton, button_c}, {{100, 100}, 0, nullptr},
    };
    for (const auto& c : cases) {
        ControlHandle found = reinterpret_cast<ControlHandle>(1);
        EXPECT_EQ(FindControl(c.local, w, &found), c.part);
        EXPECT_EQ(found, c.c);
    }
    SetCtlValue(bar_c, 100);  // thumb at the bottom: 154..170
    EXPECT_EQ(controls::thumb_rect(bar_c), (Rect{154, 185, 170, 201}));
    EXPECT_EQ(FindControl(Point{100, 190}, w, nullptr), inPageUp);
    HiliteControl(button_c, 255);  // inactive controls are not found
    EXPECT_EQ(FindControl(Point{20, 40}, w, nullptr), 0);
    SetCtlMax(bar_c, 0);  // no range: nothing to hit, the value follows
    EXPECT_EQ(GetCtlValue(bar_c), 0);
    EXPECT_EQ(FindControl(Point{5, 190}, w, nullptr), 0);
}

TEST_F(platform_controls, TrackArrowsPagesAndThumb) {
    SetCtlValue(bar_c, 50);
    ui_test::press(global(Point{5, 190}));
    ui_test::release(global(Point{5, 190}));
    EXPECT_EQ(TrackControl(bar_c, Point{5, 190}, record_action), inUpButton);
    EXPECT_EQ(g_action_parts, (std::vector<int16_t>{inUpButton}));
    EXPECT_EQ(GetCtlValue(bar_c), 49);

    SetCtlAction(bar_c, record_action);  // the control's own procedure
    ui_test::press(global(Point{160, 190}));
    ui_test::release(global(Point{160, 190}));
    EXPECT_EQ(TrackControl(bar_c, Point{160, 190}, nullptr), inPageDown);
    EXPECT_EQ(GetCtlValue(bar_c), 59);

    // The thumb dragged to the track's middle: offset (93 - 8) - 16 = 69 of 138 is 50.
    SetCtlValue(bar_c, 0);
    ui_test::press(global(Point{24, 190}));
    ui_test::move(global(Point{93, 190}));
    ui_test::release(global(Point{93, 190}));
    EXPECT_EQ(TrackControl(bar_c, Point{24, 190}, record_action), inThumb);
    EXPECT_EQ(GetCtlValue(bar_c), 50);
    // Dragged past the end: clamped.
    ui_test::press(global(Point{100, 190}));
    ui_test::move(global(Point{400, 190}));
    ui_test::release(global(Point{400, 190}));
    Rect thumb = controls::thumb_rect(bar_c);
    EXPECT_EQ(TrackControl(bar_c, Point{int16_t(thumb.top + 2), 190}, nullptr), inThumb);
    EXPECT_EQ(GetCtlValue(bar_c), 100);
}

TEST_F(platform_controls, ButtonCountsOnlyWhenReleasedInside) {
    ui_test::press(global(Point{20, 40}));
    ui_test::release(global(Point{22, 45}));
    EXPECT_EQ(TrackControl(button_c, Point{20, 40}, nullptr), inButton);
    ui_test::press(global(Point{20, 40}));
    ui_test::release(global(Point{120, 140}));
    EXPECT_EQ(TrackControl(button_c, Point{20, 40}, nullptr), 0);
    EXPECT_EQ(GetCRefCon(button_c), 7);
    DisposeControl(button_c);
    EXPECT_EQ(FindControl(Point{20, 40}, w, nullptr), 0);
}

}  // namespace

namespace {

TEST_F(platform_controls, DrawingAControlKeepsThePortsPenTextAndColours) {
    SetPort(w);
    TextFont(21);
    TextSize(18);
    TextFace(bold);
    PenSize(3, 2);
    PenMode(patXor);
    MoveTo(40, 50);
    RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF};
    RGBForeColor(&red);
    RGBBackColor(&blue);
    SetCtlValue(bar_c, 40);
    HiliteControl(button_c, inButton);
    DrawControls(w);
    EXPECT_EQ(w->txFont, 21);
    EXPECT_EQ(w->txSize, 18);
    EXPECT_EQ(w->txFace, bold);
    EXPECT_EQ(w->pnSize, (Point{2, 3}));
    EXPECT_EQ(w->pnMode, patXor);
    EXPECT_EQ(w->pnLoc, (Point{50, 40}));
    EXPECT_EQ(w->rgbFgColor.red, 0xFFFF);
    EXPECT_EQ(w->rgbFgColor.blue, 0);
    EXPECT_EQ(w->rgbBkColor.blue, 0xFFFF);
    EXPECT_EQ(w->rgbBkColor.red, 0);
}

}  // namespace

namespace {

// Each end box of a scroll bar shows an arrow head pointing its way: black while the bar can
// scroll, grey while its range is empty; the pixels around the head stay white.
TEST_F(platform_controls, ScrollBarEndBoxesShowTheirArrows) {
    Rect across{185, 0, 201, 186};
    ControlHandle h_bar = NewControl(w, &across, nullptr, true, 0, 0, 100, scrollBarProc, 1);
    struct Case {
        ControlHandle bar;
        Point tip, base_end, outside;  // the head's point, an end of its widest row, past its point
    };
    // The vertical bar's boxes are 0..16 and 170..186 high at columns 185..201 (centre 193); the
    // horizontal bar's are 0..16 and 170..186 wide at rows 185..201.
    const Case cases[] = {
        {bar_c, {6, 193}, {9, 190}, {5, 193}},       // up
        {bar_c, {179, 193}, {176, 196}, {180, 193}}, // down
        {h_bar, {193, 6}, {190, 9}, {193, 5}},       // left
        {h_bar, {193, 179}, {196, 176}, {193, 180}}, // right
    };
    for (bool live : {true, false}) {
        SetCtlMax(bar_c, live ? 100 : 0);
        SetCtlMax(h_bar, live ? 100 : 0);
        DrawControls(w);
        const uint32_t ink = live ? 0x000000u : 0x808080u;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.tip.v << "," << c.tip.h << (live ? " live" : " empty"));
            EXPECT_EQ(ui_test::window_pixel(w, c.tip) & 0xFFFFFF, ink);
            EXPECT_EQ(ui_test::window_pixel(w, c.base_end) & 0xFFFFFF, ink);
            EXPECT_EQ(ui_test::window_pixel(w, c.outside) & 0xFFFFFF, 0xFFFFFFu);
        }
    }
}

}  // namespace
