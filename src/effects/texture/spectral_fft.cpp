/*
 * Transforms complex lines in place: elements are first put in bit-reversed order, then combined
 * in stages of doubling span, then scaled. The grid transform runs the line transform over the
 * rows and then over the columns, copying each column through a buffer. Both depend on one shared
 * cosine table, held for a single length at a time, which also supplies the sines.
 */
#include "effects/texture/spectral_fft.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/events/events.h"
#include "platform/text/strings.h"
#include "ui/alerts.h"

namespace {

// cos(2 pi i / n) for the n it was built for.
struct cosine_table {
    Handle values = nullptr;
    int32_t n = 0;
} table;

// The pointer leads into a Handle's block and goes stale when another length is asked for, so
// fft_1d fetches it afresh for each line.
const float* cosines(int32_t n) {
    if (table.values && table.n == n) return reinterpret_cast<const float*>(*table.values);
    if (table.values) DisposeHandle(table.values);
    // Cleared before the new block is requested, so a failed allocation leaves an empty table and
    // not a disposed handle.
    table = {};
    Handle h = NewHandle(Size(n) * Size(sizeof(float)));
    if (!h) return nullptr;
    auto* c = reinterpret_cast<float*>(*h);
    for (int32_t i = 0; i < n; ++i) c[i] = float(std::cos(2.0 * M_PI * i / n));
    table = {h, n};
    return c;
}

// Taking 1 away flips the lowest set bit and those below it: 8 & 7 is 0, but 6 & 5 is 4.
bool power_of_two(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace

void fft_1d(complex_f* x, int32_t n, bool forward) {
    if (!x || !power_of_two(n)) return;
    int32_t m = 0;
    for (int32_t k = n; k > 1; k >>= 1) ++m;
    const float* c = cosines(n);
    if (!c) {
        SysBeep(1);
        return;
    }
    // j runs through the bit-reversed indices, for n = 8 in the order 0, 4, 2, 6, 1, 5, 3, 7.
    // Swapping just when i < j moves a pair once. The loop must stop before n - 1, where j has all
    // its bits set and the inner loop would not end.
    for (int32_t i = 0, j = 0; i < n - 1; ++i) {
        if (i < j) std::swap(x[i], x[j]);
        int32_t k = n / 2;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
    for (int32_t s = 1; s <= m; ++s) {
        // step turns this stage's angle into table entries: with n = 8 and a span of 4,
        // neighbouring twiddles lie 2 entries apart.
        const int32_t le = 1 << s, half = le / 2, step = n / le;
        // The sine is the cosine a quarter turn on: +sin from 3n/4, -sin from n/4.
        int32_t ci = 0, si = forward ? n / 4 : 3 * n / 4;
        for (int32_t j = 0; j < half; ++j) {
            // Below n = 4 the quarter turn is no whole index; the one twiddle there is 1.
            const float wr = c[ci], wi = n >= 4 ? c[si] : 0.0f;
            for (int32_t p = j; p < n; p += le) {
                const int32_t q = p + half;
                const float xr = x[q].re, xi = x[q].im;
                // w x in three multiplications
                const float tr = (xr + xi) * wr - (wr + wi) * xi;
                // The product (wr + wi) * xi is common to both parts; multiplied out, they are xr
                // * wr - xi * wi and xr * wi + xi * wr.
                const float ti = (wr + wi) * xi + (xr - xi) * wi;
                x[q].re = x[p].re - tr;
                x[q].im = x[p].im - ti;
                x[p].re += tr;
                x[p].im += ti;
            }
            ci = (ci + step) % n;
            si = (si + step) % n;
        }
    }
    const float scale = float(1.0 / std::sqrt(double(n)));
    for (int32_t i = 0; i < n; ++i) {
        x[i].re *= scale;
        x[i].im *= scale;
    }
}

void fft_2d(complex_f* grid, int32_t n, bool forward, bool quiet) {
    if (!grid || !power_of_two(n)) return;
    complex_f* column = nullptr;
    // 8 is the size of one complex_f, two 32-bit floats.
    if (make_memory_available(int32_t(8 * n))) column = reinterpret_cast<complex_f*>(NewPtr(Size(8) * n));
    if (!column) {
        message_alert(1);
        return;
    }
    if (!quiet) {
        Str255 text;
        GetIndString(text, 1, forward ? 399 : 400);
        progress_start(text);
    }
    const int64_t total = 2 * int64_t(n);
    for (int32_t i = 0; i < n; ++i) {
        fft_1d(grid + int64_t(i) * n, n, forward);
        // Rows fill the first half of the bar and columns the second: with n = 256, row 128
        // reports 16384 and column 0 reports 32768. The result is not looked at, so the transform
        // runs to its end.
        if (!quiet) progress_update(uint16_t(std::min<int64_t>(65535, (int64_t(i) * 65536) / total)));
    }
    for (int32_t j = 0; j < n; ++j) {
        // fft_1d needs adjacent elements, while a column's lie n apart.
        for (int32_t i = 0; i < n; ++i) column[i] = grid[int64_t(i) * n + j];
        fft_1d(column, n, forward);
        for (int32_t i = 0; i < n; ++i) grid[int64_t(i) * n + j] = column[i];
        if (!quiet) progress_update(uint16_t(std::min<int64_t>(65535, ((int64_t(n) + j) * 65536) / total)));
    }
    DisposePtr(reinterpret_cast<Ptr>(column));
    if (!quiet) progress_end();
}

void reset_fft_tables() {
    if (table.values) DisposeHandle(table.values);
    table = {};
}
