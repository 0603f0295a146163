#pragma once
// The picture size pop-up: while the mouse is held on a document window's size area, a box on
// the window's bottom-left corner shows the current picture's width, height and resolution in
// the picture's units; it goes when the button is released.
#include <string>

#include "platform/core/types.h"
#include "platform/draw/draw_types.h"
#include "platform/windows/windows.h"

struct picture;

// The three value texts: width, height and resolution.
struct picture_size_texts {
    std::string width, height, resolution;
};
picture_size_texts picture_size_values(const picture* p);

// The 200 by 65 box in global coordinates for a window's port: on its bottom-left corner,
// moved inside the desktop.
Rect picture_size_box(GrafPtr port);

// Shows the box for the current picture until the button is released.
void picture_size_popup();

// The box last shown (tests): its global rectangle and whether it is still up.
struct picture_size_popup_state {
    Rect box{};
    WindowPtr window = nullptr;
    int shown = 0;
};
picture_size_popup_state& picture_size_popup_now();
