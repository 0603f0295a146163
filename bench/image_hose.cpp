// Image-hose items laid with draw_hose_item (40 wide, 50 high, chosen in sequence), beside
// plain cover dabs of about that size laid by the dab store, in dabs per second.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/stroke/dab_laying.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "materials/image_hose.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "ui/current_document.h"

namespace {

// Compares the rate of laying image-hose items with that of storing plain brush dabs on the same
// size of picture. Both benchmarks make their target current, prepare a nozzle or a brush, then
// step an index through centre() so that the dabs spread out in a repeatable pattern. Setup comes
// first, so the loops time only the laying.
constexpr Fixed kOne = 0x10000;
constexpr int16_t kSide = 600;

// Fills the picture with the given colour, which need not be white: the nozzle uses another.
// Returns null if the picture can't be made.
picture* white_picture(int16_t h, int16_t w, uint32_t colour) {
    picture* p = new_picture(h, w);
    if (!p) return nullptr;
    std::vector<uint32_t> line(size_t(w), colour);
    for (int16_t y = 0; y < h; ++y) write_tile_row(&p->canvas, y, 0, w, line.data());
    return p;
}

// Dab centres spread over the picture, each dab inside it.
Fixed centre(int64_t i, int axis) { return Fixed((40 + (i * (axis ? 37 : 53)) % (kSide - 80)) << 16); }

void BM_draw_hose_item(benchmark::State& state) {
    init_tile_manager();
    picture* target = white_picture(kSide, kSide, 0x00FFFFFF);
    picture* nozzle = white_picture(100, 160, 0x00336699);  // 2 x 4 items, fully covering
    allocate_note_text(&nozzle->node);
    // The text gives the nozzle's layout and has to match its size: 100 / 50 = 2 rows of 160 / 40
    // = 4 items make 8.
    const char* note = "image hose 8 items (height 50, width 40)";
    // The note starts with its length, here 40, followed by the characters without a terminating
    // zero.
    nozzle->node.note[0] = uint8_t(std::strlen(note));
    std::memcpy(nozzle->node.note + 1, note, std::strlen(note));
    current_picture = target;
    current_method().expression_concentration = current_method().expression_penetration = 1;
    if (!target || !make_nozzle_current(nozzle)) {
        state.SkipWithError("no nozzle");
        return;
    }
    set_hose_dab_values(0xFFFF, 0xFFFF);
    int64_t i = 0;
    Rect r;
    for (auto _ : state) {
        // Centres run from 40 to 559, so a 40 by 50 item stays inside the 600-pixel side. For i =
        // 10 the first is 40 + 530 % 520 = 50 and the second 40 + 370 = 410.
        benchmark::DoNotOptimize(draw_hose_item(target, centre(i, 0), centre(i, 1), kSequenceMarker, 0, 0, &r, true));
        ++i;
    }
    state.counters["dabs/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    reset_image_hose();
    current_picture = nullptr;
    release_picture(target);
    shutdown_tile_manager();
}
BENCHMARK(BM_draw_hose_item);

void BM_plain_dab(benchmark::State& state) {
    init_tile_manager();
    picture* target = white_picture(kSide, kSide, 0x00FFFFFF);
    current_picture = target;
    pen_block& pen = current_pen();
    pen.brush_tip = 2;
    pen.thinness = kOne;
    pen.min_size = pen.max_size = 22 * kOne;  // about 45 pixels across, as the items
    // Comes after the pen fields are set and before the dabs are built from them.
    apply_derived_angle_fields();
    method_block& m = current_method();
    m.method_format = 1;
    m.method = 2;
    m.concentration = m.penetration = kOne;
    build_brush_dabs(current_pen());
    select_brush_kernels();
    current_colors().current_color = 0x336699;
    fill_bench_noise();
    // Looked up once after the build, so the loop stores a ready-made mask and the cost of making
    // it isn't counted.
    const dab_phase_set* set = dab_sets().dab_set ? dab_sets().dab_set[0] : nullptr;
    if (!target || !set || !set->masks[0]) {
        state.SkipWithError("no dab");
        return;
    }
    int64_t i = 0;
    Rect r;
    for (auto _ : state) {
        // The centres are whole pixels in 16.16, so the shift drops no fraction.
        benchmark::DoNotOptimize(store_dab(*set->masks[0], int16_t(centre(i, 0) >> 16), int16_t(centre(i, 1) >> 16), target, &r));
        ++i;
    }
    state.counters["dabs/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    current_picture = nullptr;
    release_picture(target);
    reset_dab_sets();
    shutdown_tile_manager();
}
BENCHMARK(BM_plain_dab);

}  // namespace
