// Apply lighting and image warp over a 4,000 by 3,000 picture held in the tile pool, in
// Mpixel/s: light_rect with 1, 4 and 16 lights on one thread and on the default threads, beside libvips when it is installed evaluating
// the same one-light model with its arithmetic operations on the coordinates of vips_xyz, on
// one thread and on its default threads; then the warp's per-pixel work with 20 fields (the
// fields composed at each pixel and the bilinear sample where any applies). A table of the
// ratios follows the runs.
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

#include "bench_support.h"
#include "effects/texture/image_warp.h"
#include "effects/texture/lights.h"
#include "picture/pixelops/sampler.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/threads/worker_pool.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;
constexpr int64_t kPixels = int64_t(kWidth) * kHeight;
const int kLights[] = {1, 4, 16};
constexpr int kWarpCase = 3;
const char* const kLabels[] = {"lights 1", "lights 4", "lights 16", "warp 20 fields"};

const std::vector<uint32_t>& source() {
    static const std::vector<uint32_t> pixels = bench_noise_pixels(kPixels);
    return pixels;
}

// The same lights every run: the first is the one libvips evaluates.
void make_lights(int n) {
    init_lighting();
    for (int i = 0; i < n; ++i)
        add_light(0.1f + 0.05f * float(i), 0.2f + 0.04f * float(i), 0.6f, 0.3f, 0.2f, 0.93f, 1.0f, 0.8f, 0xFFE0C0);
}

picture* pool_picture() {
    static bench_folder folder;
    SetMemoryBudget(size_t(1) << 30);
    init_tile_manager();
    picture* p = new_picture(kHeight, kWidth);
    for (int16_t y = 0; y < kHeight; ++y) write_tile_row(&p->canvas, y, 0, kWidth, source().data() + size_t(y) * kWidth);
    return p;
}

// Arg 0: the case; arg 1: 1 for one thread, 0 for the default threads.
void BM_lights(benchmark::State& state) {
    const bool one = state.range(1) == 1;
    set_worker_thread_count(one ? 1 : 0);
    picture* p = pool_picture();
    make_lights(kLights[state.range(0)]);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(light_rect(p, Rect{0, 0, kHeight, kWidth}, false));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    note_bench_rate(state, one ? "ours 1" : "ours", int(state.range(0)), seconds, kPixels);
    state.SetLabel(std::string(kLabels[state.range(0)]) + (one ? ", one thread" : ", default threads"));
    free_lights();
    release_picture(p);
    shutdown_tile_manager();
    set_worker_thread_count(0);
}
BENCHMARK(BM_lights)->ArgsProduct({{0, 1, 2}, {1, 0}})->UseRealTime()->Unit(benchmark::kMillisecond);

// The mapping's per-pixel work: every pixel's point through the fields and, where any applies,
// the bilinear sample of the unwarped picture.
void BM_warp(benchmark::State& state) {
    picture* p = pool_picture();
    free_warp_fields();
    for (int i = 0; i < 20; ++i) {
        warp_field* f = new_warp_field(to_fixed30(0.05 + 0.045 * i), to_fixed30(0.3 + 0.02 * i), to_fixed30(0.02),
                                       to_fixed30(-0.01), radius_to_fixed30(0.08));
        f->type = int16_t(i % 3);
        append_warp_field(f);
    }
    const warp_frame fr = warp_frame_of(kWidth, kHeight);
    std::vector<uint32_t> row(kWidth);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (int16_t y = 0; y < kHeight; ++y) {
            read_tile_row(&p->canvas, y, 0, kWidth, row.data());
            const double wy = fr.y_high - y * fr.span_y / kHeight;
            for (int x = 0; x < kWidth; ++x) {
                double sx = 0, sy = 0;
                if (!warp_point(fr.x0 + x * fr.span_x / kWidth, wy, &sx, &sy)) continue;
                const double px = (sx - fr.x0) * (kWidth / fr.span_x), py = (fr.y_high - sy) * (kHeight / fr.span_y);
                row[size_t(x)] = sample_picture_clamped(p, Fixed(px * 65536.0) + 0x8000, Fixed(py * 65536.0) + 0x8000);
            }
            benchmark::DoNotOptimize(row.data());
        }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    note_bench_rate(state, "ours", kWarpCase, seconds, kPixels);
    state.SetLabel(kLabels[kWarpCase]);
    free_warp_fields();
    release_picture(p);
    shutdown_tile_manager();
}
BENCHMARK(BM_warp)->UseRealTime()->Unit(benchmark::kMillisecond);

