#pragma once
// The pixel writers under every shape, line and text call: a map's pixels seen through its
// record, the port's effective clip, and filling a region with a pattern in a pen mode.
#include <pixman.h>

#include "platform/draw/draw_types.h"

// A bit or pixel map's pixels: depth 1, 8 or 32; valid is false for anything else or a map
// without pixels.
struct MapView {
    uint8_t* base = nullptr;
    int32_t row_bytes = 0;
    Rect bounds{};
    int depth = 0;
    CTabHandle table = nullptr;
    bool valid = false;

    uint8_t* row(int32_t v) const { return base + int64_t(v - bounds.top) * row_bytes; }
};
MapView map_view(const BitMap* bits);
MapView port_view(GrafPtr port);

// The pixel value of a colour in a map of the view's depth.
uint32_t pixel_of(const MapView& m, uint32_t rgb32);
uint32_t pixel_colour(const MapView& m, uint32_t pixel);  // back to 0x00RRGGBB
uint32_t invert_mask(const MapView& m);

// The port's drawable pixels: clip region & visible region & the map's bounds. False when the
// port cannot be drawn into (no map, damaged regions) or a region is being recorded.
bool port_clip(GrafPtr port, pixman_region32_t* out);
// The same without the recording test.
bool port_clip_area(GrafPtr port, pixman_region32_t* out);

// Fills shape (local coordinates) in the current port with a pattern in a pattern mode
// (patCopy .. notPatBic; the source modes 0 .. 7 are taken as their pattern twins).
void fill_shape(GrafPtr port, pixman_region32_t* shape, const Pattern& pat, int16_t mode);
// Inverts every pixel of shape.
void invert_shape(GrafPtr port, pixman_region32_t* shape);
