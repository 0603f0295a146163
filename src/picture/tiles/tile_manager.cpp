/*
 * Shares a limited pool of tile buffers among the tile maps and pages tiles to and from the
 * scratch file. The buffers hang in one linked list: released ones go to the head and used ones to
 * the tail, so a search from the head meets a free buffer or the one longest unused. access_tile
 * touches a buffer that is already bound, or has load_tile get one, bind it to the map entry and
 * read its block. Entry and buffer point at each other, and both links must be set and cleared
 * together. The pool starts itself on first use.
 */
#include "picture/tiles/tile_manager.h"

#include <algorithm>
#include <cstring>

#include "picture/tiles/picture.h"
#include "picture/tiles/scratch_file.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "platform/text/strings.h"
#include "ui/alerts.h"
#include "ui/text_files.h"
#include "ui/current_document.h"

namespace {

constexpr int32_t buffer_bytes = tile_buffer_size;

struct tile_manager_state {
    bool started = false;
    int32_t pool_count = 0;
    // Limits growth only; a pool already larger shrinks when memory is released.
    int32_t pool_cap = 0;
    int32_t memory_count = 0;
    int32_t half_count = 0;
    // Free memory in bytes that growing the pool must leave, and that restore_memory_reserve tries
    // to win back.
    int32_t reserve = 200000;
    // This and pinned_count follow the buffers' flags. Code that changes the free or pinned flag
    // must change the count with it.
    int32_t free_count = 0;
    int32_t pinned_count = 0;
    // Starts at 1 because stamp 0 marks a free buffer.
    uint32_t stamp_counter = 1;
    Handle head = nullptr;  // free buffers, then bound ones by last use
    Handle tail = nullptr;
    bool minimum_override = false;
    bool half_memory = false;
    // Stays set from a failed transfer until it is reported. io_error_told holds back further
    // alerts until a transfer succeeds.
    bool io_error = false;
    bool io_error_told = false;
};

tile_manager_state& pool() {
    static tile_manager_state s;
    return s;
}

// The buffer must be in the list: one without neighbours is taken for both head and tail, and
// unlinking it would empty the list.
void unlink(Handle h) {
    tile_manager_state& s = pool();
    tile_header* t = tile_head(h);
    if (t->prev) tile_head(t->prev)->next = t->next; else s.head = t->next;
    if (t->next) tile_head(t->next)->prev = t->prev; else s.tail = t->prev;
    t->next = t->prev = nullptr;
}

void append_tail(Handle h) {
    tile_manager_state& s = pool();
    tile_header* t = tile_head(h);
    t->prev = s.tail;
    t->next = nullptr;
    if (s.tail) tile_head(s.tail)->next = h; else s.head = h;
    s.tail = h;
}

// Searches start at the head, so a buffer put here is the next to be reused.
void insert_head(Handle h) {
    tile_manager_state& s = pool();
    tile_header* t = tile_head(h);
    t->next = s.head;
    t->prev = nullptr;
    if (s.head) tile_head(s.head)->prev = h; else s.tail = h;
    s.head = h;
}

// Makes a buffer free (flags 1, stamp 0); its entry is the caller's business.
void init_free(Handle h) {
    tile_header* t = tile_head(h);
    // The old flags are tested before they are overwritten, so freeing a free buffer does not
    // count it twice. Its place in the list stays the same.
    if (!(t->flags & tile_free)) ++pool().free_count;
    if (t->flags & tile_pinned) --pool().pinned_count;
    t->entry = nullptr;
    t->flags = tile_free;
    t->stamp = 0;
    t->map = nullptr;
    t->rect = Rect{};
}

// A tile never stored reads as zero: its new buffer is cleared unless the caller fills it.
void bind(Handle h, tile_map* map, tile_map_entry* entry, int32_t column, int32_t row, bool clear = true) {
    tile_header* t = tile_head(h);
    if (t->flags & tile_free) --pool().free_count;
    if (t->flags & tile_pinned) --pool().pinned_count;
    // Read before the flags are reset below. A buffer known to be all zero is not cleared again.
    const bool zeroed = (t->flags & tile_zeroed) != 0;
    entry->buffer = h;
    t->entry = entry;
    t->flags = 0;
    t->map = map;
    t->stamp = pool().stamp_counter++;
    // With a tile side of 120, column 2 and row 1 give top 120, left 240, bottom 240 and right
    // 360.
    t->rect.top = int16_t(row * tile_side);
    t->rect.left = int16_t(column * tile_side);
    t->rect.bottom = int16_t(t->rect.top + tile_side);
    t->rect.right = int16_t(t->rect.left + tile_side);
    if (clear && !zeroed && (!entry_has_disk_copy(*entry) || entry_block_offset(*entry) == 0))
        std::memset(tile_data(h), 0, tile_pixel_bytes);
}

Handle new_pool_buffer() {
    Handle h = NewHandle(buffer_bytes);
    if (!h) return nullptr;
    tile_header* t = tile_head(h);
    *t = tile_header{};
    t->flags = 0;      // counted as free by init_free
    init_free(h);
    append_tail(h);
    ++pool().pool_count;
    return h;
}

// Does not touch the map entry: whoever disposes of a bound buffer must also clear the entry's
// link to it.
void dispose_pool_buffer(Handle h) {
    tile_header* t = tile_head(h);
    if (t->flags & tile_free) --pool().free_count;
    if (t->flags & tile_pinned) --pool().pinned_count;
    unlink(h);
    DisposeHandle(h);
    --pool().pool_count;
}

void note_io(OSErr err) {
    tile_manager_state& s = pool();
    if (err == noErr) {
        s.io_error_told = false;
    } else {
        s.io_error = true;
    }
}

// Writes a bound buffer to its entry's block (assigning one); true on success. Finding room
// for a block may give up old undo records, this tile's own among them: the buffer then comes
// back free and there is nothing left to write.
bool write_buffer(Handle h) {
    tile_map_entry* e = tile_head(h)->entry;
    if (entry_block_offset(*e) == 0) {
        uint64_t block = take_scratch_block();
        if (tile_head(h)->flags & tile_free) {
            // The tile this block was meant for is gone, so the block goes back.
            if (block) free_scratch_block(block);
            return true;
        }
        if (!block) {
            note_io(dskFulErr);
            return false;
        }
        e->offset = (e->offset & tile_no_disk_copy) | block;
    }
    OSErr err = write_scratch_block(entry_block_offset(*e), tile_data(h));
    note_io(err);
    if (err != noErr) return false;
    // The no-disk-copy bit is cleared only now that the block holds the pixels. After a failed
    // write the buffer stays dirty, so they are still due to be written.
    e->offset &= tile_offset_mask;
    tile_head(h)->flags &= ~tile_dirty;
    return true;
}

// Takes a bound buffer from its entry, writing it first when dirty. False (the tile stays in
// memory, bound and dirty) when the write fails.
bool page_out(Handle h) {
    tile_header* t = tile_head(h);
    if (t->flags & tile_dirty) {
        if (!write_buffer(h) && !write_buffer(h)) return false;  // one retry
        // The buffer is already free and its entry pointer null, so the lines below must not run.
        if (tile_head(h)->flags & tile_free) return true;        // its map went meanwhile
    }
    t->entry->buffer = nullptr;
    init_free(h);
    return true;
}

int32_t minimum_pool_for(picture* p) {
    if (pool().minimum_override) return 1;
    if (!p) return 8;
    // Two rows of tiles and one more, but at least eight: 10 tiles across give 21, while 3 give 7,
    // raised to 8.
    return std::max<int32_t>(8, 2 * p->canvas.across + 1);
}

}  // namespace

