// Glass distortion and apply surface texture over a 4,000 by 3,000 picture held in the tile
// pool, in Mpixel/s: glass in modes 1 to 3 at quality 1 and 2, softened 0 and 10, beside
// libvips' vips_mapim applying the same displacements as an index image with its bilinear
// interpolator (one thread and its default threads); surface texture at soften 0 and 10
// beside ImageMagick's MagickShadeImage on the same heights. A table of ratios follows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#ifdef TESSARO_HAVE_VIPS
#include <vips/vips.h>

#include "bench_vips.h"
#endif
#ifdef TESSARO_HAVE_MAGICKWAND
#include <wand/MagickWand.h>
#endif

#include "bench_pool.h"
#include "bench_support.h"
#include "effects/texture/emap_lighting.h"
#include "effects/texture/glass_distortion.h"
#include "effects/texture/relief_surface.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "ui/alerts.h"

namespace {

// Every case works on the same picture from source(), and its throughput is filed by note_rate
// under a name and a case number. Our effects run on a tile pool picture, with a fresh undo record
// begun before each timed call; the libvips and MagickWand peers read plain memory buffers derived
// from the same pixels and compile only where those libraries were found. print_ratios then walks
// the case numbers, glass first and surface after, and sets each of our rates beside the peer's.
constexpr int kWidth = 4000, kHeight = 3000;
constexpr int64_t kPixels = int64_t(kWidth) * kHeight;

struct glass_case {
    const char* label;
    int16_t map, quality;
    int soften;
};
// The row's index is both the benchmark argument and the key of its rate, and print_ratios takes
// the label from the same row. A new row moves the surface keys along through kGlassCount.
const glass_case kGlass[] = {
    {"glass 1 q1", 1, 1, 0},  {"glass 1 q2", 1, 2, 0},  {"glass 2 q1", 2, 1, 0},  {"glass 2 q2", 2, 2, 0},
    {"glass 3 q1", 3, 1, 0},  {"glass 3 q2", 3, 2, 0},  {"glass 1 q2 s10", 1, 2, 10}, {"glass 3 q2 s10", 3, 2, 10},
};
constexpr int kGlassCount = int(sizeof kGlass / sizeof kGlass[0]);
// With eight glass rows holding keys 0 to 7, the surface cases get 8 and 9.
constexpr int kSurfaceFirst = kGlassCount;  // surface texture at soften 0 and 10

// A smooth picture whose luminance ripples: the heights and the map of every case.
const std::vector<uint32_t>& source() {
    // Built on the first call and kept for the whole run, so callers may hold pointers into it.
    static const std::vector<uint32_t> pixels = [] {
        std::vector<uint32_t> p(static_cast<size_t>(kPixels));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // The value stays between 28 and 228, so it fits a byte and the multiplication
                // below copies it into three channels without a carry.
                const auto v = uint32_t(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.04));
                // The product is formed first, then the low six bits of x are flipped into the
                // lowest byte: v = 128 at x = 5 gives 0x808080, then 0x808085.
                p[size_t(y) * kWidth + size_t(x)] = v * 0x010101u ^ uint32_t(x & 0x3F);
            }
        return p;
    }();
    return pixels;
}

struct pool_picture : bench_pool_picture {
    pool_picture() : bench_pool_picture(kWidth, kHeight, source()) {}
};

void note_rate(benchmark::State& state, const std::string& who, int which, double seconds) {
    note_bench_rate(state, who, which, seconds, kPixels);
}

