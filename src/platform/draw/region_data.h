#pragma once
// The inside of a region, for the drawing modules: a pixman region in local coordinates.
#include <pixman.h>

#include <vector>

#include "platform/draw/draw_types.h"

struct RegionData {
    pixman_region32_t r;
};

pixman_region32_t* rgn_px(RgnHandle rgn);  // null for a null or damaged handle
void rgn_sync(RgnHandle rgn);              // refreshes rgnBBox and rgnSize after a change

// An edge of an outline, between lattice points (pixel corners).
struct RgnEdge {
    int32_t h0, v0, h1, v1;
};
// The pixels whose centres an odd number of the closed outlines' edges enclose.
void px_from_edges(const std::vector<RgnEdge>& edges, pixman_region32_t* out);
// Rows of spans: each row from `top` holds [left, right) of one span (right <= left: none).
void px_from_spans(int32_t top, const std::vector<std::pair<int32_t, int32_t>>& spans,
                   pixman_region32_t* out);

// Region recording, for the drawing modules: true while a region is open.
bool rgn_recording();
void rgn_record_edge(const RgnEdge& e);
void rgn_record_shape(const pixman_region32_t* shape);  // XORed into the recording
void reset_region_recording();
