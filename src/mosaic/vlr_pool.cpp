/*
 * Carves reference-counted records out of large segment blocks and takes them back. Creation
 * builds a descriptor on the stack, and the growth step copies it into the first block, so the
 * pool lives inside its own memory. Allocation searches the hole rings from a remembered position
 * and adds a segment when nothing fits. Freeing finds the segment through the index in the
 * record's header and joins the bytes to a neighbouring hole where it can. The search loops need a
 * hole in every segment, which holds because an allocation always leaves part of the hole it cuts.
 */
#include "mosaic/vlr_pool.h"

#include <cstring>
#include <new>

#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "ui/alerts.h"

namespace {

constexpr int32_t round8(int32_t n) { return (n + 7) & ~7; }

// Bits are rounded up to bytes and bytes to a multiple of 4: 33 slots need 5 bytes and get 8.
int32_t bitmap_bytes(int32_t slots) { return (((slots + 7) / 8) + 3) & ~3; }

// Offsets inside a segment block: the descriptor (first block only), the segment header, the
// bitmap, the hole array, then the data area, placed 4 past a multiple of 8 so that a record
// after its 12-byte header lands on a multiple of 8.
struct block_layout {
    int32_t segment, bitmap, holes, data, size;
};

block_layout layout_for(const vlr_pool* pool, bool first) {
    block_layout l{};
    l.segment = first ? round8(int32_t(sizeof(vlr_pool))) : 0;
    l.bitmap = l.segment + round8(int32_t(sizeof(vlr_segment)));
    l.holes = l.bitmap + round8(bitmap_bytes(pool->hole_slots));
    // With data at 8k + 4, the first record starts after its 12-byte header at 8k + 16.
    l.data = round8(l.holes + pool->hole_slots * int32_t(sizeof(vlr_hole))) + 4;
    l.size = l.data + pool->data_size;
    return l;
}

// Gives the segment the next index, doubling the table from 8 entries when full. Record headers
// keep that index, so an entry must never move to another position. If no larger table can be had,
// the old one stays as it was.
bool add_to_table(vlr_pool* pool, vlr_segment* s) {
    if (pool->table_count == pool->table_capacity) {
        int32_t cap = pool->table_capacity ? pool->table_capacity * 2 : 8;
        auto** t = reinterpret_cast<vlr_segment**>(NewPtr(cap * int32_t(sizeof(vlr_segment*))));
        if (!t) return false;
        if (pool->table) {
            std::memcpy(t, pool->table, size_t(pool->table_count) * sizeof(vlr_segment*));
            DisposePtr(reinterpret_cast<Ptr>(pool->table));
        }
        pool->table = t;
        pool->table_capacity = cap;
    }
    s->index = pool->table_count;
    pool->table[pool->table_count++] = s;
    return true;
}

// Adds a segment; for the first, the descriptor moves into the block and *where names it.
bool grow_vlr_pool(vlr_pool* pool, bool first, vlr_pool** where) {
    block_layout l = layout_for(pool, first);
    if (!make_memory_available(l.size)) return false;
    Ptr block = NewPtr(l.size);
    if (!block) return false;
    auto* base = reinterpret_cast<uint8_t*>(block);
    if (first) {
        // From here on pool is the copy in the block; the table and segment pointers set below go
        // there, not into the caller's descriptor.
        pool = new (base) vlr_pool(*pool);
        *where = pool;
    }
    auto* s = new (base + l.segment) vlr_segment{};
    // Done before the ring is touched, so a failure has only the new block to give back.
    if (!add_to_table(pool, s)) {
        DisposePtr(block);
        if (first) *where = nullptr;
        return false;
    }
    s->bitmap = base + l.bitmap;
    // set_slot only turns bits on, so every slot must start out clear.
    std::memset(s->bitmap, 0, size_t(bitmap_bytes(pool->hole_slots)));
    s->holes = reinterpret_cast<vlr_hole*>(base + l.holes);
    s->owner = pool;
    s->block = block;
    s->data = base + l.data;
    if (first) {
        pool->first_segment = s;
        s->next = s->prev = s;
    } else {
        // New segments go in right after the first, so ring order differs from index order: after
        // two additions the ring runs 0, 2, 1.
        vlr_segment* f = pool->first_segment;
        s->next = f->next;
        s->prev = f;
        f->next->prev = s;
        f->next = s;
    }
    set_slot(s->bitmap, 0);
    // One hole covers the whole data area and is its own neighbour on both sides.
    s->holes[0] = vlr_hole{0, 0, pool->data_size, s->data};
    s->first_hole = 0;
    // VLRALLOC takes its segment from here after growing.
    pool->current_segment = s;
    pool->current_hole = 0;
    pool->segments_left--;
    return true;
}

// Closes the ring around slot h and releases the slot. The pool's current hole is not looked at,
// so the caller must move it if it named h. At least one other hole must remain in the ring.
void unlink_hole(vlr_segment* s, int16_t h) {
    vlr_hole& x = s->holes[h];
    s->holes[x.prev].next = x.next;
    s->holes[x.next].prev = x.prev;
    if (s->first_hole == h) s->first_hole = x.next;
    clear_slot(s->bitmap, h);
}

}  // namespace

