#pragma once
// Following the mouse for the shape editing tools: window points to picture points (snapped
// to the guides when they are shown), and a loop that acts only when the window position
// changed.
#include <cstdint>

#include "base/geometry.h"
#include "platform/core/types.h"

struct picture;

// The picture position of a window point, unsnapped.
FixedPoint picture_position(const picture* p, Point window);
// The same after snapping the window point to the guides.
FixedPoint snapped_position(picture* p, Point window);

// Calls `moved(window_point)` for every new window position while the button is held; gives
// the release position. The port is the picture's window meanwhile.
template <typename F>
Point track_shape_mouse(picture* p, Point start, F&& moved);

// ---- implementation -----------------------------------------------------------------------
#include "platform/draw/ports.h"
#include "platform/events/events.h"
#include "platform/windows/windows.h"
#include "picture/tiles/picture.h"

template <typename F>
Point track_shape_mouse(picture* p, Point start, F&& moved) {
    GrafPtr saved = nullptr;
    GetPort(&saved);
    if (p && p->port) SetPort(p->port);
    Point last = start;
    while (StillDown()) {
        Point m{};
        GetMouse(&m);
        if (m == last) continue;
        last = m;
        moved(m);
    }
    Point m{};
    GetMouse(&m);
    if (!(m == last)) {
        last = m;
        moved(m);
    }
    SetPort(saved);
    return last;
}