bool init_tile_manager() {
    tile_manager_state& s = pool();
    // The old buffers must go first, as resetting the state would lose the list that leads to
    // them.
    if (s.started) shutdown_tile_manager();
    bool half = s.half_memory;
    s = tile_manager_state{};
    s.half_memory = half;
    s.started = true;
    set_text_memory_keeper({tile_memory_releasable, make_memory_available});
    int32_t n = FreeMem() / buffer_bytes;
    s.memory_count = n;
    s.half_count = n / 2;
    // At least eight where memory allows: 100 buffers give 50, 10 give 8 and 5 give 5.
    if (s.half_count < 8) s.half_count = n < 8 ? n : 8;
    s.pool_cap = s.half_memory ? s.half_count : n;
    if (FreeMem() / buffer_bytes >= 80) s.reserve = 500000;
    // Only a first stock; get_tile_buffer adds more on demand, up to the cap.
    for (int i = 0; i < 30 && s.pool_count < s.pool_cap; ++i)
        if (!new_pool_buffer()) break;
    // Gives buffers back until the reserve is free. The start fails once fewer than eight are
    // left.
    while (FreeMem() < s.reserve) {
        if (s.pool_count < 8 || !s.head) {
            message_alert(67);
            return false;
        }
        dispose_pool_buffer(s.head);
    }
    return true;
}

