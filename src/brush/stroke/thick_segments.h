#pragma once
// A thick polyline given point by point (16.16), each point with its own half-width: straight
// bodies whose half-width varies along each segment, round joins and round caps, anti-aliased.
// Drawn into a picture's canvas (soft mode: coverage accumulates by maximum over the stroke
// and is composited over the pre-stroke pixels, so overlaps do not build up) or into a plain
// pixel buffer. One polyline at a time; main thread only.
#include <cstdint>

#include "base/geometry.h"
#include "platform/core/types.h"

struct picture;

bool segment_raster_begin(picture* target, picture* size_picture, bool soft, bool composite);
// Buffer mode over height rows of width pixels, filled white with mask byte 0.
bool segment_raster_begin_buffer(uint32_t* buffer, int16_t height, int16_t width);
void segment_raster_end();

// The rectangle covering both end discs, clipped to the bounds; false when it is empty.
bool segment_bounds_clipped(FixedPoint from, FixedPoint to, Fixed from_half, Fixed to_half, Rect* out,
                            bool hard_edge);
// Draws what the new segment completes and keeps it pending; the rectangle is the union of
// what was drawn; false when nothing was.
bool thick_polyline_to(FixedPoint from, FixedPoint to, Fixed from_half, Fixed to_half, Rect* out,
                       bool hard_edge, bool grey);
// Draws the pending segment and its end cap.
bool end_thick_polyline(Rect* out, bool hard_edge, bool grey);

// The coverage profile of a brush tip: 4097 entries for tips 1, 2 and 4, null otherwise.
const uint8_t* build_tip_profile_table(uint16_t tip);
