/*
 * Adds weighted source densities to the destination's and turns each sum back into a colour byte.
 * The row stays as it was when a density table or the weights cannot be had. The weights are kept
 * between calls and recomputed when the current method's wet fringe changes.
 */
#include "picture/tiles/density_row.h"

#include <cmath>

#include "brush/variant/brush_variant.h"
#include "picture/pixelops/density_tables.h"
#include "platform/core/memory.h"

namespace {

struct density_row_state {
    uint16_t* weights = nullptr;  // 256 entries: 64 groups of 4
    Fixed built_for = 0;
    // Tells a table not yet filled from one built for a wet fringe of 0, which built_for also
    // starts at.
    bool built = false;
};

density_row_state& state() {
    static density_row_state s;
    return s;
}

bool ensure_weights() {
    density_row_state& s = state();
    Fixed wet_fringe = current_method().wet_fringe;
    if (!s.weights) {
        s.weights = reinterpret_cast<uint16_t*>(NewPtrClear(256 * 2));
        if (!s.weights) return false;
    }
    if (s.built && s.built_for == wet_fringe) return true;
    double e = (wet_fringe == 65535 ? 65536 : wet_fringe) / 65536.0;
    for (int g = 1; g <= 64; ++g) {
        // Fourth bytes 64 to 67 fall in group g = 17, so w is 256 and the source density is added
        // unscaled; with e = 1, g = 64 gives 963.
        double w = 256.0 * std::pow(g / 17.0, e);
        if (!(w < 65535.0)) w = 65535.0;  // large powers, and NaN
        if (w < 0) w = 0;
        for (int i = 0; i < 4; ++i) s.weights[(g - 1) * 4 + i] = uint16_t(w);
    }
    s.built_for = wet_fringe;
    s.built = true;
    return true;
}

int32_t density_index(int32_t d, int32_t s, int32_t w) {
    int32_t index = d + ((s * w) >> 8);
    if (index < 0) index = 0;
    if (index >= kDensityOutputEntries) index = kDensityOutputEntries - 1;
    return index;
}

}  // namespace

void composite_density_row(uint32_t* dest, const uint32_t* src, int16_t count, int16_t stride) {
    const int16_t* fwd = density_table();
    const uint8_t* back = density_output_table();
    if (!fwd || !back || count <= 0 || !ensure_weights()) return;
    const uint16_t* weights = state().weights;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t s = src[int64_t(i) * stride];
        uint32_t& d = dest[int64_t(i) * stride];
        // The whole pixel is tested: colour with a fourth byte of 0 is still laid on, at the first
        // group's weight.
        if (s == 0) continue;
        int32_t w = weights[s >> 24];
        uint32_t out = d & 0xFF000000;
        for (int shift = 0; shift <= 16; shift += 8) {
            int32_t dc = fwd[(d >> shift) & 0xFF], sc = fwd[(s >> shift) & 0xFF];
            out |= uint32_t(back[density_index(dc, sc, w)]) << shift;
        }
        d = out;
    }
}
