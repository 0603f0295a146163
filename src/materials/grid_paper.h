#pragma once
// Grid paper: a ruled grid of lines or dots drawn over a block of 32-bit pixels, for the view
// overlay (`view_grid`) and the painting command (`paper_grid`). Main thread only.
#include <cstdint>

#include "platform/core/types.h"

struct grid_settings {
    float offset_x = 0.0f, offset_y = 0.0f;    // first vertical and horizontal line, pixels
    float spacing_x = 12.0f, spacing_y = 12.0f;
    float thickness = 1.0f;
    uint32_t line_colour = 0x008080FF;         // 0x00RRGGBB
    uint32_t background_colour = 0x00FFFFFF;
    int16_t kind = 1;                          // 1 grid, 2 vertical lines, 3 horizontal lines, 4 dots
    int16_t units_x = 1, units_y = 1, thickness_units = 1;
    uint8_t transparent = 0;                   // lines only, no background
};

enum : int16_t {
    grid_kind_lines = 1,
    grid_kind_vertical = 2,
    grid_kind_horizontal = 3,
    grid_kind_dots = 4,
};

grid_settings& view_grid();
grid_settings& paper_grid();
void reset_grid_settings();

// Draws the grid for the picture rectangle r into pixels, which hold r row by row
// (r.right - r.left to a row). Unless transparent the background is painted first.
void render_grid_paper(const grid_settings& s, uint32_t* pixels, const Rect& r);
// The same for a view reduced by z: the block holds (width / z) x (height / z) pixels and
// every position, spacing and the line width are divided by z.
void render_grid_paper_scaled(const grid_settings& s, uint32_t* pixels, const Rect& r, int16_t z);
// The painting grid (`paper_grid`) for the one-row rectangle (y, left, y + 1, left + count).
void render_grid_row(int16_t y, int16_t left, int16_t count, uint32_t* pixels);

// Pulls a picture point (16.16) onto the overlay's nearest line, x for kinds 1 and 2, y for
// kinds 1 and 3, while the grid is shown with snapping on. A spacing that is not above 0
// snaps nothing.
void snap_to_grid(Fixed* x, Fixed* y);
// Whether snap_to_grid moves points now.
bool grid_snapping();
