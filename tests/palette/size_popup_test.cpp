// The picture size pop-up of a document window's size area.
#include <gtest/gtest.h>

#include "palette/runtime/picture_size_popup.h"
#include "platform/testing/test_interface.h"
#include "shell/startup/event_loop.h"
#include "shell/windows/document_window.h"
#include "shell/document_window_fixture.h"
#include "shell/windows/document_icons.h"

namespace {

class palette_size_popup : public document_fixture {
protected:
    picture* open(int16_t width, int16_t height) {
        // A gtest ASSERT cannot stand in a function that returns a value, so a failure here
        // carries on and each test checks the returned pointer itself.
        EXPECT_TRUE(create_new_picture(width, height, 72.0, 1, 1, 1, 0xFFFFFF));
        run_updates();
        return current_picture;
    }
};

TEST_F(palette_size_popup, values_show_in_the_pictures_units) {
    picture* p = open(300, 150);
    ASSERT_NE(p, nullptr);
    struct row {
        int16_t width_unit, height_unit, resolution_unit;
        float resolution;
        const char *width, *height, *res;
    } rows[] = {
        {1, 1, 1, 72.0f, "300 pixels", "150 pixels", "72.0 pixels/inch"},
        // 300 pixels at 150 per inch are 2 inches; 150 pixels are 2.54 cm; 150 / 2.54 = 59.06.
        {2, 3, 2, 150.0f, "2.00 inches (300 pixels)", "2.54 cm (150 pixels)", "59.1 pixels/cm"},
    };
    // The rows share one 300 x 150 picture, and each sets all four fields so that nothing carries
    // over from the row before. The resolution stays per inch whatever its unit: 150 shows as 59.1
    // per cm.
    for (const row& r : rows) {
        p->width_unit = r.width_unit;
        p->height_unit = r.height_unit;
        p->resolution_unit = r.resolution_unit;
        p->resolution = r.resolution;
        const picture_size_texts t = picture_size_values(p);
        EXPECT_EQ(t.width, r.width);
        EXPECT_EQ(t.height, r.height);
        EXPECT_EQ(t.resolution, r.res);
    }
}

TEST_F(palette_size_popup, the_box_stands_on_the_bottom_left_corner_inside_the_desktop) {
    picture* p = open(200, 100);
    ASSERT_NE(p, nullptr);
    GrafPtr port = p->port;
    // LocalToGlobal converts from the current port's coordinates, so the port has to be set first.
    SetPort(port);
    Point corner{port->portRect.bottom, port->portRect.left};
    LocalToGlobal(&corner);
    const Rect box = picture_size_box(port);
    EXPECT_EQ(box, (Rect{int16_t(corner.v - 65), corner.h, corner.v, int16_t(corner.h + 200)}));
    // Moved to the desktop's bottom-right corner, the box is pushed back inside it.
    const Rect desk = (*GetGrayRgn())->rgnBBox;
    // With its left edge 50 pixels from the desktop's right, the 200-wide box would run 150 pixels
    // past it. It must be shifted, not cut, hence the size checks below.
    MoveWindow(reinterpret_cast<WindowPtr>(port), int16_t(desk.right - 50), int16_t(desk.bottom - 20), false);
    const Rect moved = picture_size_box(port);
    EXPECT_EQ(moved.right, desk.right);
    EXPECT_LE(moved.bottom, desk.bottom);
    EXPECT_EQ(moved.right - moved.left, 200);
    EXPECT_EQ(moved.bottom - moved.top, 65);
}

TEST_F(palette_size_popup, held_on_the_size_icon_the_box_shows_and_goes_on_release) {
    picture* p = open(200, 100);
    ASSERT_NE(p, nullptr);
    WindowPtr w = p->port;
    const Rect r = strip_icon_rect(w, 2);
    SetPort(w);
    Point at{int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2)};
    LocalToGlobal(&at);
    const int before = picture_size_popup_now().shown;
    // Press and release are both queued before the press is handled, so the release is already
    // waiting while the box is held open. The event mask then takes out the press alone.
    ui_test::press(at);
    ui_test::release(at);
    EventRecord e{};
    ASSERT_TRUE(GetNextEvent(mDownMask, &e));
    handle_mouse_down(&e, true);
    // The box is gone once the call returns, so the raised count is the proof that it showed. The
    // box field still holds its last rectangle, while window is null again.
    EXPECT_EQ(picture_size_popup_now().shown, before + 1);
    EXPECT_EQ(picture_size_popup_now().box.bottom - picture_size_popup_now().box.top, 65);
    EXPECT_EQ(picture_size_popup_now().window, nullptr);
    EXPECT_EQ(FrontWindow(), w);
}

}  // namespace