// Slot 10 is bit 2 of byte 1.
void set_slot(uint8_t* bitmap, int16_t slot) { bitmap[slot / 8] |= uint8_t(1u << (slot % 8)); }
void clear_slot(uint8_t* bitmap, int16_t slot) { bitmap[slot / 8] &= uint8_t(~(1u << (slot % 8))); }
bool test_slot(const uint8_t* bitmap, int16_t slot) { return bitmap[slot / 8] & (1u << (slot % 8)); }

// Returns the lowest clear slot from start upward, or limit when there is none, so callers compare
// the result with limit.
int16_t first_free_slot(const uint8_t* bitmap, int16_t limit, int16_t start) {
    if (start >= limit) return start;
    for (int16_t i = start; i < limit; ++i) {
        if (bitmap[i / 8] == 0xFF) {
            // Jumps to the last slot of the byte and lets the loop step on: from 3 to 7, then 8.
            i = int16_t((i | 7));  // the whole byte is in use
            continue;
        }
        if (!test_slot(bitmap, i)) return i;
    }
    return limit;
}

vlr_pool* create_vlr_pool(int32_t data_size, int32_t hole_slots) {
    // Slot numbers are held in int16_t, hence the upper limit on hole_slots.
    if (data_size <= 0 || hole_slots <= 0 || hole_slots > 32767) return nullptr;
    vlr_pool desc{};
    desc.data_size = data_size;
    desc.hole_slots = hole_slots;
    desc.segments_left = 2147483647;
    vlr_pool* pool = nullptr;
    if (!grow_vlr_pool(&desc, true, &pool)) {
        if (desc.table) DisposePtr(reinterpret_cast<Ptr>(desc.table));
        return nullptr;
    }
    return pool;
}

void dispose_vlr_pool(vlr_pool* pool) {
    if (!pool) return;
    vlr_segment* first = pool->first_segment;
    // The next link is read before its block goes, since the segment header is inside it. The
    // first block goes last because it also holds the pool descriptor and the pointer to the
    // table.
    for (vlr_segment* s = first->next; s != first;) {
        vlr_segment* next = s->next;
        DisposePtr(static_cast<Ptr>(s->block));
        s = next;
    }
    if (pool->table) DisposePtr(reinterpret_cast<Ptr>(pool->table));
    DisposePtr(static_cast<Ptr>(first->block));
}

void* VLRALLOC(vlr_pool* pool, int32_t n) {
    if (!pool || n < 0) return nullptr;
    // The clamp keeps the rounding and the added header within int32_t.
    if (n > 0x7FFFFFF0) n = 0x7FFFFFF0;
    int32_t rounded = (n + 3) & ~3;
    int32_t total = rounded + vlr_header_size;
    // Since total stays below data_size, the single hole of a new segment always has room for the
    // record.
    if (total >= pool->data_size) {
        text_alert("Corrupt hole size in VLRALLOC");
        return nullptr;
    }
    // A hole is taken only when it keeps 16 bytes after the record.
    int32_t wanted = rounded + 28;
    vlr_segment* start = pool->current_segment;
    vlr_segment* s = start;
    int16_t h = pool->current_hole;
    int16_t found = -1;
    // Tries each segment once around the ring, the starting one from the current hole and the
    // others from their lowest. For n = 10 the rounded size is 12, the total 24 and the hole must
    // have at least 40 bytes.
    do {
        int16_t first = h;
        do {
            if (s->holes[h].size >= wanted) {
                found = h;
                break;
            }
            h = s->holes[h].next;
        } while (h != first);
        if (found >= 0) break;
        s = s->next;
        h = s->first_hole;
    } while (s != start);
    if (found < 0) {
        if (pool->segments_left <= 0) return nullptr;
        if (!grow_vlr_pool(pool, false, nullptr)) return nullptr;
        s = pool->current_segment;
        // The new segment's hole is used without the size test of the search.
        found = s->first_hole;
    }
    vlr_hole& hole = s->holes[found];
    auto* hdr = reinterpret_cast<vlr_header*>(hole.address);
    // The record is cut from the front, so the hole keeps its slot and its place in address order.
    // A 100-byte hole giving up 24 bytes starts 24 higher with 76 left.
    hole.address += total;
    hole.size -= total;
    pool->current_segment = s;
    pool->current_hole = hole.prev;
    hdr->ref_count = 1;
    hdr->total = total;
    hdr->segment = s->index;
    return reinterpret_cast<uint8_t*>(hdr) + vlr_header_size;
}

