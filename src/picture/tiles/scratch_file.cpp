/*
 * Keeps tile pixels on disk in one temporary file cut into equal blocks, and marks in a byte map
 * which blocks are taken. The functions share a single static state; opening creates the file,
 * closing deletes it and clears the map. Taking a block searches the map, then grows the file,
 * then gives up undo records, and goes round again until a block turns up or no record is left.
 * Byte offset 0 doubles as the "no block" answer, so block 0 is never handed out.
 */
#include "picture/tiles/scratch_file.h"

#include <algorithm>
#include <cstring>

#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/text/strings.h"

namespace {

constexpr int32_t initial_map_capacity = 1000;

// While the file is closed the counts are 0 and lowest_free is 1; the block map may stay allocated
// then, with all its marks cleared.
struct scratch_state {
    bool open = false;
    int16_t ref = 0;
    int32_t block_count = 0;       // blocks in the file, block 0 included
    uint8_t* block_map = nullptr;  // 1 = in use
    int32_t capacity = 0;
    int32_t lowest_free = 1;       // no unused block lies below this index
    int32_t in_use = 0;
    Str63 name{};
    int16_t volume = 0;            // where the open file lies
    Str31 volume_name{};           // the volume asked for (empty: the cache folder)
    const uint8_t* view = nullptr; // the file's first view_length bytes, read only
    int64_t view_length = 0;
};

scratch_state& scratch() {
    static scratch_state s;
    return s;
}

void load_name(scratch_state& s) {
    // A name once loaded is kept, so create, open and delete all mean the same file.
    if (s.name[0]) return;
    Str255 listed{};
    GetIndString(listed, 3, 17);
    if (listed[0] > 0 && listed[0] <= 63) std::memcpy(s.name, listed, size_t(listed[0]) + 1);
    if (s.name[0] == 0) {
        const char* fallback = "Tessaro Scratch";
        s.name[0] = uint8_t(std::strlen(fallback));
        std::memcpy(s.name + 1, fallback, s.name[0]);
    }
}

// The named volume when it is mounted, else the cache folder.
int16_t chosen_volume(const scratch_state& s) {
    if (!s.volume_name[0]) return kCacheVRefNum;
    // PBGetVInfo also writes the volume's name back through ioNamePtr, so it gets a copy and not
    // the stored name.
    Str63 name;
    std::memcpy(name, s.volume_name, size_t(s.volume_name[0]) + 1);
    name[++name[0]] = ':';
    ParamBlockRec pb{};
    pb.volumeParam.ioNamePtr = name;
    pb.volumeParam.ioVolIndex = -1;
    if (PBGetVInfo(&pb) != noErr) return kCacheVRefNum;
    return pb.volumeParam.ioVRefNum;
}

void delete_file(scratch_state& s) {
    ParamBlockRec pb{};
    pb.ioParam.ioNamePtr = s.name;
    pb.ioParam.ioVRefNum = s.volume;
    PBDelete(&pb);
}

bool set_length(scratch_state& s, int32_t blocks) {
    return SetEOF64(s.ref, int64_t(blocks) * scratch_block_size) == noErr;
}

// Keeps the old marks and leaves the new ones zero. The first map has exactly the size asked for;
// later ones take the larger of 1.5 times the need and twice the old size: from 1000, a need of
// 1001 gives 2000 and a need of 3000 gives 4500. On failure the old map stays in place.
bool ensure_map_capacity(scratch_state& s, int32_t needed) {
    if (needed <= s.capacity) return true;
    int64_t grown = needed;
    if (s.capacity > 0) {
        grown = int64_t(needed) * 3 / 2;
        if (grown < int64_t(s.capacity) * 2) grown = int64_t(s.capacity) * 2;
    }
    if (grown > scratch_block_limit + 1) grown = scratch_block_limit + 1;
    auto* fresh = reinterpret_cast<uint8_t*>(NewPtrClear(Size(grown)));
    if (!fresh) return false;
    if (s.block_map) {
        std::memcpy(fresh, s.block_map, size_t(s.capacity));
        DisposePtr(reinterpret_cast<Ptr>(s.block_map));
    }
    s.block_map = fresh;
    s.capacity = int32_t(grown);
    return true;
}

void drop_view(scratch_state& s) {
    FSUnmapFile(s.view, s.view_length);
    s.view = nullptr;
    s.view_length = 0;
}

// A view that reaches `end`, made anew over the whole file when the file has grown past it.
const uint8_t* view_to(scratch_state& s, uint64_t end) {
    // With no view the length is 0, so the first call goes on to make one.
    if (end <= uint64_t(s.view_length)) return s.view;
    drop_view(s);
    int64_t length = 0;
    if (GetEOF64(s.ref, &length) != noErr || uint64_t(length) < end) return nullptr;
    s.view = FSMapFile(s.ref, length);
    s.view_length = s.view ? length : 0;
    return s.view;
}

// The offset must be a nonzero multiple of the block size inside the file: with three blocks,
// 57,856 and 115,712 pass, while 173,568 gives paramErr.
OSErr transfer(uint64_t offset, void* pixels, bool write) {
    scratch_state& s = scratch();
    if (!s.open || offset == 0 || offset % scratch_block_size != 0 ||
        offset / scratch_block_size >= uint64_t(s.block_count))
        return paramErr;
    int32_t count = tile_pixel_bytes;
    OSErr err = write ? FSWriteAt(s.ref, int64_t(offset), &count, pixels)
                      : FSReadAt(s.ref, int64_t(offset), &count, pixels);
    // A short transfer becomes an error, so noErr means that the whole tile went through.
    if (err == noErr && count != tile_pixel_bytes) err = ioErr;
    return err;
}

}  // namespace

