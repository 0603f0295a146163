// What the mosaic section reader's fuzz build leaves out: alerts, progress, the coverage map,
// the style search, the edge tiles and the tile pool's memory.
#include <cstdint>

#include "mosaic/mosaic_tiles.h"
#include "picture/tiles/picture.h"

int16_t message_alert(int16_t) { return 1; }
bool progress_update(uint16_t) { return false; }
bool alloc_coverage_map(picture*) { return true; }
int16_t find_or_add_tile_style(picture*, const tile_settings&) { return 1; }
void forget_edge_tile(const mosaic_tile*) {}
bool make_memory_available(int32_t) { return false; }
int32_t release_tile_memory(int32_t) { return 0; }
int16_t text_alert(const char*) { return 1; }
void set_style_settings(tile_style*, const tile_settings&) {}
