#pragma once
// The control-point tool (tool 10): selects anchors, segments and whole shapes, drags the
// selection, a single anchor or handle, reshapes segments (curve_drag.h) and selects by a
// marquee. The other shape tools hand it a press with the command key. Each change is one
// undo step and one record; every action ends with the selection sync.
#include <cstdint>

#include "base/geometry.h"
#include "platform/core/types.h"

struct EventRecord;
struct picture;
struct shape_node;

constexpr uint16_t id_control_point_wing_change = 191;
constexpr uint16_t id_control_point_move = 196;

void control_point_tool_mouse_down(EventRecord* event);
void shape_select_tool_mouse_down(EventRecord* event);
// Drags an unselected anchor or a shown handle; false when the press is not one.
bool drag_point_or_handle(EventRecord* event, bool pen_mode);
void marquee_select_points(EventRecord* event, bool whole_shapes);
void drag_selected_points(EventRecord* event);
// Moves the selected points by a 16.16 delta and records it; the caller begins undo 196.
void nudge_selected_points(FixedPoint delta);

void mark_moving_segments(picture* p);
void move_selected_points(picture* p, FixedPoint delta);
void update_marked_bounds(picture* p);

// Moves handle `kind` (2: the first control of point i, 3: its second control) of the path by
// delta; the opposite handle keeps its length (preserve) or mirrors, unless the owning anchor
// is a corner; with toggle_corner the anchor's corner bit flips first. False when the point or
// the kind names nothing.
bool move_shape_handle(shape_node* s, int16_t index, int16_t kind, FixedPoint delta, bool toggle_corner,
                       bool preserve);
// The handle's position, or false.
bool shape_handle_position(shape_node* s, int16_t index, int16_t kind, FixedPoint* at);
// The play back of a wing change: a path naming the point and the handle.
void play_wing_change(const char* path, FixedPoint delta, bool corner, bool preserve);

void record_control_point_move(FixedPoint delta);
