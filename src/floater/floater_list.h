#pragma once
// The floater list: the current document's layer tree as rows, front-most first, 15 pixels
// each, indented per depth, inside open groups only. It draws into a port and rectangle that
// its host binds (the floater palette's list rectangle) and keeps its own scroll bar state;
// the host shows that state on its scroll bar and hands presses to the mouse-down routine.
#include <cstdint>

#include "platform/core/types.h"
#include "ui/row_list.h"

struct cruiser;
struct GrafPort;

constexpr int16_t floater_row_height = row_list_height;
// Quickdraw rect 1 of the floater palette shows the list, scroll bar 1 scrolls it.
constexpr int16_t floater_list_rect = 1;

// Port, rectangle, scroll bar 1 and the click memory: the palettes' row-list mechanism.
struct floater_list_state : row_list {
    bool double_click_test_ticks = false;
};
floater_list_state& floater_list();
void reset_floater_list();

// The host's port and list rectangle; the visible rows follow from the rectangle.
void bind_floater_list(GrafPort* port, const Rect& rect);
// The palette's list rectangle while its state shows (a list bound by hand keeps its own).
void sync_floater_list_port();
// Visible rows from the rectangle, the list redrawn and the controls refreshed.
void update_floater_list_metrics();

void draw_floater_list();
// Redraws one row (an empty row at or past row_count).
void redraw_floater_row(cruiser* item, int16_t row, int16_t row_count);
void clamp_floater_list_scroll();
void update_floater_list_scrollbar();
bool scroll_floater_list_to_current();
void deselect_all_floater_rows();
// Scroll bar part presses: -1 / +1 a row, -2 / +2 a page; the value kept in range.
void scroll_floater_list_by(int16_t part);
// The thumb's final value.
void set_floater_list_scroll(int16_t value);

// A press in the list at a point of the port, with the event's modifiers and time.
void floater_list_mouse_down(Point where, uint16_t modifiers, uint32_t when);

// One row drag, in steps (the mouse-down routine runs them while the button is held).
bool begin_floater_row_drag(cruiser* item, int16_t row);
// One step with the mouse at `where`; true when the item moved.
bool floater_row_drag_step(Point where);
void end_floater_row_drag();
