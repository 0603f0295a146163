#pragma once
// The shape rasteriser's scan edges, for the stroke outline builder: edges given in picture
// coordinates go into the edge table of the render under way.
#include "base/geometry.h"

// Adds the edge from p to q; horizontal edges and edges outside the render's rows are dropped.
void add_scan_edge(FixedPoint p, FixedPoint q);
