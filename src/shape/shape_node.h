#pragma once
// A vector shape in a picture's layer tree: a cruiser of type 2 with its attributes and its
// control points.
#include <cstdint>

#include "picture/tiles/picture.h"
#include "platform/core/types.h"

enum : uint32_t {
    shape_open = 0x1,
    shape_filled = 0x2,
    shape_stroked = 0x4,
    shape_compound = 0x8,
    shape_locked = 0x20,
    shape_hidden = 0x40,
};

struct shape_node {
    cruiser node{};             // type 2; its children are the shape's sub-paths
    uint32_t shape_flags = 0;   // bits 20-25 fill method, 26-31 stroke method
    uint16_t shape_type = 100;
    uint8_t cap_join = 0;       // low nibble cap, high nibble join
    uint8_t attribute = 0;
    uint32_t fill_colour = 0;   // 0x00RRGGBB
    uint32_t stroke_colour = 0;
    Fixed stroke_width = 3 << 16;
    Fixed miter_limit = 7 << 16;
    uint16_t flatness = 1;
    int16_t point_count = 0;
    Handle points = nullptr;    // point_count + 1 control points
    Fixed fixed_bounds[4] = {}; // left, top, right, bottom
    uint16_t fill_opacity = 0xFFFF;
    uint16_t stroke_opacity = 0xFFFF;
};

inline shape_node* as_shape(cruiser* node) { return reinterpret_cast<shape_node*>(node); }
