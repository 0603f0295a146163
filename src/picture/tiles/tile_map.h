#pragma once
// Tiled images: 120 x 120 tiles of 32-bit pixels, each tile in one buffer of the shared pool.
#include <cstdint>

#include "platform/core/types.h"

constexpr int tile_side = 120;
constexpr int tile_pixels = tile_side * tile_side;     // 14,400
constexpr int tile_pixel_bytes = tile_pixels * 4;      // 57,600
constexpr int32_t scratch_block_size = 57856;          // one tile's block in the scratch file

// A map entry's offset: the block's byte offset in the scratch file (0: no block) with the
// top bit set while the block does not hold the tile's pixels. Widened to 64 bits in memory.
constexpr uint64_t tile_no_disk_copy = 0x8000000000000000ull;
constexpr uint64_t tile_offset_mask = ~tile_no_disk_copy;

struct tile_map_entry {
    Handle buffer = nullptr;          // the tile buffer while the tile is in memory
    uint64_t offset = tile_no_disk_copy;
};

inline bool entry_has_disk_copy(const tile_map_entry& e) { return !(e.offset & tile_no_disk_copy); }
inline uint64_t entry_block_offset(const tile_map_entry& e) { return e.offset & tile_offset_mask; }

struct picture;

struct tile_map {
    int32_t across = 0;               // (width + 119) / 120
    int32_t down = 0;                 // (height + 119) / 120
    picture* owner = nullptr;
    tile_map_entry* entries = nullptr;  // across x down, row-major; null without tiles
    uint8_t sparse = 0;               // only tiles holding a buffer count (saved grids)
    // The tile row of the last row span read: rows read down a tile row bring its tiles into
    // memory, a row read anywhere else takes only its own pixels of a tile not in memory.
    int32_t read_band = -1;
};

// Header flags.
enum : uint32_t {
    tile_free = 1,
    tile_pinned = 4,
    tile_dirty = 8,
    tile_zeroed = 16,  // a free buffer whose pixels are known to be all zero
};

// The head of every tile buffer, followed by the pixels.
struct tile_header {
    Handle next = nullptr;            // LRU links (oldest use first)
    Handle prev = nullptr;
    tile_map_entry* entry = nullptr;  // null while free
    uint32_t flags = tile_free;
    uint32_t stamp = 0;               // last use; 0 while free
    tile_map* map = nullptr;
    Rect rect{};                      // the tile's rectangle in its image
};

constexpr int tile_header_bytes = 48;
static_assert(sizeof(tile_header) <= tile_header_bytes);
constexpr int32_t tile_buffer_size = tile_header_bytes + tile_pixel_bytes;

inline tile_header* tile_head(Handle h) { return reinterpret_cast<tile_header*>(*h); }
inline uint32_t* tile_data(Handle h) { return reinterpret_cast<uint32_t*>(*h + tile_header_bytes); }
inline tile_map_entry* map_entry(tile_map* map, int32_t column, int32_t row) {
    return &map->entries[int64_t(row) * map->across + column];
}
