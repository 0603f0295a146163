#pragma once
// The layer tree in the display: what a draw needs to know of it, and its image and shape
// nodes composed over one tile's work pixels.
#include <cstdint>

#include "platform/core/types.h"

struct picture;
struct cruiser;

struct layer_summary {
    bool any = false;         // the tree is not empty
    bool some_blend = false;  // some node needs its kernel
    bool some_plain = false;  // some node is a plain opaque copy
    bool some_shape = false;
    Rect bounds{16000, 16000, -16000, -16000};  // the union of all nodes' bounds
};
layer_summary summarize_layers(picture* p);

// Whether a plain opaque image node (cruiser_needs_blend false) holds the whole of r, so the canvas is not needed there.
bool plain_layer_covers(picture* p, const Rect& r);

// Composes the shown nodes that meet r (picture pixels, widened to whole steps) over the work
// pixels of the tile at tile_rect, (120 / step) to a row; local is r's place in them.
// row_buffer holds a row of the widest layer.
void draw_layer_nodes(picture* p, const Rect& r, const Rect& tile_rect, const Rect& local, int16_t step,
                      uint32_t* work, uint32_t* row_buffer);
