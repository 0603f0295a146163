#pragma once
// Where the floating windows stand: the standard places of the palettes (Window > Reset
// Palettes, and the first start), and keeping a floating window that grows, or a new one, on
// the screen and clear of the others. Rectangles are the windows' structure rectangles (frame
// and title bar included), global.
#include <cstdint>
#include <vector>

#include "platform/windows/windows.h"

// The area the floating windows stand in: the main screen below the menu bar.
Rect floating_area();
// The structure rectangles of the shown floating windows, `except` left out.
std::vector<Rect> shown_floating_rects(WindowPtr except);

// The standard places, in the palettes' present states: the controls palette and the colour
// set side by side on the bottom edge from the left; palette-table entries 1, 2, 3 and 6 in a
// column from the right edge, 4 and 7 in the next column to its left, each column stacked from
// the top and going on in a further column where a window would leave the screen or cover one
// placed before. Every window keeps a gap of 4 pixels to the others and to the screen's edges.
void lay_out_palettes();

// Sizes a floating window and keeps it and its neighbours clear: a window standing on the
// screen's bottom edge grows upwards, one with the screen edge or a window at its right grows
// to the left; the windows stacked directly under it move with its bottom edge. When that would
// leave the screen or cover another window, the stacked ones stay, and it grows upwards, or
// else moves to the nearest place clear of the others.
void size_floating_window(WindowPtr window, int16_t width, int16_t height, bool update);

// Moves a window to the place on the screen nearest to `near` (a structure top-left) where it
// covers no shown floating window, nor `keep_clear` when given. False, and the window only kept
// on the screen, when there is no such place.
bool place_clear_of_floating_windows(WindowPtr window, Point near, const Rect* keep_clear = nullptr);
// Moves a window that reaches past the area back inside it (its top-left first).
void keep_on_screen(WindowPtr window);
// A window that stood on the area's bottom edge with its structure's bottom at `bottom`, and
// has changed height since, is moved to stand on it again; any other stays.
void stand_on_bottom_edge(WindowPtr window, int16_t bottom);

// Between a layout's moves and sizes, size_floating_window only sizes.
struct palette_layout_pause {
    palette_layout_pause();
    ~palette_layout_pause();
    palette_layout_pause(const palette_layout_pause&) = delete;
    palette_layout_pause& operator=(const palette_layout_pause&) = delete;
};

void reset_palette_layout();  // tests
