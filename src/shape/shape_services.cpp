// The least of the shape services until the shapes subsystem lands.
#include "shape/shape_services.h"

#include "picture/tiles/picture.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"

void shape_node_dispose(cruiser* node) {
    if (node) DisposePtr(reinterpret_cast<Ptr>(node));
}

void offset_shape_fixed(cruiser* shape, Fixed dh, Fixed dv) {
    if (shape) OffsetRect(&shape->bounds, int16_t(dh >> 16), int16_t(dv >> 16));
}
