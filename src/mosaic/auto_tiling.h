#pragma once
// Automatic tiling: Canvas > Make Tessellation. A modeless dialog over the current document
// gathers points (dragged in the document or scattered by the point commands) into the
// triangulation, which the document shows while the dialog is open; OK replaces the mosaic
// with one tile per triangle, per Voronoi cell or per centroid cell.
#include <cstdint>

#include "base/geometry.h"
#include "platform/core/types.h"
#include "platform/events/events.h"

struct picture;
struct subdivision;

enum : int16_t { auto_tile_triangles = 1, auto_tile_voronoi = 2, auto_tile_centroid = 3 };
// Entries of the point-command pop-up.
enum : int16_t {
    points_restart = 1,
    points_random = 2,
    points_even = 3,
    points_by_brightness = 4,
    points_by_inverted_brightness = 5,
};

struct auto_tiling_state {
    int32_t auto_tile_point_count = 0;
    uint16_t auto_tile_mode = auto_tile_centroid;  // the mode pop-up's value
    uint8_t triangulation_shown = 0;
    int32_t auto_tiles_since_purge = 0;
    double width = 0, height = 0;                  // of the picture the triangle encloses
    // The point drag.
    bool command = false;
    FixedPoint last{};                             // the last path point
    Fixed distance_left = 0;
    bool started = false;
};
auto_tiling_state& auto_tiling();
void reset_auto_tiling();

// The command; nothing without a current picture.
void auto_tile_dialog();
// The document's redraw: the current picture's triangulation in the dialog's mode.
void draw_mosaic_triangulation(picture* p);

// A fresh edge pool and the bounding triangle of the picture's size as the triangulation, the
// count back to 0. False, with no pool and no triangulation, when either can't be had.
bool start_triangulation(picture* p);
// Drops the triangulation with its pool.
void end_triangulation();
// One entry of the point-command pop-up over the current picture. False when a restart could
// not make the new triangulation (there is none left).
bool run_point_command(int16_t command);

// Point placement by dragging in the current document.
void track_point_drag(const EventRecord* event);
void start_point_path(FixedPoint p);
void advance_point_path(FixedPoint p);
void place_points(FixedPoint p, FixedPoint unit);  // unit: 2.30 fractions
void place_point(FixedPoint p);

// The tiles of the subdivision in the mode, appended to the current picture's tile list, one
// lay_tiles record and one undo record of them.
void lay_triangulation_tiles(subdivision* s, int16_t mode);
// OK: the mosaic started afresh in white grout, the old tiles kept by the undo, the tiles of the
// triangulation laid and painted. False when the canvas save was cancelled: nothing changed.
bool lay_auto_tiles();
