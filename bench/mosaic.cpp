// Mosaics: the record pool beside malloc, laying 50,000 tiles along a spiral (and what the
// 500th and the 50,000th tile cost), and re-rendering 100,000 tiles over 4,000 by 3,000 beside
// cairo filling the same polygons anti-aliased, with our Mpixel/s over cairo's printed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench_support.h"
#include "mosaic/mosaic_pool.h"
#include "mosaic/mosaic_tiles.h"
#include "mosaic/tile_outlines.h"
#include "mosaic/tile_render.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "ui/current_document.h"

#ifdef TESSARO_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

// Times three kinds of mosaic work, then prints two summaries. The pool and malloc runs use the
// same record sizes and the same freeing order, so their item rates compare directly. The spiral
// run makes and drops its own picture and leaves its early and late cost per tile in two globals
// for after(). The two render runs share one scene, built on first use and kept until the process
// ends, and file their rates as "ours" and "cairo" for after() to divide.
constexpr int kRecords = 1000;
constexpr int kWidth = 4000, kHeight = 3000;
constexpr int kRenderTiles = 100000;

bool tiles_ready() {
    static bool ok = init_tile_manager();
    return ok;
}

// Tile-sized records: a tile, its two 4-point outlines.
const int32_t kSizes[3] = {int32_t(sizeof(mosaic_tile)), 8 * 4 + 36, 8 * 6 + 36};

void BM_vlr_alloc_free(benchmark::State& state) {
    tiles_ready();
    vlr_pool* pool = create_vlr_pool(60000, 300);
    std::vector<void*> r(kRecords);
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i) r[size_t(i)] = VLRALLOC(pool, kSizes[i % 3]);
        // Freeing the even records first leaves 500 holes between records still in use; the odd
        // ones then go with their neighbours in allocation order already freed. BM_malloc_free has
        // to keep the same pattern for the rates to compare.
        for (int i = 0; i < kRecords; i += 2) VLRFREE(pool, r[size_t(i)]);
        for (int i = 1; i < kRecords; i += 2) VLRFREE(pool, r[size_t(i)]);
        benchmark::DoNotOptimize(r.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
    dispose_vlr_pool(pool);
}
BENCHMARK(BM_vlr_alloc_free);

void BM_malloc_free(benchmark::State& state) {
    std::vector<void*> r(kRecords);
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i) r[size_t(i)] = std::malloc(size_t(kSizes[i % 3]));
        for (int i = 0; i < kRecords; i += 2) std::free(r[size_t(i)]);
        for (int i = 1; i < kRecords; i += 2) std::free(r[size_t(i)]);
        benchmark::DoNotOptimize(r.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}
BENCHMARK(BM_malloc_free);

// Makes the new picture current_picture as well, so a caller either undoes that with drop_picture
// or keeps the picture for good, as render_scene does.
picture* mosaic_picture() {
    tiles_ready();
    init_mosaic_pool();
    picture* p = new_picture(kHeight, kWidth);
    if (!p || !alloc_coverage_map(p) || !alloc_tile_buffers(p)) std::abort();
    current_picture = p;
    return p;
}

void drop_picture(picture* p) {
    free_tile_buffers();
    // Cleared before the release, so that the global does not point at a released picture.
    current_picture = nullptr;
    release_picture(p);
}

// Seconds per tile, around tile 500 and over the last 200 tiles. Zero means not measured, and
// after() then prints no laying line.
double early_cost = 0, late_cost = 0;

// Lays 50,000 tiles along a spiral from the middle outwards.
void BM_lay_tiles_spiral(benchmark::State& state) {
    constexpr int kTiles = 50000;
    for (auto _ : state) {
        state.PauseTiming();
        picture* p = mosaic_picture();
        reset_mosaic_state();
        mosaic().settings.random_cut = 0;
        state.ResumeTiming();
        const double cx = kWidth / 2.0, cy = kHeight / 2.0, spacing = 13.0;
        auto at = [&](double a) {
            // The radius starts at 20 pixels and grows by 13 with each full turn, so neighbouring
            // turns lie 13 pixels apart. The factor 65536 turns pixels into 16.16 fixed point.
            double r = 20 + spacing * a / 6.2831853;
            return FixedPoint{Fixed((cx + r * std::cos(a)) * 65536), Fixed((cy + r * std::sin(a)) * 65536)};
        };
        begin_tile_path(at(0));
        size_t laid = 0;
        auto mark = std::chrono::steady_clock::now();
        size_t mark_count = 0;
        // The angle step is 1.2 / radius, which keeps each move along the path near 1.2 pixels:
        // 0.06 radians at radius 20, 0.0012 at radius 1,000.
        for (double a = 0.02; laid < size_t(kTiles); a += 0.02 * 60 / (20 + spacing * a / 6.2831853)) {
            advance_tile_path(at(a), 65536);
            laid = size_t(mosaic().tiles_since_purge);
            // mark_count goes through 0, 400, 600 and 49,800, so each window opens once. The tests
            // use >= because the count may jump past a limit, and the divisor follows the count
            // reached: closing the first window at 603 tiles divides by 203.
            if (mark_count < 400 && laid >= 400) { mark = std::chrono::steady_clock::now(); mark_count = 400; }
            if (mark_count == 400 && laid >= 600) { early_cost = seconds_since(mark) / double(laid - 400); mark_count = 600; }
            if (mark_count == 600 && laid >= size_t(kTiles) - 200) { mark = std::chrono::steady_clock::now(); mark_count = size_t(kTiles) - 200; }
            if (mark_count == size_t(kTiles) - 200 && laid >= size_t(kTiles)) late_cost = seconds_since(mark) / double(laid - (kTiles - 200));
            // Ends the loop if 50,000 tiles are not reached. At angle 2,000 the radius is about
            // 4,158 pixels, well beyond the 2,500 from the middle to a corner.
            if (a > 2000) break;
        }
        clear_pending_tiles();
        state.PauseTiming();
        drop_picture(p);
        state.ResumeTiming();
        state.counters["tiles"] = double(laid);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTiles);
}
BENCHMARK(BM_lay_tiles_spiral)->Iterations(1)->Unit(benchmark::kMillisecond);

