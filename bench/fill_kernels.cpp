// The fill row kernels over a 4,000 by 3,000 buffer (Mpixel/s): colour at half opacity, the
// gradation across the width, colour through the mask; beside pixman's solid OVER fill of the
// same buffer at the same opacity.
#include <benchmark/benchmark.h>

#include <pixman.h>

#include <cstdint>
#include <vector>

#include "colour/current_colors.h"
#include "colour/fill_kernels.h"

namespace {

constexpr int width = 4000, height = 3000;

std::vector<uint32_t>& canvas() {
    static std::vector<uint32_t> pixels = [] {
        std::vector<uint32_t> v(size_t(width) * height);
        uint32_t x = 1;
        for (auto& p : v) p = (x = x * 1664525u + 1013904223u);
        return v;
    }();
    return pixels;
}

template <typename Row>
void run_rows(benchmark::State& state, Row&& kernel) {
    auto& pixels = canvas();
    std::vector<uint32_t> source(width);
    const Rect area{0, 0, height, width};
    for (auto _ : state) {
        for (int y = 0; y < height; ++y) {
            fill_source_row(int16_t(y), 0, width, area, source.data());
            kernel(pixels.data() + size_t(y) * width, source.data(), width, fill_weight(0.5));
        }
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel/s"] = benchmark::Counter(double(width) * height * double(state.iterations()) / 1e6,
                                                    benchmark::Counter::kIsRate);
}

void BM_FillColour(benchmark::State& state) {
    reset_fill_settings();
    fill_settings().fill_colour = 0x336699;
    run_rows(state, fill_row_toward);
}
BENCHMARK(BM_FillColour)->Unit(benchmark::kMillisecond);

void BM_FillGradation(benchmark::State& state) {
    reset_fill_settings();
    reset_current_colors();
    prepare_gradation_fill();
    fill_settings().fill_source = fill_with_gradation;
    run_rows(state, fill_row_toward);
}
BENCHMARK(BM_FillGradation)->Unit(benchmark::kMillisecond);

void BM_FillThroughMask(benchmark::State& state) {
    reset_fill_settings();
    fill_settings().fill_colour = 0x336699;
    run_rows(state, fill_row_through_mask);
}
BENCHMARK(BM_FillThroughMask)->Unit(benchmark::kMillisecond);

void BM_PixmanSolidOver(benchmark::State& state) {
    auto& pixels = canvas();
    pixman_image_t* image = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, pixels.data(), width * 4);
    const pixman_color_t colour{0x1999, 0x3333, 0x4ccc, 0x8000};  // premultiplied, half opacity
    const pixman_rectangle16_t whole{0, 0, uint16_t(width), uint16_t(height)};
    for (auto _ : state) {
        pixman_image_fill_rectangles(PIXMAN_OP_OVER, image, &colour, 1, &whole);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(image);
    state.counters["Mpixel/s"] = benchmark::Counter(double(width) * height * double(state.iterations()) / 1e6,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PixmanSolidOver)->Unit(benchmark::kMillisecond);

}  // namespace
