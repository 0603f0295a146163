#pragma once
// The selection tool (tool 6): sub-tool 0 drags a rectangle selection, the others an ellipse
// that becomes a frisket selection. A tracker keeps the mouse until the button is released,
// drawing XOR feedback.
#include <cstdint>

#include "platform/core/types.h"

struct EventRecord;
struct picture;

int16_t track_selection_tool(EventRecord* event);
int16_t track_selection_tool_alt(EventRecord* event);
// The square dragged from anchor toward mouse, kept inside limits less the margin m.
void square_drag_corner(Point anchor, Point mouse, Rect* r, const Rect& limits, int16_t m);
// The XOR ellipse inscribed in a picture rectangle: the last one erased, then (unless
// erase_only) this one drawn and remembered.
void draw_oval_feedback(const Rect& r, bool erase_only);
// A shape of the type (101 rectangle, 102 oval) made over the picture's `bounds` becomes its
// one selected frisket in the mask: recorded, shown as outlines, limiting the paint. False
// (nothing changed) when it cannot be made.
bool shape_into_frisket_selection(picture* p, uint16_t shape_type);
