// The wet layer over a 2,000 x 2,000 area: one diffusion pass and one drying, in Mpixel/s.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "brush/kernels/paper_grain.h"
#include "brush/wet_layer.h"
#include "picture/display/document_pictures.h"
#include "picture/pixelops/density_tables.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"

namespace {

constexpr int16_t kSide = 2000;

// The density tables are handed over as pointers to the arrays in this object, so it must outlive
// every use of them; the static in bench() keeps it until the program ends.
struct wet_bench {
    bench_folder folder;
    int16_t densities[256];
    uint8_t output[kDensityOutputEntries];
    wet_bench() {
        for (int c = 0; c < 256; ++c) densities[c] = int16_t(4 * (255 - c));
        // Undoes the table above where the entry exists: 200 gives density 4 * 55 = 220, and entry
        // 220 gives 255 - 55 = 200.
        for (int i = 0; i < kDensityOutputEntries; ++i) output[i] = uint8_t(255 - std::min(255, i / 4));
        density_tables.density_table = densities;
        density_tables.density_output_table = output;
        init_tile_manager();
    }
    ~wet_bench() { shutdown_tile_manager(); }
};

wet_bench& bench() {
    static wet_bench b;
    return b;
}

// A picture whose wet layer holds stripes of paint with gaps between them.
picture* wet_picture() {
    bench();
    picture* p = new_picture(kSide, kSide);
    p->no_undo = 1;
    init_tile_map(&p->wet_layer, p, kSide, kSide, 0);
    p->wet_paint_on = p->wet_holds_paint = 1;
    std::vector<uint32_t> row(kSide);
    for (int16_t y = 0; y < kSide; ++y) {
        // Blocks 7 wide and 5 high, one in three empty: in row 0, x 0 to 6 is a gap and 7 to 20 is
        // paint. The remainder stays below 24 bits, so the top byte stays 0x40.
        for (int x = 0; x < kSide; ++x) row[size_t(x)] = ((x / 7 + y / 5) % 3) ? 0x40000000u | uint32_t(x * 31 + y) % 0xFFFFFF : 0;
        write_tile_row(&p->wet_layer, y, 0, kSide, row.data());
    }
    for (int32_t i = 0; i < p->wet_layer.across * p->wet_layer.down; ++i) p->wet_layer.entries[i].offset &= tile_offset_mask;
    return p;
}

void BM_diffuse_one_pass(benchmark::State& state) {
    picture* p = wet_picture();
    for (auto _ : state) {
        // Built afresh for each pass because it goes in by pointer. The picture is not rebuilt, so
        // later passes start from the layer that earlier ones left.
        Rect r{0, 0, kSide, kSide};
        diffuse_wet_layer(p, &r, 1, 1);
    }
    report_pixels(state, int64_t(kSide) * kSide);
    free_picture_record(p);
}
BENCHMARK(BM_diffuse_one_pass)->Unit(benchmark::kMillisecond);

void BM_dry(benchmark::State& state) {
    for (auto _ : state) {
        // Building and freeing the picture stay outside the clock; a new one each time gives every
        // drying the same stripes.
        state.PauseTiming();
        picture* p = wet_picture();
        state.ResumeTiming();
        dry_wet_layer(p, 0);
        state.PauseTiming();
        free_picture_record(p);
        state.ResumeTiming();
    }
    report_pixels(state, int64_t(kSide) * kSide);
}
BENCHMARK(BM_dry)->Unit(benchmark::kMillisecond);

}  // namespace
