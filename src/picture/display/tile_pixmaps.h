#pragma once
// The display pixel maps made once at start-up: the work map over the 57,632-byte tile work
// buffer, and the view map without pixel memory of its own.
#include "platform/draw/draw_types.h"

struct tile_pixmaps_state {
    Ptr work_buffer = nullptr;
    PixMapHandle tile_work_pixmap = nullptr;
    PixMapHandle tile_view_pixmap = nullptr;
};
tile_pixmaps_state& tile_pixmaps();
void reset_tile_pixmaps();

constexpr Size tile_work_buffer_size = 57632;

// False when any of the three cannot be made (start-up then shows alert 11 and ends).
bool init_tile_pixmaps();