void BM_glass(benchmark::State& state) {
    pool_picture pool;
    const glass_case& c = kGlass[state.range(0)];
    glass_settings s;
    s.scale = 2.0f;
    s.using_value = 4;
    s.map = c.map;
    s.quality = c.quality;
    // A whole number moved to 16.16 fixed point: 10 becomes 655360.
    s.soften = c.soften << 16;
    s.direc = 30000;
    // The order is top, left, bottom, right, so the height comes before the width.
    const Rect whole{0, 0, kHeight, kWidth};
    effect_area area{pool.p, pool.p, whole, false, false};
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The last iteration's undo records are released and a new one begun before the clock
        // starts, so records do not pile up and this work stays out of the rate.
        free_picture_undo_records(pool.p);
        begin_canvas_undo_rect(pool.p, &whole, glass_command_id);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        float mean = 0;
        benchmark::DoNotOptimize(glass_render(area, false, s, nullptr, &mean));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    note_rate(state, "ours", int(state.range(0)), seconds);
    state.SetLabel(c.label);
}
BENCHMARK(BM_glass)->DenseRange(0, kGlassCount - 1)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_surface(benchmark::State& state) {
    pool_picture pool;
    // The lights and the map are prepared once before the loop and so are not part of the measured
    // time.
    init_surface_lights();
    build_emap();
    relief_job job;
    job.using_value = 4;
    job.soften = Fixed(state.range(0) ? 10 : 0) << 16;
    job.material = surface_material{1638, 4096, 0};
    const Rect whole{0, 0, kHeight, kWidth};
    effect_area area{pool.p, pool.p, whole, false, false};
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        free_picture_undo_records(pool.p);
        begin_canvas_undo_rect(pool.p, &whole, 16);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        float g = 0;
        benchmark::DoNotOptimize(surface_relief(area, false, job, &g));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    note_rate(state, "ours", kSurfaceFirst + int(state.range(0)), seconds);
    state.SetLabel(state.range(0) ? "surface soften 10" : "surface soften 0");
}
BENCHMARK(BM_surface)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(2);

#ifdef TESSARO_HAVE_VIPS
// The displacements of the slope mode as an index image: each pixel's source position.
VipsImage* slope_index() {
    // libvips does not copy the memory it is given here, so the index must outlive every image
    // made from it; being static, it is also computed only once.
    static std::vector<float> index;
    if (index.empty()) {
        index.resize(size_t(kPixels) * 2);
        // The weights add up to 100, so the result stays within 0 to 255. Positions past the right
        // or bottom edge are clamped here, while the caller clamps the row above the top.
        auto lum = [](int x, int y) {
            const uint32_t v = source()[size_t(std::min(y, kHeight - 1)) * kWidth + size_t(std::min(x, kWidth - 1))];
            return int((30 * ((v >> 16) & 0xFF) + 59 * ((v >> 8) & 0xFF) + 11 * (v & 0xFF)) / 100);
        };
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int v = lum(x, y);
                const size_t i = (size_t(y) * kWidth + size_t(x)) * 2;
                // Half the difference to the right neighbour moves x, and half the difference to
                // the pixel above moves y. A value of 130 at x = 10 with 120 on its right reads
                // from x = 15; at the last column the difference is 0.
                index[i] = float(x + (v - lum(x + 1, y)) * 0.5);
                index[i + 1] = float(y + (lum(x, std::max(y - 1, 0)) - v) * 0.5);
            }
    }
    return vips_image_new_from_memory(index.data(), index.size() * 4, kWidth, kHeight, 2, VIPS_FORMAT_FLOAT);
}