#ifdef TESSARO_HAVE_VIPS
// Arg: 1 for one thread, 0 for libvips' default. The first light of make_lights(1), placed on
// the whole picture, as libvips arithmetic: I = max(c - cos, 0) x inv^3 x falloff x lamp_z.
void BM_vips(benchmark::State& state) {
    static int default_threads = 0;
    if (!default_threads) {
        if (VIPS_INIT("bench_lighting")) {
            state.SkipWithError("libvips did not start");
            return;
        }
        vips_cache_set_max(0);
        default_threads = vips_concurrency_get();
    }
    const bool one = state.range(0) == 1;
    vips_concurrency_set(one ? 1 : default_threads);
    make_lights(1);
    light_source* l = first_light();
    place_light(l, Rect{0, 0, kHeight, kWidth});
    prepare_light(l);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(source().data(), size_t(kPixels) * 4, kWidth, kHeight, 4,
                                                   VIPS_FORMAT_UCHAR);
        VipsImage *xy = nullptr, *x = nullptr, *y = nullptr, *dx = nullptr, *dy = nullptr, *dx2 = nullptr,
                  *dy2 = nullptr, *d2a = nullptr, *d2 = nullptr, *inv = nullptr, *dotx = nullptr, *doty = nullptr,
                  *dot = nullptr, *c = nullptr, *cut = nullptr, *zero = nullptr, *inv3 = nullptr, *i0 = nullptr,
                  *gain = nullptr, *lit = nullptr, *out = nullptr;
        const double lz2 = double(l->lamp_z_sq), k = double(l->falloff) * double(l->lamp_z);
        int failed = vips_xyz(&xy, kWidth, kHeight, nullptr) || vips_extract_band(xy, &x, 0, nullptr) ||
                     vips_extract_band(xy, &y, 1, nullptr) || vips_linear1(x, &dx, -1.0, double(l->lamp_h), nullptr) ||
                     vips_linear1(y, &dy, -1.0, double(l->lamp_v), nullptr) || vips_multiply(dx, dx, &dx2, nullptr) ||
                     vips_multiply(dy, dy, &dy2, nullptr) || vips_add(dx2, dy2, &d2a, nullptr) ||
                     vips_linear1(d2a, &d2, 1.0, lz2, nullptr) || vips_math2_const1(d2, &inv, VIPS_OPERATION_MATH2_POW, -0.5, nullptr) ||
                     vips_linear1(dx, &dotx, double(l->vx), double(l->vz) * double(l->lamp_z), nullptr) ||
                     vips_linear1(dy, &doty, double(l->vy), 0.0, nullptr) || vips_add(dotx, doty, &dot, nullptr) ||
                     vips_multiply(dot, inv, &c, nullptr) || vips_linear1(c, &cut, 1.0, -double(l->cos_spread), nullptr) ||
                     vips_relational_const1(cut, &zero, VIPS_OPERATION_RELATIONAL_MORE, 0.0, nullptr) ||
                     vips_math2_const1(inv, &inv3, VIPS_OPERATION_MATH2_POW, 3.0, nullptr) ||
                     vips_multiply(cut, inv3, &i0, nullptr) || vips_linear1(i0, &gain, k * double(l->red), 0.3, nullptr) ||
                     vips_multiply(in, gain, &lit, nullptr) || vips_cast(lit, &out, VIPS_FORMAT_UCHAR, nullptr);
        for (VipsImage* t : {xy, x, y, dx, dy, dx2, dy2, d2a, d2, inv, dotx, doty, dot, c, cut, zero, inv3, i0, gain, lit})
            if (t) g_object_unref(t);
        if (!finish_vips_step(state, in, out, failed)) break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    note_bench_rate(state, one ? "vips 1" : "vips", 0, seconds, kPixels);
    free_lights();
}
BENCHMARK(BM_vips)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

// Ours on one thread against libvips on one, on the default threads against its default; the
// warp runs on one thread.
void print_ratios() {
    std::printf("\nMpixel/s and ours / theirs (libvips: the one-light model)\n%-16s %10s %10s %7s %10s %10s %7s\n",
                "case", "ours 1", "vips 1", "ratio", "ours", "vips", "ratio");
    for (int e = 0; e <= kWarpCase; ++e) {
        const bool warp = e == kWarpCase;
        const double one = bench_rate(warp ? "ours" : "ours 1", e), many = warp ? 0.0 : bench_rate("ours", e);
        std::printf("%-16s %10.1f", kLabels[e], one / 1e6);
        print_theirs_and_ratio(one, e == 0 ? bench_rate("vips 1", 0) : 0.0);
        std::printf(" %10.1f", many / 1e6);
        print_theirs_and_ratio(many, e == 0 ? bench_rate("vips", 0) : 0.0);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef TESSARO_HAVE_VIPS
    const char* missing = nullptr;
#else
    const char* missing = "bench_lighting: built without libvips (libvips-dev not found): no libvips comparison";
#endif
    return run_benchmarks_then(argc, argv, missing, print_ratios);
}
