// Computed images and marbling over a 4,000 by 3,000 picture held in the tile pool, in
// Mpixel/s: run_expression with "red = sqrt(green)" beside libvips computing the same channel
// with its arithmetic (the square root of green over 255, times 255, joined back as red); and
// render_marbling of one horizontal rake pass at the four qualities beside libvips' vips_mapim
// applying the same inverse map as an index image with its bilinear interpolator. libvips runs
// on one thread and on its default threads. A table of ratios follows the runs.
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

#include "bench_pool.h"
#include "bench_support.h"
#include "effects/texture/expression_compiler.h"
#include "effects/texture/expression_evaluator.h"
#include "effects/texture/marbling.h"

namespace {

// Each benchmark times its own loop and files the rate with note_bench_rate under a name ("ours",
// "vips 1" or "vips") and a case number; print_ratios reads the rates back by the same pair after
// the runs. Both sides start from the one noise buffer that source() builds on first use. Our
// cases wrap it in a tile pool picture, while the libvips cases read it in place after
// vips_threads_for has started the library and set its threads. bench_pass feeds both the marbling
// renderer and marbling_index, so the two sides apply the same geometry.
constexpr int kWidth = 4000, kHeight = 3000;
constexpr int64_t kPixels = int64_t(kWidth) * kHeight;
// Case numbers index kLabels and also key the recorded rates. Quality q is case kMarblingFirst + q
// - 1, so quality 3 is case 3, "marbling q3".
constexpr int kExpression = 0, kMarblingFirst = 1;  // then qualities 1 to 4
const char* const kLabels[] = {"red = sqrt(green)", "marbling q1", "marbling q2", "marbling q3", "marbling q4"};

const std::vector<uint32_t>& source() {
    static const std::vector<uint32_t> pixels = bench_noise_pixels(kPixels);
    return pixels;
}

struct pool_picture : bench_pool_picture {
    pool_picture() : bench_pool_picture(kWidth, kHeight, source()) {}
};

// The text is the same for every token, a length byte of 1 and then 'x', so only code and value
// tell the tokens apart.
expression_token token(int16_t code, int16_t value = 0) {
    expression_token t;
    t.code = code;
    t.value = value;
    t.text[0] = 1;
    t.text[1] = 'x';
    return t;
}

// The pass every marbling case renders and libvips maps: pull and waves both on.
rake_pass bench_pass() {
    rake_pass pass;
    pass.horizontal = 1;
    pass.pull = 2 << 16;
    pass.waviness = 1 << 15;
    return pass;
}

void BM_expression(benchmark::State& state) {
    pool_picture pool;
    // These codes are written here as plain numbers, unlike token_assign and its fellows, so they
    // have to agree with the numbering the compiler uses.
    constexpr int16_t red = 16, green = 17, fn_sqrt = 75;
    const expression_tokens list = {token(red),        token(token_assign), token(fn_sqrt),
                                    token(token_open), token(green),        token(token_close)};
    const expression_instruction* code = nullptr;
    int16_t count = 0;
    if (!compile_expression(list, &code, &count)) {
        state.SkipWithError("the expression did not compile");
        return;
    }
    // compile_expression hands back a bare pointer. Copying the instructions into a local vector
    // frees the timed runs from depending on how long that storage stays valid.
    const std::vector<expression_instruction> kept(code, code + count);
    // Rect takes top, left, bottom, right, so the height comes before the width.
    const expression_target target{pool.p, Rect{0, 0, kHeight, kWidth}};
    const auto start = std::chrono::steady_clock::now();
    // Repeating the run on one picture is sound: the expression reads green and assigns red, so
    // the second pass finds the same input as the first.
    for (auto _ : state) benchmark::DoNotOptimize(run_expression(target, nullptr, kept.data(), count));
    note_bench_rate(state, "ours", kExpression, seconds_since(start), kPixels);
    state.SetLabel(kLabels[kExpression]);
}
BENCHMARK(BM_expression)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// Arg: the quality, 1 to 4.
void BM_marbling(benchmark::State& state) {
    pool_picture pool;
    const Rect whole{0, 0, kHeight, kWidth};
    const std::vector<rake_pass> recipe{bench_pass()};
    const auto quality = int16_t(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        // Undo bookkeeping is kept out of both clocks: the benchmark's timer is paused here, and
        // the local stopwatch starts only after it resumes. The records of the previous pass are
        // freed before a new one is opened over the whole picture, so they do not pile up.
        state.PauseTiming();
        free_picture_undo_records(pool.p);
        begin_canvas_undo_rect(pool.p, &whole, marbling_command_id);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(render_marbling(pool.p, pool.p, whole, recipe, quality, false));
        seconds += seconds_since(start);
    }
    note_bench_rate(state, "ours", kMarblingFirst + quality - 1, seconds, kPixels);
    state.SetLabel(kLabels[kMarblingFirst + quality - 1]);
}
BENCHMARK(BM_marbling)->DenseRange(1, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

#ifdef TESSARO_HAVE_VIPS
// Starts libvips once and sets its threads by the benchmark's argument: 1 for one thread, 0
// for its default. False (the benchmark skipped) when it does not start.
bool vips_threads_for(benchmark::State& state) {
    // Filled in by the initialiser of `started` below, and read only once that has succeeded.
    static int threads = 0;
    static const bool started = [] {
        if (VIPS_INIT("bench_computed_marbling")) return false;
        // With the operation cache off, a repeated identical call is computed again instead of
        // being answered from the earlier result.
        vips_cache_set_max(0);
        // Read before any call to vips_concurrency_set, so this is the library's own default.
        threads = vips_concurrency_get();
        return true;
    }();
    if (!started) {
        state.SkipWithError("libvips did not start");
        return false;
    }
    // The setting is global to the process, so it is written for each benchmark. Otherwise a
    // default run that follows a one-thread run would stay on one thread.
    vips_concurrency_set(state.range(0) == 1 ? 1 : threads);
    return true;
}

// Arg: 1 for one thread, 0 for libvips' default.
void BM_vips_expression(benchmark::State& state) {
    if (!vips_threads_for(state)) return;
    const bool one = state.range(0) == 1;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // libvips refers to this memory and does not copy it. The buffer is static, so it outlives
        // the image.
        VipsImage* in =
            vips_image_new_from_memory(source().data(), size_t(kPixels) * 4, kWidth, kHeight, 4, VIPS_FORMAT_UCHAR);
        // Bytes in memory: blue, green, red, mask. sqrt(g / 255) x 255 = sqrt(g) x sqrt(255).
        VipsImage *b = nullptr, *g = nullptr, *m = nullptr, *root = nullptr, *r = nullptr, *rc = nullptr,
                  *joined = nullptr;
        // Each call returns 0 on success, and the || chain stops at the first failure, leaving the
        // later pointers null. For a green of 64 the root is 8, and 8 x 15.968719 gives 127.75
        // before the cast to a byte.
        int failed = vips_extract_band(in, &b, 0, nullptr) || vips_extract_band(in, &g, 1, nullptr) ||
                     vips_extract_band(in, &m, 3, nullptr) ||
                     vips_math2_const1(g, &root, VIPS_OPERATION_MATH2_POW, 0.5, nullptr) ||
                     vips_linear1(root, &r, 15.968719, 0.0, nullptr) || vips_cast(r, &rc, VIPS_FORMAT_UCHAR, nullptr);
        if (!failed) {
            // The new red takes the third place, between green and mask, which keeps the byte
            // order of the input.
            VipsImage* bands[4] = {b, g, rc, m};
            failed = vips_bandjoin(bands, &joined, 4, nullptr);
        }
        // An operation holds its own references to its inputs, so these can be dropped while
        // `joined` still needs them. After a failure, the null check skips the images that were
        // never made.
        for (VipsImage* t : {b, g, m, root, r, rc})
            if (t) g_object_unref(t);
        // libvips evaluates lazily, so the stopwatch has to run on past this step and not stop
        // once the operations are set up.
        const bool ok = finish_vips_step(state, in, joined, failed);
        seconds += seconds_since(start);
        if (!ok) break;
    }
    note_bench_rate(state, one ? "vips 1" : "vips", kExpression, seconds, kPixels);
    state.SetLabel(one ? "vips arithmetic, one thread" : "vips arithmetic, default threads");
}
BENCHMARK(BM_vips_expression)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

// The pass's inverse map as an index image: each pixel's source position.
VipsImage* marbling_index() {
    // Static for two reasons: the map is computed once for all runs, and the image returned below
    // points into this memory. If preparing the pass fails, the vector stays empty and the next
    // call tries again.
    static std::vector<float> index;
    if (index.empty()) {
        rake_work work;
        if (!prepare_rake_work(bench_pass(), Rect{0, 0, kHeight, kWidth}, &work)) return nullptr;
        index.resize(size_t(kPixels) * 2);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Coordinates go in as 16.16 fixed point: x = 3 becomes 196608, and dividing the
                // result by 65536 brings it back to pixels with its fraction.
                Fixed a = Fixed(x) << 16, c = Fixed(y) << 16;
                rake_inverse_map(a, c, &a, &c, work);
                // Two floats per pixel, x and then y, as vips_mapim reads them. The pixel at x =
                // 2, y = 1 has its pair at (4000 + 2) x 2 = 8004 and 8005.
                const size_t i = (size_t(y) * kWidth + size_t(x)) * 2;
                index[i] = float(a / 65536.0);
                index[i + 1] = float(c / 65536.0);
            }
    }
    return vips_image_new_from_memory(index.data(), index.size() * 4, kWidth, kHeight, 2, VIPS_FORMAT_FLOAT);
}

