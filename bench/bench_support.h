#pragma once
// Shared by the benchmarks: the Mpixel/s counter and a fixed noise ring for the blends.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "picture/pixelops/blend_noise.h"
#include "platform/files/file_manager.h"

// Reports `pixels_per_iteration` pixels per iteration as items and as "Mpixel/s".
inline void report_pixels(benchmark::State& state, int64_t pixels_per_iteration) {
    int64_t pixels = int64_t(state.iterations()) * pixels_per_iteration;
    state.SetItemsProcessed(pixels);
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
}

// Seconds of the steady clock since `start`.
inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Rates in pixels per second by (who, case), for the ratio tables printed after the runs.
inline std::map<std::pair<std::string, int>, double>& bench_rates() {
    static std::map<std::pair<std::string, int>, double> r;
    return r;
}

// Reports the pixels and keeps the rate of the run (the last, measured call of a benchmark
// leaves it).
inline void note_bench_rate(benchmark::State& state, const std::string& who, int which, double seconds,
                            int64_t pixels_per_iteration) {
    report_pixels(state, pixels_per_iteration);
    if (seconds > 0) bench_rates()[{who, which}] = double(state.iterations()) * double(pixels_per_iteration) / seconds;
}

// The rate a run left for (who, which); 0 when it did not run.
inline double bench_rate(const std::string& who, int which) {
    auto it = bench_rates().find({who, which});
    return it == bench_rates().end() ? 0.0 : it->second;
}

// One comparison column pair of a ratio table: their Mpixel/s and ours / theirs, or dashes
// when theirs did not run.
inline void print_theirs_and_ratio(double ours, double theirs) {
    if (theirs > 0)
        std::printf(" %10.1f %7.2f", theirs / 1e6, ours / theirs);
    else
        std::printf(" %10s %7s", "-", "-");
}

// main() of a benchmark that prints a table after its runs; `missing` (may be null) is said
// first, for a comparison the build left out.
inline int run_benchmarks_then(int argc, char** argv, const char* missing, void (*after)()) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (missing) std::fprintf(stderr, "%s\n", missing);
    benchmark::RunSpecifiedBenchmarks();
    if (after) after();
    benchmark::Shutdown();
    return 0;
}

// Fills the blend noise ring with fixed values in its usual range, without start-up.
inline void fill_bench_noise() {
    uint32_t x = 7;
    for (auto& n : blend_noise_ring.ring) {
        x = x * 1664525u + 1013904223u;
        n = 5461 + (x >> 8) % 21846;
    }
    blend_noise_ring.cursor = 0;
}

// A temporary home, application and cache folder for the run (the scratch file goes there).
struct bench_folder {
    std::filesystem::path root;
    bench_folder() {
        root = std::filesystem::temp_directory_path() / ("tessaro-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(root);
        SetProgramFolders((root / "home").string(), (root / "app").string(), (root / "cache").string());
    }
    ~bench_folder() { std::filesystem::remove_all(root); }
};

// `count` pixels of noise, opaque top byte: the same picture in every run.
inline std::vector<uint32_t> bench_noise_pixels(int64_t count) {
    std::vector<uint32_t> p(static_cast<size_t>(count));
    uint32_t x = 12345;
    for (auto& v : p) {
        x = x * 1664525u + 1013904223u;
        v = x | 0xFF000000u;
    }
    return p;
}
