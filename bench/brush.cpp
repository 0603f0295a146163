// Dab construction and the brush row kernels: masks per radius, and each kernel family over a
// tile-wide run, in Mpixel/s.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "brush/dabs/dab_masks.h"
#include "brush/dabs/dab_set.h"
#include "brush/dabs/dab_tables.h"
#include "brush/kernels/row_kernels.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "picture/pixelops/density_tables.h"

namespace {

// Measures mask building and the row kernels apart from any picture or stroke. The kernels all go
// through run_kernel(), which feeds them one fixed set of rows and tables from kernel_inputs; the
// constructor also sets the global density tables, dab strengths, colour and wet state.
// KERNEL_BENCH turns each kernel name into a benchmark of its own.
constexpr Fixed kOne = 0x10000;
constexpr int kRun = 120;  // one tile row

void report(benchmark::State& state, int64_t pixels_per_iteration) {
    report_pixels(state, pixels_per_iteration);
}

// One phase set (every phase of one size step) of a round or a thin turned dab; the rate
// counts the mask pixels computed.
void BM_build_dab_phase_set(benchmark::State& state) {
    // The argument is twice the radius, so that halves can be given: 3 becomes 1.5, or 98304 in
    // 16.16.
    const Fixed size = Fixed(state.range(0)) * kOne / 2;
    const bool thin = state.range(1) != 0;
    build_dab_tables();
    pen_block pen{};
    pen.brush_tip = 2;
    pen.thinness = thin ? 0x8000 : kOne;
    pen.base_angle = thin ? 0x8000 : 0;
    pen.min_size = pen.max_size = size;
    // The derived angle fields are worked out on the current pen, so the local pen goes in and is
    // copied back complete before the build uses it.
    current_pen() = pen;
    apply_derived_angle_fields();
    pen = current_pen();
    const int n = dab_phases_for_size(size);
    // Side of the square counted for each mask: radius 1.5 gives 2 * (1 + 2) = 6, so 36 pixels,
    // times n * n phases.
    const int w = 2 * ((size >> 16) + 2);
    for (auto _ : state) {
        dab_phase_set* set = build_dab_phase_set(size, pen.base_angle, pen, n, nullptr);
        benchmark::DoNotOptimize(set);
        dispose_dab_phase_set(set);
    }
    report(state, int64_t(w) * w * n * n);
}
BENCHMARK(BM_build_dab_phase_set)
    ->ArgNames({"radius_x2", "thin"})
    ->Args({3, 0})
    ->Args({24, 0})
    ->Args({80, 0})
    ->Args({400, 0})
    ->Args({24, 1})
    ->Args({80, 1});

// Owns the tables that the density_tables globals point into, so it must stay alive and in place
// while a kernel runs. A copy would leave the globals pointing at the first object.
struct kernel_inputs {
    std::vector<uint32_t> pixels, source;
    std::vector<uint8_t> coverage, grain;
    int16_t forward[256];
    std::vector<uint8_t> back;
    kernel_inputs() : pixels(kRun), source(kRun), coverage(kRun), grain(kRun),
                      back(kDensityOutputEntries) {
        uint32_t x = 12345;
        for (int i = 0; i < kRun; ++i) {
            x = x * 1664525u + 1013904223u;
            pixels[i] = x;
            source[i] = x >> 3;
            // Rises evenly from 1 to 255 over the run and is never 0; pixel 60 gets 129.
            coverage[i] = uint8_t(1 + (i * 254) / (kRun - 1));
            grain[i] = uint8_t(x >> 24);
        }
        // The two tables undo each other: 200 goes to 800 and back to 200. Output entries from
        // 1020 on stay at 255.
        for (int c = 0; c < 256; ++c) forward[c] = int16_t(4 * c);
        for (int i = 0; i < kDensityOutputEntries; ++i) back[i] = uint8_t(std::min(255, i / 4));
        density_tables.density_table = forward;
        density_tables.density_output_table = back.data();
        set_dab_strengths(0xC000, 0xA000);
        current_colors().current_color = 0x336699;
        row_kernels().wet_state = 2;
    }
};

// The kernel works on a copy and paints over its own result in every iteration. ClobberMemory()
// makes the compiler treat the written pixels as used.
void run_kernel(benchmark::State& state, row_kernel kernel) {
    kernel_inputs in;
    std::vector<uint32_t> work = in.pixels;
    for (auto _ : state) {
        kernel(work.data(), in.coverage.data(), in.grain.data(), in.source.data(), kRun);
        benchmark::ClobberMemory();
    }
    report(state, kRun);
}

#define KERNEL_BENCH(name)                                             \
    void BM_##name(benchmark::State& state) { run_kernel(state, name); } \
    BENCHMARK(BM_##name)

KERNEL_BENCH(row_flat);
KERNEL_BENCH(row_soft);
KERNEL_BENCH(row_soft_fm);
KERNEL_BENCH(row_grain);
KERNEL_BENCH(row_soft_grain);
KERNEL_BENCH(row_grain_hard);
KERNEL_BENCH(row_grain_cut);
KERNEL_BENCH(row_clone_soft);
KERNEL_BENCH(row_soft_density);
KERNEL_BENCH(row_soft_grain_density);
KERNEL_BENCH(row_bleach);
KERNEL_BENCH(row_wet_22);
KERNEL_BENCH(row_wet_24);

// Method 22 as a stroke paints it: armed, so that it tables its rule once the inputs hold.
void BM_row_wet_22_in_stroke(benchmark::State& state) {
    // Armed only around this run, so the other kernels are measured unarmed.
    arm_kernel_tables(true);
    run_kernel(state, row_wet_22);
    arm_kernel_tables(false);
}
BENCHMARK(BM_row_wet_22_in_stroke);
KERNEL_BENCH(mask_row_soft);
KERNEL_BENCH(mask_row_max);

}  // namespace
