#pragma once
// The shape rasteriser's and the Bezier flattener's buffers, made once at start-up, and the
// text tool's idle step.
#include <cstdint>

#include "platform/core/types.h"

struct picture;

struct shape_buffers_state {
    Ptr flatten = nullptr;
    Ptr raster_a = nullptr;  // 1,920 bytes
    Ptr raster_b = nullptr;  // 240 bytes
    Handle edges = nullptr;
    Ptr raster_c = nullptr;  // 8,192 bytes
};
shape_buffers_state& shape_buffers();
void reset_shape_buffers();

void alloc_flatten_buffers();
void init_shape_raster_buffers();
// Blinks the text tool's caret while it is current; nothing while the text tool is not built.
void text_tool_idle(picture* p);
