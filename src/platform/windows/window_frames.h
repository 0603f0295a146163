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

// Draws the frame into the window manager's port, clipped to `clip` (global).
void draw_frame(const WindowRecord* w, RgnHandle clip);

constexpr uint32_t kDesktopColour = 0x007F7F7F;

}  // namespace wm