void shutdown_tile_manager() {
    tile_manager_state& s = pool();
    while (s.head) {
        Handle h = s.head;
        tile_header* t = tile_head(h);
        // Maps may outlive the pool, so their links are cleared before the buffers go. Dirty
        // pixels are dropped, not written.
        if (t->entry) t->entry->buffer = nullptr;
        dispose_pool_buffer(h);
    }
    forget_scratch_file();
    bool half = s.half_memory;
    s = tile_manager_state{};
    s.half_memory = half;
}

// Returns a buffer flagged free at the tail of the list, or null. A free one at the front is taken
// first, then a new one when cap and reserve allow, then the unpinned one longest unused, which
// needs the scratch file open. The caller has to bind it or dispose of it.
Handle get_tile_buffer(bool may_grow) {
    tile_manager_state& s = pool();
    if (!s.started) init_tile_manager();
    Handle candidate = nullptr;
    for (Handle h = s.head; h; h = tile_head(h)->next) {
        if (!(tile_head(h)->flags & tile_pinned)) {
            candidate = h;
            break;
        }
    }
    // Stamp 0 means that the candidate is free, so the pool grows only when the first unpinned
    // buffer is in use.
    if (may_grow && (!candidate || tile_head(candidate)->stamp != 0) && s.pool_count < s.pool_cap &&
        FreeMem() > s.reserve) {
        if (Handle fresh = new_pool_buffer()) return fresh;
    }
    if (!candidate) return nullptr;
    if (!(tile_head(candidate)->flags & tile_free)) {
        if (!scratch_is_open()) return nullptr;
        // A dirty victim whose write fails (twice) stays in memory and moves to the tail as if
        // used; after three such victims only buffers that need no write are taken.
        int failures = 0;
        Handle h = candidate;
        candidate = nullptr;
        // The step count ends the walk: victims that fail move to the tail and could otherwise be
        // met again and again.
        for (int32_t steps = s.pool_count; h && steps > 0; --steps) {
            // Saved now, because touch_tile may move h to the tail, where it has no next.
            Handle next = tile_head(h)->next;
            uint32_t f = tile_head(h)->flags;
            if (!(f & tile_pinned)) {
                if (f & tile_free) {
                    candidate = h;
                    break;
                }
                if (!(f & tile_dirty) || failures < 3) {
                    if (page_out(h)) {
                        candidate = h;
                        break;
                    }
                    ++failures;
                    touch_tile(h);
                    if (!next) next = s.head;
                }
            }
            h = next;
        }
        if (!candidate) return nullptr;
    }
    // At the tail its place agrees with the new stamp that bind gives it.
    unlink(candidate);
    append_tail(candidate);
    return candidate;
}

