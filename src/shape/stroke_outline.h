#pragma once
// The stroke of a shape, rebuilt on demand: two chains offset by half the stroke width on
// either side of the flattened path, with caps at the ends of open paths and joins at every
// vertex. The chains go to the rasteriser as scan edges or to a crossing counter.
#include "base/geometry.h"
#include "shape/shape_node.h"

struct frisket;

// Adds the stroke outline's edges to the render under way (shape_render.h). The outlines of
// the last strokes built are kept by the content of their geometry and reused.
void stroke_render_edges(shape_node* node);
// The stroke outline as a new frisket, selected and in the mask: an open path one outline, a
// closed one the outer chain with the inner as its hole (flags 0x2800). The node's own
// outline only, not its children's. Null when it has no stroke width or memory is short.
frisket* stroke_to_frisket(shape_node* node);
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
