// Super soften at radii 5 and 20 and the colour-range seed fill over a 4,000 by 3,000 picture
// held in the tile pool, in Mpixel/s, beside libvips when it is installed (vips_gaussblur with
// a sigma of about the same spread, on one thread; vips_draw_flood of the same area); a table of
// the ratios follows the runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#ifdef TESSARO_HAVE_VIPS
#include <vips/vips.h>

#include "bench_vips.h"
#endif

#include "bench_support.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "selection/color_range.h"
#include "selection/seed_fill.h"
#include "selection/selection_setup.h"
#include "selection/super_soften.h"
#include "ui/current_document.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;
// 12,000,000 pixels, or 48 MB at four bytes each.
constexpr int64_t kPixels = int64_t(kWidth) * kHeight;
constexpr int kSoftenCases = 2;
const int kRadii[kSoftenCases] = {5, 20};
// Cases 0 and 1 are the two radii and 2 is the flood. The same numbers key the rates and pick the
// rows of the final table.
constexpr int kFloodCase = kSoftenCases;

// Noise for softening; for the flood, one colour with a lattice of another, so that the
// filled area winds round it.
std::vector<uint32_t> flood_pixels() {
    std::vector<uint32_t> p(size_t(kPixels), 0xFFC83232u);
    // Lines of the second colour every 16 pixels leave cells of 15 by 15. A vertical line is open
    // where y % 64 is 5, a horizontal one where x % 64 is 9: (16, 5) is a gap, (16, 6) is not. So
    // from the first cell the way leads along every fourth row and every fourth column of cells, 7
    // cells in 16.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if ((x % 16 == 0 && y % 64 != 5) || (y % 16 == 0 && x % 64 != 9)) p[size_t(y) * kWidth + x] = 0xFF3232C8u;
    return p;
}

// Copies a flat array of kPixels values into the tiles, one row at a time. new_picture takes the
// height before the width.
picture* load(const std::vector<uint32_t>& pixels) {
    picture* p = new_picture(kHeight, kWidth);
    for (int16_t y = 0; y < kHeight; ++y) write_tile_row(&p->canvas, y, 0, kWidth, pixels.data() + size_t(y) * kWidth);
    return p;
}

// Made afresh as a local in each benchmark, so a picture has to be released before the function
// returns and the tile manager shuts down. The folder, being a member, outlasts that shutdown.
struct pool {
    bench_folder folder;
    pool() {
        SetMemoryBudget(size_t(1) << 30);
        init_tile_manager();
    }
    ~pool() { shutdown_tile_manager(); }
};

