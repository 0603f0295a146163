// Reading a native file's mosaic section: 100,000 square tiles of version 2, each with both
// outlines, rebuilt into a 2,000 by 2,000 picture's tile list (and its coverage map made).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "mosaic/mosaic_pool.h"
#include "mosaic/mosaic_section.h"
#include "mosaic/tile_render.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "support/riff_encoder.h"

namespace {

constexpr int kTiles = 100000, kSide = 2000;

const riff_test::bytes& section() {
    static riff_test::bytes data = [] {
        std::vector<riff_test::mosaic_tile> tiles;
        tiles.reserve(kTiles);
        const int columns = 400;  // 400 by 250 tiles of 5 by 8 pixels
        for (int i = 0; i < kTiles; ++i)
            tiles.push_back(riff_test::square_tile(1 + (i % columns) * 5, 1 + (i / columns) * 8, 3, uint32_t(i) & 0xFFFFFF));
        return riff_test::mosaic_section_v2({{}}, tiles);
    }();
    return data;
}

void BM_read_mosaic_section(benchmark::State& state) {
    static bool ready = init_tile_manager();
    if (!ready) std::abort();
    init_mosaic_pool();
    const riff_test::bytes& data = section();
    picture* p = new_picture(kSide, kSide);
    if (!p) std::abort();
    for (auto _ : state) {
        if (!read_mosaic_section(p, data.data(), data.size(), 0, 1.0)) std::abort();
        state.PauseTiming();
        free_tile_list(&p->tile_list);
        free_style_list(&p->style_list);
        free_coverage_map(p);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTiles);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    release_picture(p);
}
BENCHMARK(BM_read_mosaic_section)->Unit(benchmark::kMillisecond);

}  // namespace
