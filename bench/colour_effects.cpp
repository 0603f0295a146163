// The colour effects' passes over a 4,000 by 3,000 picture held in the tile pool, in Mpixel/s:
// colour overlay (cover, uniform), dye concentration (uniform), adjust colours, the colour
// mask, the screen and video-legal colours. When installed, beside libvips (vips_linear
// mixing toward the colour, vips_maplut with the dye's per-channel table) and ImageMagick's
// ModulateImage, each on one thread and on its default threads; a table of the ratios follows
// the runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef TESSARO_HAVE_VIPS
#include <vips/vips.h>

#include "bench_vips.h"
#endif
#ifdef TESSARO_HAVE_MAGICK
#include <magick/MagickCore.h>
#endif

#include "bench_support.h"
#include "colour/current_colors.h"
#include "effects/colour/adjust_colours.h"
#include "effects/colour/colour_mask.h"
#include "effects/colour/surface_effects.h"
#include "effects/colour/video_legal.h"
#include "effects/effect_frame.h"
#include "picture/pixelops/density_tables.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/threads/worker_pool.h"

namespace {

// The benchmarks draw on one noise picture from source() and keep setup out of their own clocks.
// BM_ours runs the program's effects, while BM_vips and BM_magick run the nearest library
// operations on the same pixels. Each hands its elapsed time to note_bench_rate under a name and
// an effect index. After the runs, print_ratios asks bench_rate for the same names and indexes, so
// the strings must agree on both sides.
constexpr int kWidth = 4000, kHeight = 3000;
constexpr int64_t kPixels = int64_t(kWidth) * kHeight;
// The position in this list is the effect's number throughout: BM_ours switches on it, BM_vips
// covers 0 and 1, BM_magick notes its rate as 2, and print_ratios picks the peer by it. Reordering
// means changing all of them, and kCount must match the length.
const char* const kEffects[] = {"overlay cover", "dye uniform", "adjust colours", "colour mask", "screen",
                                "video legal"};
constexpr int kCount = 6;
constexpr uint32_t kColour = 0x2060C0;

// Built on first use and then shared, so the peers see the same pixels. A linear congruential
// generator with a fixed seed, wrapping modulo 2^32, makes the picture identical on every run. The
// static lifetime matters to BM_vips, whose images point straight into this memory.
const std::vector<uint32_t>& source() {
    static std::vector<uint32_t> pixels = [] {
        std::vector<uint32_t> p(static_cast<size_t>(kPixels));
        uint32_t x = 12345;
        for (auto& v : p) {
            x = x * 1664525u + 1013904223u;
            v = x;
        }
        return p;
    }();
    return pixels;
}

// Density tables of the usual shape (density rising as the value falls), without the
// resource file.
void fill_density_tables() {
    // The arrays are static because density_tables keeps only pointers to them, which must stay
    // valid after the return.
    static int16_t densities[256];
    static uint8_t outputs[kDensityOutputEntries];
    // Value 255 gets density 0 and value 0 gets kMaxDensity. The second table runs the other way,
    // from 255 at density 0 down to 0 at kMaxDensity, and stays 0 for the entries beyond.
    for (int v = 0; v < 256; ++v) densities[v] = int16_t((255 - v) * kMaxDensity / 255);
    for (int d = 0; d < kDensityOutputEntries; ++d) outputs[d] = uint8_t(d >= kMaxDensity ? 0 : 255 - d * 255 / kMaxDensity);
    density_tables.density_table = densities;
    density_tables.density_output_table = outputs;
}

// The bytes are promoted to int before the subtraction, so k may be below v: 200 mixed toward 100
// gives 200 - 50 = 150. With v at 0 it gives half of k, the constant part of the mix that BM_vips
// needs.
double overlay_mix(uint8_t v, uint8_t k) { return v + (k - v) * 0.5; }

// Arg 0: the effect; arg 1: 1 for one thread, 0 for the default threads.
void BM_ours(benchmark::State& state) {
    // Static, so the folder outlives each call; the benchmark library may call this function
    // several times while it settles on an iteration count, and the rest of the setup is redone
    // each time.
    static bench_folder folder;
    const bool one = state.range(1) == 1;
    set_worker_thread_count(one ? 1 : 0);
    SetMemoryBudget(size_t(1) << 30);
    init_tile_manager();
    fill_bench_noise();
    fill_density_tables();
    current_colors().current_color = kColour;
    picture* p = new_picture(kHeight, kWidth);
    for (int16_t y = 0; y < kHeight; ++y)
        write_tile_row(&p->canvas, y, 0, kWidth, source().data() + size_t(y) * kWidth);
    effect_area area;
    area.document = area.target = p;
    area.rect = Rect{0, 0, kHeight, kWidth};
    color_overlay_state() = color_overlay_settings{0.5, 1, 1};
    dye_concentration_state() = dye_concentration_settings{1.5, 0.5, 1};
    // The 0.1, 0.3 and -0.2 correspond to the hue, saturation and brightness changes that
    // BM_magick requests as 120, 130 and 80.
    adjust_colors_state() = adjust_colors_settings{0.1, 0.3, -0.2, 1};
    int16_t sat[4096], light[4096];
    build_saturation_table(sat, 19661);
    build_lightness_table(light, -13107);
    const int which = int(state.range(0));
    // A clock of its own brackets the loop, because print_ratios needs a rate it can look up
    // later, apart from the library's report. Filling the picture and the tables has finished by
    // now and is not counted.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        switch (which) {
        case 0: benchmark::DoNotOptimize(color_overlay_rows(area, false)); break;
        case 1: benchmark::DoNotOptimize(dye_concentration_rows(area, false)); break;
        case 2: benchmark::DoNotOptimize(adjust_colors_rows(area, false)); break;
        case 3: benchmark::DoNotOptimize(color_mask_rows(p, area.rect, false, false)); break;
        case 4: benchmark::DoNotOptimize(screen_rows(area, false)); break;
        default: benchmark::DoNotOptimize(video_legal_pass(area, false)); break;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    note_bench_rate(state, one ? "ours 1" : "ours", which, seconds, kPixels);
    state.SetLabel(std::string(kEffects[which]) + (one ? ", one thread" : ", default threads"));
    // The picture's tiles belong to the tile manager, so the picture goes first. The thread count
    // then returns to 0, the default, so a one-thread run does not affect what follows.
    release_picture(p);
    shutdown_tile_manager();
    set_worker_thread_count(0);
}
// Six effects times two thread settings give twelve runs. Real time is used because the library's
// CPU time covers the main thread by default and would leave out work done on other threads.
BENCHMARK(BM_ours)
    ->ArgsProduct({benchmark::CreateDenseRange(0, kCount - 1, 1), {1, 0}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

#ifdef TESSARO_HAVE_VIPS
// 0: the same mix toward the colour by a half (vips_linear), 1: the dye's table (vips_maplut).
// Arg 1: 1 for one thread, 0 for libvips' default.
void BM_vips(benchmark::State& state) {
    static int default_threads = 0;
    // The initialiser runs once per process. It reads the default concurrency before any run
    // overrides it, so later runs can go back to it. A failed start is remembered too, and each
    // run is then skipped with an error.
    static bool started = [] {
        if (VIPS_INIT("bench_colour_effects")) return false;
        // With the operation cache at zero, libvips keeps no results for reuse between iterations.
        vips_cache_set_max(0);
        default_threads = vips_concurrency_get();
        return true;
    }();
    if (!started) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const bool one = state.range(1) == 1;
    vips_concurrency_set(one ? 1 : default_threads);
    fill_density_tables();
    uint8_t table[256];
    for (int v = 0; v < 256; ++v) table[v] = uint8_t(table_blend_scaled(0xFFFFFF, uint32_t(v), 12288) & 0xFF);
    // libvips does not copy this memory, so table must outlive lut, which is released before the
    // function returns. The table has one band, so vips_maplut sends all four bytes of a pixel
    // through it.
    VipsImage* lut = vips_image_new_from_memory(table, 256, 256, 1, 1, VIPS_FORMAT_UCHAR);
    const double a[4] = {0.5, 0.5, 0.5, 1.0};
    // The mix v + (k - v) * 0.5 is rewritten as 0.5 * v + k / 2. In memory order blue comes first,
    // so kColour 0x2060C0 gives 96, 48 and 16 as offsets. The fourth band has factor 1 and offset
    // 0 and passes unchanged.
    const double b[4] = {overlay_mix(0, 0xC0), overlay_mix(0, 0x60), overlay_mix(0, 0x20), 0.0};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(source().data(), size_t(kPixels) * 4, kWidth, kHeight, 4,
                                                   VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        // The "uchar" option keeps the result in bytes; vips_linear would otherwise produce
        // floats.
        const int failed = state.range(0) == 0 ? vips_linear(in, &out, a, b, 4, "uchar", TRUE, nullptr)
                                               : vips_maplut(in, &out, lut, nullptr);
        // libvips evaluates lazily, so the call above only sets up the operation. Both images and
        // the failure code go to finish_vips_step, and a false result ends the loop.
        if (!finish_vips_step(state, in, out, failed)) break;
    }
    g_object_unref(lut);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    note_bench_rate(state, one ? "vips 1" : "vips", int(state.range(0)), seconds, kPixels);
    state.SetLabel(std::string(kEffects[state.range(0)]) + (one ? ", one thread" : ", default threads"));
}
BENCHMARK(BM_vips)->ArgsProduct({{0, 1}, {1, 0}})->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

#ifdef TESSARO_HAVE_MAGICK
// Adjust colours' counterpart: brightness 80%, saturation 130%, hue turned by a tenth. Arg: 1
// for one thread, 0 for ImageMagick's default.
void BM_magick(benchmark::State& state) {
    static MagickSizeType default_threads = 0;
    static bool started = [] {
        MagickCoreGenesis(nullptr, MagickFalse);
        // Read before the first SetMagickResourceLimit call, since that call replaces the value
        // which the default-threads run has to restore.
        default_threads = GetMagickResourceLimit(ThreadResource);
        return true;
    }();
    (void)started;
    const bool one = state.range(0) == 1;
    SetMagickResourceLimit(ThreadResource, one ? 1 : default_threads);
    ExceptionInfo* e = AcquireExceptionInfo();
    // "BGRA" is the byte order of a 0xAARRGGBB word in little-endian memory, the same order
    // BM_vips relies on.
    Image* image = ConstituteImage(kWidth, kHeight, "BGRA", CharPixel, source().data(), e);
    if (!image) {
        state.SkipWithError("ImageMagick could not make the image");
        DestroyExceptionInfo(e);
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // ModulateImage changes its image in place, so each pass starts from a fresh clone;
        // otherwise the changes would pile up. The cloning falls inside the timed loop.
        Image* copy = CloneImage(image, 0, 0, MagickTrue, e);
        // The order is brightness, saturation, hue, with 100 meaning no change. Hue spans a full
        // turn over 200 units, so 120 turns it by 20 / 200 = 0.1.
        if (copy) ModulateImage(copy, "80,130,120");
        benchmark::DoNotOptimize(copy);
        DestroyImage(copy);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    note_bench_rate(state, one ? "magick 1" : "magick", 2, seconds, kPixels);
    state.SetLabel(std::string(kEffects[2]) + (one ? ", one thread" : ", default threads"));
    DestroyImage(image);
    DestroyExceptionInfo(e);
}
BENCHMARK(BM_magick)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

// One thread against one thread, the default threads against the default threads.
void print_ratios() {
    std::printf("\nMpixel/s and ours / theirs (each peer: libvips, or ImageMagick for adjust colours)\n"
                "%-15s %10s %10s %7s %10s %10s %7s\n",
                "effect", "ours 1", "theirs 1", "ratio", "ours", "theirs", "ratio");
    for (int e = 0; e < kCount; ++e) {
        // ImageMagick has a rate for effect 2 alone, and libvips notes rates for 0 and 1 alone, so
        // rows 3 to 5 have no peer measurement behind them.
        const bool magick = e == 2;
        const double one = bench_rate("ours 1", e), many = bench_rate("ours", e);
        std::printf("%-15s %10.1f", kEffects[e], one / 1e6);
        print_theirs_and_ratio(one, bench_rate(magick ? "magick 1" : "vips 1", e));
        std::printf(" %10.1f", many / 1e6);
        print_theirs_and_ratio(many, bench_rate(magick ? "magick" : "vips", e));
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string missing;
#ifndef TESSARO_HAVE_VIPS
    missing += "bench_colour_effects: built without libvips (libvips-dev not found). ";
#endif
#ifndef TESSARO_HAVE_MAGICK
    missing += "bench_colour_effects: built without ImageMagick (libmagickcore-6.q16-dev not found).";
#endif
    // A null message means both libraries were built in. The string outlives the call, so the
    // pointer from c_str() stays valid throughout.
    return run_benchmarks_then(argc, argv, missing.empty() ? nullptr : missing.c_str(), print_ratios);
}
