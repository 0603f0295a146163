// Packed palettes ('T3PA') and palette-locations records ('PLOC') over arbitrary bytes: the
// check refuses what it cannot walk, and what it accepts decodes record by record to the end.
#include <cstdlib>
#include <cstring>

#include "palette/model/palette_bytes.h"
#include "palette/model/palette_location_record.h"
#include "platform/core/memory.h"

namespace {

// Tests that what the packed palette check accepts can really be decoded, and that location
// records of any content can be walked. The lowest bit of the first byte picks the path, and the
// remaining bytes are the record. Palette decoding passes one reader along, so each list has to be
// consumed in stored order, groups, drawer, then objects, for the next part to start in the right
// place.
bool decode_lists(be::Reader& in, const stored_counts& c) {
    for (int16_t i = 0; i < c.groups; ++i) {
        radio_group g;
        if (!swap_radio_group(in, &g)) return false;
    }
    if (c.has_drawer) {
        drawer_record d;
        stored_counts dc;
        if (!swap_drawer_record(in, &d, &dc)) return false;
        for (int16_t i = 0; i < dc.items; ++i) {
            drawer_item item;
            if (!swap_drawer_item(in, &item)) return false;
        }
    }
    for (int16_t i = 0; i < c.objects; ++i) {
        palette_object o;
        // The kind is peeked at offset 10 to learn the record's size, so a whole header must be
        // present first.
        if (!in.has(stored_header_size)) return false;
        const size_t size = size_t(kind_stored_size(be::get16(in.here() + 10)));
        be::Reader record(in.here(), size);
        // The outer reader steps over the whole record before the inner one, limited to that size,
        // is decoded; a record running past the end fails here without being read.
        if (!in.skip(size) || !swap_palette_object(record, &o)) return false;
    }
    return true;
}

void palette(const uint8_t* data, size_t size) {
    const char* error = nullptr;
    if (!check_packed_palette(data, size, &error)) {
        // A refusal must come with a reason, so one without a message counts as a failure.
        if (!error) std::abort();
        return;
    }
    be::Reader in(data, size);
    palette_record p;
    stored_counts c;
    // The palette's own lists come before its states, and each state is followed directly by its
    // lists.
    bool ok = swap_palette_record(in, &p, &c) && decode_lists(in, c);
    for (int16_t i = 0; ok && i < c.states; ++i) {
        palette_state s;
        stored_counts sc;
        ok = swap_palette_state(in, &s, &sc) && decode_lists(in, sc);
    }
    if (!ok) std::abort();  // the check let through what does not decode
}

void locations(const uint8_t* data, size_t size) {
    Handle h = NewHandle(Size(size));
    if (!h) return;
    if (size) std::memcpy(*h, data, size);
    palette_locations_current(h);
    const int16_t n = location_entry_count(h);
    palette_location e;
    for (int16_t i = 0; i < n && i < 64; ++i) read_location_entry(h, i, &e);
    // Runs even when there are no entries, so the search also meets an empty record.
    find_location_entry(h, 1, 0, &e, nullptr);
    DisposeHandle(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1)
        palette(data + 1, size - 1);
    else
        locations(data + 1, size - 1);
    return 0;
}
