#pragma once
// Shape services the picture layer calls.
#include <cstdint>
#include <vector>

#include "platform/core/types.h"

struct cruiser;

// Frees a shape node (type 2) with what it owns.
void shape_node_dispose(cruiser* node);
// Moves a shape's points and bounds by 16.16 offsets.
void offset_shape_fixed(cruiser* shape, Fixed dh, Fixed dv);

// Rasterises a shape's fill (stroke 0) or stroke (1) for the part of image_rect into a block of
// 32-bit pixels (width x height) at the reduction step; dest_rect is image_rect's place in the
// block. direct 0 composites with the shape's method. A node that is not a shape is refused
// with a message. The rasteriser is not built yet: nothing is drawn.
void render_shape(cruiser* shape, const Rect& image_rect, int16_t step, uint32_t* pixels, int16_t width,
                  int16_t height, const Rect& dest_rect, int16_t stroke, int16_t direct);

// What render_shape was asked, kept while log_renders is set (tests).
struct shape_render_call {
    cruiser* shape;
    Rect image_rect;
    int16_t step;
    uint32_t* pixels;
    int16_t width, height;
    Rect dest_rect;
    int16_t stroke;
};
struct shape_services_state {
    bool log_renders = false;
    std::vector<shape_render_call> renders;
};
shape_services_state& shape_services();
void reset_shape_services();
