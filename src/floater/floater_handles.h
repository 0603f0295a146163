#pragma once
// The free-transform handles round a transformed floater: eight squares at the corners and
// side midpoints of its source rectangle, their hit test, their drawing, and the three drags
// (scale, turn, skew) that change its transform.
//
// Handles are numbered 0 to 7 from the bottom-left corner clockwise round the screen:
// 0 bottom-left, 1 left side, 2 top-left, 3 top side, 4 top-right, 5 right side,
// 6 bottom-right, 7 bottom side; corners even, sides odd.
#include <cstdint>

#include "base/geometry.h"
#include "platform/core/types.h"

struct picture;
struct EventRecord;

// The 16.16 document point of a handle of a transformed floater.
FixedPoint transform_handle_point(const picture* floater, int16_t handle);
// Whether a handle of a selected item of the current document lies under the window point
// (the square from 3 pixels left of and above the handle's window point to 4 right of and
// below it), and which; the first item with a hit wins.
bool find_transform_handle(Point window_point, int16_t* handle);
// The eight squares of the current transformed floater or shape in XOR; drawing twice erases them.
void draw_transform_handles();
// The outline and the handles of the current transformed floater (the document draw).
void draw_transform_frame(picture* document);
// A press on a handle: the drag by the current node and the modifiers (no command: scale;
// command on a side: skew; command on a corner: turn), one undo step and one set_transform
// record (a shape or shape group: the shape drags and their records). False when no handle is
// under the press.
bool track_transform(EventRecord* event);

