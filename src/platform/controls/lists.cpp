/*
 * Keeps a list of text cells with at most one selected, and turns clicks, selection changes and
 * scrolling into redraws. Cells run down the rectangle, or across it when cell_width is above 0,
 * and that one test picks the axis for the cell rectangles, the visible count and the hit test
 * alike. Selecting, activating and scrolling repaint the whole list while draw_it is set. Adding,
 * deleting or filling rows paints nothing, so those changes show at the next LUpdate.
 */
#include "platform/controls/lists.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/draw/text.h"
#include "platform/time/ticks.h"

ListHandle LNew(const Rect* rView, GrafPtr window, int16_t cell_height) {
    auto* l = new ListRec;
    l->rView = *rView;
    l->port = window;
    // At least 1, because LVisibleRows and LClick divide by it.
    l->cell_height = std::max<int16_t>(cell_height, 1);
    return l;
}

ListHandle LNewRow(const Rect* rView, GrafPtr window, int16_t cell_width, int16_t cell_height) {
    ListHandle l = LNew(rView, window, cell_height);
    // A width above 0 is what marks the list as one-row; left at 0 it would be laid out downwards.
    l->cell_width = std::max<int16_t>(cell_width, 1);
    return l;
}

void LDispose(ListHandle list) { delete list; }

Rect LCellRect(int16_t cell, ListHandle list) {
    if (!list || cell < list->top_row || cell >= list->top_row + LVisibleRows(list)) return Rect{};
    const Rect& v = list->rView;
    // Positions count from the first shown row: with top_row 3, height 16 and a top of 10, cell 5
    // has i = 2 and spans 42 to 58.
    const int32_t i = cell - list->top_row;
    if (list->cell_width > 0)
        return Rect{v.top, int16_t(v.left + i * list->cell_width), int16_t(v.top + list->cell_height),
                    int16_t(v.left + (i + 1) * list->cell_width)};
    return Rect{int16_t(v.top + i * list->cell_height), v.left, int16_t(v.top + (i + 1) * list->cell_height), v.right};
}

int16_t LCountRows(ListHandle list) { return list ? int16_t(list->cells.size()) : 0; }

int16_t LVisibleRows(ListHandle list) {
    if (!list) return 0;
    // Whole cells only: a width of 100 with cells of 30 shows 3. An inverted rectangle gives 0.
    if (list->cell_width > 0) return int16_t(std::max(0, (list->rView.right - list->rView.left) / list->cell_width));
    return int16_t(std::max(0, (list->rView.bottom - list->rView.top) / list->cell_height));
}

int16_t LAddRow(int16_t count, int16_t before, ListHandle list) {
    if (!list || count <= 0) return -1;
    if (before < 0 || size_t(before) > list->cells.size()) before = int16_t(list->cells.size());
    // Row numbers are int16_t, so the list stops at 32767 rows.
    if (list->cells.size() + size_t(count) > 32767) return -1;
    list->cells.insert(list->cells.begin() + before, size_t(count), std::string());
    // Keeps the selection on the same cell: two rows added before row 3 move a selected row 5 to
    // 7.
    if (list->selected >= before) list->selected = int16_t(list->selected + count);
    return before;
}

void LDelRow(int16_t count, int16_t row, ListHandle list) {
    if (!list) return;
    if (count == 0) {
        list->cells.clear();
        list->selected = -1;
        list->top_row = 0;
        return;
    }
    if (row < 0 || size_t(row) >= list->cells.size() || count < 0) return;
    // A count that runs past the last row is cut to the rows that exist.
    size_t end = std::min(list->cells.size(), size_t(row) + size_t(count));
    list->cells.erase(list->cells.begin() + row, list->cells.begin() + long(end));
    // A deleted selection is dropped, and one below the gap moves up: deleting 2 rows at row 1
    // gives end = 3, so a selected row 4 becomes 2.
    if (list->selected >= row && size_t(list->selected) < end)
        list->selected = -1;
    else if (size_t(list->selected) >= end && list->selected >= 0)
        list->selected = int16_t(list->selected - (end - size_t(row)));
}

void LSetCell(const void* data, int16_t length, int16_t row, ListHandle list) {
    if (!list || row < 0 || size_t(row) >= list->cells.size() || length < 0) return;
    list->cells[size_t(row)].assign(static_cast<const char*>(data), size_t(length));
}

std::string LGetCell(int16_t row, ListHandle list) {
    if (!list || row < 0 || size_t(row) >= list->cells.size()) return {};
    return list->cells[size_t(row)];
}

