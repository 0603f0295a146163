#pragma once
// The shape rasteriser's scan edges, for the stroke outline builder: edges given in picture
// coordinates go into the edge table of the render under way.
#include "base/geometry.h"

// Adds the edge from p to q; horizontal edges and edges outside the render's rows are dropped.
void add_scan_edge(FixedPoint p, FixedPoint q);
// True when add_scan_edge would drop every edge whose ends lie between the picture rows y0 and
// y1 (16.16, y0 <= y1): none of them reaches the render's rows.
bool scan_rows_miss(Fixed y0, Fixed y1);
