// Generating a paper at the largest cell spacing the dialog offers, at a few angles (ms).
#include <benchmark/benchmark.h>

#include "effects/texture/paper_pattern.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"

namespace {

void BM_generate_paper_pattern(benchmark::State& state) {
    init_tile_manager();
    const float angle = float(state.range(0)) / 1000.0f;
    for (auto _ : state) {
        paper_pattern_params params{1, angle, 100.0f};
        Handle h = generate_paper_pattern(&params, paper_profile_for(1));
        benchmark::DoNotOptimize(h);
        if (h) DisposeHandle(h);
    }
    shutdown_tile_manager();
}
// Angle 0 (a 100 x 100 paper), pi/4 (142 x 142) and 1.0 radian (1,662 x 1,662).
BENCHMARK(BM_generate_paper_pattern)->Arg(0)->Arg(785)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
