#pragma once
// The tile manager: one pool of tile buffers shared by every tile map, kept in least-recently-
// used order, paged to the scratch file when memory runs short.
//
// The LRU list holds free buffers first, then bound buffers in the order of their last use, so
// choosing a victim takes the first unpinned buffer from the head (no scan of the pool).
#include <cstdint>

#include "picture/tiles/tile_map.h"

struct picture;

// Start-up: sizes the pool from FreeMem against the reserve. False when fewer than 8 buffers
// fit above the reserve (after alert 67; the caller ends the program).
bool init_tile_manager();
// Frees every buffer, closes the scratch file and forgets all state (quit, tests).
void shutdown_tile_manager();

Handle get_tile_buffer(bool may_grow);
// The tile's buffer, in memory, its stamp refreshed; 0 when it cannot be had (after
// "Tiles: bad argument to load_tile" or "Tiles: Out of Tiles", or a failed read of its block).
// A tile never stored reads as zero pixels.
Handle load_tile(tile_map* map, int32_t column, int32_t row);
// A buffer bound to the entry without reading (zeroed when the tile was never stored).
Handle new_tile_buffer(tile_map* map, int32_t column, int32_t row);
// A buffer bound to the entry of a tile never stored, its pixels left as they were, for a
// writer that gives every pixel itself; 0 when the tile is in memory or stored, or no buffer
// can be had.
Handle bind_tile_for_filling(tile_map* map, int32_t column, int32_t row);
// The tile in memory for pixel access: stamps a buffer already there, else load_tile.
Handle access_tile(tile_map* map, int32_t column, int32_t row);
// Gives a bound buffer the next stamp.
void touch_tile(Handle buffer);
// Touches n distinct bound buffers in turn; a run already linked in that order (the tiles of
// a span used again) moves to the tail in one step.
void touch_tiles(const Handle* buffers, int32_t n);
// `count` pixels from `pixel_index` of a stored tile that is not in memory, read from its
// block without binding a buffer; false after a failed read (the I/O error is noted).
bool read_tile_part(const tile_map_entry* entry, int32_t pixel_index, int32_t count, uint32_t* out);
inline void mark_tile_dirty(Handle buffer) { tile_head(buffer)->flags |= tile_dirty; }
void pin_tile(Handle buffer);
void unpin_tile(Handle buffer);

// mode 0 no buffers, 1 every tile, 2 every tile cleared to zero (tiles always read as zero
// until written, so 1 and 2 give the same pixels), 3 buffers for every tile made free in the
// pool as mode 1 would bind them, for a writer that binds each as it fills it (tile_row_writer).
// Without room for them all, modes 1 to 3 open the scratch file. Sizes up to 32,000 pixels a side.
bool init_tile_map(tile_map* map, picture* owner, int32_t width, int32_t height, int mode);
void dispose_tile_map(tile_map* map);
void release_map_tiles(tile_map* map);
// Gives back the buffer and block of one entry (the entry becomes empty).
void release_map_entry(tile_map_entry* entry);
// The same for an entry whose buffer the caller knows to hold only zeros: binding the buffer
// again then need not clear it.
void release_zero_map_entry(tile_map_entry* entry);
void clear_tile_map(tile_map* map);
void set_tile_map_owner(tile_map* map, picture* owner);
int32_t count_map_tiles(const tile_map* map);

bool make_memory_available(int32_t n);
int32_t tile_memory_releasable();
int32_t tile_memory_releasable_for(picture* p);
int32_t release_tile_memory(int32_t n);
int32_t release_tile_memory_for(picture* p, int32_t n);
void restore_memory_reserve();
void compact_and_restore_reserve();
void shrink_tile_pool();
void reserve_tile_buffers(int32_t n);

// Idle job: writes the least recently used dirty tile; false when there is none or the write
// failed.
bool write_back_one_tile();
void write_back_map_tiles(tile_map* map);

// A scratch-file transfer failed since the event loop last looked. The event loop calls
// report_tile_io_error at its idle tail: alert 75 once per run of failures.
bool tile_io_error();
void report_tile_io_error();

// The statistics alert (109): pool count, free buffers once the pool has grown as far as it
// may, tiles in memory or in the scratch file, free memory in K.
void show_tile_statistics();

// State read by tests, statistics and the memory preferences.
struct tile_pool_info {
    int32_t pool_count;
    int32_t pool_cap;
    int32_t memory_count;
    int32_t half_count;
    int32_t reserve;
    int32_t free_count;
    int32_t pinned_count;
};
tile_pool_info tile_pool_state();
// Lets the pool shrink to 1 buffer (else 8).
void set_tile_minimum_override(bool on);
bool tile_minimum_override();
// The memory preference "pool uses half the memory".
void set_tile_half_memory(bool on);
// The next stamp to be handed out.
uint32_t tile_stamp_counter();
