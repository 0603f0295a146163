#pragma once
// Freehand curve fitting: a stroke's points (16.16 picture pixels, one value each) are
// cleaned, split at inflections and at horizontal or vertical tangents, and fitted with one
// cubic segment per span, spans splitting further until each fits.
#include <cstdint>

#include "base/geometry.h"
#include "base/lists.h"

struct shape_node;

// Removes points within 1/16 pixel of the next in both axes and exactly collinear middles
// (with their values); the new count.
int prefilter_freehand_points(FixedPoint* points, int32_t* values, int count);
// Cleans and fits the points into a new path appended to `list`; the stroke closes when its
// ends lie within `close_distance` in both axes. Null for fewer than two cleaned points or
// when memory ran out.
shape_node* fit_freehand_points(FixedPoint* points, int32_t* values, int count, Fixed close_distance,
                                list_node* list);
