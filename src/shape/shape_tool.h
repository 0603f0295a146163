#pragma once
// The shape tool (tool 11): a drag draws a rectangle (sub-tool 0) or an oval (sub-tool 1)
// with an exclusive-or marquee, and the release makes the shape, recorded as `make_shape`
// and undoable.
#include <cstdint>

#include "platform/core/types.h"

struct EventRecord;
struct picture;
struct script_session;
struct script_record_header;
struct window_object;
struct shape_node;

constexpr uint16_t id_make_shape = 176;

// The press of tool 11 in a document window; follows the mouse until the release.
void track_shape_tool(window_object* self, EventRecord* event, int16_t tool);
// Erases the marquee shown (when one is) and, unless erase_only, draws `rect` (picture
// coordinates) as `type`: 100 the rectangle as given, 101 the rectangle, 102 an ellipse,
// 103 a line from corner to corner.
void shape_xor_marquee(const Rect& rect, bool erase_only, int16_t type);
// Makes, records and adds to the current picture a shape of type 101 or 102 over `rect`;
// alert 249 when memory is short. The new shape, or null.
shape_node* create_shape_from_drag(const Rect& rect, uint16_t type);

bool make_shape(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
