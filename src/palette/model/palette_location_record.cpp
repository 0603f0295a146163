/*
 * Reads, writes and searches the palette-locations record, a handle holding a header followed by
 * fixed-size entries of 16-bit words in host order. Entries are found by their id and state, and
 * reach callers as palette_location structs. The word and entry accessors check no bounds, so an
 * index should first be held against location_entry_count, as find_location_entry does. A complete
 * default record can also be built here.
 */
#include "palette/model/palette_location_record.h"

#include <cstring>
#include <initializer_list>

#include "platform/core/memory.h"

namespace {

// The handle is dereferenced afresh on each access, so no pointer into the block is kept that a
// move could leave stale. The offset is not checked.
int16_t get(Handle h, Size offset) {
    int16_t v;
    std::memcpy(&v, *h + offset, 2);
    return v;
}
void put(Handle h, Size offset, int16_t v) { std::memcpy(*h + offset, &v, 2); }
void put_rect(Handle h, Size offset, const Rect& r) {
    put(h, offset, r.top);
    put(h, offset + 2, r.left);
    put(h, offset + 4, r.bottom);
    put(h, offset + 6, r.right);
}
Rect get_rect(Handle h, Size offset) { return Rect{get(h, offset), get(h, offset + 2), get(h, offset + 4), get(h, offset + 6)}; }

// The number of whole entries the record holds (its count cut to its size).
int16_t entry_count_of(Handle h) {
    if (!h || !*h || GetHandleSize(h) < palette_locations_header) return 0;
    const int16_t count = get(h, 2);
    // Integer division drops a partial last entry: a count of 10 in a record with room for 7 and a
    // half gives 7.
    const Size room = (GetHandleSize(h) - palette_locations_header) / palette_location_entry_size;
    return count < 0 ? 0 : int16_t(count < room ? count : room);
}

// Seven words fill offsets 0-13 of an entry, the rectangle 14-21, and the slots start at 22 with
// six words (12 bytes) apiece. write_entry must use the same layout.
void read_entry(Handle h, int16_t index, palette_location* e) {
    const Size at = palette_locations_header + index * palette_location_entry_size;
    e->id = get(h, at);
    e->state = get(h, at + 2);
    e->torn_off = get(h, at + 4);
    e->closed = get(h, at + 6);
    e->shown = get(h, at + 8);
    e->has_drawer = get(h, at + 10);
    e->current_state = get(h, at + 12);
    e->rect = get_rect(h, at + 14);
    for (int s = 0; s < drawer_slot_count; ++s)
        for (int k = 0; k < 6; ++k) e->slots[s][k] = get(h, at + 22 + s * 12 + k * 2);
}

void write_entry(Handle h, int16_t index, const palette_location& e) {
    const Size at = palette_locations_header + index * palette_location_entry_size;
    put(h, at, e.id);
    put(h, at + 2, e.state);
    put(h, at + 4, e.torn_off);
    put(h, at + 6, e.closed);
    put(h, at + 8, e.shown);
    put(h, at + 10, e.has_drawer);
    put(h, at + 12, e.current_state);
    put_rect(h, at + 14, e.rect);
    for (int s = 0; s < drawer_slot_count; ++s)
        for (int k = 0; k < 6; ++k) put(h, at + 22 + s * 12 + k * 2, e.slots[s][k]);
}

}  // namespace

int16_t location_entry_count(Handle h) { return entry_count_of(h); }

int16_t location_record_get(Handle h, Size offset) { return get(h, offset); }
void location_record_put(Handle h, Size offset, int16_t v) { put(h, offset, v); }
Rect location_record_rect(Handle h, Size offset) { return get_rect(h, offset); }
void location_record_put_rect(Handle h, Size offset, const Rect& r) { put_rect(h, offset, r); }
void read_location_entry(Handle h, int16_t index, palette_location* e) { read_entry(h, index, e); }
void write_location_entry(Handle h, int16_t index, const palette_location& e) { write_entry(h, index, e); }

bool find_location_entry(Handle h, int16_t id, int16_t state, palette_location* e, int16_t* index) {
    const int16_t n = entry_count_of(h);
    int16_t found = -1;
    // There is no early exit, so of two entries with the same id and state the later wins. A null
    // record gives n = 0 and is not touched.
    for (int16_t i = 0; i < n; ++i) {
        const Size at = palette_locations_header + i * palette_location_entry_size;
        if (get(h, at) == id && get(h, at + 2) == state) found = i;
    }
    // On failure neither output is written; either pointer may be null.
    if (found < 0) return false;
    if (e) read_entry(h, found, e);
    if (index) *index = found;
    return true;
}

bool palette_locations_current(Handle h) {
    // No record at all counts as current, whereas an emptied handle or a short one does not.
    if (!h) return true;
    if (!*h || GetHandleSize(h) < palette_locations_header) return false;
    if (get(h, 0) != palette_locations_stored_version) return false;
    const int16_t count = get(h, 2);
    // Extra bytes at the end are allowed. With 106-byte entries, a count of 3 needs 318 bytes
    // after the header.
    return count >= 0 && palette_locations_header + count * palette_location_entry_size <= GetHandleSize(h);
}

Handle default_palette_locations() {
    const Size size = palette_locations_header + default_location_entries * palette_location_entry_size;
    Handle h = NewHandleClear(size);
    if (!h) return nullptr;
    put(h, 0, palette_locations_default_version);
    put(h, 2, default_location_entries);
    struct row {
        int16_t id;
        bool drawer;
        std::initializer_list<int> states;
        std::initializer_list<int> drawer_states;
    };
    // Each row gives one entry for state 0 and one per listed state: 1 + 1 + 8 + 6 + 6 + 13 + 6 =
    // 41. write_entry does not check for room, so default_location_entries must cover that total
    // whenever a row changes.
    const row rows[] = {
        {1, false, {}, {}},
        {2, true, {}, {}},
        {3, false, {1, 2, 3, 4, 5, 6, 7}, {2, 3, 5}},
        {4, false, {1, 2, 3, 4, 5}, {}},
        {7, false, {1, 2, 3, 4, 5}, {2, 5}},
        {5, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}},
        {6, false, {1, 2, 3, 4, 5}, {1, 3}},
    };
    int16_t index = 0, top = 100, left = 100;
    auto add = [&](int16_t id, int16_t state, bool drawer) {
        palette_location e;
        e.id = id;
        e.state = state;
        e.shown = 1;
        // Only a palette's own entry, the one with state 0, names a current state.
        e.current_state = state == 0 ? 1 : 0;
        e.rect = Rect{top, left, int16_t(top + 100), int16_t(left + 100)};
        if (drawer) {
            e.has_drawer = 1;
            // Slots show items 1, 2, 3 and so on, and the first slot is marked highlighted,
            // matching the columns fill_slots writes.
            for (int s = 0; s < drawer_slot_count; ++s) e.slots[s][0] = int16_t(s + 1);
            e.slots[0][1] = 1;
        }
        write_entry(h, index++, e);
    };
    for (const row& r : rows) {
        add(r.id, 0, r.drawer);
        for (int s : r.states) {
            bool drawer = false;
            for (int d : r.drawer_states) drawer = drawer || d == s;
            add(r.id, int16_t(s), drawer);
        }
        // One step per palette, not per entry, so a palette's states share its rectangle: the
        // first row sits at top 100, left 100, the third at 136, 88.
        top = int16_t(top + 18);
        left = int16_t(left - 6);
    }
    return h;
}