void* vlr_alloc_aligned(vlr_pool* pool, int32_t n) {
    if (n < 0) return nullptr;
    int32_t rounded = (n + 3) & ~3;
    // For n = 8 the total would be 20, so the request becomes 12 and the total 24.
    if ((rounded + vlr_header_size) % 8) rounded += 4;
    return VLRALLOC(pool, rounded);
}

void VLRFREE(vlr_pool* pool, void* record) {
    if (!pool || !record) return;
    auto* hdr = reinterpret_cast<vlr_header*>(static_cast<uint8_t*>(record) - vlr_header_size);
    int32_t idx = hdr->segment;
    vlr_segment* s = idx >= 0 && idx < pool->table_count ? pool->table[idx] : nullptr;
    auto* at = reinterpret_cast<uint8_t*>(hdr);
    // The header is believed only if its segment belongs to this pool and the whole record lies
    // inside that segment's data area. Otherwise nothing is changed.
    if (!s || s->owner != pool || at < s->data || at >= s->data + pool->data_size ||
        hdr->total < vlr_header_size || hdr->total > s->data + pool->data_size - at || hdr->ref_count <= 0) {
        text_alert("Bad Table Address in VLRFREE");
        return;
    }
    if (--hdr->ref_count > 0) return;
    int32_t total = hdr->total;
    hdr->ref_count = 0;  // a second free of the same record is refused above
    uint8_t* end = at + total;
    int16_t following = -1;
    int16_t h = s->first_hole;
    // Holes are visited from the lowest address up, until one ends exactly where the record begins
    // or one lies beyond it.
    do {
        vlr_hole& x = s->holes[h];
        if (x.address >= end) {
            following = h;
            break;
        }
        if (x.address + x.size == at) {
            x.size += total;
            int16_t nx = x.next;
            // The last hole's next is the first one again, so the wrap is excluded. With holes at
            // 0-100 and 140-200, freeing 100-140 leaves a single hole of 200.
            if (nx != s->first_hole && s->holes[nx].address == end) {
                x.size += s->holes[nx].size;
                unlink_hole(s, nx);
                // The next search starts at the current hole, which must not be a released slot.
                if (pool->current_segment == s && pool->current_hole == nx) pool->current_hole = h;
            }
            return;
        }
        h = x.next;
    } while (h != s->first_hole);
    if (following >= 0 && s->holes[following].address == end) {
        // The hole grows downward over the record; no other hole lies between, so the ring order
        // stands.
        s->holes[following].address -= total;
        s->holes[following].size += total;
        return;
    }
    int16_t slot = first_free_slot(s->bitmap, int16_t(pool->hole_slots), 0);
    if (slot >= pool->hole_slots) return;  // stays unusable for the life of the pool
    set_slot(s->bitmap, slot);
    vlr_hole& nh = s->holes[slot];
    nh.address = at;
    nh.size = total;
    // Linking in front of the first hole puts the new one at the end of the ring, where the
    // highest address belongs.
    int16_t before = following >= 0 ? following : s->first_hole;  // after the last = before the first
    nh.next = before;
    nh.prev = s->holes[before].prev;
    s->holes[nh.prev].next = slot;
    s->holes[before].prev = slot;
    // Only a hole below the old first one takes over as the start of the ring.
    if (following >= 0 && following == s->first_hole) s->first_hole = slot;
}

int32_t vlr_hole_count(const vlr_segment* s) {
    int32_t n = 0;
    int16_t h = s->first_hole;
    do {
        ++n;
        h = s->holes[h].next;
    } while (h != s->first_hole);
    return n;
}

int32_t vlr_segment_count(const vlr_pool* pool) { return pool ? pool->table_count : 0; }
