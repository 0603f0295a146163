// The fill row kernels over a 4,000 by 3,000 buffer (Mpixel/s): colour at half opacity, the
// gradation across the width, colour through the mask; beside pixman's solid OVER fill of the
// same buffer at the same opacity; a table of the ratios follows the runs.
#include <benchmark/benchmark.h>

#include <pixman.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench_support.h"

#include "colour/current_colors.h"
#include "colour/fill_kernels.h"

namespace {

// Every benchmark here blends into the one buffer that canvas() returns, so each starts from the
// pixels the last one left. Our three cases set up the global fill settings and hand a row kernel
// to run_rows, which makes a source row and applies the kernel for each line of the buffer. pixman
// fills the same buffer in one call. The rates meet in print_ratios, where the single pixman
// figure is the divisor for all three kernels.
constexpr int width = 4000, height = 3000;

std::vector<uint32_t>& canvas() {
    static std::vector<uint32_t> pixels = [] {
        std::vector<uint32_t> v(size_t(width) * height);
        uint32_t x = 1;
        // The whole 32-bit word is kept, so the top byte varies along with the colours.
        for (auto& p : v) p = (x = x * 1664525u + 1013904223u);
        return v;
    }();
    return pixels;
}

// The order matters: the values index case_names, and print_ratios loops from the first to
// case_through_mask, with pixman kept last and outside that loop.
enum { case_colour, case_gradation, case_through_mask, case_pixman };
const char* const case_names[] = {"colour", "gradation", "through the mask", "pixman solid OVER"};

template <typename Row>
void run_rows(benchmark::State& state, int which, Row&& kernel) {
    auto& pixels = canvas();
    // One row is enough, as it is refilled for each line before the kernel reads it.
    std::vector<uint32_t> source(width);
    const Rect area{0, 0, height, width};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int y = 0; y < height; ++y) {
            // Making the source row is part of the timed work, so the rate covers more than the
            // kernel itself.
            fill_source_row(int16_t(y), 0, width, area, source.data());
            kernel(pixels.data() + size_t(y) * width, source.data(), width, fill_weight(0.5));
        }
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    note_bench_rate(state, "ours", which, seconds, int64_t(width) * height);
}

void BM_FillColour(benchmark::State& state) {
    // The settings are shared by all the benchmarks, so each resets them first; otherwise the
    // gradation source chosen by one could carry over into the next.
    reset_fill_settings();
    fill_settings().fill_colour = 0x336699;
    run_rows(state, case_colour, fill_row_toward);
}
BENCHMARK(BM_FillColour)->Unit(benchmark::kMillisecond);

void BM_FillGradation(benchmark::State& state) {
    reset_fill_settings();
    reset_current_colors();
    // Prepared after both resets, so that the gradation is made from the default colours and not
    // from what an earlier run left.
    prepare_gradation_fill();
    fill_settings().fill_source = fill_with_gradation;
    run_rows(state, case_gradation, fill_row_toward);
}
BENCHMARK(BM_FillGradation)->Unit(benchmark::kMillisecond);

void BM_FillThroughMask(benchmark::State& state) {
    reset_fill_settings();
    fill_settings().fill_colour = 0x336699;
    run_rows(state, case_through_mask, fill_row_through_mask);
}
BENCHMARK(BM_FillThroughMask)->Unit(benchmark::kMillisecond);

void BM_PixmanSolidOver(benchmark::State& state) {
    auto& pixels = canvas();
    pixman_image_t* image = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, pixels.data(), width * 4);
    // The same colour as 0x336699 above: 0x33 widens to 0x3333 and halves to 0x1999, 0x66 gives
    // 0x3333 and 0x99 gives 0x4ccc.
    const pixman_color_t colour{0x1999, 0x3333, 0x4ccc, 0x8000};  // premultiplied, half opacity
    const pixman_rectangle16_t whole{0, 0, uint16_t(width), uint16_t(height)};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        pixman_image_fill_rectangles(PIXMAN_OP_OVER, image, &colour, 1, &whole);
        benchmark::ClobberMemory();
    }
    // Frees only pixman's image record. The pixels belong to canvas(), which supplied them.
    pixman_image_unref(image);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    note_bench_rate(state, "pixman", case_pixman, seconds, int64_t(width) * height);
}
BENCHMARK(BM_PixmanSolidOver)->Unit(benchmark::kMillisecond);

void print_ratios() {
    auto rate = [](const char* who, int which) {
        // Uses find and not [], so asking for a rate that was never recorded gives 0 without
        // adding an entry.
        auto it = bench_rates().find({who, which});
        return it == bench_rates().end() ? 0.0 : it->second;
    };
    const double pixman = rate("pixman", case_pixman);
    std::printf("\nMpixel/s and ours / pixman solid OVER\n%-18s %10s %7s\n", "kernel", "ours", "ratio");
    for (int k = case_colour; k <= case_through_mask; ++k) {
        const double ours = rate("ours", k);
        std::printf("%-18s %10.1f", case_names[k], ours / 1e6);
        // Without a pixman rate there is nothing to divide by, so a dash fills the ratio column.
        if (pixman > 0) std::printf(" %7.2f\n", ours / pixman);
        else std::printf(" %7s\n", "-");
    }
    std::printf("%-18s %10.1f\n", case_names[case_pixman], pixman / 1e6);
}

}  // namespace

int main(int argc, char** argv) { return run_benchmarks_then(argc, argv, nullptr, print_ratios); }
