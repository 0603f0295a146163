#pragma once
// In-place radix-2 transforms of complex grids of 32-bit floats (real, imaginary), scaled by
// 1 / sqrt(n) each way. The cosine table is kept between calls and rebuilt when n changes.
#include <cstdint>

struct complex_f {
    float re, im;
};

// One line of n (a power of two) elements. forward set: e^(-i theta); clear: e^(+i theta).
// When the table cannot be made the system beeps and the line is left alone.
void fft_1d(complex_f* line, int32_t n, bool forward);
// Every row, then every column, of the n x n grid. Unless quiet, progress shows string 399
// (forward) or 400 of message list 1. Message 1 and the grid unchanged when memory is short.
void fft_2d(complex_f* grid, int32_t n, bool forward, bool quiet);
// Frees the kept cosine table.
void reset_fft_tables();
