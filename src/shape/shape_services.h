#pragma once
// Shape services the picture layer calls.
#include <cstdint>
#include <vector>

#include "platform/core/types.h"

struct cruiser;

// Frees a shape node (type 2) with its points, note and children.
void shape_node_dispose(cruiser* node);
// Moves a shape's points and fixed bounds by 16.16 offsets; the integer bounds follow.
void offset_shape_fixed(cruiser* shape, Fixed dh, Fixed dv);

// Rasterises a shape's fill (stroke 0) or stroke (1) for the picture rectangle image_rect
// into a block of 32-bit pixels, buffer_rows rows of `stride` pixels, at the reduction step;
// dest_rect is image_rect's place in the block, at most 120 by 120. direct 1 stores the colour
// with the inverse coverage in the fourth byte; 0 composites with the shape's method and
// opacity. A node that is not a shape is refused with a message.
void render_shape(cruiser* shape, const Rect& image_rect, int16_t step, uint32_t* pixels, int16_t buffer_rows,
                  int16_t stride, const Rect& dest_rect, int16_t stroke, int16_t direct);

// What render_shape was asked, kept while log_renders is set (tests).
struct shape_render_call {
    cruiser* shape;
    Rect image_rect;
    int16_t step;
    uint32_t* pixels;
    int16_t buffer_rows, stride;
    Rect dest_rect;
    int16_t stroke;
};
struct shape_services_state {
    bool log_renders = false;
    std::vector<shape_render_call> renders;
};
shape_services_state& shape_services();
void reset_shape_services();