bool scratch_is_open() { return scratch().open; }

// Takes effect at the next opening; a file already open stays where it is. Null or an empty name
// chooses the cache folder again.
bool set_scratch_volume_name(const unsigned char* name) {
    scratch_state& s = scratch();
    if (name && name[0] > 31) return false;  // refused, never cut
    s.volume_name[0] = 0;
    if (name && name[0]) std::memcpy(s.volume_name, name, size_t(name[0]) + 1);
    return true;
}

int16_t scratch_volume() { return scratch().open ? scratch().volume : 0; }

bool open_scratch_file() {
    scratch_state& s = scratch();
    if (s.open) return true;
    load_name(s);
    // The map comes before any work on the disk, so a failure here leaves nothing to undo.
    if (!ensure_map_capacity(s, initial_map_capacity)) return false;
    s.volume = chosen_volume(s);
    delete_file(s);
    ParamBlockRec pb{};
    pb.ioParam.ioNamePtr = s.name;
    pb.ioParam.ioVRefNum = s.volume;
    if (PBCreate(&pb) < 0) return false;
    pb = ParamBlockRec{};
    pb.ioParam.ioNamePtr = s.name;
    pb.ioParam.ioVRefNum = s.volume;
    pb.ioParam.ioPermssn = fsRdWrPerm;
    if (PBOpen(&pb) < 0) {
        delete_file(s);
        return false;
    }
    s.ref = pb.ioParam.ioRefNum;
    std::memset(s.block_map, 0, size_t(s.capacity));
    // Set before the length is changed, because close_scratch_file closes and deletes the file
    // only when open is true.
    s.open = true;
    s.block_count = 1;
    s.lowest_free = 1;
    s.in_use = 0;
    if (!set_length(s, 1)) {
        close_scratch_file();
        return false;
    }
    return true;
}

void close_scratch_file() {
    scratch_state& s = scratch();
    if (s.open) {
        drop_view(s);
        ParamBlockRec pb{};
        pb.ioParam.ioRefNum = s.ref;
        PBClose(&pb);
        delete_file(s);
    }
    s.open = false;
    s.ref = 0;
    s.block_count = 0;
    s.in_use = 0;
    s.lowest_free = 1;
    if (s.block_map) std::memset(s.block_map, 0, size_t(s.capacity));
}

void forget_scratch_file() {
    close_scratch_file();
    scratch_state& s = scratch();
    if (s.block_map) DisposePtr(reinterpret_cast<Ptr>(s.block_map));
    s.block_map = nullptr;
    s.capacity = 0;
}