Handle load_tile(tile_map* map, int32_t column, int32_t row) {
    if (!map || !map->entries || column < 0 || column >= map->across || row < 0 ||
        row >= map->down) {
        text_alert("Tiles: bad argument to load_tile");
        return nullptr;
    }
    tile_map_entry* e = map_entry(map, column, row);
    if (e->buffer) {
        touch_tile(e->buffer);
        return e->buffer;
    }
    Handle h = get_tile_buffer(true);
    if (!h) {
        text_alert("Tiles: Out of Tiles");
        return nullptr;
    }
    bind(h, map, e, column, row);
    // Without a stored copy the tile is new, and bind has already seen to it that it reads as
    // zero.
    if (entry_has_disk_copy(*e) && entry_block_offset(*e) != 0) {
        OSErr err = read_scratch_block(entry_block_offset(*e), tile_data(h));
        note_io(err);
        if (err != noErr) {
            // Undoes the binding, so that a buffer without valid pixels is not taken for the tile.
            // The entry keeps its block, and a later call can try the read again.
            e->buffer = nullptr;
            init_free(h);
            unlink(h);
            insert_head(h);
            return nullptr;
        }
    }
    return h;
}

// Unlike load_tile this reads nothing from disk and shows no alert of its own. For a tile with a
// stored copy the buffer holds whatever was in it before, so the caller must fill it.
Handle new_tile_buffer(tile_map* map, int32_t column, int32_t row) {
    if (!map || !map->entries || column < 0 || column >= map->across || row < 0 ||
        row >= map->down)
        return nullptr;
    tile_map_entry* e = map_entry(map, column, row);
    if (e->buffer) return e->buffer;
    Handle h = get_tile_buffer(true);
    if (!h) return nullptr;
    bind(h, map, e, column, row);
    return h;
}

// Refuses a tile that already has pixels in memory or on disk. The buffer comes uncleared, so the
// caller must write all of it.
Handle bind_tile_for_filling(tile_map* map, int32_t column, int32_t row) {
    if (!map || !map->entries || column < 0 || column >= map->across || row < 0 || row >= map->down) return nullptr;
    tile_map_entry* e = map_entry(map, column, row);
    if (e->buffer || (entry_has_disk_copy(*e) && entry_block_offset(*e) != 0)) return nullptr;
    Handle h = get_tile_buffer(true);
    if (!h) return nullptr;
    bind(h, map, e, column, row, false);
    return h;
}

Handle access_tile(tile_map* map, int32_t column, int32_t row) {
    if (map && map->entries && column >= 0 && column < map->across && row >= 0 &&
        row < map->down) {
        Handle h = map_entry(map, column, row)->buffer;
        if (h) {
            touch_tile(h);
            return h;
        }
    }
    // Bad coordinates also end up here, where load_tile shows the alert and returns null.
    return load_tile(map, column, row);
}

// For bound buffers: a free one would lose the stamp 0 by which get_tile_buffer knows it.
void touch_tile(Handle buffer) {
    tile_header* t = tile_head(buffer);
    t->stamp = pool().stamp_counter++;
    if (pool().tail != buffer) {
        unlink(buffer);
        append_tail(buffer);
    }
}

// Has the effect of touching each buffer in turn. When they already stand one after another in the
// list, the whole chain moves at once by changing a few links.
void touch_tiles(const Handle* buffers, int32_t n) {
    if (n <= 0) return;
    tile_manager_state& s = pool();
    for (int32_t i = 0; i + 1 < n; ++i) {
        if (tile_head(buffers[i])->next != buffers[i + 1]) {
            for (int32_t k = 0; k < n; ++k) touch_tile(buffers[k]);
            return;
        }
    }
    for (int32_t i = 0; i < n; ++i) tile_head(buffers[i])->stamp = s.stamp_counter++;
    const Handle first = buffers[0], last = buffers[n - 1];
    if (s.tail == last) return;
    tile_header* f = tile_head(first);
    tile_header* l = tile_head(last);
    // The chain is cut out and hung behind the tail: from A B C D E, moving B C gives A D E B C.
    // The last one is not the tail here, so l->next is not null.
    if (f->prev) tile_head(f->prev)->next = l->next; else s.head = l->next;
    tile_head(l->next)->prev = f->prev;
    f->prev = s.tail;
    l->next = nullptr;
    tile_head(s.tail)->next = first;
    s.tail = last;
}

