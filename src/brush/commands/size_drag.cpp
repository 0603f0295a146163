/*
 * Sizes the brush from a circle dragged out in a picture's window. size_by_drag tracks the mouse
 * with an XOR outline, then restores the port and passes the distance on. size_from_drag turns
 * that into an image radius, sets the size value, records it and redraws the sample.
 */
#include "brush/commands/size_drag.h"

#include <cmath>

#include "brush/brush_sample.h"
#include "brush/commands/brush_commands.h"
#include "picture/tiles/picture.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "platform/windows/windows.h"
#include "script/records.h"
#include "picture/display/view_geometry.h"

namespace {

constexpr uint16_t kSizeSetting = 25;
constexpr double kLargestRadius = 750.0;

void frame_circle(Point centre, int32_t r) {
    if (r <= 0) return;
    Rect oval{int16_t(centre.v - r), int16_t(centre.h - r), int16_t(centre.v + r + 1), int16_t(centre.h + r + 1)};
    FrameOval(&oval);
}

int32_t distance_between(Point a, Point b) {
    const double dv = double(b.v) - a.v, dh = double(b.h) - a.h;
    return int32_t(std::sqrt(dv * dv + dh * dh) + 0.5);
}

}  // namespace

void size_from_drag(Fixed scale, int32_t distance) {
    if (distance <= 0 || scale <= 0) return;
    const double s = scale / 65536.0;
    double d = distance;
    if (s * d > kLargestRadius) d = kLargestRadius / s;
    // The size value is the natural logarithm of the radius in 16.16: 40 pixels at scale 0.5 give
    // radius 20, ln 20 = 2.9957, stored as 196328.
    set_size_value(Fixed(std::log(s * d) * 65536.0 + 0.5));
    record_setting_long(kSizeSetting, uint32_t(brush_sizes().size_value));
    redraw_brush_sample();
}

void size_by_drag(picture* p, Point press) {
    if (!p || !p->port) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(p->port);
    PenNormal();
    PenMode(patXor);
    PenPat(&qd.gray);
    int32_t shown = 0;
    Point at = press;
    while (StillDown()) {
        GetMouse(&at);
        const int32_t r = distance_between(press, at);
        if (r == shown) continue;
        // In XOR mode a second drawing of the same circle erases it, so the old one goes before
        // the new one shows.
        frame_circle(press, shown);
        frame_circle(press, r);
        shown = r;
    }
    GetMouse(&at);
    frame_circle(press, shown);
    PenNormal();
    SetPort(saved);
    size_from_drag(view_image_scale(p), distance_between(press, at));
}
