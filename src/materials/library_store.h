#pragma once
// Block-store libraries (portfolio, patterns, nozzles): a data file of fixed 57,856-byte
// blocks holding typed records and whole 120 x 120 tiles. Numbers on disk are big-endian;
// record data handed in and out are in host order. Main thread only.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "platform/core/types.h"

inline constexpr int32_t kStoreBlockSize = 57856;
inline constexpr int32_t kStoreTileBytes = 57600;   // 120 x 120 pixels of 32 bits
inline constexpr int32_t kStoreHeaderSize = 164;
inline constexpr int32_t kStoreRecordHeaderSize = 16;
inline constexpr int32_t kStoreGroupHeaderSize = 24;
inline constexpr int32_t kStoreItemRecordSize = 248;  // a 'FLOT' record before its tile list
inline constexpr int32_t kStoreIconBytes = 4096;      // a 'PICT' icon: 32 x 32 pixels

// A record's position: block and byte offset from that block's start; block -1 is none.
struct attr_address {
    int32_t block;
    int32_t offset;
};
inline constexpr attr_address kNoAddress{-1, 0};

// The 164-byte header at position 0 (its 128 reserved bytes are written as zero).
struct store_header {
    OSType file_type;             // 'PICD', 'PATL' or 'NOZL'
    int32_t first_free_block;     // -1 = none
    int32_t free_block_count;
    int32_t first_group;          // -1 = none
    attr_address first_free_record;
    int32_t free_record_count;
    int32_t item_count;           // top-level 'FLOT' records
    int32_t block_count;
};

struct library_store {
    store_header header;
    int16_t ref_num;              // the open data fork
    OSErr result;                 // the last file call's result
    Str63 name;
    bool read_only;
    bool open;
    int16_t volume;
    // The item walk.
    int32_t walk_block;
    int32_t walk_next_group;
    int32_t walk_offset;
    int32_t walk_groups_left;     // a guard against a group chain that loops
};

// 'FLOT' item record fields (byte offsets in its host-order data).
enum : int32_t {
    flot_flags = 0,
    flot_height = 4,
    flot_width = 6,
    flot_down = 8,         // picture: tiles down; group: member count
    flot_across = 10,      // picture: tiles across; group: 0
    flot_resolution = 12,
    flot_value_1 = 16,
    flot_value_2 = 18,
    flot_opacity = 20,
    flot_feather = 24,
    flot_one = 28,
    flot_frisket_address = 32,
    flot_icon_address = 40,
    flot_spare_address = 48,
    flot_name = 56,        // length-prefixed, at most 63 characters
    flot_value_3 = 120,
    flot_value_4 = 122,
};
enum : uint32_t {
    flot_group = 1,
    flot_mask_used = 2,
    flot_mask_inverted = 4,
    flot_feathered = 8,
    flot_top_level = 16,
};

// Opens the store read-only on a write-protected or full volume, else read-write, and reads
// its header. Null when the store cannot be had, the file does not open, or the file is not a
// store (wrong length, header values that point outside it): the last is told in a text alert.
library_store* open_library_store(ConstStr255Param name, int16_t volume);
// Closes the file, flushes the volume and frees the store; nothing for null.
void close_library_store(library_store* store);
// A new one-block store of the given file type with the creator QVX3, left closed.
bool create_library_store(ConstStr255Param name, int16_t volume, OSType file_type);

bool read_store_header(library_store* store);
bool write_store_header(library_store* store);

int32_t alloc_store_blocks(library_store* store, int32_t n);  // first block or -1
bool reserve_store_blocks(library_store* store, int32_t n);
bool free_store_block(library_store* store, int32_t block);

// Stores `size` bytes of host-order data as a record of `type`; the address, block -1 when it
// could not be stored (also written to *address when given).
attr_address add_attr_record(library_store* store, const void* data, int32_t size,
                             attr_address* address, OSType type);
// The record's data (host order) in a new handle and its type; null (type 0) for no address,
// when memory runs out, and for a record outside the file or one whose counts run past its
// data (the store is damaged there: a text alert names it).
Handle read_attr_record(library_store* store, attr_address address, OSType* type);
bool delete_attr_record(library_store* store, attr_address address);
// Overwrites `count` bytes of a record's data from `data_offset` in place (bytes that need no
// swapping, such as a name); false when they lie outside the record or the write fails.
bool write_record_bytes(library_store* store, attr_address address, int32_t data_offset,
                        const void* bytes, int32_t count);

// Every 'FLOT' record in file order: block 0, then the groups from the most recent. The caller
// frees each handle; null at the end. A record header that cannot move the walk on, a record
// or group outside the file, or a group chain that loops ends the walk with the damaged
// alert.
void rewind_library_store(library_store* store);
Handle next_item_record(library_store* store, OSType* type, attr_address* address);

// Where the store keeps what, as its walk, group chain and free-block list give them (read
// without alerts, the item walk's position kept): every record the walk passes with its type,
// the blocks that hold records (block 0 and every block of a group) and the free blocks. A
// delete checks an item's parts against it before it gives anything back.
struct store_layout {
    std::map<std::pair<int32_t, int32_t>, OSType> records;
    std::set<int32_t> record_blocks;
    std::set<int32_t> free_blocks;
};
store_layout read_store_layout(library_store* store);

// The 57,600 tile bytes at the start of a block, as 14,400 host-order pixels.
bool read_tile_block(library_store* store, int32_t block, uint32_t* pixels);
bool write_tile_block(library_store* store, int32_t block, const uint32_t* pixels);

// Record-level access.
bool read_free_block_link(library_store* store, int32_t block, int32_t* next);
bool write_free_block_link(library_store* store, int32_t block, int32_t next);
bool read_group_header(library_store* store, int32_t block, int32_t* next_group,
                       int32_t* length);
bool write_group_header(library_store* store, int32_t block, int32_t next_group,
                        int32_t length);
bool read_record_header(library_store* store, attr_address address, int32_t* size,
                        OSType* type);
bool write_record_header(library_store* store, attr_address address, int32_t size,
                         OSType type);
// Converts host-order record data of `type` to file order (to_file) or back, in place; counts
// held in the data are read in host order on both sides. False when a 'FLOT' record's tile or
// member list would run past `size` (nothing of the list is then converted).
bool convert_store_record(OSType type, uint8_t* data, size_t size, bool to_file);

// For tests: the write after `writes` more writes fails, once; -1 cancels it.
void fail_store_write_after(int32_t writes);
