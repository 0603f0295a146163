#pragma once
// Shared by the benchmarks: the Mpixel/s counter and a fixed noise ring for the blends.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "picture/pixelops/blend_noise.h"
#include "platform/files/file_manager.h"

// Reports `pixels_per_iteration` pixels per iteration as items and as "Mpixel/s".
inline void report_pixels(benchmark::State& state, int64_t pixels_per_iteration) {
    int64_t pixels = int64_t(state.iterations()) * pixels_per_iteration;
    state.SetItemsProcessed(pixels);
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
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
