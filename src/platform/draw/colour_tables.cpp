/*
 * Builds colour tables in memory handles and converts between 24-bit colours and entry indexes.
 * Each table made here gets a seed from one running counter, and ctab_nearest caches its answers
 * under seed and colour. Code that changes entries in place must therefore call CTabChanged
 * afterwards, or the search may return answers for the old colours. Lookups take their limit from
 * ctab_count, not from ctSize alone.
 */
#include "platform/draw/colour_tables.h"

#include <array>
#include <cstddef>

#include "platform/core/memory.h"

namespace {

struct ColourTableState {
    // Starting above 0 keeps the zeroed cache slots from matching a newly made table.
    int32_t next_seed = 1024;
    // A small direct-mapped cache of nearest-colour answers, keyed by seed and colour.
    struct Entry {
        int32_t seed;
        uint32_t rgb;
        uint8_t index;
    };
    // The size must stay a power of two and agree with the mask 1023 in ctab_nearest.
    std::array<Entry, 1024> cache{};
};
ColourTableState ctab_state;

void set_entry(ColorTable* t, int i, uint16_t r, uint16_t g, uint16_t b) {
    t->ctTable[i].value = int16_t(i);
    t->ctTable[i].rgb = RGBColor{r, g, b};
}

// Needs room for 256 entries: the cube without black fills 0 to 214, the four ramps of ten fill
// 215 to 254, and black takes 255. Entry 1 is red 5, green 5, blue 4, that is FFFF, FFFF, CCCC.
void fill_system_table(ColorTable* t) {
    int i = 0;
    for (int r = 5; r >= 0; --r)
        for (int g = 5; g >= 0; --g)
            for (int b = 5; b >= 0; --b) {
                if (r == 0 && g == 0 && b == 0) continue;  // black goes last
                set_entry(t, i++, uint16_t(r * 0x3333), uint16_t(g * 0x3333), uint16_t(b * 0x3333));
            }
    // These are the multiples of 0x11 that the cube's steps of 0x33 leave out.
    static const uint8_t ramp[10] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
    for (int k = 0; k < 4; ++k)
        for (uint8_t level : ramp) {
            // Multiplying by 257 repeats the byte in both halves: 0xEE becomes 0xEEEE.
            uint16_t v = uint16_t(level * 257);
            set_entry(t, i++, k == 0 || k == 3 ? v : 0, k == 1 || k == 3 ? v : 0,
                      k == 2 || k == 3 ? v : 0);
        }
    set_entry(t, i, 0, 0, 0);
}

}  // namespace

int32_t GetCTSeed() { return ctab_state.next_seed++; }

void CTabChanged(CTabHandle table) {
    if (table && *table) (*table)->ctSeed = GetCTSeed();
}

CTabHandle NewColorTable(int entries) {
    if (entries < 1 || entries > 256) return nullptr;
    auto h = reinterpret_cast<CTabHandle>(
        NewHandleClear(Size(offsetof(ColorTable, ctTable) + size_t(entries) * sizeof(ColorSpec))));
    if (!h) return nullptr;
    ColorTable* t = *h;
    t->ctSeed = GetCTSeed();
    // ctSize holds the last index, so 256 entries store 255.
    t->ctSize = int16_t(entries - 1);
    for (int i = 0; i < entries; ++i) t->ctTable[i].value = int16_t(i);
    return h;
}

CTabHandle GetCTable(int16_t ctID) {
    if (ctID != 8 && ctID != 40) return nullptr;
    CTabHandle h = NewColorTable(256);
    if (!h) return nullptr;
    if (ctID == 8) {
        fill_system_table(*h);
    } else {
        for (int i = 0; i < 256; ++i) set_entry(*h, i, uint16_t(i * 257), uint16_t(i * 257), uint16_t(i * 257));
    }
    return h;
}

void DisposeCTable(CTabHandle table) {
    if (table) DisposeHandle(reinterpret_cast<Handle>(table));
}

int ctab_count(CTabHandle table) {
    if (!table || !*table) return 0;
    Size bytes = GetHandleSize(reinterpret_cast<Handle>(table));
    const Size head = Size(offsetof(ColorTable, ctTable));
    if (bytes < head) return 0;
    int room = int((bytes - head) / Size(sizeof(ColorSpec)));
    int n = int((*table)->ctSize) + 1;
    // The handle's real size wins over ctSize: a table claiming 256 entries with room for 16
    // counts as 16, which keeps lookups inside the block.
    if (n > room) n = room;
    if (n > 256) n = 256;
    return n < 0 ? 0 : n;
}

uint32_t ctab_colour(CTabHandle table, uint8_t index) {
    if (index >= ctab_count(table)) return 0;
    return rgb32_of((*table)->ctTable[index].rgb);
}

uint8_t ctab_nearest(CTabHandle table, uint32_t rgb32) {
    int n = ctab_count(table);
    if (n == 0) return 0;
    rgb32 &= 0xFFFFFF;
    const ColorTable* t = *table;
    // Folding in the seed spreads equal colours of different tables over different slots. A
    // collision only overwrites the slot, as seed and colour are both compared before use.
    auto& slot = ctab_state.cache[(rgb32 ^ (rgb32 >> 10) ^ uint32_t(t->ctSeed) * 2654435761u) & 1023];
    // The index is checked too, since a table may have become shorter while keeping its seed.
    if (slot.seed == t->ctSeed && slot.rgb == rgb32 && slot.index < n) return slot.index;
    int r = int(rgb32 >> 16), g = int((rgb32 >> 8) & 255), b = int(rgb32 & 255);
    int best = 0;
    // Larger than any possible distance, which is at most 3 x 255 x 255 = 195075, so the first
    // entry is always taken.
    int best_d = 1 << 30;
    for (int i = 0; i < n; ++i) {
        const RGBColor& c = t->ctTable[i].rgb;
        int dr = (c.red >> 8) - r, dg = (c.green >> 8) - g, db = (c.blue >> 8) - b;
        int d = dr * dr + dg * dg + db * db;
        // The strict comparison lets the lowest index win among equally near entries.
        if (d < best_d) {
            best_d = d;
            best = i;
            if (d == 0) break;
        }
    }
    slot = {t->ctSeed, rgb32, uint8_t(best)};
    return uint8_t(best);
}
