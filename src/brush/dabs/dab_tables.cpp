/*
 * Builds the dab lookup tables in one handle-held block and reads them back. build_dab_tables must
 * have succeeded before the grid, tip or radius readers run, since these go straight through the
 * handle. The ring functions compute from their arguments alone and need no block.
 */
#include "brush/dabs/dab_tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "colour/fast_vector.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"

namespace {

dab_tables_state state{};

uint16_t* grid() { return reinterpret_cast<uint16_t*>(*state.block); }

// The product is taken in 64 bits and truncated, not rounded: 0x8000 (one half) gives 127 and
// 0x10000 gives 255.
uint8_t profile_byte(Fixed v) {
    int32_t b = int32_t((int64_t(v) * 255) >> 16);
    return uint8_t(std::clamp(b, 0, 255));
}

}  // namespace

dab_tables_state& dab_tables() { return state; }

bool build_dab_tables() {
    if (state.block) return true;
    Handle h = NewHandleClear(kDabTablesBytes);
    if (!h) return false;
    state.block = h;
    uint16_t* d = grid();
    for (int i = 0; i < kDabGridSize; ++i)
        for (int j = 0; j < kDabGridSize; ++j)
            d[i * kDabGridSize + j] = uint16_t(fast_distance(i, j) >> 9);

    uint8_t* tips = reinterpret_cast<uint8_t*>(*h) + kDabGridSize * kDabGridSize * 2;
    constexpr Fixed one = 0x10000;
    for (int i = 0; i < kTipTableEntries; ++i) {
        // The last index, 4096, gives exactly 0x10000, which is why a table has 4,097 entries. All
        // four profiles run from 255 at r = 0 to 0 at r = 1; at r = 0.5 they give 63, 127, 127 and
        // 191.
        Fixed r = i * 16;  // i / 4096 in 16.16
        Fixed tip1 = FixMul(one - r, one - r);
        Fixed tip2 = FixMul(FixMul(2 * r - 3 * one, r), r) + one;
        Fixed tip3 = one - r;
        Fixed tip4 = one - FixMul(r, r);
        tips[i] = profile_byte(tip1);
        tips[kTipTableEntries + i] = profile_byte(tip2);
        tips[2 * kTipTableEntries + i] = profile_byte(tip3);
        tips[3 * kTipTableEntries + i] = profile_byte(tip4);
    }
    return true;
}

void reset_dab_tables() {
    if (state.block) DisposeHandle(state.block);
    state.block = nullptr;
}

uint16_t dab_grid_distance(int i, int j) { return grid()[i * kDabGridSize + j]; }

const uint8_t* tip_coverage_table(int tip) {
    return reinterpret_cast<const uint8_t*>(*state.block) + kDabGridSize * kDabGridSize * 2 +
           (tip - 1) * kTipTableEntries;
}

int32_t dab_table_radius(Fixed u, Fixed v) {
    // Negating in 64 bits keeps the most negative Fixed from overflowing.
    uint32_t au = uint32_t(u < 0 ? -int64_t(u) : u);
    uint32_t av = uint32_t(v < 0 ? -int64_t(v) : v);
    // Exactly 1.0 already counts as outside, so row and column stay at or below 127 and the
    // neighbours at +1 lie within the 129 entries.
    if (au >= 0x10000 || av >= 0x10000) return 16384;
    const uint16_t* d = grid();
    int row = int(av >> 9), column = int(au >> 9);
    // The low nine bits are the fraction between grid steps: u = 0x8100 gives column 64 and fu =
    // 256, halfway to column 65.
    int32_t fv = int32_t(av & 511), fu = int32_t(au & 511);
    const uint16_t* r0 = d + row * kDabGridSize + column;
    int32_t a = r0[0], b = r0[1];
    if (fv) {
        const uint16_t* r1 = r0 + kDabGridSize;
        a += ((int32_t(r1[0]) - a) * fv) >> 9;
        if (fu) b += ((int32_t(r1[1]) - b) * fv) >> 9;
    }
    return fu ? a + (((b - a) * fu) >> 9) : a;
}

uint16_t ring_tip_coverage(double d, double s) {
    double A = std::min(s - 1.0, 4.0);
    // For s up to 3, B equals A, so the falling band is empty and its division by A - B is never
    // reached.
    double B = std::min(A, 2.0);
    double v;
    bool odd;
    if (d <= 1.3) {
        v = (std::sin(d * 0.7692307692307692 * M_PI - M_PI / 2) + 1.0) * 0.5;
        odd = false;
    } else if (d < B) {
        v = 1.0;
        odd = true;
    } else if (d < A) {
        double t = (d - B) / (A - B);
        // Falls from 1.0 at t = 0 to 0.25 at t = 1, which becomes 64 and then 65 with the odd bit,
        // meeting the constant returned beyond A.
        v = (std::sin(std::pow(t, 0.6) * M_PI + M_PI / 2) + 1.0) * 0.375 + 0.25;
        odd = true;
    } else {
        return 65;
    }
    int b = std::clamp(int(v * 255.0 + 0.5), 0, 255);
    // Bit 0 carries the band, so the peak of the outer band is 254 while the plateau is 255.
    return uint16_t(odd ? (b | 1) : (b & ~1));
}

void fill_ring_table(uint8_t* table, double s) {
    for (int k = 0; k < kRingTableEntries; ++k) table[k] = uint8_t(ring_tip_coverage(k / 16.0, s));
}
