/*
 * Keeps one table of interpolation weights for the whole program. The getter gives null until a
 * build has succeeded and again after a reset, so callers build first.
 */
#include "picture/pixelops/cubic_weights.h"

#include "platform/core/memory.h"

namespace {
cubic_weight_entry* table = nullptr;
constexpr Size table_block_size = 2056;
}

bool build_cubic_weight_table() {
    if (!table) table = reinterpret_cast<cubic_weight_entry*>(NewPtrClear(table_block_size));
    if (!table) return false;
    // At i = 128, t is 0.5 and the four weights come to -512, 4608, 4608 and -512, which add up to
    // 8192.
    for (int i = 0; i < 256; ++i) {
        double t = i / 256.0;
        // Lagrange weights, factors in this order, truncated toward zero.
        table[i].w[0] = int16_t(t * (t - 2) * (t - 1) * (-1.0 / 6) * 8192);
        table[i].w[1] = int16_t((t - 2) * (t - 1) * (t + 1) * 0.5 * 8192);
        table[i].w[2] = int16_t((t - 2) * t * (t + 1) * (-0.5) * 8192);
        table[i].w[3] = int16_t((t + 1) * (t - 1) * t * (1.0 / 6) * 8192);
    }
    return true;
}

const cubic_weight_entry* cubic_weight_table() { return table; }

void reset_cubic_weight_table() {
    if (table) DisposePtr(reinterpret_cast<Ptr>(table));
    table = nullptr;
}