// Arg 0: 1 for one thread, 0 for libvips' default.
void BM_vips_mapim(benchmark::State& state) {
    static int default_threads = 0;
    // Runs once however often the benchmark is called. The default thread count is read before
    // vips_concurrency_set first changes it, so the second case can restore it. Without the
    // operation cache, a repeated mapim is computed again instead of being looked up.
    static bool started = [] {
        if (VIPS_INIT("bench_surface_glass")) return false;
        vips_cache_set_max(0);
        default_threads = vips_concurrency_get();
        return true;
    }();
    if (!started) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const bool one = state.range(0) == 1;
    vips_concurrency_set(one ? 1 : default_threads);
    VipsInterpolate* bilinear = vips_interpolate_new("bilinear");
    double seconds = 0;
    for (auto _ : state) {
        // Wrapped before the clock starts and released only after the output is finished, since
        // the pipeline reads the index while computing.
        VipsImage* index = slope_index();
        const auto start = std::chrono::steady_clock::now();
        VipsImage* in =
            vips_image_new_from_memory(source().data(), size_t(kPixels) * 4, kWidth, kHeight, 4, VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        // libvips computes pixels on demand, so this call mostly sets up the pipeline; the clock
        // has to keep running through finish_vips_step.
        const int failed = vips_mapim(in, &out, index, "interpolate", bilinear, nullptr);
        const bool ok = finish_vips_step(state, in, out, failed);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_object_unref(index);
        if (!ok) break;
    }
    g_object_unref(bilinear);
    // Both thread settings are stored under key 1, told apart by name, and print_ratios reads that
    // key for every glass row.
    note_rate(state, one ? "vips 1" : "vips", 1, seconds);
    state.SetLabel(one ? "mapim bilinear, one thread" : "mapim bilinear, default threads");
}
BENCHMARK(BM_vips_mapim)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);
#endif

#ifdef TESSARO_HAVE_MAGICKWAND
// The same heights (the luminance) shaded by one light from the upper left.
void BM_magick_shade(benchmark::State& state) {
    MagickWandGenesis();
    static std::vector<uint8_t> grey;
    if (grey.empty()) {
        grey.resize(size_t(kPixels));
        for (size_t i = 0; i < grey.size(); ++i) {
            // The same integer luminance as in slope_index, one byte per pixel.
            const uint32_t v = source()[i];
            grey[i] = uint8_t((30 * ((v >> 16) & 0xFF) + 59 * ((v >> 8) & 0xFF) + 11 * (v & 0xFF)) / 100);
        }
    }
    double seconds = 0;
    for (auto _ : state) {
        // MagickShadeImage changes the wand's image, so each iteration loads the heights into a
        // new wand, outside the timed part.
        MagickWand* wand = NewMagickWand();
        MagickConstituteImage(wand, kWidth, kHeight, "I", CharPixel, grey.data());
        const auto start = std::chrono::steady_clock::now();
        MagickShadeImage(wand, MagickFalse, 135.0, 45.0);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        DestroyMagickWand(wand);
    }
    note_rate(state, "magick", kSurfaceFirst, seconds);
    state.SetLabel("MagickShadeImage");
    MagickWandTerminus();
}
BENCHMARK(BM_magick_shade)->Unit(benchmark::kMillisecond)->Iterations(2);
#endif

void print_ratios() {
    std::printf("\nMpixel/s and ours / theirs (glass beside vips_mapim of the slope map; surface beside "
                "MagickShadeImage)\n%-18s %10s %10s %7s %10s %7s\n",
                "effect", "ours", "theirs 1", "ratio", "theirs", "ratio");
    for (int e = 0; e < kGlassCount + 2; ++e) {
        const double ours = bench_rate("ours", e);
        // Glass rows share the one mapim result and both surface rows share the one shade result,
        // which was measured without softening.
        const double one = e < kGlassCount ? bench_rate("vips 1", 1) : bench_rate("magick", kSurfaceFirst);
        // Surface has no second peer, and 0.0 stands for no rate.
        const double many = e < kGlassCount ? bench_rate("vips", 1) : 0.0;
        std::printf("%-18s %10.1f", e < kGlassCount ? kGlass[e].label : (e == kSurfaceFirst ? "surface s0" : "surface s10"),
                    ours / 1e6);
        for (double theirs : {one, many}) print_theirs_and_ratio(ours, theirs);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* missing = nullptr;
#if !defined(TESSARO_HAVE_VIPS) || !defined(TESSARO_HAVE_MAGICKWAND)
    missing = "libvips (libvips-dev) or MagickWand (libmagickwand-dev) not found: a comparison is left out";
#endif
    return run_benchmarks_then(argc, argv, missing, print_ratios);
}
