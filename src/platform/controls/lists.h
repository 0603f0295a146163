#pragma once
// The List Manager: a list of one column of text cells in a window, one cell selected at a
// time, a vertical scroll of whole rows, and double clicks. Cells are numbered from 0. A
// one-row list (LNewRow) lays its cells out left to right and scrolls whole cells sideways;
// its cells are drawn by the list's own procedure.
#include <string>
#include <vector>

#include "platform/core/types.h"
#include "platform/draw/draw_types.h"
#include "platform/events/events.h"

struct ListRec {
    Rect rView{};          // the cells' rectangle in the window's coordinates
    GrafPtr port = nullptr;
    int16_t cell_height = 16;
    std::vector<std::string> cells;
    int16_t selected = -1;  // the selected row, -1 for none
    int16_t top_row = 0;    // the first row shown
    bool active = true;
    bool draw_it = true;
    // The previous click, for double clicks.
    uint32_t last_click_time = 0;
    Point last_click{};
    int16_t last_click_row = -1;
    bool last_was_double = false;
    // One-row lists: the cells' width, their drawing procedure and its data.
    int16_t cell_width = 0;
    void (*draw_cell)(ListRec* list, int16_t cell, const Rect& box, bool selected) = nullptr;
    void* ref_con = nullptr;
};
using ListHandle = ListRec*;

ListHandle LNew(const Rect* rView, GrafPtr window, int16_t cell_height);
ListHandle LNewRow(const Rect* rView, GrafPtr window, int16_t cell_width, int16_t cell_height);
void LDispose(ListHandle list);
// Adds `count` empty rows before row `before` (or at the end when it is out of range); the
// first new row.
int16_t LAddRow(int16_t count, int16_t before, ListHandle list);
void LDelRow(int16_t count, int16_t row, ListHandle list);  // count 0 deletes every row
void LSetCell(const void* data, int16_t length, int16_t row, ListHandle list);
std::string LGetCell(int16_t row, ListHandle list);
int16_t LCountRows(ListHandle list);
// The selected row at or after `*row`: true and `*row` set; false when none.
Boolean LGetSelect(Boolean next, int16_t* row, ListHandle list);
void LSetSelect(Boolean select, int16_t row, ListHandle list);
// A mouse-down at a local point: selects the row under it (nothing off the rows); true when
// it was the second click of a double click on the same row.
Boolean LClick(Point local, uint16_t modifiers, ListHandle list);
void LActivate(Boolean active, ListHandle list);
void LSetDrawingMode(Boolean draw, ListHandle list);
void LScroll(int16_t rows, ListHandle list);
void LAutoScroll(ListHandle list);  // brings the selected row into view
void LUpdate(ListHandle list);      // draws the visible rows into the list's port
int16_t LVisibleRows(ListHandle list);  // of a one-row list: the cells shown
// The rectangle of a cell as shown (empty when it is scrolled out of view).
Rect LCellRect(int16_t cell, ListHandle list);
