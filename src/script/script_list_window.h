#pragma once
// The script list as the scripts palette shows it: rows 15 pixels high, 11 visible, drawn in
// the palette's list rectangle with a vertical scroll bar, and clicks that select, open and
// edit rows. The palette side supplies the port and the rectangle.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/draw/draw_types.h"
#include "script/text_print.h"

struct EventRecord;

constexpr int16_t list_row_height = 15;
constexpr int16_t list_visible_rows = 11;

struct script_list_window_state {
    GrafPtr port = nullptr;  // the scripts palette's port
    Rect list_rect{};        // quickdraw-rect object 3
    int32_t first_visible = 0;
    int32_t scroll_max = 0;
    int32_t scroll_value = 0;
    bool scroll_dimmed = true;
    bool list_shown = true;  // the palette is in the state that shows the list
    int32_t last_applied = -1;
    uint32_t last_click_time = uint32_t(-1);
    Point last_click{};
    int32_t last_click_row = -1;
    int draws = 0;  // whole-list redraws (tests)
    int16_t palette_state = 0;
    bool pane_bound = false;  // port and rectangle come from the palette's pane
};
script_list_window_state& script_list_window();
void reset_script_list_window();
// The port and rectangle of the scripts palette's list pane while it shows; a port set by hand
// (no pane yet) stays.
void sync_script_list_pane();

void draw_script_list();
void draw_script_list_row(int row, int row_count);
void redraw_script_list_row(int row, int row_count, const param_descriptor& d);
void update_script_list_scroll_bar();
void clamp_script_list_scroll();
void refresh_script_list_view();
// The scroll bar's parts: 20 up, 21 down, 22 page up, 23 page down, 129 the thumb (with the
// value it was dragged to).
void script_list_scroll_click(int16_t part, int32_t thumb_value = 0);
// A click in the list at a point of the palette's port.
void script_list_click(Point where, uint16_t modifiers, uint32_t when);
void set_script_palette_state(int16_t n);
int16_t get_script_palette_state();
