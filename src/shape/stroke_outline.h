#pragma once
// The stroke of a shape, rebuilt on demand: two chains offset by half the stroke width on
// either side of the flattened path, with caps at the ends of open paths and joins at every
// vertex. The chains go to the rasteriser as scan edges or to a crossing counter.
#include "base/geometry.h"
#include "shape/shape_node.h"

// Adds the stroke outline's edges to the render under way (shape_render.h). The outlines of
// the last strokes built are kept by the content of their geometry and reused.
void stroke_render_edges(shape_node* node);
// Frees the kept outlines.
void forget_stroke_outlines();
// 1 when the picture point lies inside the stroke outline.
int16_t point_on_stroke(FixedPoint point, shape_node* node);
// True when the picture point lies inside the fill: inside a node's own outline and in none
// of its children's fills (so a glyph's counter is outside and an island in it inside).
bool point_in_shape_fill(FixedPoint point, shape_node* node);

// The signed crossing of the edge a-b to the right of p: +1 for a downward edge, -1 for an
// upward one, 0 when it does not cross (a crossing at the edge's upper end does not count).
int crossing_contribution(FixedPoint a, FixedPoint b, FixedPoint p);
