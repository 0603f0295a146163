#pragma once
// The point tools (tool 14: variant 1 add, 2 subtract, 0 scissors) and the join command: a
// point goes into a segment without changing the outline, a point goes with its neighbours
// joined, a path is cut in two or opened, and two open ends are joined. Each is one undo step
// and one record, played back through the same cores at a picture position.
#include <cstdint>

#include "base/geometry.h"
#include "platform/core/types.h"

struct EventRecord;
struct shape_node;

void add_point_tool_mouse_down(EventRecord* event);
void subtract_point_tool_mouse_down(EventRecord* event);
void scissors_tool_mouse_down(EventRecord* event);

void add_control_point(FixedPoint position);
void subtract_control_point(FixedPoint position);
void scissors_cut(FixedPoint position);

bool can_join_paths();
void join_paths();
// Reverses the point order of a path of two points or more.
void reverse_open_path(shape_node* s);
// Inserts a point into segment k at curve parameter u (16.16) keeping the outline; false
// when the block cannot grow.
bool split_segment(shape_node* s, int16_t k, Fixed u);
