#pragma once
// The mechanism of the palettes' row lists (the floater list, the frisket list): rows of 15
// pixels in a framed rectangle of a palette's port, a first visible row kept by the owner, a
// scroll bar's value and maximum, the double-click memory and the row under a point. The owner
// paints its rows; this module places them.
#include <cstdint>

#include "platform/core/types.h"

struct GrafPort;

constexpr int16_t row_list_height = 15;

struct row_list {
    GrafPort* port = nullptr;  // null: the list is not showing
    Rect rect{};               // the list rectangle in the port
    int16_t visible_rows = 0;
    int16_t scroll_value = 0;
    int16_t scroll_max = 0;
    bool scroll_dimmed = true;
    uint32_t last_click = 0xFFFFFFFFu;  // none yet
    int16_t last_row = -1;
    Point last_point{-100, -100};
};

// The rectangle and its visible rows, (bottom - 1 - top) / 15.
void bind_row_list(row_list& list, GrafPort* port, const Rect& rect);
// A row's rectangle inside the frame (from top + 1 on the first visible row).
Rect row_list_row_rect(const row_list& list, int16_t row, int16_t first);
bool row_list_row_visible(const row_list& list, int16_t row, int16_t first);
// The row under a point of the port, or -1 outside the rectangle (less its right and bottom
// pixel).
int16_t row_list_row_at(const row_list& list, Point where, int16_t first);
// A click on the same row, within the double-click time of the last and less than 3 pixels
// from it; the click is remembered for the next.
bool row_list_double_click(row_list& list, int16_t row, Point where, uint32_t when);
// The bar's maximum and dimming from the row count; its value the first visible row.
void row_list_update_scroll(row_list& list, int16_t count, int16_t first);
// The first visible row brought back when rows below it are left empty.
int16_t row_list_fitted_first(const row_list& list, int16_t count, int16_t first);
// One step of a row drag: scrolls by one at the edges (`first` changed, true returned in
// `scrolled`) and gives the target row under the point, within the visible rows and count.
int16_t row_list_drag_target(const row_list& list, Point where, int16_t count, int16_t* first, bool* scrolled);
// The grey line along the top of a row, a pixel beyond it on both sides.
void row_list_separator(const row_list& list, int16_t row, int16_t first);
// The mouse in the list's port.
Point row_list_mouse(const row_list& list);
// 0x00RRGGBB as the foreground colour.
void row_list_colour(uint32_t rgb);
