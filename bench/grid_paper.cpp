// Grid paper painted into a 4,000 by 3,000 picture held in the tile pool (the whole command
// played from a script: undo tiles saved, each row drawn and written back), in Mpixel/s; when
// cairo is installed, beside cairo filling the same lines into an image surface.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#ifdef TESSARO_HAVE_CAIRO
#include <cairo.h>
#endif

#include "bench_support.h"
#include "materials/grid_paper.h"
#include "materials/grid_paper_command.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "ui/current_document.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;
constexpr int64_t kPixels = int64_t(kWidth) * kHeight;

void BM_make_grid_paper(benchmark::State& state) {
    static bench_folder folder;
    SetMemoryBudget(size_t(1) << 30);
    init_tile_manager();
    init_undo_pool();
    fill_bench_noise();
    picture* p = new_picture(kHeight, kWidth);
    std::vector<uint32_t> row(kWidth, 0x80C0C0C0u);
    for (int16_t y = 0; y < kHeight; ++y) write_tile_row(&p->canvas, y, 0, kWidth, row.data());
    current_picture = p;
    reset_grid_settings();
    double seconds = 0;  // the commands alone, not the undo between them
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        make_grid_paper(true);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        apply_undo(true);  // each run starts from the same picture with an empty undo list
        state.ResumeTiming();
    }
    note_bench_rate(state, "ours", 0, seconds, kPixels);
    current_picture = nullptr;
    release_picture(p);
    reset_undo_pool();
    shutdown_tile_manager();
}
BENCHMARK(BM_make_grid_paper)->UseRealTime()->Unit(benchmark::kMillisecond);

#ifdef TESSARO_HAVE_CAIRO
// The default grid: a white background, then one-pixel lines every 12 pixels at 11, 23, ...
void BM_cairo_grid_lines(benchmark::State& state) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 128 / 255.0, 128 / 255.0, 1);
        for (int x = 11; x < kWidth; x += 12) cairo_rectangle(cr, x, 0, 1, kHeight);
        for (int y = 11; y < kHeight; y += 12) cairo_rectangle(cr, 0, y, kWidth, 1);
        cairo_fill(cr);
        cairo_surface_flush(s);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    note_bench_rate(state, "cairo", 0, seconds, kPixels);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}
BENCHMARK(BM_cairo_grid_lines)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

void print_ratio() {
    auto& r = bench_rates();
    auto ours = r.find({"ours", 0}), cairo = r.find({"cairo", 0});
    if (ours != r.end() && cairo != r.end() && cairo->second > 0)
        std::printf("grid paper: ours / cairo = %.2f\n", ours->second / cairo->second);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef TESSARO_HAVE_CAIRO
    const char* missing = nullptr;
#else
    const char* missing = "bench_grid_paper: built without cairo (libcairo2-dev not found).";
#endif
    return run_benchmarks_then(argc, argv, missing, print_ratio);
}
