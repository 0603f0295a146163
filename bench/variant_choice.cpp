// Choosing a variant: taking its packed form ('PBDF') over beside building its dab set again,
// for a small, a middle and a large round brush, in milliseconds.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "brush/dabs/dab_set.h"
#include "brush/dabs/dab_tables.h"
#include "brush/library/variant_pack.h"
#include "brush/variant/brush_variant.h"
#include "platform/core/memory.h"

namespace {

constexpr Fixed kOne = 0x10000;

void set_up_brush(int radius) {
    build_dab_tables();
    reset_dab_sets();
    reset_brush_variant();
    pen_block& pen = current_pen();
    pen.min_size = Fixed(radius) * kOne * 9 / 10;
    pen.max_size = Fixed(radius) * kOne;
    pen.percent_of_size = 0x18000;
    pen.thinness = kOne;
    pen.brush_tip = 1;
    apply_derived_angle_fields();
    build_brush_dabs(current_pen());
}

void BM_choose_packed_variant(benchmark::State& state) {
    set_up_brush(int(state.range(0)));
    int16_t reused = 0;
    Handle packed = PenPack(&reused);
    if (!packed) {
        state.SkipWithError("the variant could not be packed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        Handle copy = packed;
        if (HandToHand(&copy) != noErr) {
            state.SkipWithError("no memory for the copy");
            break;
        }
        state.ResumeTiming();
        if (!unpack_variant(copy)) DisposeHandle(copy);
        benchmark::DoNotOptimize(current_pen().dab_count);
    }
    // A damaged block would be taken as one without dabs: then nothing was measured.
    if (current_pen().dab_count <= 0) state.SkipWithError("the packed variant held no dabs");
    DisposeHandle(packed);
    reset_dab_sets();
}
BENCHMARK(BM_choose_packed_variant)->ArgName("radius")->Arg(12)->Arg(40)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_rebuild_variant_dabs(benchmark::State& state) {
    set_up_brush(int(state.range(0)));
    for (auto _ : state) {
        build_brush_dabs(current_pen());
        benchmark::DoNotOptimize(current_pen().dab_count);
    }
    reset_dab_sets();
}
BENCHMARK(BM_rebuild_variant_dabs)->ArgName("radius")->Arg(12)->Arg(40)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
