#pragma once
// The shape rasteriser's and the Bezier flattener's buffers, made once at start-up, and the
// text tool's idle step.
#include <cstdint>

#include "platform/core/types.h"

struct picture;

struct shape_buffers_state {
    Handle flatten_output = nullptr;  // 6,200 bytes: 513 points of 12 bytes
    Handle flatten_stack = nullptr;   // 684 bytes: nine subdivision frames of 76
    Ptr raster_a = nullptr;  // 1,920 bytes: 480 sub-scanline bucket heads
    Ptr raster_b = nullptr;  // 240 bytes: 120 column coverage counters
    Handle edges = nullptr;  // 2,048 edge records at first (24 bytes each in memory, and a word)
    Ptr raster_c = nullptr;  // 8,192 bytes: a row of the shape's colour
};
shape_buffers_state& shape_buffers();
void reset_shape_buffers();

// Both flattening buffers; false, with neither kept, when memory is short.
bool alloc_flatten_buffers();
void init_shape_raster_buffers();
