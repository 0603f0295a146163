#pragma once
// The pen tool (tool 9, variant 0): a click adds a point, a drag pulls its handles out
// symmetrically, a click on the first point closes the path and a click on the last makes it a
// corner whose next handle is dragged out alone. The same routine plays `pen_point` back.
#include <cstdint>

#include "base/geometry.h"
#include "platform/core/types.h"

struct EventRecord;
struct shape_node;
struct picture;

// The cursors of the pen and quick-curve tools over a document, and the scissors'.
enum : int16_t {
    pen_plain_cursor = 210,
    pen_connect_cursor = 300,
    pen_corner_cursor = 301,
    quick_curve_cursor = 302,
    quick_curve_connect_cursor = 303,
    scissors_cursor = 304,
};

constexpr uint16_t id_pen_point_existing = 190;  // the undo code of a click on an existing path

void pen_tool_mouse_down(EventRecord* event);
// With an event, tracks the mouse and gives the click and release positions; without one
// (play back) uses them.
void pen_tool_click(EventRecord* event, FixedPoint* click, FixedPoint* release);
// The shape settings of new open (or closed) paths: filled and stroked with the current colour
// or not.
void apply_path_settings(shape_node* s, bool closed);
// The cursor over the window point: connecting to an end, closing or cornering the current
// path, or the plain one.
int16_t choose_pen_cursor(picture* p, Point local);
// The open path whose one selected point is one of its ends, or null.
shape_node* current_pen_path(int16_t* index);
