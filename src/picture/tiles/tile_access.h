#pragma once
// Pixel spans between tile maps and line buffers.
//
// A span is (y, x, count): count pixels from (x, y) rightwards (row) or downwards (column). It
// may cross tile borders. The part of a span that lies outside the map's whole tiles is
// clipped off: those buffer pixels are neither read into nor written from. A tile that cannot
// be brought into memory is skipped the same way (after load_tile's message).
#include <cstdint>

#include "picture/tiles/tile_map.h"

struct picture;

void copy_pixels(uint32_t* dest, const uint32_t* src, uint16_t n);
void copy_pixels_long(uint32_t* dest, const uint32_t* src, int32_t n);
void fill_pixels(uint32_t* dest, uint16_t n, uint32_t value);
void fill_pixels_long(uint32_t* dest, int32_t n, uint32_t value);

// Tiles never stored read as zero without being loaded.
void read_tile_row(tile_map* map, int16_t y, int16_t x, int16_t count, uint32_t* buffer);
void read_tile_column(tile_map* map, int16_t y, int16_t x, int16_t count, uint32_t* buffer);
// Writers mark every tile they write dirty.
void write_tile_row(tile_map* map, int16_t y, int16_t x, int16_t count, const uint32_t* buffer);
// Colour only: each tile pixel keeps its fourth byte.
void write_tile_row_rgb(tile_map* map, int16_t y, int16_t x, int16_t count, const uint32_t* buffer);
void write_tile_column(tile_map* map, int16_t y, int16_t x, int16_t count, const uint32_t* buffer);
// Into a picture's wet layer (the map's owner), preparing each tile for painting and undo.
void write_tile_row_undoable(tile_map* wet, int16_t y, int16_t x, int16_t count,
                             const uint32_t* buffer);
// The span as it was before the operation in progress: the newest undo record's saved tiles
// where it holds them, the live tiles elsewhere.
void read_tile_row_before(picture* p, int16_t y, int16_t x, int16_t count, uint32_t* buffer);

// The tiles to reserve for work on a rectangle (null: the whole picture).
int32_t count_rect_tiles(picture* p, const Rect* rect);
void clamp_dirty_rect(picture* p);
void invalidate_dirty_rect();
