// The focus filters over a 4,000 by 3,000 picture held in the tile pool, in Mpixel/s: soften
// at radii 1, 3, 20 and 100, sharpen at 3 and motion blur at 10, beside libvips when it is
// installed (vips_conv with the same neighbourhood as an integer mask, vips_sharpen), each on
// one thread and on its default threads; a table of the ratios follows the runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#ifdef TESSARO_HAVE_VIPS
#include <vips/vips.h>

#include "bench_vips.h"
#endif

#include "bench_support.h"
#include "effects/texture/focus_filters.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/threads/worker_pool.h"

namespace {

// Measures focus_filter on a noise picture and, where libvips is built in, a comparable libvips
// operation on the same pixels. Both benchmarks take a case index and a thread choice, and file
// their rate under a name such as "ours 1" together with that index. After the runs, main has
// print_ratios look the rates up by the same names and indices, so the two sides have to agree on
// them.
constexpr int kWidth = 4000, kHeight = 3000;
constexpr int64_t kPixels = int64_t(kWidth) * kHeight;

// The three numbers go to focus_filter unchanged. When the libvips mask is built, second and third
// count only for motion blur; soften uses 0 and 1 in their place.
struct focus_case {
    const char* label;
    int16_t mode;
    float radius, second, third;
};
const focus_case kCases[] = {
    {"soften 1", focus_soften, 1, 1, 1},        {"soften 3", focus_soften, 3, 1, 1},
    {"soften 20", focus_soften, 20, 1, 1},      {"soften 100", focus_soften, 100, 1, 1},
    {"sharpen 3", focus_sharpen, 3, 1, 1},      {"motion blur 10", focus_motion_blur, 10, 0, 0.1f},
};
// Taken from the table, so a new case reaches the benchmark ranges and the printed table by
// itself. CreateDenseRange includes its end, hence the kCaseCount - 1 there.
constexpr int kCaseCount = int(sizeof kCases / sizeof kCases[0]);

// Built on first use and kept for the whole program, so both sides filter identical pixels.
// libvips reads this memory in place, so it must not be freed or changed while an image uses it.
const std::vector<uint32_t>& source() {
    static const std::vector<uint32_t> pixels = bench_noise_pixels(kPixels);
    return pixels;
}

void note_rate(benchmark::State& state, const std::string& who, int which, double seconds) {
    note_bench_rate(state, who, which, seconds, kPixels);
}

// Arg 0: the case; arg 1: 1 for one thread, 0 for the pool's default.
void BM_ours(benchmark::State& state) {
    static bench_folder folder;
    const bool one = state.range(1) == 1;
    // The thread count outlives the call, so it is set on entry and put back to the default on
    // exit.
    set_worker_thread_count(one ? 1 : 0);
    SetMemoryBudget(size_t(1) << 30);
    init_tile_manager();
    picture* p = new_picture(kHeight, kWidth);
    for (int16_t y = 0; y < kHeight; ++y) write_tile_row(&p->canvas, y, 0, kWidth, source().data() + size_t(y) * kWidth);
    const Rect whole{0, 0, kHeight, kWidth};
    const focus_case& c = kCases[state.range(0)];
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(focus_filter(c.mode, p, whole, c.radius, c.second, c.third, false, false));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    note_rate(state, one ? "ours 1" : "ours", int(state.range(0)), seconds);
    state.SetLabel(std::string(c.label) + (one ? ", one thread" : ", default threads"));
    // The picture's tiles live in the pool, so it goes before the tile manager shuts down.
    release_picture(p);
    shutdown_tile_manager();
    set_worker_thread_count(0);
}
BENCHMARK(BM_ours)
    ->ArgsProduct({benchmark::CreateDenseRange(0, kCaseCount - 1, 1), {1, 0}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

#ifdef TESSARO_HAVE_VIPS
// Arg 0: the case; arg 1: 1 for one thread, 0 for libvips' default.
void BM_vips(benchmark::State& state) {
    static int default_threads = 0;
    // Runs once however often the benchmark is called. The operation cache is turned off so that
    // repeated iterations compute again instead of returning a stored result, and the default
    // thread count is read before a one-thread run can change it.
    static bool started = [] {
        if (VIPS_INIT("bench_focus_filters")) return false;
        vips_cache_set_max(0);
        default_threads = vips_concurrency_get();
        return true;
    }();
    if (!started) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const focus_case& c = kCases[state.range(0)];
    const bool one = state.range(1) == 1;
    vips_concurrency_set(one ? 1 : default_threads);
    // The kernel's neighbourhood as a 0/1 integer mask, scaled by its count.
    const auto spans = focus_neighbourhood(c.radius, c.mode == focus_motion_blur ? c.second : 0.0f,
                                           c.mode == focus_motion_blur ? c.third : 1.0f);
    // The bounds start at 0, so they include the origin. A span with first -3 and count 7 gives
    // left -3 and right -3 + 7 - 1 = 3.
    int top = 0, bottom = 0, left = 0, right = 0, n = 0;
    for (const auto& s : spans) {
        top = std::min<int>(top, s.dy);
        bottom = std::max<int>(bottom, s.dy);
        left = std::min<int>(left, s.first);
        right = std::max<int>(right, s.first + s.count - 1);
        n += s.count;
    }
    // An odd mask centred on the origin.
    const int half_w = std::max(-left, right), half_h = std::max(-top, bottom);
    // The larger reach on each axis sets the size: left -3 and right 3 give half_w 3 and a mask 7
    // wide. Adding half_w and half_h then moves offsets from the origin to mask indices starting
    // at 0.
    VipsImage* mask = vips_image_new_matrix(2 * half_w + 1, 2 * half_h + 1);
    for (const auto& s : spans)
        for (int x = s.first; x < s.first + s.count; ++x) *VIPS_MATRIX(mask, x + half_w, s.dy + half_h) = 1;
    // vips_conv divides the sum by this scale, so n ones give a plain mean and flat areas keep
    // their value.
    vips_image_set_double(mask, "scale", n);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(source().data(), size_t(kPixels) * 4, kWidth, kHeight, 4,
                                                   VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        // Sharpening ignores the mask and takes half the radius as its sigma, 1.5 for radius 3.
        const int failed = c.mode == focus_sharpen
                               ? vips_sharpen(in, &out, "sigma", double(c.radius) / 2, nullptr)
                               : vips_conv(in, &out, mask, "precision", VIPS_PRECISION_INTEGER, nullptr);
        if (!finish_vips_step(state, in, out, failed)) break;
    }
    g_object_unref(mask);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    note_rate(state, one ? "vips 1" : "vips", int(state.range(0)), seconds);
    state.SetLabel(std::string(c.label) + (one ? ", one thread" : ", default threads"));
}
BENCHMARK(BM_vips)
    ->ArgsProduct({benchmark::CreateDenseRange(0, kCaseCount - 1, 1), {1, 0}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
#endif

// One thread against one thread, the default threads against the default threads.
void print_ratios() {
    std::printf("\nMpixel/s and ours / theirs\n%-16s %10s %10s %7s %10s %10s %7s\n", "effect", "ours 1", "vips 1",
                "ratio", "ours", "vips", "ratio");
    for (int e = 0; e < kCaseCount; ++e) {
        std::printf("%-16s %10.1f", kCases[e].label, bench_rate("ours 1", e) / 1e6);
        print_theirs_and_ratio(bench_rate("ours 1", e), bench_rate("vips 1", e));
        std::printf(" %10.1f", bench_rate("ours", e) / 1e6);
        print_theirs_and_ratio(bench_rate("ours", e), bench_rate("vips", e));
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef TESSARO_HAVE_VIPS
    const char* missing = nullptr;
#else
    const char* missing = "bench_focus_filters: built without libvips (libvips-dev not found): no libvips comparison";
#endif
    return run_benchmarks_then(argc, argv, missing, print_ratios);
}
