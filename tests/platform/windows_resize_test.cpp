// The screen following the main window's size: windows keep drawing onto the new pixel map,
// the desktop region follows, and every window is drawn again through an update.
#include "platform/windows/windows.h"

#include <gtest/gtest.h>

#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/regions.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "platform/qt/qt_host.h"
#include "platform/testing/test_interface.h"
#include "platform/text/strings.h"

namespace {

constexpr uint32_t kBlue = 0x000000FF;

class platform_windows_resize : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ui_test::start(640, 480)); }
    void TearDown() override { ui_test::stop(); }

    static WindowPtr make(Rect bounds) {
        Str255 t;
        c_to_pstring("Doc", t);
        return NewCWindow(nullptr, &bounds, t, true, zoomDocProc, kFirstWindowOfClass, true, 0);
    }
    static void paint_blue(WindowPtr w) {
        SetPort(w);
        RGBColor c{0, 0, 0xFFFF};
        RGBForeColor(&c);
        PaintRect(&w->portRect);
    }
    // Serves every waiting update; true when `w` had one.
    static bool serve_updates(WindowPtr w) {
        bool got = false;
        EventRecord e;
        for (int guard = 0; guard < 50 && GetNextEvent(everyEvent, &e); ++guard) {
            if (e.what != updateEvt) continue;
            WindowPtr u = EventWindow(e);
            if (u == w) got = true;
            BeginUpdate(u);
            EndUpdate(u);
        }
        return got;
    }
};

TEST_F(platform_windows_resize, LargerScreenKeepsWindowsDrawingInPlace) {
    WindowPtr w = make(Rect{100, 100, 200, 300});
    serve_updates(w);
    paint_blue(w);
    ASSERT_EQ(ui_test::window_pixel(w, Point{10, 10}), kBlue);

    resize_screen(900, 700);
    Rect gray = (*GetGrayRgn())->rgnBBox;
    EXPECT_EQ(gray.right, 900);
    EXPECT_EQ(gray.bottom, 700);
    EXPECT_TRUE(serve_updates(w));  // its content is drawn again
    paint_blue(w);
    EXPECT_EQ(ui_test::window_pixel(w, Point{99, 199}), kBlue);
    EXPECT_EQ(ui_test::screen_pixel(Point{100 + 10, 100 + 10}), kBlue);
    // The new part of the desktop is desktop, and a window can be placed out there.
    EXPECT_NE(ui_test::screen_pixel(Point{650, 850}), kBlue);
    MoveWindow(w, 600, 500, false);
    serve_updates(w);
    paint_blue(w);
    EXPECT_EQ(ui_test::screen_pixel(Point{500 + 50, 600 + 50}), kBlue);
}

TEST_F(platform_windows_resize, SmallerScreenCutsWindowsOffSafely) {
    WindowPtr w = make(Rect{300, 400, 450, 620});
    serve_updates(w);
    resize_screen(500, 360);
    serve_updates(w);
    paint_blue(w);  // mostly off the screen now: only what shows is drawn
    EXPECT_EQ(ui_test::screen_pixel(Point{359, 499}), kBlue);
    EXPECT_EQ((*GetGrayRgn())->rgnBBox.right, 500);
    // Growing back shows the rest once it is drawn again.
    resize_screen(800, 600);
    EXPECT_TRUE(serve_updates(w));
    paint_blue(w);
    EXPECT_EQ(ui_test::screen_pixel(Point{449, 619}), kBlue);
}

TEST_F(platform_windows_resize, MainWindowResizeIsTakenBetweenEvents) {
    host::resize_client(800, 560);
    EventRecord e;
    WaitNextEvent(everyEvent, &e, 0, nullptr);
    EXPECT_EQ((*GetGrayRgn())->rgnBBox.right, 800);
    EXPECT_EQ((*GetGrayRgn())->rgnBBox.bottom, 560);
    int w = 0, h = 0;
    EXPECT_FALSE(host::take_pending_resize(&w, &h));  // taken once
}

}  // namespace
