#pragma once
// The frisket list palette: the current picture's friskets as rows (frisket_walks.h gives the
// order), the group, ungroup, split and in-mask commands on the selection, and the frisket
// info dialog.
#include <cstdint>

#include "platform/core/types.h"
#include "ui/row_list.h"

struct frisket;
struct GrafPort;

constexpr int16_t frisket_list_rect = 2;  // quickdraw rect 2, scrolled by scroll bar 2

// The list's port, rectangle, scroll bar and click memory.
row_list& frisket_list();
void bind_frisket_list_port(GrafPort* port, const Rect& rect);
// Takes the port and rectangle of the palette's list when its state shows, none when hidden.
void sync_frisket_list_port();
void update_frisket_list_scroll_bar(bool redraw);
// Set while a press in the list deselects the picture, so that the list is not rebuilt then.
bool& frisket_list_click_running();

// The rows (nothing while the list has no port); one row, or the empty rows past `count`.
void redraw_frisket_list();
void draw_frisket_row(frisket* f, int16_t row, int16_t count);
// A press at a point of the list's port.
void frisket_list_mouse_down(Point where, uint16_t modifiers, uint32_t when);
// One step of dragging f, now in row *r, with the mouse at `at`: true when it moved (the
// first move of a click begins undo step 243 unless `undo_begun`).
bool frisket_row_drag_step(frisket* f, int16_t* r, Point at, bool undo_begun);
// Scrolls by rows, or to a first row, kept within the bar's range.
void frisket_list_scroll_by(int16_t step);
void frisket_list_scroll_to(int16_t first);

// Push button 2: the selected friskets become the members of a new open group, in row order.
void group_selected_friskets();
// Push button 3: the first selected top-level group is dissolved into its members.
void ungroup_selected_frisket_group();
// A frisket with holes becomes an open group of it and one member per hole, each hole's
// inverted flag the opposite of its owner's.
void split_frisket_holes(frisket* f);
// Key command: every selected frisket switched into the mask, or all out when all are in.
void toggle_selected_friskets_in_mask();
// Dialog 125: the name and the top-left position. True when OK was taken.
bool show_frisket_info(frisket* f);
// The info dialog of the first selected frisket in row order (the enter and return keys).
void frisket_options_dialog();

void refresh_frisket_list_palette();
void fit_frisket_list_scroll();
void set_frisket_list_size();
// Every frisket deselected; the palette refreshed unless a list click is under way.
void deselect_hook();

// The number of the next group made, for its name.
int16_t& frisket_group_number();
void bind_frisket_list();
