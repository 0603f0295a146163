#pragma once
// Where a picture pixel shows on the screen: the global point of its window's top-left pixel.
#include <cstdint>

#include "picture/tiles/picture.h"
#include "platform/draw/ports.h"
#include "picture/display/view_geometry.h"

namespace test_support {

inline Point global_of_pixel(picture* p, int16_t x, int16_t y) {
    Point at{};
    image_to_window_pt(p, Point{y, x}, &at);
    GrafPtr saved;
    GetPort(&saved);
    SetPort(p->port);
    LocalToGlobal(&at);
    SetPort(saved);
    return at;
}

}  // namespace test_support
