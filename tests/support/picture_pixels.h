#pragma once
// Every pixel of a picture's canvas, row after row.
#include <cstdint>
#include <vector>

#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"

namespace test_support {

inline std::vector<uint32_t> canvas_pixels(picture* p) {
    std::vector<uint32_t> out(size_t(p->width) * size_t(p->height));
    for (int16_t y = 0; y < p->height; ++y)
        read_tile_row(&p->canvas, y, 0, p->width, out.data() + size_t(y) * size_t(p->width));
    return out;
}

}  // namespace test_support
