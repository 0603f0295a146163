#pragma once
// Shared tables of computed dabs: a 129 x 129 grid of distances (16384 = one unit over 128
// steps) for the radius lookup, the coverage profiles of brush tips 1 to 4 (4,097 entries
// each, r = i / 4096), and the ring profile of tip 5. Built once, kept for the run. Main
// thread only.
#include <cstdint>

#include "platform/core/types.h"

constexpr int kDabGridSize = 129;
constexpr int kTipTableEntries = 4097;
constexpr int kDabTablesBytes = kDabGridSize * kDabGridSize * 2 + 4 * kTipTableEntries;  // 49,670
constexpr int kRingTableEntries = 512;

struct dab_tables_state {
    Handle block;  // the grid, then the four tip tables; null until built
};
dab_tables_state& dab_tables();

// Builds the tables when absent; false when memory is short.
bool build_dab_tables();
// Disposes the tables, for tests.
void reset_dab_tables();

// Entry (i, j) of the distance grid (tables built).
uint16_t dab_grid_distance(int i, int j);
// The coverage table of tip 1 to 4 (tables built).
const uint8_t* tip_coverage_table(int tip);

// 16.16 dab coordinates to a radius in 2.14 (16384 = 1.0, returned for anything outside);
// bilinear over the grid. Tables built.
int32_t dab_table_radius(Fixed u, Fixed v);

// Tip 5: the coverage at d pixels inside the dab's edge for size s; the outer band has even
// bytes, the rest odd ones.
uint16_t ring_tip_coverage(double d, double s);
// table[k] = ring_tip_coverage(k / 16, s) for k = 0 .. 511.
void fill_ring_table(uint8_t* table, double s);
