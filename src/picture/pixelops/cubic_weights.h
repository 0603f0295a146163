#pragma once
// The cubic weight table of the image resampler: 256 entries of four 16-bit weights for the
// samples at -1, 0, +1 and +2, for the fraction i / 256, scaled by 8192.
#include <cstdint>

struct cubic_weight_entry {
    int16_t w[4];
};

// Allocates the table on first use and fills it. False when memory is short.
bool build_cubic_weight_table();
// The table, null until built.
const cubic_weight_entry* cubic_weight_table();
void reset_cubic_weight_table();
