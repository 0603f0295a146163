#pragma once
// The mosaic of a picture: the laying settings, the walk that places tiles along a path, one
// tile built, cut back from earlier grout zones, coloured and painted, the edge tiles, laying
// along the selection, regrouting and scaling with the picture.
#include <cstdint>

#include "mosaic/mosaic_pool.h"
#include "platform/core/types.h"

struct picture;
struct undo_record;

struct tile_settings {
    Fixed width = 10 << 16;
    Fixed length = 8 << 16;
    Fixed pressure = 0x8000;
    Fixed grout = 2 << 16;
    Fixed random_cut = 0x4000;
    Fixed random_width = 0x1000;    // the spread of the tile's length
    Fixed random_length = 0x1000;   // the spread of its width
    Fixed random_grout = 0x5000;
};
bool operator==(const tile_settings& a, const tile_settings& b);

struct pending_tile {
    list_node links;
    mosaic_tile* tile;
};

struct mosaic_state {
    tile_settings settings{};
    bool pointed_start = false;
    bool respect_edge = false;
    mosaic_tile* edge_tiles[4] = {};
    int32_t strokes_since_purge = 0, tiles_since_purge = 0;
    list_node pending{};           // pending_tile entries of the stroke in progress
    // The walk.
    FixedPoint last{};
    int64_t walked = 0, next_event = 0;
    int phase = 0;
    bool first_tile = false;
    FixedPoint start{}, direction{}, start_cut{};
    Fixed start_width = 0;
    Fixed pen_pressure = 65536;
    // The redraw of tiles laid since the last one.
    Rect pending_redraw{};
    bool redraw_pending = false;
    int32_t tiles_since_redraw = 0;
    uint32_t last_redraw_tick = 0;
};
mosaic_state& mosaic();
void reset_mosaic_state();

Fixed spread_value(Fixed value, Fixed spread);
uint32_t vary_tile_color(uint32_t colour, Fixed hue, Fixed saturation, Fixed lightness);
int16_t find_or_add_tile_style(picture* p, const tile_settings& s);
tile_style* find_tile_style(int16_t number);
tile_style* find_style_in(picture* p, int16_t number);
tile_settings settings_of(const tile_style* s);
void set_style_settings(tile_style* t, const tile_settings& s);
mosaic_tile* tile_at_point(FixedPoint p);
bool is_edge_tile(const mosaic_tile* t);
// A tile being freed is no longer an edge tile.
void forget_edge_tile(const mosaic_tile* t);

bool lay_mosaic_tile(picture* p, FixedPoint s, FixedPoint e1, Fixed w1, FixedPoint e, FixedPoint e2, Fixed w2,
                     bool record);
void begin_tile_path(FixedPoint p);
void advance_tile_path(FixedPoint q, Fixed pressure);
void finish_tile_path();
// Empties the pending tiles (their entries only).
void clear_pending_tiles();

void lay_edge_tiles();
void remove_edge_tiles();
void lay_tiles_along_selection();
// Rings of tiles inside each selected frisket, each ring a tile width and a grout width in.
void fill_selection_with_tiles();
void regrout_tiles();
void scale_mosaic(picture* p, int16_t old_height, int16_t old_width, int16_t new_height, int16_t new_width);
// Canvas margins: every outline moves by (dh, dv) pixels.
void offset_mosaic(picture* p, int16_t dh, int16_t dv);
// Copies of the picture's tile and style lists (for a resize's undo); false with nothing kept.
bool copy_mosaic_lists(picture* p, list_node* tiles, list_node* styles);

// The grout outline of an outline: a copy of orientation 0 grown by the grout width, given
// orientation 1 and its bounds. Null when the pool is out of room.
tile_outline* make_grout_outline(tile_outline* outline, Fixed grout);
// The tile list, style list and coverage map of a picture, freed with it.
void free_picture_mosaic(picture* p);
// Moves the pending tiles into a kind-27 undo record begun here (entries at the front).
void pending_tiles_to_undo(picture* p);
