// Tiled pixel access: span throughput with the picture in memory and paged, against memcpy of
// the same bytes; scattered rows of a paged picture against reading them by loading every
// tile of each row (as rows were read before a row elsewhere took only its own pixels); and
// the cost of a tile miss against the pool size. The ratios print after the runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/scratch_file.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"

namespace {

bench_folder& folder() {
    static bench_folder f;
    return f;
}

// A fresh tile manager over `budget` bytes holding one written picture of side x side pixels.
picture* setup(size_t budget, int16_t side) {
    folder();
    shutdown_tile_manager();
    SetMemoryBudget(budget);
    init_tile_manager();
    picture* p = new_picture(side, side);
    if (!p) return nullptr;
    std::vector<uint32_t> line(size_t(side), 0x00336699);
    for (int16_t y = 0; y < side; ++y) write_tile_row(&p->canvas, y, 0, side, line.data());
    return p;
}

void teardown(picture* p) {
    release_picture(p);
    shutdown_tile_manager();
    SetMemoryBudget(size_t(1) << 30);
}

constexpr int16_t span = 1000;  // from x = 60: crosses 9 tile borders

// state.range(0): 0 the pool holds the picture, 1 the picture is twice the pool.
picture* setup_for(const benchmark::State& state) {
    if (state.range(0) == 0) return setup(size_t(256) << 20, 2400);     // 400 tiles, pool ~4,500
    return setup(size_t(12) << 20, 2640);                                // 484 tiles, pool ~200
}

// Bytes per second by case, for the table.
enum { read_held, read_paged, scattered_held, scattered_paged, write_held, write_paged, copy, scattered_loading };

void note_bytes(benchmark::State& state, int which, std::chrono::steady_clock::time_point start, int64_t pixels) {
    const double seconds = seconds_since(start);
    state.SetItemsProcessed(state.iterations() * pixels);
    state.SetBytesProcessed(state.iterations() * pixels * 4);
    // The best of repeated runs (--benchmark_repetitions, best with random interleaving), for a
    // shared machine.
    double& best = bench_rates()[{"tiles", which}];
    if (seconds > 0) best = std::max(best, double(state.iterations()) * double(pixels) * 4 / seconds);
}

void BM_ReadRows(benchmark::State& state) {
    picture* p = setup_for(state);
    std::vector<uint32_t> line(span);
    int16_t y = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        read_tile_row(&p->canvas, y, 60, span, line.data());
        benchmark::DoNotOptimize(line.data());
        y = int16_t((y + 1) % p->height);
    }
    note_bytes(state, state.range(0) ? read_paged : read_held, start, span);
    teardown(p);
}

// Rows 127 apart and 2,400 pixels long: each read lands in another band of 21 tiles, so a
// picture twice the pool pages on nearly every read.
void BM_ReadRowsScattered(benchmark::State& state) {
    constexpr int16_t wide = 2400;
    picture* p = setup_for(state);
    std::vector<uint32_t> line(wide);
    int32_t y = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        read_tile_row(&p->canvas, int16_t(y), 60, wide, line.data());
        benchmark::DoNotOptimize(line.data());
        y = (y + 127) % 2400;
    }
    note_bytes(state, state.range(0) ? scattered_paged : scattered_held, start, wide);
    teardown(p);
}

// The same rows read by bringing every tile of each into memory first (free buffers reserved
// for the missing ones), then copying: what the paged scattered read is measured against.
void BM_ReadRowsScatteredLoadingTiles(benchmark::State& state) {
    constexpr int16_t wide = 2400;
    picture* p = setup(size_t(12) << 20, 2640);
    std::vector<uint32_t> line(wide);
    int32_t y = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const int32_t row = y / tile_side, first = 60 / tile_side, last = (60 + wide - 1) / tile_side;
        int32_t missing = 0;
        for (int32_t c = first; c <= last; ++c) missing += !map_entry(&p->canvas, c, row)->buffer;
        reserve_tile_buffers(missing);
        for (int32_t c = first, at = 0; c <= last; ++c) {
            const int32_t from = c == first ? 60 % tile_side : 0;
            const int32_t to = c == last ? (60 + wide - 1) % tile_side : tile_side - 1;
            if (Handle h = access_tile(&p->canvas, c, row))
                std::memcpy(line.data() + at, tile_data(h) + (y % tile_side) * tile_side + from, size_t(to - from + 1) * 4);
            at += to - from + 1;
        }
        benchmark::DoNotOptimize(line.data());
        y = (y + 127) % 2400;
    }
    note_bytes(state, scattered_loading, start, wide);
    teardown(p);
}

void BM_WriteRows(benchmark::State& state) {
    picture* p = setup_for(state);
    std::vector<uint32_t> line(span, 0x00112233);
    int16_t y = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        write_tile_row(&p->canvas, y, 60, span, line.data());
        benchmark::ClobberMemory();
        y = int16_t((y + 1) % p->height);
    }
    note_bytes(state, state.range(0) ? write_paged : write_held, start, span);
    teardown(p);
}

void BM_MemcpyRows(benchmark::State& state) {
    std::vector<uint32_t> src(size_t(span) * 2400, 0x00336699), dst(span);
    size_t row = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data() + row * span, span * 4);
        benchmark::DoNotOptimize(dst.data());
        row = (row + 1) % 2400;
    }
    note_bytes(state, copy, start, span);
}

