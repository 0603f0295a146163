// The colour services: the nearest entry of a full colour set (lookups per second), and the
// colour pick's composite read over 16 floaters beside a plain canvas read (reads per second).
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <cstdint>
#include <vector>

#include "colour/colour_set.h"
#include "floater/composite_row.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "base/lists.h"

namespace {

// Measures lookups in a colour set filled to capacity with pseudo-random colours, then
// single-pixel reads with and without a stack of floaters. The set is reset before filling and
// again after the loop, as it is state shared beyond this function. The two read benchmarks share
// one document, built by bench() on first use, and step over the same 32 by 32 square of it.
void BM_NearestOfAFullSet(benchmark::State& state) {
    reset_color_set();
    uint32_t x = 12345;
    for (int i = 0; i < color_set_capacity; ++i) {
        x = x * 1664525u + 1013904223u;
        // The shift leaves a 24-bit colour with a zero top byte and drops the generator's lowest
        // bits, which repeat soonest.
        append_color_set_entry(x >> 8, nullptr);
    }
    uint32_t probe = 0;
    for (auto _ : state) {
        probe = probe * 1664525u + 1013904223u;
        bool exact = false;
        int16_t index = 0;
        find_nearest_color_set_entry(probe >> 8, &exact, &index, nullptr);
        benchmark::DoNotOptimize(index);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    reset_color_set();
}
BENCHMARK(BM_NearestOfAFullSet);

// The folder is declared first, so it exists before the constructor body starts the tile manager
// and writes tiles.
struct pick_bench {
    bench_folder folder;
    picture* doc = nullptr;
    pick_bench() {
        init_tile_manager();
        doc = new_picture(256, 256);
        std::vector<uint32_t> row(256, 0x808080);
        for (int16_t y = 0; y < 256; ++y) write_tile_row(&doc->canvas, y, 0, 256, row.data());
        // Sixteen half-covering floaters stacked over the middle.
        for (int i = 0; i < 16; ++i) {
            picture* f = new_picture(64, 64);
            // Each floater sits one pixel further down and right than the last: the first spans 96
            // to 159, the last 111 to 174. Reads cover 110 to 141, so all sixteen overlap there
            // except along row and column 110, which the last one misses.
            f->node.bounds = Rect{int16_t(96 + i), int16_t(96 + i), int16_t(160 + i), int16_t(160 + i)};
            f->opacity = 0x8000;
            std::vector<uint32_t> fr(64, uint32_t(i * 16) << 16);
            for (int16_t y = 0; y < 64; ++y) write_tile_row(&f->canvas, y, 0, 64, fr.data());
            list_insert(doc->node.children.prev, &f->node.links);
        }
    }
};

// The static instance is built once, before either timing loop starts, and lives until the program
// exits.
pick_bench& bench() {
    static pick_bench b;
    return b;
}

void BM_PickOver16Floaters(benchmark::State& state) {
    picture* doc = bench().doc;
    int32_t i = 0;
    for (auto _ : state) {
        // The low five bits of i move along one axis and the next five along the other, so the
        // pattern repeats after 1024 reads. For i = 33 both offsets are 1, giving (111, 111).
        benchmark::DoNotOptimize(composite_pixel_at(doc, 110 + (i & 31), 110 + ((i >> 5) & 31)));
        ++i;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PickOver16Floaters);

void BM_CanvasRead(benchmark::State& state) {
    picture* doc = bench().doc;
    int32_t i = 0;
    uint32_t px = 0;
    for (auto _ : state) {
        // This call takes the row before the column, hence the swapped order of the two offsets.
        read_tile_row(&doc->canvas, int16_t(110 + ((i >> 5) & 31)), int16_t(110 + (i & 31)), 1, &px);
        benchmark::DoNotOptimize(px);
        ++i;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_CanvasRead);

}  // namespace
