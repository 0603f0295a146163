#pragma once
// Adaptive flattening of cubic Bezier segments into the shared output buffer. Every leaf of
// the subdivision gives its midpoint and its end point; at most eight levels, so at most
// 2 x 256 + 1 = 513 points. One segment at a time: a consumer is done with the points before
// the next segment is flattened.
#include <cstdint>

#include "base/geometry.h"
#include "shape/shape_buffers.h"
#include "shape/shape_node.h"

enum : Fixed {
    flatten_tolerance_walk = 65536,  // hit tests and the walker
    flatten_tolerance_scan = 16384,  // scan conversion and stroke outlines
};
constexpr int flatten_max_points = 513;

void reset_flatten_buffers();
void end_flatten_segment();

// 8-byte points (x, y) into flatten_output(); their number in flatten_count().
void flatten_bezier(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3, Fixed tolerance);
// 12-byte points (x, y, t) into flatten_output_t().
void flatten_bezier_t(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3, Fixed tolerance);
const FixedPoint* flatten_output();
const flat_point* flatten_output_t();
int16_t flatten_count();
