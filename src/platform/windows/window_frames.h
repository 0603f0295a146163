#pragma once
// Inside the Window Manager: the look of each window definition and its frame drawing.
#include "platform/windows/windows.h"

namespace wm {

struct FrameStyle {
    int16_t title = 0;   // title bar height (0: none)
    int16_t border = 1;  // around the content (below the title bar)
    bool close = false;
    bool zoom = false;
    bool grow = false;
    bool dialog = false;  // the dialog layer
    bool floating = false;
};

FrameStyle style_of(const WindowRecord* w);
Rect content_rect(const WindowRecord* w);  // global
Rect structure_rect(const WindowRecord* w);  // global, from the content rectangle
Rect title_rect(const WindowRecord* w);
Rect close_box(const WindowRecord* w);
Rect zoom_box(const WindowRecord* w);
Rect grow_box(const WindowRecord* w);  // global, inside the content
// The part of the title bar the title may take: between the close and zoom boxes (the bar's
// ends when a box is missing), kTitleMargin clear of each.
constexpr int16_t kTitleMargin = 2;
Rect title_room(const WindowRecord* w);

// Draws the frame into the window manager's port, clipped to `clip` (global).
void draw_frame(const WindowRecord* w, RgnHandle clip);

constexpr uint32_t kDesktopColour = 0x007F7F7F;

}  // namespace wm
