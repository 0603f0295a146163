#pragma once
// The colour-set window: the entries of the colour set as swatches, 16 to a row, in a
// floating dialog window (kind 0x20000). A click on a swatch makes its colour the one being
// edited and records it; with shift the swatch takes the colour being edited instead (recorded
// as `color_set_square_store`). The close box hides the window and Window item 13 shows and
// hides it, checked while it shows. The colour set's palette controls (buttons 1 to 16 choose
// the first sixteen entries, push buttons 9 New, 10 Open and 12 Save, 11 adds the current
// colour, toggle 6 shows the window)
// reach it through the binding tables.
#include <cstdint>

#include "platform/windows/windows.h"

struct window_object;

constexpr int16_t colour_set_window_item = 13;  // of the Window menu

// Makes the window (hidden, or shown as the saved locations say) when it is not there yet.
void create_colour_set_window();
void dispose_colour_set_window();
WindowPtr colour_set_window();
window_object* colour_set_object();
// The set changed: the swatches and the title follow.
void colour_set_window_changed();
// Window item 13.
void toggle_colour_set_window();
// The swatch under a point local to the window, or -1.
int colour_set_swatch_at(Point local);
// The rectangle of swatch n, local to the window.
Rect colour_set_swatch_rect(int n);
// Makes entry n the colour being edited and records it; nothing for an n outside the set.
void choose_color_set_entry(int n);
// Binds the colour set's palette controls into the binding tables.
void bind_colour_set_controls();
