#pragma once
// Point tests against friskets (the inside test is frisket_inside.h): the outline under a
// point, and the nearest outline within a tolerance. Also the freehand capture into
// the scratch frisket, a picture rectangle's invalidation and the key that marks the points
// of the selected outlines.
#include <cstdint>

#include "base/geometry.h"
#include "selection/frisket_inside.h"

struct frisket;
struct list_node;
struct picture;

// The first outline of the list (groups searched through) carrying 0x2000 and holding p.
frisket* find_frisket_at_point(list_node* list, FixedPoint p);

// The nearest-outline search. When an edge of f's tree lies strictly nearer p than
// *tolerance (16.16), the outs take it: *tolerance the distance, *item_hit `item`, *hit the
// frisket, *segment the edge's index (the wrap to point 0 past the last edge) and *position
// the 16.16 fraction along it. A later call must come nearer still.
void hit_frisket_outline(FixedPoint p, Fixed* tolerance, void* item, frisket* f, void** item_hit, frisket** hit,
                         int16_t* segment, int32_t* position);
// One segment of the running search.
void outline_segment_distance(FixedPoint a, FixedPoint b, int16_t index);

// Freehand capture into the scratch frisket, from 16.16 window points: the first point, then
// up to 1,249 more, each with a value beside it; drawn in XOR as it goes.
void begin_scratch_outline(FixedPoint window_point, int32_t value);
void extend_scratch_outline(FixedPoint window_point, int32_t value);
constexpr int scratch_outline_max_points = 1250;

// Invalidates a 16.16 picture rectangle in the picture's window, outset by 1 pixel.
void inval_picture_rect(picture* p, const LongRect& r);
// Paints a 3 by 3 red square at each point of every selected top-level non-group outline.
void draw_selected_frisket_points(list_node* list);