// Leaves the pool and its order alone. An entry without a block gives paramErr, which is noted as
// an I/O error, so callers test for a stored copy first.
bool read_tile_part(const tile_map_entry* entry, int32_t pixel_index, int32_t count, uint32_t* out) {
    OSErr err = read_scratch_part(entry_block_offset(*entry), pixel_index * 4, count * 4, out);
    note_io(err);
    return err == noErr;
}

// Pins do not nest: one unpin_tile undoes several calls.
void pin_tile(Handle buffer) {
    tile_header* t = tile_head(buffer);
    if (!(t->flags & tile_pinned)) {
        t->flags |= tile_pinned;
        ++pool().pinned_count;
    }
}

void unpin_tile(Handle buffer) {
    tile_header* t = tile_head(buffer);
    if (t->flags & tile_pinned) {
        t->flags &= ~tile_pinned;
        --pool().pinned_count;
    }
}

// Mode 0 makes the entries only. While the scratch file is closed, mode 3 asks just for enough
// free buffers in the pool and the other modes bind one to each tile at once. When that fails, or
// the file is already open, the map is paged.
bool init_tile_map(tile_map* map, picture* owner, int32_t width, int32_t height, int mode) {
    if (!map) return false;
    *map = tile_map{};
    if (width < 0 || height < 0 || width > 32767 || height > 32767) return false;
    if (!pool().started) init_tile_manager();
    map->owner = owner;
    // Rounds up: with a tile side of 120, a width of 121 needs two tiles.
    map->across = (width + tile_side - 1) / tile_side;
    map->down = (height + tile_side - 1) / tile_side;
    int64_t count = int64_t(map->across) * map->down;
    // An empty map is a success with null entries, which the functions taking a map test for.
    if (count == 0) return true;
    Ptr block = NewPtr(Size(count * int64_t(sizeof(tile_map_entry))));
    if (!block) {
        *map = tile_map{};
        return false;
    }
    map->entries = reinterpret_cast<tile_map_entry*>(block);
    for (int64_t i = 0; i < count; ++i) map->entries[i] = tile_map_entry{};
    if (mode == 0) return true;
    if (mode == 3 && !scratch_is_open()) {
        tile_manager_state& s = pool();
        while (s.free_count < count && s.pool_count < s.pool_cap && FreeMem() > s.reserve)
            if (!new_pool_buffer()) break;
        if (s.free_count >= count) return true;
    } else if (!scratch_is_open()) {
        bool all = true;
        for (int32_t r = 0; r < map->down && all; ++r)
            for (int32_t c = 0; c < map->across && all; ++c)
                if (!new_tile_buffer(map, c, r)) all = false;
        if (all) return true;
        // The tiles did not all fit, so their buffers are given back before paging takes over. No
        // block is lost by resetting the entries, as the file is not open yet.
        for (int64_t i = 0; i < count; ++i) {
            if (map->entries[i].buffer) dispose_pool_buffer(map->entries[i].buffer);
            map->entries[i] = tile_map_entry{};
        }
    }
    // Paging: tiles come into memory on first use, reading as zero until written; blocks are
    // given out as tiles are written to the file.
    while (!open_scratch_file()) {
        // Giving up a record may free what the opening lacked, so it is tried again until no
        // record is left.
        if (!undo_free_oldest()) {
            dispose_tile_map(map);
            return false;
        }
    }
    return true;
}

// Discards the tile: dirty pixels are not written, and both the buffer and the block become free.
void release_map_entry(tile_map_entry* e) {
    if (e->buffer) {
        Handle h = e->buffer;
        init_free(h);
        unlink(h);
        insert_head(h);
    }
    if (entry_block_offset(*e)) free_scratch_block(e->offset);
    *e = tile_map_entry{};
}