void BM_vips_marbling(benchmark::State& state) {
    if (!vips_threads_for(state)) return;
    const bool one = state.range(0) == 1;
    VipsInterpolate* bilinear = vips_interpolate_new("bilinear");
    double seconds = 0;
    for (auto _ : state) {
        // Fetched before the stopwatch starts, so building the map on the first call does not
        // count in `seconds`.
        VipsImage* index = marbling_index();
        if (!index) {
            state.SkipWithError("no memory for the rake pass");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        VipsImage* in =
            vips_image_new_from_memory(source().data(), size_t(kPixels) * 4, kWidth, kHeight, 4, VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        const int failed = vips_mapim(in, &out, index, "interpolate", bilinear, nullptr);
        const bool ok = finish_vips_step(state, in, out, failed);
        seconds += seconds_since(start);
        // Released only after the step has finished, because the mapping reads its positions from
        // this image. It comes before the break so that a failed pass releases it too.
        g_object_unref(index);
        if (!ok) break;
    }
    g_object_unref(bilinear);
    note_bench_rate(state, one ? "vips 1" : "vips", kMarblingFirst, seconds, kPixels);
    state.SetLabel(one ? "mapim bilinear, one thread" : "mapim bilinear, default threads");
}
BENCHMARK(BM_vips_marbling)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);
#endif

void print_ratios() {
    std::printf("\nMpixel/s and ours / theirs (the expression beside vips arithmetic; marbling beside vips_mapim "
                "of the same map)\n%-18s %10s %10s %7s %10s %7s\n",
                "case", "ours", "vips 1", "ratio", "vips", "ratio");
    for (int e = 0; e < kMarblingFirst + 4; ++e) {
        const double ours = bench_rate("ours", e);
        // libvips has a single marbling case, recorded under kMarblingFirst, and all four
        // qualities are set against it.
        const int theirs_case = e == kExpression ? kExpression : kMarblingFirst;
        std::printf("%-18s %10.1f", kLabels[e], ours / 1e6);
        for (const char* who : {"vips 1", "vips"}) print_theirs_and_ratio(ours, bench_rate(who, theirs_case));
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef TESSARO_HAVE_VIPS
    const char* missing = nullptr;
#else
    const char* missing = "bench_computed_marbling: built without libvips (libvips-dev not found): no comparison";
#endif
    return run_benchmarks_then(argc, argv, missing, print_ratios);
}