bool grow_scratch_file(int32_t n) {
    scratch_state& s = scratch();
    if (n < 0 || n >= scratch_block_limit) return false;
    int32_t needed = n + 1;
    if (s.open && needed <= s.block_count) return true;
    if (!open_scratch_file()) return false;
    if (needed <= s.block_count) return true;
    // The map must cover the new blocks before block_count lets the search reach them.
    if (!ensure_map_capacity(s, needed)) return false;
    if (!set_length(s, needed)) {
        // The file may have grown part of the way. The count takes in the whole blocks it now has,
        // within the map's size; the call still fails, but a later search finds the added blocks.
        int64_t length = 0;
        if (GetEOF64(s.ref, &length) == noErr) {
            int32_t real = int32_t(std::min<int64_t>(length / scratch_block_size, scratch_block_limit));
            if (real < s.block_count) real = s.block_count;  // never forget blocks in use
            if (real > s.capacity) real = s.capacity;
            s.block_count = real;
        }
        return false;
    }
    s.block_count = needed;
    return true;
}

uint64_t take_scratch_block() {
    scratch_state& s = scratch();
    for (;;) {
        if (s.open) {
            for (int32_t i = s.lowest_free; i < s.block_count; ++i) {
                if (!s.block_map[i]) {
                    s.block_map[i] = 1;
                    s.lowest_free = i + 1;
                    ++s.in_use;
                    return uint64_t(i) * uint64_t(scratch_block_size);
                }
            }
            // Nothing was free, so the next pass starts at the blocks that growth adds.
            s.lowest_free = s.block_count;
        }
        int32_t usable = s.open ? s.block_count - 1 : 0;
        // Asks for ten blocks at a time: a new file gets 11 with block 0, and the first block
        // handed out is 1, at offset 57,856.
        if (grow_scratch_file(usable + 10)) continue;
        if (!undo_free_oldest()) return 0;
    }
}

bool allocate_scratch_block(tile_map_entry* entry) {
    uint64_t offset = take_scratch_block();
    if (!offset) return false;
    // An earlier offset is replaced without freeing its block, so the entry should come without
    // one.
    entry->offset = (entry->offset & tile_no_disk_copy) | offset;
    return true;
}

// The mask drops the flag bits, so an entry's offset can be passed as it is. A block already free
// is ignored, which keeps in_use from being counted down twice.
void free_scratch_block(uint64_t offset) {
    scratch_state& s = scratch();
    uint64_t index = (offset & tile_offset_mask) / scratch_block_size;
    if (index == 0 || index >= uint64_t(s.capacity) || !s.block_map[index]) return;
    s.block_map[index] = 0;
    --s.in_use;
    // Freeing block 3 while this stands at 7 sends the next search back to 3.
    if (int32_t(index) < s.lowest_free) s.lowest_free = int32_t(index);
}

OSErr write_scratch_block(uint64_t offset, const void* pixels) {
    return transfer(offset & tile_offset_mask, const_cast<void*>(pixels), true);
}

OSErr read_scratch_block(uint64_t offset, void* pixels) {
    return transfer(offset & tile_offset_mask, pixels, false);
}

OSErr read_scratch_part(uint64_t offset, int32_t first_byte, int32_t bytes, void* out) {
    scratch_state& s = scratch();
    offset &= tile_offset_mask;
    // The last test subtracts instead of adding, so it cannot overflow: 100 bytes may start at
    // 57,500 at the latest.
    if (!s.open || offset == 0 || offset % scratch_block_size != 0 ||
        offset / scratch_block_size >= uint64_t(s.block_count) || first_byte < 0 || bytes < 0 ||
        first_byte > tile_pixel_bytes - bytes)
        return paramErr;
    const uint64_t at = offset + uint64_t(first_byte);
    if (const uint8_t* view = view_to(s, at + uint64_t(bytes))) {
        std::memcpy(out, view + at, size_t(bytes));
        return noErr;
    }
    int32_t count = bytes;
    OSErr err = FSReadAt(s.ref, int64_t(at), &count, out);
    if (err == noErr && count != bytes) err = ioErr;
    return err;
}

int32_t scratch_block_count() { return scratch().block_count; }
int32_t scratch_blocks_in_use() { return scratch().in_use; }
int32_t scratch_block_map_capacity() { return scratch().capacity; }
const unsigned char* scratch_file_name() {
    load_name(scratch());
    return scratch().name;
}