void release_zero_map_entry(tile_map_entry* e) {
    Handle h = e->buffer;
    release_map_entry(e);
    // The caller answers for the pixels being all zero; the mark spares bind the clearing. It is
    // set last because init_free overwrites the flags.
    if (h) tile_head(h)->flags |= tile_zeroed;
}

void release_map_tiles(tile_map* map) {
    if (!map || !map->entries) return;
    int64_t count = int64_t(map->across) * map->down;
    for (int64_t i = 0; i < count; ++i) release_map_entry(&map->entries[i]);
}

void dispose_tile_map(tile_map* map) {
    if (!map || !map->entries) return;
    release_map_tiles(map);
    DisposePtr(reinterpret_cast<Ptr>(map->entries));
    // Null entries mark the map as disposed, so a second call does nothing.
    map->entries = nullptr;
}

void clear_tile_map(tile_map* map) {
    if (!map || !map->entries) return;
    int64_t count = int64_t(map->across) * map->down;
    for (int64_t i = 0; i < count; ++i) {
        tile_map_entry& e = map->entries[i];
        if (e.buffer) {
            std::memset(tile_data(e.buffer), 0, tile_pixel_bytes);
            // Zeros need no write: once the buffer is reused, the bit set below makes the tile
            // read as zero again.
            tile_head(e.buffer)->flags &= ~tile_dirty;
            // The lowest stamp a bound buffer can have; 0 would make it look free.
            tile_head(e.buffer)->stamp = 1;
        }
        e.offset |= tile_no_disk_copy;
    }
}

void set_tile_map_owner(tile_map* map, picture* owner) {
    if (!map) return;
    map->owner = owner;
    if (!map->entries) return;
    int64_t count = int64_t(map->across) * map->down;
    // The buffers point back at the map itself, so this also mends those links when the map has
    // come to lie at another address.
    for (int64_t i = 0; i < count; ++i)
        if (map->entries[i].buffer) tile_head(map->entries[i].buffer)->map = map;
}

// A sparse map counts only its tiles in memory, others count all their tiles.
int32_t count_map_tiles(const tile_map* map) {
    if (!map || !map->entries) return 0;
    int64_t count = int64_t(map->across) * map->down;
    if (!map->sparse) return int32_t(count);
    int32_t n = 0;
    for (int64_t i = 0; i < count; ++i)
        if (map->entries[i].buffer) ++n;
    return n;
}

// Without a picture only free buffers beyond five count. With one, each buffer above its minimum
// does, since bound ones can be paged out. The result may be negative.
int32_t tile_memory_releasable_for(picture* p) {
    tile_manager_state& s = pool();
    if (!p) return (s.free_count - 5) * buffer_bytes;
    return (s.pool_count - minimum_pool_for(p)) * buffer_bytes;
}

int32_t tile_memory_releasable() { return tile_memory_releasable_for(current_picture); }

// Works in whole buffers, so a request for one byte gives back a full buffer. The result is the
// number of bytes freed and may fall short of n; a negative n comes straight back.
int32_t release_tile_memory_for(picture* p, int32_t n) {
    tile_manager_state& s = pool();
    if (n < 0) return n;
    int32_t k = int32_t((int64_t(n) + buffer_bytes - 1) / buffer_bytes);
    // Bound buffers can be given up only when there is a file to page them to.
    if (!scratch_is_open() && s.free_count < k) open_scratch_file();
    int32_t minimum = p ? minimum_pool_for(p) : (s.minimum_override ? 1 : 8);
    int32_t freed = 0;
    for (int32_t i = 0; i < k && s.pool_count > minimum; ++i) {
        Handle h = get_tile_buffer(false);
        if (!h) break;
        dispose_pool_buffer(h);
        freed += buffer_bytes;
    }
    return freed;
}

int32_t release_tile_memory(int32_t n) { return release_tile_memory_for(nullptr, n); }

