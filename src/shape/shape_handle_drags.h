#pragma once
// The eight handles round selected shapes: their places, and the three drags a tool 7 press on
// one starts (scale without command; with command, skew on a side, turn on a corner). Each drag
// is one undo step and one record.
#include <cstdint>

#include "base/geometry.h"

struct cruiser;
struct EventRecord;

// A handle's 16.16 document point on a shape's fixed bounds, or on a shape group's rectangle
// (right - 1 and bottom - 1 for the far sides). Handles 0 to 7 from the bottom-left corner
// round clockwise: corners even, sides odd.
FixedPoint shape_handle_point(const cruiser* item, int16_t handle);
// Whether the item carries shape handles (a shape, or a group of shapes only).
bool has_shape_handles(const cruiser* item);

void scale_shapes_drag(EventRecord* event, int16_t handle);
void rotate_shapes_drag(EventRecord* event);
void skew_shapes_drag(EventRecord* event, int16_t handle);
