#pragma once
// The density tables of the paint mixing, loaded from the resource file at start-up:
// `density_table` gives the density (i16) of a channel value 0..255, `density_output_table`
// the channel value (u8) of a density, for densities 0..10239. The dab stores and the density
// compositing read them too. Main thread only.
#include <cstdint>

#include "platform/core/types.h"

constexpr int kDensityOutputEntries = 10240;
// The largest density accepted from the resource file: with it, a density plus up to eight
// times another (the scaled blend at its largest weight) stays inside the output table.
constexpr int16_t kMaxDensity = 1137;

struct DensityTablesState {
    Handle block;                         // the output table, then a copy of the densities
    const int16_t* density_table;         // 256 entries
    const uint8_t* density_output_table;  // kDensityOutputEntries entries
};
extern DensityTablesState density_tables;

// Start-up, once: 'DTAB' 2 (the output table, at most 10240 bytes; the rest of the table is 0)
// and 'DTAB' 1 (256 densities in 0..kMaxDensity, in host order after the byte-order hook)
// from the resource chain. When either is missing, too short or out of range, or memory is
// short, shows message alert 11 and returns false, changing nothing; start-up then ends the
// program.
bool load_blend_tables();
// Back to the state before start-up (every table entry 0), for tests.
void reset_blend_tables();

inline const int16_t* density_table() {
    return density_tables.density_table;
}
inline const uint8_t* density_output_table() {
    return density_tables.density_output_table;
}

namespace density_detail {
inline uint32_t channel(uint32_t a, uint32_t b, uint16_t weight, int shift, int scale_shift) {
    const int16_t* fwd = density_tables.density_table;
    int32_t index =
        fwd[(a >> shift) & 0xFF] + ((fwd[(b >> shift) & 0xFF] * int32_t(weight)) >> scale_shift);
    return uint32_t(density_tables.density_output_table[index]) << shift;
}
}  // namespace density_detail

// Per channel: output[density(a) + ((density(b) x weight) >> 16)]; mask byte 0.
inline uint32_t table_blend(uint32_t a, uint32_t b, uint16_t weight) {
    using density_detail::channel;
    return channel(a, b, weight, 16, 16) | channel(a, b, weight, 8, 16) |
           channel(a, b, weight, 0, 16);
}

// The same with >> 13: the weight runs to 8 x 8192, 8192 meaning 1.0.
inline uint32_t table_blend_scaled(uint32_t a, uint32_t b, uint16_t weight) {
    using density_detail::channel;
    return channel(a, b, weight, 16, 13) | channel(a, b, weight, 8, 13) |
           channel(a, b, weight, 0, 13);
}
