// Throughput of the dithered blend and the row colour conversions, in Mpixel/s.
#include "picture/pixelops/colour_math.h"

#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <cstdint>
#include <vector>

#include "picture/pixelops/blend_noise.h"

namespace {

// Each benchmark fills fixed pseudo-random rows, runs one row operation per iteration and reports
// kRow pixels for each pass. The dithered blend is measured as a row call and as a loop of
// single-pixel calls, and one template measures the four converters. The blends also need the
// noise filled before their loops start.
constexpr int kRow = 1920;

// Each pixel is the generator's next state, so different seeds give different but repeatable rows.
// All 32 bits vary, the top byte included.
std::vector<uint32_t> test_row(uint32_t seed) {
    std::vector<uint32_t> row(kRow);
    for (auto& p : row) p = seed = seed * 1664525u + 1013904223u;
    return row;
}

void fill_noise() { fill_bench_noise(); }

void report(benchmark::State& state) { report_pixels(state, kRow); }

void BM_blend_rgb_dithered_row(benchmark::State& state) {
    fill_noise();
    auto a = test_row(1), b = test_row(2);
    std::vector<uint32_t> out(kRow);
    uint16_t weight = 0;
    for (auto _ : state) {
        // The weight changes before each call and wraps at 65536: pass 67 uses 65459 and pass 68
        // uses 900. As 977 is odd, all 65536 weights come up before one repeats.
        blend_rgb_dithered_row(a.data(), b.data(), out.data(), kRow, weight += 977);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(BM_blend_rgb_dithered_row);

// The single-pixel call in a caller's own loop, as the compositing kernels use it.
void BM_blend_rgb_dithered_pixels(benchmark::State& state) {
    fill_noise();
    auto a = test_row(1), b = test_row(2);
    std::vector<uint32_t> out(kRow);
    uint16_t weight = 0;
    for (auto _ : state) {
        weight += 977;
        // Weights and rows match those of the row benchmark, so the difference between the two
        // results comes from how the blend is called.
        for (int i = 0; i < kRow; ++i) out[i] = blend_rgb_dithered(a[i], b[i], weight);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(BM_blend_rgb_dithered_pixels);

// The converter is a template argument, fixed at compile time. All four get the same random row,
// so the conversions back to RGB work on arbitrary bytes rather than on converted colours.
template <void (*Convert)(const uint32_t*, uint32_t*, int32_t)>
void BM_convert_row(benchmark::State& state) {
    auto in = test_row(3);
    std::vector<uint32_t> out(kRow);
    for (auto _ : state) {
        Convert(in.data(), out.data(), kRow);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(BM_convert_row<rgb_to_hls_row>)->Name("BM_rgb_to_hls_row");
BENCHMARK(BM_convert_row<hls_to_rgb_row>)->Name("BM_hls_to_rgb_row");
BENCHMARK(BM_convert_row<rgb_to_hsv_row>)->Name("BM_rgb_to_hsv_row");
BENCHMARK(BM_convert_row<hsv_to_rgb_row>)->Name("BM_hsv_to_rgb_row");

}  // namespace
