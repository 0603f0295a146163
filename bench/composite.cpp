// Throughput of the compositing row kernels, in Mpixel/s over 1000-pixel rows.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <cstdint>
#include <vector>

#include "picture/display/blitters.h"
#include "picture/pixelops/blend_noise.h"
#include "picture/pixelops/composite_kernels.h"
#include "picture/pixelops/composite_mask_blends.h"
#include "picture/pixelops/density_tables.h"
#include "picture/tiles/tile_map.h"
#include "platform/core/memory.h"

namespace {

// Kernels are timed by compositing a pseudo-random source row onto a destination row, and display
// blitters by drawing from five filled tiles. Every path first calls setup_tables, which installs
// the density tables and the blend noise in shared state. run_kernel also sets the shared opacity,
// because the kernels take only two rows and a length. The registrations at the end choose the
// kernel, method number or blitter and its setting.
constexpr int kRow = 1000;

std::vector<uint32_t> test_row(uint32_t seed) {
    std::vector<uint32_t> row(kRow);
    for (auto& p : row) p = seed = seed * 1664525u + 1013904223u;
    return row;
}

void setup_tables() {
    // Static storage, because density_tables holds pointers that are used long after this function
    // returns.
    static int16_t densities[256];
    static uint8_t output[kDensityOutputEntries];
    // The two tables undo each other closely. Value 128 gets density 1137 - 570 = 567, and entry
    // 567 of the output table is 255 - 127 = 128. Densities of 1137 and above all give 0.
    for (int i = 0; i < 256; ++i) densities[i] = int16_t(1137 - (1137 * i) / 255);
    for (int i = 0; i < kDensityOutputEntries; ++i)
        output[i] = uint8_t(255 - (i < 1137 ? i * 255 / 1137 : 255));
    density_tables.density_table = densities;
    density_tables.density_output_table = output;
    fill_bench_noise();
}

void report(benchmark::State& state) { report_pixels(state, kRow); }

// The destination row is composited onto again and again; its colours drift but its mask
// bytes stay, so every pass does the same work.
void run_kernel(benchmark::State& state, composite_kernel kernel, uint16_t opacity) {
    setup_tables();
    auto src = test_row(1), dst = test_row(2);
    // Opacity reaches the kernel through this shared state, so it has to be set before the loop.
    // The plain kernels are registered with the full 65535, the opacity ones with 40000, about 61
    // percent.
    composite_state.opacity = opacity;
    for (auto _ : state) {
        kernel(dst.data(), src.data(), kRow);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    report(state);
}

// The kernel is looked up by method and variant before run_kernel starts timing, so the lookup
// costs nothing in the result. The opacity is fixed at 40000 for each method.
void BM_method(benchmark::State& state, int method, int variant) {
    run_kernel(state, composite_method_kernel(method, variant), 40000);
}

void BM_blend_row_by_mask(benchmark::State& state) {
    setup_tables();
    auto src = test_row(1), dst = test_row(2);
    for (auto _ : state) {
        blend_row_by_mask(dst.data(), src.data(), kRow, false);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    report(state);
}

// A display blitter over whole tiles at a zoom step, in display pixels per second.
void BM_blitter(benchmark::State& state, display_blitter blitter, int16_t step) {
    setup_tables();
    Handle tiles[5];
    uint32_t seed = 9;
    for (auto& t : tiles) {
        t = NewHandle(tile_buffer_size);
        for (int i = 0; i < tile_pixels; ++i)
            tile_data(t)[i] = (seed = seed * 1664525u + 1013904223u) & 0xFF3F3F3Fu;
    }
    // Sized for a whole tile, which is the step 1 output; larger steps fill less of it.
    std::vector<uint32_t> out(tile_pixels);
    const Rect area{0, 0, int16_t(tile_side), int16_t(tile_side)};
    for (auto _ : state) {
        blitter(tiles[0], tiles[1], tiles[2], tiles[3], tiles[4], out.data(),
                int16_t(tile_side * step), int16_t(tile_side / step), step, &area);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Only display pixels are counted: the tile side is divided by the step in both directions, so
    // step 4 reports a sixteenth of the pixels of step 1.
    report_pixels(state, int64_t(tile_side / step) * (tile_side / step));
    for (auto& t : tiles) DisposeHandle(t);
}

}  // namespace

// BENCHMARK_CAPTURE passes everything after the second argument on to the function; the second
// only names the case in the report.
BENCHMARK_CAPTURE(run_kernel, blend_row_normal, blend_row_normal, 65535);
BENCHMARK_CAPTURE(run_kernel, blend_row_where_dest_mask, blend_row_where_dest_mask, 65535);
BENCHMARK_CAPTURE(run_kernel, blend_row_plain, blend_row_plain, 65535);
BENCHMARK_CAPTURE(run_kernel, blend_row_normal_opacity, blend_row_normal_opacity, 40000);
BENCHMARK_CAPTURE(run_kernel, blend_row_inverted_where_dest_unmasked_opacity,
                  blend_row_inverted_where_dest_unmasked_opacity, 40000);
BENCHMARK_CAPTURE(run_kernel, blend_row_plain_opacity, blend_row_plain_opacity, 40000);
BENCHMARK_CAPTURE(run_kernel, blend_row_mask_as_grey, blend_row_mask_as_grey, 65535);
BENCHMARK_CAPTURE(run_kernel, blend_row_mask_as_grey_opacity, blend_row_mask_as_grey_opacity,
                  40000);
// The first number selects the blend method and the second its variant, as composite_method_kernel
// expects them.
BENCHMARK_CAPTURE(BM_method, density, 1, 1);
BENCHMARK_CAPTURE(BM_method, hls_colour, 2, 1);
BENCHMARK_CAPTURE(BM_method, invert, 3, 1);
BENCHMARK_CAPTURE(BM_method, multiply, 4, 1);
BENCHMARK_CAPTURE(BM_method, brighter, 5, 1);
BENCHMARK_CAPTURE(BM_method, hls_pseudocolour, 6, 1);
BENCHMARK_CAPTURE(BM_method, dissolve, 9, 1);
BENCHMARK_CAPTURE(BM_method, screen, 12, 1);
BENCHMARK_CAPTURE(BM_method, overlay, 13, 1);
BENCHMARK_CAPTURE(BM_method, soft_light, 14, 1);
BENCHMARK_CAPTURE(BM_method, hard_light, 15, 1);
BENCHMARK_CAPTURE(BM_method, darken, 17, 1);
BENCHMARK_CAPTURE(BM_method, lighten, 18, 1);
BENCHMARK_CAPTURE(BM_method, difference, 19, 1);
BENCHMARK_CAPTURE(BM_method, hsv_hue, 21, 1);
BENCHMARK_CAPTURE(BM_method, hsv_saturation, 22, 1);
BENCHMARK_CAPTURE(BM_method, hsv_colour, 23, 1);
BENCHMARK_CAPTURE(BM_method, hsv_value, 24, 1);
// The same method number as the screen case above, with variant 8 in place of 1, so the two
// results show what the variant costs.
BENCHMARK_CAPTURE(BM_method, screen_plain_where_dest_mask, 12, 8);
BENCHMARK(BM_blend_row_by_mask);
BENCHMARK_CAPTURE(BM_blitter, lut, blit_tile_lut, 1);
BENCHMARK_CAPTURE(BM_blitter, tint_low, blit_tile_tint_low, 1);
BENCHMARK_CAPTURE(BM_blitter, lut_tint_high_half, blit_tile_lut_tint_high_half, 1);
BENCHMARK_CAPTURE(BM_blitter, blend2, blit_tile_blend2, 1);
BENCHMARK_CAPTURE(BM_blitter, blend5, blit_tile_blend5, 1);
BENCHMARK_CAPTURE(BM_blitter, mask_grey, blit_tile_mask_grey, 1);
// The same blitter as the line above at zoom step 4, which shows the cost per display pixel when
// the picture is reduced.
BENCHMARK_CAPTURE(BM_blitter, mask_grey_step_4, blit_tile_mask_grey, 4);
