#pragma once
// The tile scratch file: a data file of 57,856-byte blocks in the cache folder; block i lies at
// byte offset i x 57,856 and holds one tile's 57,600 pixel bytes; block 0 is never used. The
// file is created anew when paging begins and deleted when it closes; its length is always a
// whole number of blocks.
#include <cstdint>

#include "picture/tiles/tile_map.h"

// Block numbers stay 32-bit; offsets are 64-bit, so the file may pass 2 GB (16 M blocks
// is about 900 GB).
constexpr int32_t scratch_block_limit = 1 << 24;

bool scratch_is_open();
// Opens (deletes and creates) the scratch file; true when it is open.
// The scratch file opens on this volume (length-prefixed, without the colon) when it is
// mounted, else in the cache folder; false (nothing changed) for a name over 31 characters.
bool set_scratch_volume_name(const unsigned char* name);
// The volume the open scratch file lies on (0 when closed).
int16_t scratch_volume();
bool open_scratch_file();
void close_scratch_file();
// Closes the file and frees its block map, so that the next start begins with the first size.
void forget_scratch_file();
// Grows the file to hold n usable blocks (block 0 aside); false when it cannot.
bool grow_scratch_file(int32_t n);
// Gives the entry the lowest unused block (keeping its no-disk-copy bit); grows the file, and
// as a last resort gives up the oldest undo record, when no block is free.
bool allocate_scratch_block(tile_map_entry* entry);
// The same search without an entry: the byte offset of a block now marked in use, or 0. Giving
// up an undo record may release the very map the caller wants the block for.
uint64_t take_scratch_block();
// Marks the block at a byte offset unused.
void free_scratch_block(uint64_t offset);

// One tile's pixels to or from the block at a byte offset; noErr or the File Manager's result.
OSErr write_scratch_block(uint64_t offset, const void* pixels);
OSErr read_scratch_block(uint64_t offset, void* pixels);
// `bytes` of a block's pixels from `first_byte` on, through a read-only view of the file where
// one can be had (no system call once it is made), else read.
OSErr read_scratch_part(uint64_t offset, int32_t first_byte, int32_t bytes, void* out);

// Blocks in the file, block 0 included (0 while closed), and blocks in use.
int32_t scratch_block_count();
int32_t scratch_blocks_in_use();
int32_t scratch_block_map_capacity();
// The scratch file's name (length-prefixed).
const unsigned char* scratch_file_name();
