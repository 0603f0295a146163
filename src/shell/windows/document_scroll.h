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
};
scroll_tracking_state& scroll_tracking();
void reset_scroll_tracking();

// Moves the view by (dh, dv) window pixels, kept within the scroll space; the pixels still
// shown are moved and the uncovered area is left to redraw.
void scroll_view_by(WindowPtr window, picture* p, int32_t dh, int32_t dv);
// Scrolls the current document so that the picture's centre is at the view's centre.
void center_view_on_picture();

// A press (window-local point) on one of the window's scroll bars: tracks it and scrolls.
// False when the point is on neither bar.
bool document_scroll_click(WindowPtr window, Point local);
// The action procedure of the tracked part.
void scroll_action(ControlHandle control, int16_t part);