bool make_memory_available(int32_t n) {
    // Keeps 100,000 bytes beyond the request: n = 50,000 with 120,000 free leaves a shortfall of
    // 30,000.
    int64_t shortfall = int64_t(n) - FreeMem() + 100000;
    if (shortfall < 1) return true;
    if (shortfall > 0x7FFFFFFF) return false;
    // A gap of up to 64,000 bytes is let pass. Beyond that memory is purged, the shortfall
    // measured anew and only 32,000 allowed.
    if (tile_memory_releasable() < shortfall - 64000) {
        PurgeMem(0x800000);
        shortfall = int64_t(n) - FreeMem() + 100000;
        if (shortfall < 1) return true;
        if (tile_memory_releasable() < shortfall - 32000) return false;
    }
    // The amount freed is not checked, so true means that the release was tried.
    release_tile_memory(int32_t(shortfall));
    return true;
}

void restore_memory_reserve() {
    // Buffers written now are clean and can be given up below without a write each.
    if (current_picture) write_back_map_tiles(&current_picture->canvas);
    while (FreeMem() < pool().reserve) {
        // One byte rounds up to one buffer, so memory is measured again after each. Zero means
        // that no more can go, and ends the loop.
        if (release_tile_memory(1) <= 0) break;
    }
}

void compact_and_restore_reserve() {
    Size grow = 0;
    MaxMem(&grow);
    restore_memory_reserve();
}

void shrink_tile_pool() {
    tile_manager_state& s = pool();
    int32_t half = int32_t(int64_t(s.pool_count) * buffer_bytes / 2);
    int32_t spare = (s.free_count - 1) * buffer_bytes;
    // If free buffers alone yield 2 MB, only they are asked for. Otherwise half the pool goes,
    // which may page tiles out; if no file can be opened for that, the request stays at the spare
    // ones. A negative want releases nothing.
    int32_t want = std::min(half, spare);
    if (want >= 2097152) {
        release_tile_memory(want);
    } else if (!scratch_is_open() && !open_scratch_file()) {
        release_tile_memory(want);
    } else {
        release_tile_memory(half);
    }
}

void reserve_tile_buffers(int32_t n) {
    tile_manager_state& s = pool();
    // Leaves eight buffers of the pool out of the count and stays within the array below.
    int32_t k = std::min(n, std::min<int32_t>(s.pool_count - 8, 273));
    // A single buffer needs no reserving, since the load takes it just as well.
    if (k < 2) return;
    Handle taken[273];
    int32_t got = 0;
    while (got < k) {
        Handle h = get_tile_buffer(true);
        if (!h) break;
        // Pinned so that the next call does not hand out the same buffer again.
        pin_tile(h);
        taken[got++] = h;
    }
    for (int32_t i = 0; i < got; ++i) {
        unpin_tile(taken[i]);
        unlink(taken[i]);
        insert_head(taken[i]);  // free buffers are taken first
    }
}

bool write_back_one_tile() {
    if (!scratch_is_open()) return false;
    // Goes from the head, so the dirty tile longest unused is written first.
    for (Handle h = pool().head; h; h = tile_head(h)->next) {
        if (tile_head(h)->flags & tile_dirty) return write_buffer(h);
    }
    return false;
}

