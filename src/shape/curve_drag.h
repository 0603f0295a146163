#pragma once
// Reshaping a path without moving its anchors' places on the curve: a grabbed segment follows
// the mouse (a straight one moves rigidly with its anchors, a curved one changes its controls
// so that the grabbed point of the curve follows), and the corner tool (tool 14, variant 3)
// pulls symmetric handles out of an anchor or collapses them.
#include <cstdint>

#include "base/geometry.h"
#include "platform/core/types.h"

struct EventRecord;

// With an event, tracks the mouse and gives the press and release positions; without one,
// plays the drag from `from` to `to`. False when no segment inside its ends is there.
bool curve_drag(EventRecord* event, FixedPoint* from, FixedPoint* to);

// The new controls of a segment P0 H1 H2 P3 grabbed at t and moved by v; false when no fit.
bool fit_handles_to_drag(FixedPoint p0, FixedPoint h1, FixedPoint h2, FixedPoint p3, Fixed t, FixedPoint v,
                         FixedPoint* new_h1, FixedPoint* new_h2);
bool fit_single_handle(FixedPoint p0, FixedPoint h, FixedPoint p3, Fixed t, FixedPoint v, FixedPoint* new_h);
bool handles_parallel(FixedPoint d1, FixedPoint d2);

// Real roots of a x^3 + b x^2 + c x + d in roots; their number (0xFFFF when degenerate).
int solve_cubic(double a, double b, double c, double d, double roots[3]);

void corner_tool_mouse_down(EventRecord* event);
void corner_tool_click(EventRecord* event, FixedPoint* click, FixedPoint* release);