// Entry i of polygons and of colours describes the same tile, which lets cairo draw the shapes
// that the picture's tile list holds.
struct render_case {
    picture* p = nullptr;
    std::vector<std::vector<std::pair<double, double>>> polygons;
    std::vector<uint32_t> colours;
};

render_case& render_scene() {
    static render_case c;
    // The picture pointer doubles as the mark that the scene is built, so later calls return the
    // same tiles.
    if (c.p) return c;
    c.p = mosaic_picture();
    c.p->grout_color = 0x202020;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 1);
    const int cols = 400, rows = kRenderTiles / cols;
    // 400 by 250 cells of 10 by 12 pixels. Each corner moves 1 to 2 pixels into its cell, so tiles
    // are 6 to 8 pixels wide and 8 to 10 high, with at least 2 pixels of grout between neighbours.
    const double w = double(kWidth) / cols, h = double(kHeight) / rows;
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < cols; ++k) {
            double x = k * w, y = r * h;
            std::vector<std::pair<double, double>> q = {{x + 1 + u(rng), y + 1 + u(rng)},
                                                        {x + 1 + u(rng), y + h - 1 - u(rng)},
                                                        {x + w - 1 - u(rng), y + h - 1 - u(rng)},
                                                        {x + w - 1 - u(rng), y + 1 + u(rng)}};
            mosaic_tile* t = alloc_mosaic_tile();
            tile_outline* o = alloc_tile_outline(4);
            for (int i = 0; i < 4; ++i) o->points[i] = {Fixed(q[size_t(i)].first * 65536), Fixed(q[size_t(i)].second * 65536)};
            // The fifth point repeats the first to close the outline. The bounds are taken after
            // this, once the points are in place.
            o->points[4] = o->points[0];
            outline_bounds(o);
            t->outline = o;
            t->color = uint32_t(rng()) & 0xFFFFFF;
            list_insert(c.p->tile_list.prev, &t->links);
            c.polygons.push_back(q);
            c.colours.push_back(t->color);
        }
    return c;
}

void BM_rerender_mosaic(benchmark::State& state) {
    render_case& c = render_scene();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) rerender_mosaic_rect(c.p, 0, 0, Fixed(kWidth) << 16, Fixed(kHeight) << 16, false);
    note_bench_rate(state, "ours", 0, seconds_since(start), int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_rerender_mosaic)->Unit(benchmark::kMillisecond);

#ifdef TESSARO_HAVE_CAIRO
void BM_cairo_fill_tiles(benchmark::State& state) {
    render_case& c = render_scene();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The same grey as the picture's grout_color, painted over the whole surface so that each
        // iteration starts from the same ground.
        cairo_set_source_rgb(cr, 0x20 / 255.0, 0x20 / 255.0, 0x20 / 255.0);
        cairo_paint(cr);
        for (size_t i = 0; i < c.polygons.size(); ++i) {
            uint32_t col = c.colours[i];
            cairo_set_source_rgb(cr, ((col >> 16) & 255) / 255.0, ((col >> 8) & 255) / 255.0, (col & 255) / 255.0);
            const auto& q = c.polygons[i];
            cairo_move_to(cr, q[0].first, q[0].second);
            for (size_t k = 1; k < q.size(); ++k) cairo_line_to(cr, q[k].first, q[k].second);
            cairo_close_path(cr);
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    note_bench_rate(state, "cairo", 0, seconds_since(start), int64_t(kWidth) * kHeight);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_cairo_fill_tiles)->Unit(benchmark::kMillisecond);
const char* missing = nullptr;
#else
const char* missing = "cairo not found (libcairo2-dev): the comparison with cairo is left out";
#endif

void after() {
    if (early_cost > 0 && late_cost > 0)
        std::printf("laying: tile 500 %.1f us, tile 50,000 %.1f us, ratio %.2f\n", early_cost * 1e6, late_cost * 1e6,
                    late_cost / early_cost);
    auto& r = bench_rates();
    // Both rates must exist before the division, so the line is left out without cairo or when a
    // filter skips one of the runs. A ratio above 1 means rerender_mosaic_rect is the faster.
    if (r.count({"ours", 0}) && r.count({"cairo", 0}))
        std::printf("rerender_mosaic_rect / cairo: %.1f / %.1f Mpixel/s = %.2f\n", r[{"ours", 0}] / 1e6,
                    r[{"cairo", 0}] / 1e6, r[{"ours", 0}] / r[{"cairo", 0}]);
}

}  // namespace

int main(int argc, char** argv) { return run_benchmarks_then(argc, argv, missing, after); }