Boolean LGetSelect(Boolean next, int16_t* row, ListHandle list) {
    if (!list || list->selected < 0) return false;
    // With `next` the selection may lie at or after *row; without it the call asks whether exactly
    // *row is selected. For *row 4 and a selected row 6, the first answers 6 and the second false.
    if (next ? list->selected < *row : list->selected != *row) return false;
    *row = list->selected;
    return true;
}

void LSetSelect(Boolean select, int16_t row, ListHandle list) {
    if (!list || row < 0 || size_t(row) >= list->cells.size()) return;
    // Selecting replaces the earlier selection; deselecting a row that is not the selected one
    // changes nothing.
    if (select)
        list->selected = row;
    else if (list->selected == row)
        list->selected = -1;
    if (list->draw_it) LUpdate(list);
}

Boolean LClick(Point local, uint16_t, ListHandle list) {
    if (!list) return false;
    const Rect& v = list->rView;
    if (local.v < v.top || local.v >= v.bottom || local.h < v.left || local.h >= v.right) return false;
    int32_t row = list->cell_width > 0 ? list->top_row + (local.h - v.left) / list->cell_width
                                       : list->top_row + (local.v - v.top) / list->cell_height;
    // A click below the last row keeps both the selection and the remembered click.
    if (row >= int32_t(list->cells.size())) return false;
    // A one-row list answers only for the whole cells it shows.
    if (list->cell_width > 0 && row - list->top_row >= LVisibleRows(list)) return false;
    uint32_t now = TickCount();
    // The unsigned difference stays right when the tick count wraps. last_was_double keeps a third
    // quick click from pairing with the second, so it counts as a new first click.
    bool twice = row == list->last_click_row && now - list->last_click_time <= GetDblTime() &&
                 std::abs(local.h - list->last_click.h) < 3 && std::abs(local.v - list->last_click.v) < 3 &&
                 !list->last_was_double;
    list->last_click_time = now;
    list->last_click = local;
    list->last_click_row = int16_t(row);
    list->last_was_double = twice;
    LSetSelect(true, int16_t(row), list);
    return twice;
}

void LActivate(Boolean active, ListHandle list) {
    if (!list) return;
    list->active = active;
    if (list->draw_it) LUpdate(list);
}

void LSetDrawingMode(Boolean draw, ListHandle list) {
    if (list) list->draw_it = draw;
}

void LScroll(int16_t rows, ListHandle list) {
    if (!list) return;
    // The furthest scroll leaves the last page full: 10 rows with 4 shown stop at top_row 6.
    int32_t most = std::max<int32_t>(0, int32_t(list->cells.size()) - LVisibleRows(list));
    list->top_row = int16_t(std::clamp<int32_t>(list->top_row + rows, 0, most));
    if (list->draw_it) LUpdate(list);
}

void LAutoScroll(ListHandle list) {
    if (!list || list->selected < 0) return;
    int16_t shown = LVisibleRows(list);
    // Scrolls by the least that shows the row: with top_row 2, 4 shown and row 7 selected, 7 - 2 -
    // 4 + 1 = 2 brings up rows 4 to 7.
    if (list->selected < list->top_row)
        LScroll(int16_t(list->selected - list->top_row), list);
    else if (shown > 0 && list->selected >= list->top_row + shown)
        LScroll(int16_t(list->selected - list->top_row - shown + 1), list);
}

void LUpdate(ListHandle list) {
    if (!list || !list->port) return;
    GrafPtr saved = nullptr;
    // The caller's port is put back at the end, since drawing here must go to the list's own.
    GetPort(&saved);
    SetPort(list->port);
    EraseRect(&list->rView);
    int16_t shown = LVisibleRows(list);
    for (int16_t i = 0; i < shown; ++i) {
        int32_t row = list->top_row + i;
        if (row >= int32_t(list->cells.size())) break;
        const Rect cell = LCellRect(int16_t(row), list);
        // A drawing procedure takes over the whole cell, its highlight included.
        if (list->draw_cell) {
            list->draw_cell(list, int16_t(row), cell, row == list->selected && list->active);
            continue;
        }
        const std::string& text = list->cells[size_t(row)];
        Str255 p;
        // A Pascal string holds its length in the first byte, so longer text is cut to 255
        // characters.
        p[0] = uint8_t(std::min<size_t>(text.size(), 255));
        std::memcpy(p + 1, text.data(), p[0]);
        MoveTo(int16_t(cell.left + 4), int16_t(cell.bottom - 4));
        DrawString(p);
        // Inverted after the text is drawn, so both swap; an inactive list shows no highlight.
        if (row == list->selected && list->active) InvertRect(&cell);
    }
    SetPort(saved);
}
