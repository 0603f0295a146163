// The inverting test filter run through the plug-in host (its host table, the effect frame's
// rows read and written back through the tile pool) over a 4,000 by 3,000 picture, in
// Mpixel/s, beside the same inversion done directly on the rows; the ratio follows the runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "plugin/plugin_host.h"
#include "plugin/plugin_run.h"

namespace {

// Inverts the colours of one noise picture in two ways, through the plug-in host and by a plain
// loop over its rows, and compares their speed. Both benchmarks start the tile manager, make the
// picture, run the timed loop and take it all down again, so neither inherits pixels from the
// other. Their rates are noted under "host" and "direct" with the number 0, and print_ratio looks
// them up by those keys.
constexpr int kWidth = 4000, kHeight = 3000;
constexpr int64_t kPixels = int64_t(kWidth) * kHeight;

picture* make_picture() {
    picture* p = new_picture(kHeight, kWidth);
    std::vector<uint32_t> row(kWidth);
    // A fixed seed, so both benchmarks start from the same pixels.
    uint32_t x = 12345;
    for (int16_t y = 0; y < kHeight; ++y) {
        // The top byte is forced to 0xFF in the stored pixel alone; `x` keeps its own bits, so the
        // sequence is not disturbed.
        for (auto& v : row) v = (x = x * 1664525u + 1013904223u) | 0xFF000000u;
        write_tile_row(&p->canvas, y, 0, kWidth, row.data());
    }
    return p;
}

void BM_through_host(benchmark::State& state) {
    static bench_folder folder;
    SetMemoryBudget(size_t(1) << 30);
    init_tile_manager();
    scan_plugin_folder(TESSARO_BENCH_PLUGINS);
    const plugin_command* invert = find_plugin_filter("Test", "Invert");
    if (!invert) {
        state.SkipWithError("the test filters were not found in " TESSARO_BENCH_PLUGINS);
        // This path returns before the teardown below, so it has to shut the manager down itself.
        shutdown_tile_manager();
        return;
    }
    picture* p = make_picture();
    const Rect whole{0, 0, kHeight, kWidth};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(plugin_filter_rect(*invert, p, whole, false));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    note_bench_rate(state, "host", 0, seconds, kPixels);
    // The picture lives in the tile pool, so it is released while the manager still runs.
    release_picture(p);
    reset_plugin_host();
    shutdown_tile_manager();
}
BENCHMARK(BM_through_host)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_direct(benchmark::State& state) {
    static bench_folder folder;
    SetMemoryBudget(size_t(1) << 30);
    init_tile_manager();
    picture* p = make_picture();
    std::vector<uint32_t> row(kWidth);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int16_t y = 0; y < kHeight; ++y) {
            read_tile_row(&p->canvas, y, 0, kWidth, row.data());
            // Flips the colour bytes and keeps the top one: 0xFF123456 becomes 0xFFEDCBA9, and the
            // next run turns it back.
            for (auto& v : row) v ^= 0x00FFFFFFu;
            write_tile_row(&p->canvas, y, 0, kWidth, row.data());
        }
        benchmark::DoNotOptimize(row.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    note_bench_rate(state, "direct", 0, seconds, kPixels);
    release_picture(p);
    shutdown_tile_manager();
}
BENCHMARK(BM_direct)->UseRealTime()->Unit(benchmark::kMillisecond);

void print_ratio() {
    auto rate = [](const char* who) {
        // A lookup with find, so a benchmark that was not run reads as 0.
        auto it = bench_rates().find({who, 0});
        return it == bench_rates().end() ? 0.0 : it->second;
    };
    const double host = rate("host"), direct = rate("direct");
    // 300 against 600 Mpixel/s prints 0.50; without a direct rate the ratio is 0, which avoids a
    // division by zero.
    std::printf("\nMpixel/s: through the host %.1f, directly %.1f, ratio %.2f\n", host / 1e6, direct / 1e6,
                direct > 0 ? host / direct : 0.0);
}

}  // namespace

int main(int argc, char** argv) { return run_benchmarks_then(argc, argv, nullptr, print_ratio); }
