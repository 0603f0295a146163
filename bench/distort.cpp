// Distort of a 2,000 by 2,000 floater onto a perspective figure, in Mpixel/s of destination
// pixels: render_distorted_floater plain and oversampled beside pixman's projective transform
// with its bilinear filter over the same figure. A table of the ratios follows the runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include <pixman.h>

#include "bench_pool.h"
#include "bench_support.h"
#include "effects/texture/distort.h"
#include "picture/tiles/picture.h"

namespace {

// Sends one smooth test image through one perspective mapping, first with render_distorted_floater
// and then with pixman, and compares the speeds. figure() derives the mapping from the corners,
// and the pixman case takes its matrix from the inverse computed there, so both follow the same
// geometry. The source pixels and the picture made from them are built once and shared. Rates are
// stored by name and case, 0 for plain and 1 for oversampled, and print_ratios pairs them up.
constexpr int kSide = 2000;
// A perspective figure inside the destination's box, the corners relative to its origin.
constexpr double kCorners[8] = {120, 60, 1880, 240, 1760, 1900, 40, 1700};
// Rates on both sides count every pixel of this box, not only those the figure covers.
constexpr int kBoxWidth = 1922, kBoxHeight = 1842;

const std::vector<uint32_t>& source_pixels() {
    static std::vector<uint32_t> p = [] {
        std::vector<uint32_t> v(size_t(kSide) * kSide);
        for (size_t i = 0; i < v.size(); ++i) {
            const uint32_t x = uint32_t(i % kSide), y = uint32_t(i / kSide);
            // Opaque gradients: blue follows x, green follows y and red their sum. At x = 800, y =
            // 1600 the bytes are 100, 200 and 150, giving 0xFF96C864.
            v[i] = 0xFF000000u | (x / 8 & 0xFF) | (y / 8 & 0xFF) << 8 | ((x + y) / 16 & 0xFF) << 16;
        }
        return v;
    }();
    return p;
}

bench_pool_picture& shared() {
    static bench_pool_picture source(kSide, kSide, source_pixels());
    return source;
}

distort_quad figure() {
    distort_quad q;
    // The quad only points at the node; the picture behind it is static, so it outlives every quad
    // made here.
    q.source = &shared().p->node;
    std::copy(kCorners, kCorners + 8, q.quad1);
    // Has to follow the copy of the corners, since the mapping is computed from them.
    compute_quad_mapping(&q);
    return q;
}

void BM_render_distorted(benchmark::State& state) {
    const bool oversampled = state.range(0) != 0;
    distort_quad q = figure();
    // new_picture takes the height first.
    picture* dest = new_picture(kBoxHeight, kBoxWidth);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(render_distorted_floater(&q, dest, oversampled, true));
    note_bench_rate(state, "ours", oversampled ? 1 : 0, seconds_since(start), int64_t(kBoxWidth) * kBoxHeight);
    state.SetLabel(oversampled ? "oversampled" : "plain");
    release_picture(dest);
}
BENCHMARK(BM_render_distorted)->DenseRange(0, 1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_pixman_projective(benchmark::State& state) {
    const distort_quad q = figure();
    std::vector<uint32_t> dest(size_t(kBoxWidth) * kBoxHeight);
    // pixman wants a non-const pointer, but this image serves only as a source, so the shared
    // pixels are not written. The last argument is the row length in bytes, 8000.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide,
                                                   const_cast<uint32_t*>(source_pixels().data()), kSide * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kBoxWidth, kBoxHeight, dest.data(), kBoxWidth * 4);
    // Destination to source: the inverse mapping's columns, scaled so that its last entry is 1.
    const double* m = q.inverse;
    pixman_f_transform_t f;
    // Scaling all nine entries by one factor leaves a projective map unchanged, because x and y
    // are divided by the third coordinate afterwards.
    const double s = m[8] != 0 ? 1.0 / m[8] : 1.0;
    // The mapping is stored by columns and pixman wants rows, so entries 0, 3 and 6 form the first
    // row: source x is (m0 x + m3 y + m6) / (m2 x + m5 y + m8).
    f.m[0][0] = m[0] * s, f.m[0][1] = m[3] * s, f.m[0][2] = m[6] * s;
    f.m[1][0] = m[1] * s, f.m[1][1] = m[4] * s, f.m[1][2] = m[7] * s;
    f.m[2][0] = m[2] * s, f.m[2][1] = m[5] * s, f.m[2][2] = 1;
    pixman_transform_t t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // Positions outside the source take the nearest edge pixel, so the whole box is painted and
    // not just the figure.
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kBoxWidth, kBoxHeight);
        benchmark::DoNotOptimize(dest.data());
    }
    const double seconds = seconds_since(start);
    // pixman is measured once, and the result is filed under both cases so that the plain and the
    // oversampled row each find a partner.
    for (int c : {0, 1}) note_bench_rate(state, "pixman", c, seconds, int64_t(kBoxWidth) * kBoxHeight);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetLabel("pixman bilinear projective");
}
BENCHMARK(BM_pixman_projective)->UseRealTime()->Unit(benchmark::kMillisecond);

void print_ratios() {
    auto& r = bench_rates();
    std::printf("\nDestination Mpixel/s of a %d by %d floater distorted, ours / pixman\n", kSide, kSide);
    const char* names[] = {"plain", "oversampled"};
    for (int c = 0; c < 2; ++c) {
        auto ours = r.find({"ours", c});
        auto theirs = r.find({"pixman", c});
        // A row is left out when either side has no rate, for instance when a filter kept one
        // benchmark from running.
        if (ours == r.end() || theirs == r.end() || theirs->second <= 0) continue;
        std::printf("%-12s %8.1f   pixman %8.1f ratio %5.2f\n", names[c], ours->second / 1e6, theirs->second / 1e6,
                    ours->second / theirs->second);
    }
}

}  // namespace

int main(int argc, char** argv) { return run_benchmarks_then(argc, argv, nullptr, print_ratios); }
