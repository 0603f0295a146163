#pragma once
// Colour tables: the standard tables, seeds, and colour <-> index matching for 8-bit maps.
#include "platform/draw/draw_types.h"

// The standard tables: 8 the 256-colour system table (a 6x6x6 cube from white, ramps of red,
// green, blue and grey, black last), 40 the 256 greys (entry i = i x 257 in each component,
// 0 black). Null for other ids or when memory is short.
CTabHandle GetCTable(int16_t ctID);
// A table of `entries` (1 to 256) black entries numbered from 0, with a fresh seed.
CTabHandle NewColorTable(int entries);
void DisposeCTable(CTabHandle table);
int32_t GetCTSeed();   // a fresh seed
void CTabChanged(CTabHandle table);  // gives the table a fresh seed after its entries changed

// The table's usable entry count (ctSize + 1, limited by the handle's size and 256).
int ctab_count(CTabHandle table);
// The index of the entry nearest in colour; 0 for a missing or empty table.
uint8_t ctab_nearest(CTabHandle table, uint32_t rgb32);
// The 0x00RRGGBB colour of an entry; black past the end of the table.
uint32_t ctab_colour(CTabHandle table, uint8_t index);

inline uint32_t rgb32_of(const RGBColor& c) {
    return (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | uint32_t(c.blue >> 8);
}
inline RGBColor rgb_of32(uint32_t p) {
    return RGBColor{uint16_t(((p >> 16) & 255) * 257), uint16_t(((p >> 8) & 255) * 257),
                    uint16_t((p & 255) * 257)};
}
