#pragma once
// Presses and drags in a document window for the selection tests, queued through the
// platform's test interface and then dispatched, so that a tool's own loop sees them.
#include <gtest/gtest.h>

#include <vector>

#include "platform/draw/ports.h"
#include "platform/events/events.h"
#include "platform/testing/test_interface.h"
#include "platform/windows/windows.h"
#include "picture/display/view_geometry.h"
#include "shell/startup/event_loop.h"
#include "ui/current_document.h"

namespace selection_test {

// The window point of a picture pixel of the current picture (its top-left window pixel).
inline Point at_pixel(int16_t x, int16_t y) {
    Point wp;
    image_to_window_pt(current_picture, Point{y, x}, &wp);
    return wp;
}

inline Point global_point(WindowPtr w, Point local) {
    SetPort(w);
    LocalToGlobal(&local);
    return local;
}

// A press, the drag through the points and the release.
inline void drag_in(WindowPtr w, Point from, const std::vector<Point>& through, uint16_t modifiers = 0) {
    ui_test::press(global_point(w, from), modifiers);
    for (Point p : through) ui_test::move(global_point(w, p), modifiers);
    ui_test::release(global_point(w, through.empty() ? from : through.back()), modifiers);
    EventRecord e{};
    ASSERT_TRUE(GetNextEvent(mDownMask, &e));
    e.modifiers = uint16_t(e.modifiers | modifiers);
    handle_mouse_down(&e, true);
    GetNextEvent(mUpMask, &e);
}

}  // namespace selection_test