void BM_super_soften(benchmark::State& state) {
    pool tiles;
    // Static because the library may call the function several times while it settles the
    // iteration count; the noise is then made just once.
    static const std::vector<uint32_t> noise = bench_noise_pixels(kPixels);
    picture* p = load(noise);
    const int radius = kRadii[state.range(0)];
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The area is passed by address, so it is set to the whole picture again in each
        // iteration.
        Rect area{0, 0, kHeight, kWidth};
        // The radius goes in as 16.16: 5 becomes 327680.
        benchmark::DoNotOptimize(super_soften_area(&area, radius << 16, false, p));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    note_bench_rate(state, "ours", int(state.range(0)), seconds, kPixels);
    state.SetLabel("radius " + std::to_string(radius));
    release_picture(p);
}
BENCHMARK(BM_super_soften)->DenseRange(0, kSoftenCases - 1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_seed_fill(benchmark::State& state) {
    pool tiles;
    // The flat copy is a temporary and is freed as soon as the tiles are loaded.
    picture* p = load(flood_pixels());
    current_picture = p;
    // The range starts from 0xC83232, the ground colour of flood_pixels without its top byte. The
    // range is closed before the tables are built from it, and all of this happens once, outside
    // the clock.
    init_color_range_tables();
    start_color_range(0xC83232);
    close_hue_range();
    build_color_range_tables();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Setup, allocation and release are repeated for each fill, so their cost is in the rate.
        seed_fill_setup();
        if (!seed_fill_alloc()) {
            state.SkipWithError("no memory for the fill's map");
            // SkipWithError does not leave the loop by itself. After the break, the code below
            // still clears current_picture and releases the picture.
            break;
        }
        // Row 0 and column 0 belong to the lattice, so (1, 1) is the first pixel inside a cell.
        // The libvips flood starts there too.
        seed_fill_from_point(Point{1, 1});
        benchmark::DoNotOptimize(seed_fill_marked_rect());
        seed_fill_free();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    note_bench_rate(state, "ours", kFloodCase, seconds, kPixels);
    state.SetLabel("seed fill");
    current_picture = nullptr;
    release_picture(p);
}
BENCHMARK(BM_seed_fill)->UseRealTime()->Unit(benchmark::kMillisecond);

#ifdef TESSARO_HAVE_VIPS
// Starts the library on the first call and remembers the outcome, so a failure is not tried again.
// VIPS_INIT returns non-zero on failure.
bool start_vips() {
    static bool started = [] {
        if (VIPS_INIT("bench_soften_and_select")) return false;
        // With its operation cache on, libvips could answer a repeated call with the earlier
        // result and the loop would time nothing.
        vips_cache_set_max(0);
        vips_concurrency_set(1);
        return true;
    }();
    return started;
}

void BM_vips_gaussblur(benchmark::State& state) {
    if (!start_vips()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    static const std::vector<uint32_t> noise = bench_noise_pixels(kPixels);
    // Two box passes of width 2d + 1 spread about as far as a Gaussian of sigma d.
    const int radius = kRadii[state.range(0)];
    // Gives 3.55 for radius 5 and 14.2 for radius 20; the lower bound of 1.0 affects neither.
    const double sigma = std::max(1.0, (71.0 * radius / 100.0));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The image refers to the caller's memory and does not copy it, so the pixels must outlive
        // it; being static, they do.
        VipsImage* in =
            vips_image_new_from_memory(noise.data(), size_t(kPixels) * 4, kWidth, kHeight, 4, VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        // libvips computes pixels when they are asked for, so the call alone is not the whole
        // work; finish_vips_step takes both images and ends the loop by returning false. The null
        // pointer closes the option list.
        const int failed = vips_gaussblur(in, &out, sigma, "precision", VIPS_PRECISION_INTEGER, nullptr);
        if (!finish_vips_step(state, in, out, failed)) break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    note_bench_rate(state, "vips", int(state.range(0)), seconds, kPixels);
    state.SetLabel("gaussblur, radius " + std::to_string(radius) + ", one thread");
}
BENCHMARK(BM_vips_gaussblur)->DenseRange(0, kSoftenCases - 1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_vips_draw_flood(benchmark::State& state) {
    if (!start_vips()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    static const std::vector<uint32_t> pixels = flood_pixels();
    std::vector<uint32_t> work(pixels.size());
    double ink[4] = {0, 0, 0, 0};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The flood changes its pixels, so they are restored before each one. The vector already
        // has the size, so this copies without allocating, but the copying is in the time.
        work = pixels;
        VipsImage* image =
            vips_image_new_from_memory(work.data(), size_t(kPixels) * 4, kWidth, kHeight, 4, VIPS_FORMAT_UCHAR);
        // Drawn into the pixels themselves, as the seed fill marks its own map.
        const int failed = vips_image_inplace(image) || vips_draw_flood(image, ink, 4, 1, 1, nullptr);
        // Reached with a failure from either call; if the image cannot be made writable in place,
        // the flood is not tried. The image is released on this path as well as on the normal one.
        if (failed) {
            state.SkipWithError(vips_error_buffer());
            g_object_unref(image);
            break;
        }
        benchmark::DoNotOptimize(work.data());
        g_object_unref(image);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    note_bench_rate(state, "vips", kFloodCase, seconds, kPixels);
    state.SetLabel("draw_flood");
}
BENCHMARK(BM_vips_draw_flood)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

void print_ratios() {
    std::printf("\nMpixel/s and ours / vips\n%-22s %10s %10s %7s\n", "case", "ours", "vips", "ratio");
    for (int e = 0; e <= kFloodCase; ++e) {
        // Looks up a rate by name and case, with 0 standing for a benchmark that did not run.
        auto rate = [&](const char* who) {
            auto it = bench_rates().find({who, e});
            return it == bench_rates().end() ? 0.0 : it->second;
        };
        const double ours = rate("ours"), theirs = rate("vips");
        const std::string label = e == kFloodCase ? "seed fill" : "super soften " + std::to_string(kRadii[e]);
        std::printf("%-22s %10.1f", label.c_str(), ours / 1e6);
        // Without a libvips rate the row still shows ours, with dashes in place of a division by
        // zero.
        if (theirs > 0) std::printf(" %10.1f %7.2f\n", theirs / 1e6, ours / theirs);
        else std::printf(" %10s %7s\n", "-", "-");
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef TESSARO_HAVE_VIPS
    // Null when libvips is built in; otherwise the message explains why the table has no second
    // column.
    const char* missing = nullptr;
#else
    const char* missing = "bench_soften_and_select: built without libvips (libvips-dev not found): no comparison";
#endif
    return run_benchmarks_then(argc, argv, missing, print_ratios);
}
