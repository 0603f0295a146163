/*
 * Places fixed-height rows in a palette's list rectangle and turns mouse points back into rows,
 * while the owner keeps the first visible row and passes it in. bind_row_list has to come first,
 * because the row count it derives from the rectangle governs visibility, scrolling and dragging.
 * When the number of rows changes, row_list_fitted_first gives the first row to hand to
 * row_list_update_scroll.
 */
#include "ui/row_list.h"

#include <algorithm>
#include <cstdlib>

#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/events/events.h"
#include "platform/windows/windows.h"

namespace {
constexpr uint32_t separator_grey = 0x808080;
}

void bind_row_list(row_list& list, GrafPort* port, const Rect& rect) {
    list.port = port;
    list.rect = rect;
    // A rectangle from 10 to 101 gives (101 - 1 - 10) / 15 = 6 rows. A partial row at the bottom
    // is not counted.
    list.visible_rows = int16_t(std::max(0, (rect.bottom - 1 - rect.top) / row_list_height));
}

Rect row_list_row_rect(const row_list& list, int16_t row, int16_t first) {
    const int16_t top = int16_t(list.rect.top + (row - first) * row_list_height);
    Rect r{top, int16_t(list.rect.left + 1), int16_t(top + row_list_height), int16_t(list.rect.right - 1)};
    if (row == first) r.top = int16_t(r.top + 1);
    return r;
}

bool row_list_row_visible(const row_list& list, int16_t row, int16_t first) {
    return row >= first && row < first + list.visible_rows;
}

// The row count is not known here: a point below the last row gives a number past the end, which
// the caller must compare with its count.
int16_t row_list_row_at(const row_list& list, Point where, int16_t first) {
    const Rect& r = list.rect;
    if (where.v < r.top || where.v >= r.bottom - 1 || where.h < r.left || where.h >= r.right - 1) return -1;
    return int16_t(first + (where.v - r.top) / row_list_height);
}

bool row_list_double_click(row_list& list, int16_t row, Point where, uint32_t when) {
    // The unsigned difference stays right when the tick counter wraps past zero.
    const bool dbl = list.last_click != 0xFFFFFFFFu && when - list.last_click < GetDblTime() &&
                     std::abs(where.h - list.last_point.h) < 3 && std::abs(where.v - list.last_point.v) < 3 &&
                     row == list.last_row;
    list.last_click = when;
    list.last_row = row;
    list.last_point = where;
    return dbl;
}

void row_list_update_scroll(row_list& list, int16_t count, int16_t first) {
    if (count <= list.visible_rows) {
        list.scroll_dimmed = true;
        list.scroll_max = 0;
    } else {
        list.scroll_dimmed = false;
        list.scroll_max = int16_t(count - list.visible_rows);
    }
    list.scroll_value = std::clamp<int16_t>(first, 0, list.scroll_max);
}

int16_t row_list_fitted_first(const row_list& list, int16_t count, int16_t first) {
    // With 10 rows, 6 of them visible, a first row of 7 would leave three places empty, so it
    // becomes 10 - 6 = 4.
    if (first + list.visible_rows > count && first > 0) return int16_t(std::max(0, count - list.visible_rows));
    return first;
}

int16_t row_list_drag_target(const row_list& list, Point where, int16_t count, int16_t* first, bool* scrolled) {
    *scrolled = false;
    if (where.v >= list.rect.bottom - 1 && *first + list.visible_rows < count) {
        ++*first;
        *scrolled = true;
    } else if (where.v < list.rect.top && *first > 0) {
        --*first;
        *scrolled = true;
    }
    // Uses the first row after any scroll step: with first now 3, a point 40 pixels below the top
    // gives 3 + 40 / 15 = 5.
    int32_t target = *first + (where.v - list.rect.top) / row_list_height;
    target = std::clamp<int32_t>(target, *first, *first + list.visible_rows - 1);
    return int16_t(std::min<int32_t>(target, count - 1));
}

void row_list_separator(const row_list& list, int16_t row, int16_t first) {
    const int16_t top = int16_t(list.rect.top + (row - first) * row_list_height);
    row_list_colour(separator_grey);
    MoveTo(list.rect.left, top);
    LineTo(int16_t(list.rect.right - 1), top);
}

void row_list_colour(uint32_t rgb) {
    // Multiplying by 257 repeats the byte in both halves of the 16-bit component, so 0x80 becomes
    // 0x8080 and 0xFF becomes 0xFFFF.
    RGBColor c{uint16_t(((rgb >> 16) & 0xFF) * 257), uint16_t(((rgb >> 8) & 0xFF) * 257), uint16_t((rgb & 0xFF) * 257)};
    RGBForeColor(&c);
}

Point row_list_mouse(const row_list& list) {
    Point at{};
    GrafPtr saved = nullptr;
    GetPort(&saved);
    // GetMouse answers in the current port's local coordinates, so the list's port is made current
    // around the call.
    if (list.port) SetPort(list.port);
    GetMouse(&at);
    SetPort(saved);
    return at;
}
