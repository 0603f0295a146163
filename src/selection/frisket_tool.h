#pragma once
// The frisket tool (tool 7, sub-tool 1): presses select friskets, drag them (option: copies),
// span a rubber band, or take one of the eight handles round each selected frisket to scale
// it (command: a corner rotates, a side skews). Scaling goes on through the window's idle and
// mouse-up calls; every other drag runs in its own loop until the button is released. Each
// drag that changes something keeps one undo step and records the frisket selection.
#include <cstdint>

#include "base/geometry.h"
#include "platform/core/types.h"

struct EventRecord;
struct picture;
struct frisket;

// The press (the event's point local to the document window). 1 when a scale drag goes on.
int16_t frisket_tool_press(EventRecord* event);
// A scale drag under way: the next mouse position (idle) and its end (mouse-up).
bool frisket_scale_dragging();
void frisket_scale_track(EventRecord* event);
void end_frisket_transform();

// Handle i (0 to 7) of a 16.16 rectangle: 0 left top, then round by left middle, left bottom,
// middle bottom, right bottom, right middle, right top, middle top.
FixedPoint frisket_handle_point(const LongRect& bounds, int16_t i);
// Whether the handles are drawn now (draw_frisket_handles toggles them).
bool frisket_handles_shown();
// A drawing of the picture over `image_rect` (null: all of it) covered the handles there.
void frisket_handles_repainted(picture* p, const Rect* image_rect);
// Shows or hides the handles (drawing only when they are not already so).
void show_frisket_handles(bool shown);
// Choosing the tool drops a rectangle selection, shows the outlines and the handles; leaving
// it erases them.
void frisket_tool_chosen();
void frisket_tool_left();
void reset_frisket_tool();
