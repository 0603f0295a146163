#pragma once
// Scrolling a document view: by window pixels (the grabber, the scroll bars), centring the
// picture, and tracking the scroll bars with their arrow, page and thumb steps.
#include <cstdint>

#include "platform/controls/controls.h"
#include "platform/windows/windows.h"

struct picture;

struct scroll_tracking_state {
    int16_t part = 0;        // the scroll-bar part being tracked
    int16_t step = 0;        // scroll-bar units per repeat
    int16_t last_value = 0;  // the value last seen
    ControlHandle control = nullptr;
    // The wheel's turns not yet acted on (eighths of a degree): a trackpad turns by little.
    int32_t wheel_rest[2] = {0, 0};  // scrolling down, across
    int32_t wheel_zoom_rest = 0;
};
scroll_tracking_state& scroll_tracking();
void reset_scroll_tracking();

// Moves the view by (dh, dv) window pixels, kept within the scroll space; the pixels still
// shown are moved and the uncovered area is left to redraw.
void scroll_view_by(WindowPtr window, picture* p, int32_t dh, int32_t dv);
// Scrolls the current document so that the picture's centre is at the view's centre.
void center_view_on_picture();

// A wheel turn (an operating-system event of mouseWheelMessage) over a document window's
// content: scrolls its view, 48 pixels a notch (across with shift, or for a sideways turn); with
// the command key it zooms the current document one level a notch, about the mouse point.
// False when the mouse is over no document window's content.
bool document_wheel(const EventRecord* event);

// A press (window-local point) on one of the window's scroll bars: tracks it and scrolls.
// False when the point is on neither bar.
bool document_scroll_click(WindowPtr window, Point local);
// The action procedure of the tracked part.
void scroll_action(ControlHandle control, int16_t part);
