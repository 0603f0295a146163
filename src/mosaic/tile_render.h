#pragma once
// The tile scan converter and the mosaic's rendering. An outline is scan converted at four
// times the resolution both ways; the 16 samples of a pixel give its coverage, written into
// the top byte of the picture's coverage map (255 none, 0 full). The painters blend by it and
// set it back to 255, so between conversions every coverage pixel reads 255.
#include <cstdint>

#include "mosaic/mosaic_pool.h"
#include "platform/core/types.h"

struct picture;

bool tile_buffers_ready(const picture* p);
bool alloc_tile_buffers(picture* p);
void free_tile_buffers();

// False when the outline's bounds lie wholly outside the picture; else the rectangle of the
// coverage pixels written (empty when none).
bool render_tile_coverage(picture* p, const tile_outline* o, Rect* covered);

bool alloc_coverage_map(picture* p);
void free_coverage_map(picture* p);

// Blends the tile colour over the grout colour by coverage within `clip`, keeping each pixel's
// top byte, then resets the coverage. False when the tile covers nothing there.
bool paint_tile(picture* p, const mosaic_tile* tile, const Rect& clip, Rect* covered);
void rerender_tile(picture* p, const mosaic_tile* tile, const Rect& clip);
void render_tile_into_mask(picture* p, const mosaic_tile* tile, const Rect& clip);
// r in 16.16 picture coordinates (min x, min y, max x, max y).
void rerender_mosaic_rect(picture* p, Fixed min_x, Fixed min_y, Fixed max_x, Fixed max_y, bool progress);
void render_mosaic_into_mask();
// Fills the current picture with the grout colour over a fresh coverage map; records
// init_mosaic. False when the coverage map can't be had.
bool start_mosaic_canvas();