// Rows read or written (state.range(0): 0 read, 1 write; range(1): paged) and memcpy of the
// same bytes taken in turns of 64 rows in one loop, each turn timed apart, so that both meet
// the same load on a shared machine: the ratio of the table comes from here.
void BM_RowsBesideMemcpy(benchmark::State& state) {
    const bool write = state.range(0) != 0, paged = state.range(1) != 0;
    picture* p = paged ? setup(size_t(12) << 20, 2640) : setup(size_t(256) << 20, 2400);
    std::vector<uint32_t> line(span, 0x00112233), src(size_t(span) * 2400, 0x00336699), dst(span);
    using clock = std::chrono::steady_clock;
    clock::duration ours{}, theirs{};
    int32_t y = 0;
    size_t row = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        for (int k = 0; k < 64; ++k, y = (y + 1) % 2400) {
            if (write) write_tile_row(&p->canvas, int16_t(y), 60, span, line.data());
            else read_tile_row(&p->canvas, int16_t(y), 60, span, line.data());
            benchmark::DoNotOptimize(line.data());
        }
        const auto t1 = clock::now();
        for (int k = 0; k < 64; ++k, row = (row + 1) % 2400) {
            std::memcpy(dst.data(), src.data() + row * span, span * 4);
            benchmark::DoNotOptimize(dst.data());
        }
        theirs += clock::now() - t1;
        ours += t1 - t0;
    }
    const double bytes = double(state.iterations()) * 64 * span * 4;
    const double a = std::chrono::duration<double>(ours).count(), b = std::chrono::duration<double>(theirs).count();
    state.counters["ours MB/s"] = a > 0 ? bytes / a / 1e6 : 0;
    state.counters["memcpy MB/s"] = b > 0 ? bytes / b / 1e6 : 0;
    // Times summed over repeated runs, for the ratio of them all.
    const int which = int(state.range(0) * 2 + state.range(1));
    bench_rates()[{"beside ours", which}] += a;
    bench_rates()[{"beside memcpy", which}] += b;
    teardown(p);
}

// Every access misses: the tiles are visited in a cycle longer than the pool. The victim is the
// head of the LRU list, so the cost must not grow with the pool.
void BM_MissCost(benchmark::State& state) {
    int32_t pool = int32_t(state.range(0));
    folder();
    shutdown_tile_manager();
    SetMemoryBudget(size_t(pool) * size_t(tile_buffer_size) + (size_t(2) << 20));
    init_tile_manager();
    set_tile_minimum_override(true);
    tile_map map;
    if (!init_tile_map(&map, nullptr, 30000, 30000, 0) || !open_scratch_file()) {
        state.SkipWithError("no room for the map");
        shutdown_tile_manager();
        return;
    }
    // Evicting needs the scratch file open, though clean tiles are never written.
    // Grow the pool to its cap with a first pass over the map.
    for (int32_t i = 0; i < 2 * pool; ++i) new_tile_buffer(&map, i % map.across, i / map.across);
    int32_t count = map.across * map.down, i = 0;
    for (auto _ : state) {
        Handle h = new_tile_buffer(&map, i % map.across, i / map.across);
        benchmark::DoNotOptimize(h);
        if (++i == count) i = 0;
    }
    state.counters["pool"] = tile_pool_state().pool_count;
    dispose_tile_map(&map);
    set_tile_minimum_override(false);
    shutdown_tile_manager();
    SetMemoryBudget(size_t(1) << 30);
}

// Rows read and written against memcpy of the same bytes (goal 0.5), the paged scattered read
// against loading every tile of each row (goal 10).
void print_ratios() {
    if (bench_rates().empty()) return;
    auto rate = [](int which) { return bench_rate("tiles", which); };
    auto line = [&](const char* what, int ours, int theirs, const char* peer) {
        if (rate(ours) <= 0) return;
        std::printf("%-24s %10.1f %10s", what, rate(ours) / 1e6, peer);
        print_theirs_and_ratio(rate(ours), rate(theirs));
        std::printf("\n");
    };
    std::printf("\nMB/s and ours / theirs\n%-24s %10s %10s %10s %7s\n", "case", "ours", "against", "theirs", "ratio");
    line("read rows, pool holds", read_held, copy, "memcpy");
    line("read rows, paged", read_paged, copy, "memcpy");
    line("write rows, pool holds", write_held, copy, "memcpy");
    line("write rows, paged", write_paged, copy, "memcpy");
    line("scattered rows, paged", scattered_paged, scattered_loading, "loading");
    const char* const beside[] = {"read rows, pool holds", "read rows, paged", "write rows, pool holds", "write rows, paged"};
    bool any = false;
    for (int k = 0; k < 4; ++k) {
        const double a = bench_rate("beside ours", k), b = bench_rate("beside memcpy", k);
        if (a <= 0 || b <= 0) continue;
        const double r = b / a;
        if (!any) std::printf("\nTaken in turns with memcpy in one loop, all runs: ours / memcpy (goal 0.5)\n");
        any = true;
        std::printf("%-24s %7.2f\n", beside[k], r);
    }
}

}  // namespace

// memcpy first, so that it runs beside the row cases in a filtered run too.
BENCHMARK(BM_MemcpyRows);
BENCHMARK(BM_ReadRows)->Arg(0)->Arg(1)->ArgName("paged");
BENCHMARK(BM_ReadRowsScattered)->Arg(0)->Arg(1)->ArgName("paged");
BENCHMARK(BM_ReadRowsScatteredLoadingTiles);
BENCHMARK(BM_WriteRows)->Arg(0)->Arg(1)->ArgName("paged");
BENCHMARK(BM_RowsBesideMemcpy)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"write", "paged"});
BENCHMARK(BM_MissCost)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);

int main(int argc, char** argv) { return run_benchmarks_then(argc, argv, nullptr, print_ratios); }
