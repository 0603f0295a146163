// Negative and posterize (8 levels) over a 4,000 by 3,000 picture held in the tile pool, in
// Mpixel/s, beside memcpy of the same bytes and, when it is installed, libvips (vips_invert
// and vips_maplut with the same level table), each on one thread and on its default threads;
// a table of the ratios follows the runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#ifdef TESSARO_HAVE_VIPS
#include <vips/vips.h>

#include "bench_vips.h"
#endif

#include "bench_support.h"
#include "effects/colour/posterize.h"
#include "effects/texture/negative.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/threads/worker_pool.h"

namespace {

// Each benchmark does its setup, times its whole loop with a steady clock of its own and files a
// rate under a name and an effect number. The names tell the thread settings apart: "ours 1" and
// "vips 1" for one thread, "ours" and "vips" for the default. print_ratios, which main hands to
// run_benchmarks_then, looks the rates up by the same names and numbers, so a name changed in one
// place must be changed in the other.
constexpr int kWidth = 4000, kHeight = 3000;
constexpr int64_t kPixels = int64_t(kWidth) * kHeight;
// Indexed by effect number, which is also argument 0 of the benchmarks and the row of the ratio
// table; the order must match the branches that pick the effect.
const char* const kEffects[] = {"negative", "posterize 8"};

const std::vector<uint32_t>& source() {
    static const std::vector<uint32_t> pixels = bench_noise_pixels(kPixels);
    return pixels;
}

// Returns a reference, so an assignment through it changes the shared table. The key is the name
// and the effect number.
std::map<std::pair<std::string, int>, double>& rates() { return bench_rates(); }

// The seconds cover all iterations of the loop, while kPixels is the size of a single pass.
void note_rate(benchmark::State& state, const std::string& who, int effect, double seconds) {
    note_bench_rate(state, who, effect, seconds, kPixels);
}

// Arg 0: 0 negative, 1 posterize; arg 1: 1 for one thread, 0 for the default threads.
void BM_ours(benchmark::State& state) {
    static bench_folder folder;
    const bool one = state.range(1) == 1;
    set_worker_thread_count(one ? 1 : 0);
    // 1 GiB, well above the 48,000,000 bytes of the picture's pixels.
    SetMemoryBudget(size_t(1) << 30);
    init_tile_manager();
    // Height comes before width here, as it does in the Rect below.
    picture* p = new_picture(kHeight, kWidth);
    for (int16_t y = 0; y < kHeight; ++y) write_tile_row(&p->canvas, y, 0, kWidth, source().data() + size_t(y) * kWidth);
    const Rect whole{0, 0, kHeight, kWidth};
    // Started after the picture is filled and read before it is released, so neither setup nor
    // cleanup counts in the rate.
    const auto start = std::chrono::steady_clock::now();
    // The picture is not restored between passes: each one works on what the pass before left.
    for (auto _ : state) {
        if (state.range(0) == 0)
            benchmark::DoNotOptimize(negative_rect(p, &whole, false));
        else
            benchmark::DoNotOptimize(posterize_rows(p, &whole, 8, false, false));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    note_rate(state, one ? "ours 1" : "ours", int(state.range(0)), seconds);
    state.SetLabel(std::string(kEffects[state.range(0)]) + (one ? ", one thread" : ", default threads"));
    // The picture's tiles live in the pool, so it goes before the tile manager is shut down.
    release_picture(p);
    shutdown_tile_manager();
    // The thread count outlasts this run, so a one-thread run must put the default back.
    set_worker_thread_count(0);
}
// Four runs, both effects on both thread settings. Real time is used because processor time of the
// main thread would miss the work done by other threads.
BENCHMARK(BM_ours)->ArgsProduct({{0, 1}, {1, 0}})->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_memcpy(benchmark::State& state) {
    // The vector is zeroed here, so its pages are already in place before the clock starts.
    std::vector<uint32_t> out(source().size());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::memcpy(out.data(), source().data(), out.size() * 4);
        benchmark::DoNotOptimize(out.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    note_rate(state, "memcpy", 0, seconds);
    // One copy serves both effects: its rate is filed again as effect 1 so that both rows of the
    // table find it. This must follow note_rate, as reading a missing key would insert a rate of
    // 0.
    rates()[{"memcpy", 1}] = rates()[{"memcpy", 0}];
}
BENCHMARK(BM_memcpy)->UseRealTime()->Unit(benchmark::kMillisecond);

#ifdef TESSARO_HAVE_VIPS
// Arg 0: the effect; arg 1: 1 for one thread, 0 for libvips' default.
void BM_vips(benchmark::State& state) {
    // Read once at start-up, before a run changes the setting, so later runs can return to it.
    static int default_threads = 0;
    static bool started = [] {
        if (VIPS_INIT("bench_tone_effects")) return false;
        // With no operation cache, a repeated call cannot be answered with an earlier result.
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
    uint8_t table[256];
    build_posterize_table(table, 8);
    // A 256 by 1 image with one band, which libvips applies to all four bands of the picture. It
    // wraps the array without copying, so the table must outlive it.
    VipsImage* lut = vips_image_new_from_memory(table, 256, 256, 1, 1, VIPS_FORMAT_UCHAR);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(source().data(), size_t(kPixels) * 4, kWidth, kHeight, 4,
                                                   VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        // libvips works on demand: these calls set up the operation, and the pixels are computed
        // when the output is read.
        const int failed = state.range(0) == 0 ? vips_invert(in, &out, nullptr) : vips_maplut(in, &out, lut, nullptr);
        if (!finish_vips_step(state, in, out, failed)) break;
    }
    g_object_unref(lut);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    note_rate(state, one ? "vips 1" : "vips", int(state.range(0)), seconds);
    state.SetLabel(std::string(kEffects[state.range(0)]) + (one ? ", one thread" : ", default threads"));
}
BENCHMARK(BM_vips)->ArgsProduct({{0, 1}, {1, 0}})->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

// memcpy and libvips on one thread against ours on one, libvips' default threads against ours.
void print_ratios() {
    std::printf("\nMpixel/s and ours / theirs\n%-12s %10s %10s %7s %10s %7s %10s %10s %7s\n", "effect", "ours 1",
                "memcpy", "ratio", "vips 1", "ratio", "ours", "vips", "ratio");
    // The one-thread rate is set against memcpy and libvips on one thread, the default-thread rate
    // against libvips alone.
    for (int e = 0; e < 2; ++e) {
        const double one = bench_rate("ours 1", e), many = bench_rate("ours", e);
        std::printf("%-12s %10.1f", kEffects[e], one / 1e6);
        print_theirs_and_ratio(one, bench_rate("memcpy", e));
        print_theirs_and_ratio(one, bench_rate("vips 1", e));
        std::printf(" %10.1f", many / 1e6);
        print_theirs_and_ratio(many, bench_rate("vips", e));
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef TESSARO_HAVE_VIPS
    const char* missing = nullptr;
#else
    const char* missing = "bench_tone_effects: built without libvips (libvips-dev not found): no libvips comparison";
#endif
    return run_benchmarks_then(argc, argv, missing, print_ratios);
}
