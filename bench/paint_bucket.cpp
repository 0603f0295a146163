// The paint bucket over a 4,000 by 3,000 picture held in the tile pool (Mpixel/s of the area
// it fills): the seed fill of one colour round a lattice of another, then the fill of the
// marked pixels with the current colour in one undo step; beside OpenCV's cv::floodFill of
// the same area (4-connected, a fixed range of 0) when OpenCV is installed. Then the gradation
// fill of the whole picture, linear and radial. A table of the ratios follows the runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#ifdef TESSARO_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include "bench_pool.h"
#include "bench_support.h"
#include "colour/current_colors.h"
#include "colour/fill_kernels.h"
#include "colour/gradation.h"
#include "colour/paint_bucket.h"
#include "selection/color_range.h"
#include "selection/seed_fill.h"
#include "selection/selection_setup.h"
#include "ui/current_document.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;
constexpr int64_t kPixels = int64_t(kWidth) * kHeight;
constexpr uint32_t kArea = 0xFFC83232u, kLattice = 0xFF3232C8u;

enum { case_bucket, case_linear, case_radial };
const char* const case_names[] = {"paint bucket", "gradation linear", "gradation radial"};

// One colour with a lattice of another, with gaps, so that the filled area winds round it.
const std::vector<uint32_t>& flood_pixels() {
    static const std::vector<uint32_t> p = [] {
        std::vector<uint32_t> v(size_t(kPixels), kArea);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if ((x % 16 == 0 && y % 64 != 5) || (y % 16 == 0 && x % 64 != 9)) v[size_t(y) * kWidth + x] = kLattice;
        return v;
    }();
    return p;
}

int64_t area_pixels() {
    int64_t n = 0;
    for (uint32_t v : flood_pixels()) n += v == kArea;
    return n;
}

void BM_paint_bucket(benchmark::State& state) {
    bench_pool_picture picture_held(kWidth, kHeight, flood_pixels());
    picture* p = picture_held.p;
    current_picture = p;
    init_color_range_tables();
    reset_paint_bucket();
    reset_fill_settings();
    current_colors().current_color = 0x40A040;
    take_current_colors();
    const int64_t filled = area_pixels();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        start_color_range(kArea & 0xFFFFFF);
        widen_color_range(0);
        if (!paint_bucket_fill(p, Point{1, 1}, nullptr, 117)) {
            state.SkipWithError("the bucket filled nothing");
            break;
        }
        // The next run fills the area again: it is the colour of the range once more.
        state.PauseTiming();
        free_picture_undo_records(p);
        for (int16_t y = 0; y < kHeight; ++y)
            write_tile_row(&p->canvas, y, 0, kWidth, flood_pixels().data() + size_t(y) * kWidth);
        state.ResumeTiming();
    }
    const double seconds = seconds_since(start);
    note_bench_rate(state, "ours", case_bucket, seconds, filled);
    current_picture = nullptr;
}
BENCHMARK(BM_paint_bucket)->Unit(benchmark::kMillisecond);

#ifdef TESSARO_HAVE_OPENCV
void BM_opencv_flood_fill(benchmark::State& state) {
    // floodFill takes one or three channels: the picture's colours as bytes, blue first.
    const std::vector<uint32_t>& argb = flood_pixels();
    std::vector<uint8_t> pixels(size_t(kPixels) * 3);
    for (size_t i = 0; i < argb.size(); ++i) {
        pixels[i * 3] = uint8_t(argb[i]);
        pixels[i * 3 + 1] = uint8_t(argb[i] >> 8);
        pixels[i * 3 + 2] = uint8_t(argb[i] >> 16);
    }
    std::vector<uint8_t> work = pixels;
    cv::Mat image(kHeight, kWidth, CV_8UC3, work.data());
    const int64_t filled = area_pixels();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const int n = cv::floodFill(image, cv::Point(1, 1), cv::Scalar(0x40, 0xA0, 0x40), nullptr,
                                    cv::Scalar::all(0), cv::Scalar::all(0), 4 | cv::FLOODFILL_FIXED_RANGE);
        benchmark::DoNotOptimize(n);
        state.PauseTiming();
        work = pixels;
        state.ResumeTiming();
    }
    const double seconds = seconds_since(start);
    note_bench_rate(state, "opencv", case_bucket, seconds, filled);
}
BENCHMARK(BM_opencv_flood_fill)->Unit(benchmark::kMillisecond);
#endif

void run_gradation(benchmark::State& state, uint16_t kind, int which) {
    static const std::vector<uint32_t> noise = bench_noise_pixels(kPixels);
    bench_pool_picture picture_held(kWidth, kHeight, noise);
    picture* p = picture_held.p;
    current_picture = p;
    reset_fill_settings();
    gradation_record r;
    r.kind = kind;
    r.stops = {{0, 0x102040}, {0x8000, 0xF0C020}, {0x10000, 0x2080F0}};
    set_current_gradation(r);
    fill_settings().fill_source = fill_with_gradation;
    fill_settings().fill_centre_h = kWidth / 2;
    fill_settings().fill_centre_v = kHeight / 2;
    const Rect whole{0, 0, kHeight, kWidth};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!fill_rect_kernel(p, &whole, 1.0, false, 48)) {
            state.SkipWithError("the fill failed");
            break;
        }
        state.PauseTiming();
        free_picture_undo_records(p);
        state.ResumeTiming();
    }
    note_bench_rate(state, "ours", which, seconds_since(start), kPixels);
    current_picture = nullptr;
}

void BM_gradation_linear(benchmark::State& state) { run_gradation(state, gradation_linear, case_linear); }
BENCHMARK(BM_gradation_linear)->Unit(benchmark::kMillisecond);
void BM_gradation_radial(benchmark::State& state) { run_gradation(state, gradation_radial, case_radial); }
BENCHMARK(BM_gradation_radial)->Unit(benchmark::kMillisecond);

void print_ratios() {
    std::printf("\n%-20s %10s %10s %7s\n", "Mpixel/s", "ours", "OpenCV", "ratio");
    for (int which : {case_bucket, case_linear, case_radial}) {
        const double ours = bench_rate("ours", which);
        std::printf("%-20s %10.1f", case_names[which], ours / 1e6);
        print_theirs_and_ratio(ours, bench_rate("opencv", which));
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef TESSARO_HAVE_OPENCV
    const char* missing = nullptr;
#else
    const char* missing = "bench_paint_bucket: built without OpenCV (libopencv-imgproc-dev not found): no comparison";
#endif
    return run_benchmarks_then(argc, argv, missing, print_ratios);
}
