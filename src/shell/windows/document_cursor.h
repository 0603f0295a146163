#pragma once
// The cursor over a document window: chosen by the current tool and the modifier keys (the
// space bar brings the view tools), the arrow outside the view, and for the shape and item
// tools the command-key item mode.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/draw/draw_types.h"
#include "platform/events/events.h"

struct window_methods;
struct window_object;

// Cursor ids of the shape and item tools (tools 9 to 14).
constexpr int16_t pen_tool_cursor = 210;        // tools 9 and 13
constexpr int16_t point_tool_cursor = 211;      // tool 10, variant 1 (variant 0: the arrow)
constexpr int16_t text_tool_cursor = 212;       // tool 12
constexpr int16_t shape_edit_cursor_a = 215;    // tool 14, variant 0
constexpr int16_t shape_edit_cursor_b = 216;    // tool 14, variant 1
constexpr int16_t shape_make_cursor = 218;      // tool 11, and tool 14 variants 2 and 3

// The space bar held, read from the key map.
bool space_bar_down();
// SetCursor with the cursor start-up loaded from 'CURS' id; nothing when it is not loaded.
void set_cursor_by_id(int16_t id);
// The cursor of the brush-cursor table the preferences choose (1 to 33; others change nothing).
void set_brush_cursor();

// The document window's cursor (its adjust_cursor slot); the event's point is window-local.
void document_cursor(window_object* self, EventRecord* event);
// The document window's cursor_region slot: the view area of the current document.
int16_t document_cursor_region(window_object* self, Point local, bool over_this_window,
                               RgnHandle region);
// Fills the adjust_cursor and cursor_region slots of the document kind.
void install_document_cursor_handlers(window_methods& d);

// The cursor of a transform handle (sub-tool 0) or frisket handle (sub-tool 1) of the layer
// tool, handles 0 to 7 round the frame; 0 for a handle outside 0..7.
int16_t layer_handle_cursor(int16_t sub_tool, int16_t handle, bool command);
// The cursor of the shape and item tools outside the item mode (0: the arrow).
int16_t item_tool_cursor(int16_t tool);
