// The least of the shape services until the shapes subsystem lands.
#include "shape/shape_services.h"

#include "picture/tiles/picture.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "shell/services/alerts.h"

namespace {
shape_services_state state;
}

shape_services_state& shape_services() { return state; }
void reset_shape_services() { state = shape_services_state{}; }

void shape_node_dispose(cruiser* node) {
    if (node) DisposePtr(reinterpret_cast<Ptr>(node));
}

void offset_shape_fixed(cruiser* shape, Fixed dh, Fixed dv) {
    if (shape) OffsetRect(&shape->bounds, int16_t(dh >> 16), int16_t(dv >> 16));
}

void render_shape(cruiser* shape, const Rect& image_rect, int16_t step, uint32_t* pixels, int16_t width,
                  int16_t height, const Rect& dest_rect, int16_t stroke, int16_t) {
    if (!shape || shape->type != cruiser_shape) {
        text_alert("ScriptIO: Illegal shape in render_shape");
        return;
    }
    if (state.log_renders)
        state.renders.push_back(shape_render_call{shape, image_rect, step, pixels, width, height, dest_rect, stroke});
}
