// The spectral texture in ms: render_spectral_texture of a 1024 and a 2048 square document in
// the tile pool (spectrum, inverse transform, normalising and writing the rows), beside FFTW's
// 2-D inverse transform of the same single-precision grid, planned once with FFTW_ESTIMATE.
// A table of the times and ratios follows the runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#ifdef TESSARO_HAVE_FFTW
#include <fftw3.h>
#endif

#include "base/random.h"
#include "bench_pool.h"
#include "bench_support.h"
#include "effects/texture/spectral_texture.h"

namespace {

// Each benchmark times its own work with steady_clock inside the loop and stores runs per second
// in bench_rates, keyed by a name and the edge. print_times, handed to run_benchmarks_then by
// main, looks the same keys up and turns the rates back into milliseconds. The FFTW half exists
// only when TESSARO_HAVE_FFTW is defined; otherwise main passes a notice and the fftw columns hold
// dashes.
const int kEdges[2] = {1024, 2048};

// Rates here are renders per second, kept under case = edge.
void BM_render_spectral_texture(benchmark::State& state) {
    const auto n = int16_t(state.range(0));
    const std::vector<uint32_t> blank(size_t(n) * size_t(n), 0);
    bench_pool_picture pool(n, n, blank);
    random_set_state(1);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool made = render_spectral_texture(-1.5f, 1.0f, 0.0f, n, pool.p, false, nullptr, 1);
        seconds += seconds_since(start);
        if (!made) {
            state.SkipWithError("the render failed (memory)");
            break;
        }
    }
    // The guard avoids a division by zero and leaves the key unset when nothing was timed.
    if (seconds > 0) bench_rates()[{"ours", n}] = double(state.iterations()) / seconds;
    state.SetLabel("spectrum, transform, output");
}
BENCHMARK(BM_render_spectral_texture)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef TESSARO_HAVE_FFTW
void BM_fftw_inverse_2d(benchmark::State& state) {
    const int n = int(state.range(0));
    fftwf_complex* grid = fftwf_alloc_complex(size_t(n) * size_t(n));
    if (!grid) {
        state.SkipWithError("no memory for the grid");
        return;
    }
    // Passing grid as input and output makes the transform work in place, so every run destroys
    // its own input.
    fftwf_plan plan = fftwf_plan_dft_2d(n, n, grid, grid, FFTW_BACKWARD, FFTW_ESTIMATE);
    double seconds = 0;
    for (auto _ : state) {
        // The grid is refilled before each run, outside the timed part, and reseeding gives every
        // run identical input. FFTW does not normalise, so feeding a result back in would make the
        // values grow from run to run.
        random_set_state(1);
        for (size_t i = 0; i < size_t(n) * size_t(n); ++i) {
            // The low 16 bits become a fraction from 0 up to but not including 1; 0x8000 gives
            // 0.5.
            grid[i][0] = float(random_next() & 0xFFFF) / 65536.0f;
            grid[i][1] = float(random_next() & 0xFFFF) / 65536.0f;
        }
        const auto start = std::chrono::steady_clock::now();
        fftwf_execute(plan);
        benchmark::DoNotOptimize(grid[1][0]);
        seconds += seconds_since(start);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(grid);
    if (seconds > 0) bench_rates()[{"fftw", n}] = double(state.iterations()) / seconds;
    state.SetLabel("fftwf_plan_dft_2d backward, in place");
}
BENCHMARK(BM_fftw_inverse_2d)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

void print_times() {
    std::printf("\nms per run: the whole render beside FFTW's inverse transform alone\n%-8s %10s %10s %9s\n", "edge",
                "ours", "fftw", "ours/fftw");
    for (int n : kEdges) {
        const double ours = bench_rate("ours", n), theirs = bench_rate("fftw", n);
        std::printf("%-8d %10.1f", n, ours > 0 ? 1000.0 / ours : 0.0);
        // Rates are inverse times, so theirs / ours is our time over FFTW's: 10 and 40 runs per
        // second print as 100 ms, 25 ms and 4.00.
        if (theirs > 0 && ours > 0)
            std::printf(" %10.1f %9.2f\n", 1000.0 / theirs, theirs / ours);
        else
            std::printf(" %10s %9s\n", "-", "-");
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef TESSARO_HAVE_FFTW
    const char* missing = nullptr;
#else
    const char* missing = "bench_spectral_texture: built without FFTW (libfftw3-dev not found): no comparison";
#endif
    return run_benchmarks_then(argc, argv, missing, print_times);
}