void write_back_map_tiles(tile_map* map) {
    if (!map || !map->entries || !scratch_is_open()) return;
    // When the pool has more buffers than the map has tiles, the map can stay in memory and
    // nothing is written.
    if (pool().pool_count > count_map_tiles(map)) return;
    int64_t count = int64_t(map->across) * map->down;
    // The map's dirty buffers, written in file order (in map order when there is no room to
    // sort them).
    int32_t n = 0;
    for (int64_t i = 0; i < count; ++i) {
        Handle h = map->entries[i].buffer;
        if (!h) continue;
        // write_buffer follows the buffer's own link, so a wrong one would send the pixels to
        // another tile's block.
        if (tile_head(h)->entry != &map->entries[i]) {
            text_alert("Tiles: bad tile links");
            return;
        }
        if (!(tile_head(h)->flags & tile_dirty)) continue;
        // Each dirty tile needs its block before the sort, which goes by block offset.
        if (entry_block_offset(map->entries[i]) == 0 && !allocate_scratch_block(&map->entries[i])) {
            note_io(dskFulErr);
            return;
        }
        ++n;
    }
    if (n == 0) return;
    auto* dirty = reinterpret_cast<Handle*>(NewPtr(Size(n * sizeof(Handle))));
    if (!dirty) {
        for (int64_t i = 0; i < count; ++i) {
            Handle h = map->entries[i].buffer;
            if (h && (tile_head(h)->flags & tile_dirty) && !write_buffer(h)) return;
        }
        return;
    }
    int32_t k = 0;
    for (int64_t i = 0; i < count && k < n; ++i) {
        Handle h = map->entries[i].buffer;
        if (h && (tile_head(h)->flags & tile_dirty)) dirty[k++] = h;
    }
    std::sort(dirty, dirty + k, [](Handle a, Handle b) {
        return entry_block_offset(*tile_head(a)->entry) < entry_block_offset(*tile_head(b)->entry);
    });
    // The first failure ends the run; the remaining tiles stay dirty and can be written later.
    for (int32_t i = 0; i < k; ++i)
        if (!write_buffer(dirty[i])) break;
    DisposePtr(reinterpret_cast<Ptr>(dirty));
}

bool tile_io_error() { return pool().io_error; }

void report_tile_io_error() {
    tile_manager_state& s = pool();
    if (!s.io_error) return;
    // Cleared even when no alert follows, so one failure is reported once at most.
    s.io_error = false;
    if (s.io_error_told) return;
    s.io_error_told = true;
    message_alert(75);
}

tile_pool_info tile_pool_state() {
    const tile_manager_state& s = pool();
    return {s.pool_count, s.pool_cap, s.memory_count, s.half_count, s.reserve, s.free_count,
            s.pinned_count};
}

void set_tile_minimum_override(bool on) { pool().minimum_override = on; }
bool tile_minimum_override() { return pool().minimum_override; }

void set_tile_half_memory(bool on) {
    tile_manager_state& s = pool();
    if (s.half_memory == on) return;
    s.half_memory = on;
    // Before the start only the setting is stored; init_tile_manager picks the cap from it.
    if (!s.started) return;
    if (on) {
        s.pool_cap = s.half_count;
        // Asks back the difference between the two caps: with 100 and 50, the bytes of 50 buffers.
        // The release stops at the pool's minimum.
        release_tile_memory((s.memory_count - s.half_count) * buffer_bytes);
    } else {
        // Only the cap rises here; the pool grows later as tiles are asked for.
        s.pool_cap = s.memory_count;
        restore_memory_reserve();
    }
}

uint32_t tile_stamp_counter() { return pool().stamp_counter; }

void show_tile_statistics() {
    tile_manager_state& s = pool();
    // Taken before the trial growth, so the alert shows the pool's present size. The free count
    // below is taken after it and includes the buffers that could still be added.
    int32_t count = s.pool_count;
    // Grow as far as cap and reserve allow; the grown buffers sit at the tail.
    int32_t grown = 0;
    while (s.pool_count < s.pool_cap && FreeMem() > s.reserve) {
        if (!new_pool_buffer()) break;
        ++grown;
    }
    int32_t free_count = s.free_count;
    // New buffers were appended at the tail, so taking as many from there restores the pool.
    for (; grown > 0 && s.tail; --grown) dispose_pool_buffer(s.tail);
    Str255 a, b, c, d;
    NumToString(count, a);
    NumToString(free_count, b);
    // Blocks in use plus bound buffers; a tile that has both is counted twice.
    NumToString(scratch_blocks_in_use() + (s.pool_count - s.free_count), c);
    NumToString(FreeMem() / 1024, d);
    ParamText(a, b, c, d);
    note_alert_centered(109);
}
