#pragma once
// Whether a point lies inside an outline: its polygon, or its closed curve flattened, less its
// holes at any depth, groups by any member. Pure geometry over the flattening buffers.
#include <cstdint>

#include "base/geometry.h"

struct frisket;

// +1 or -1 (by the edge's vertical direction) when the edge from `start` to `end` crosses the
// horizontal ray from p towards +x, else 0. The lower end of an edge is left out and the
// upper end counted, so that a ray through a vertex counts once; an edge through p never
// counts.
int16_t frisket_edge_crossing(FixedPoint p, FixedPoint end, FixedPoint start);
bool point_in_frisket(FixedPoint p, const frisket* f);
// The same test on the flattened closed curve.
bool point_in_frisket_curve(const frisket* f, FixedPoint p);
