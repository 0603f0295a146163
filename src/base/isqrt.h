#pragma once
// Table-driven integer square root.
#include <cstdint>

// A 16-bit estimate of the square root of x: the integer root or up to 2 above it
// (3 -> 2, 8 -> 3, 1,000,000 -> 1,000). 0 for x below 1. Meant for x up to 1,073,725,438;
// larger values give a result that does not fit 16 bits.
int16_t isqrt(int32_t x);
