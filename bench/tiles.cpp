// Tiled pixel access: span throughput with the picture in memory and paged, against memcpy of
// the same bytes, and the cost of a tile miss against the pool size.
#include <benchmark/benchmark.h>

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

void BM_ReadRows(benchmark::State& state) {
    picture* p = setup_for(state);
    std::vector<uint32_t> line(span);
    int16_t y = 0;
    for (auto _ : state) {
        read_tile_row(&p->canvas, y, 60, span, line.data());
        benchmark::DoNotOptimize(line.data());
        y = int16_t((y + 1) % p->height);
    }
    state.SetItemsProcessed(state.iterations() * span);
    state.SetBytesProcessed(state.iterations() * span * 4);
    teardown(p);
}

// Rows 127 apart and 2,400 pixels long: each read lands in another band of 21 tiles, so a
// picture twice the pool pages on nearly every read.
void BM_ReadRowsScattered(benchmark::State& state) {
    constexpr int16_t wide = 2400;
    picture* p = setup_for(state);
    std::vector<uint32_t> line(wide);
    int32_t y = 0;
    for (auto _ : state) {
        read_tile_row(&p->canvas, int16_t(y), 60, wide, line.data());
        benchmark::DoNotOptimize(line.data());
        y = (y + 127) % 2400;
    }
    state.SetItemsProcessed(state.iterations() * wide);
    state.SetBytesProcessed(state.iterations() * wide * 4);
    teardown(p);
}

void BM_WriteRows(benchmark::State& state) {
    picture* p = setup_for(state);
    std::vector<uint32_t> line(span, 0x00112233);
    int16_t y = 0;
    for (auto _ : state) {
        write_tile_row(&p->canvas, y, 60, span, line.data());
        benchmark::ClobberMemory();
        y = int16_t((y + 1) % p->height);
    }
    state.SetItemsProcessed(state.iterations() * span);
    state.SetBytesProcessed(state.iterations() * span * 4);
    teardown(p);
}

void BM_MemcpyRows(benchmark::State& state) {
    std::vector<uint32_t> src(size_t(span) * 2400, 0x00336699), dst(span);
    size_t row = 0;
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data() + row * span, span * 4);
        benchmark::DoNotOptimize(dst.data());
        row = (row + 1) % 2400;
    }
    state.SetItemsProcessed(state.iterations() * span);
    state.SetBytesProcessed(state.iterations() * span * 4);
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

}  // namespace

BENCHMARK(BM_ReadRows)->Arg(0)->Arg(1)->ArgName("paged");
BENCHMARK(BM_ReadRowsScattered)->Arg(0)->Arg(1)->ArgName("paged");
BENCHMARK(BM_WriteRows)->Arg(0)->Arg(1)->ArgName("paged");
BENCHMARK(BM_MemcpyRows);
BENCHMARK(BM_MissCost)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);
