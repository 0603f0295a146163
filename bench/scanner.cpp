// Acquisition from SANE's test backend (its colour pattern, 80 by 100 mm at 300 dpi: 944 by
// 1,181 pixels) in rows per second: the program's road (the device opened, the request handed
// over, the scan read row by row into a new picture's tiles, the device closed) beside
// scanimage writing the same scan to a file (a process each run, SANE started in it each time).
// The backend's configuration is a folder of the run's own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/scanner/scanner.h"
#include "plugin/scanner_acquire.h"

namespace {

constexpr double kResolution = 300, kWidthMm = 80, kHeightMm = 100;
constexpr const char* kScanimageOptions = "--mode Color --resolution 300 -l 0 -t 0 -x 80 -y 100";

// A SANE folder naming the test backend, for this run.
struct sane_folder {
    bench_folder folder;
    std::string path = (folder.root / "sane").string();
    sane_folder() {
        std::filesystem::create_directories(path);
        std::ofstream(path + "/dll.conf") << "test\n";
        std::ofstream(path + "/test.conf") << "test-picture \"Color pattern\"\n";
        setenv("SANE_CONFIG_DIR", path.c_str(), 1);
    }
};
sane_folder& sane() {
    static sane_folder s;
    return s;
}

picture* make_picture(int16_t width, int16_t height, double) { return new_picture(height, width); }
void discard_picture(picture* p) { release_picture(p); }

void BM_program(benchmark::State& state) {
    sane();
    SetMemoryBudget(size_t(1) << 30);
    init_tile_manager();
    scanner::begin_search();
    if (scanner::devices().empty()) {
        state.SkipWithError("SANE's test backend was not found (libsane1)");
        shutdown_tile_manager();
        return;
    }
    int64_t rows = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        scanner::session* source = nullptr;
        scanner::device_options offered;
        if (scanner::open("test:0", &source) != scanner::status::good ||
            scanner::read_options(source, &offered) != scanner::status::good) {
            state.SkipWithError("the test device would not open");
            break;
        }
        scan_request request;
        make_scan_request(offered, {true, kResolution, 0, 0, kWidthMm, kHeightMm}, &request);
        picture* made = nullptr;
        if (acquire_twain_image(source, request, {make_picture, discard_picture}, &made)) {
            rows += made->height;
            release_picture(made);
        }
        dispose_scan_request(&request);
        scanner::close(source);
    }
    const double seconds = seconds_since(start);
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    if (seconds > 0) bench_rates()[{"program", 0}] = double(rows) / seconds;
    scanner::shutdown();
    shutdown_tile_manager();
}
BENCHMARK(BM_program)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_scanimage(benchmark::State& state) {
    const std::string out = sane().path + "/scan.pnm";
    const std::string command = std::string("scanimage -d test:0 --format=pnm ") + kScanimageOptions + " -o '" +
                                out + "' 2>/dev/null";
    if (std::system("scanimage --version > /dev/null 2>&1") != 0) {
        state.SkipWithError("scanimage not found (sane-utils)");
        return;
    }
    int64_t rows = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("scanimage failed");
            break;
        }
        // The height is the header's third number ("P6\n# SANE data follows\n944 1181\n255\n").
        std::ifstream in(out, std::ios::binary);
        std::string magic, comment;
        int width = 0, height = 0;
        std::getline(in, magic);
        std::getline(in, comment);
        in >> width >> height;
        rows += height;
    }
    const double seconds = seconds_since(start);
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    if (seconds > 0) bench_rates()[{"scanimage", 0}] = double(rows) / seconds;
}
BENCHMARK(BM_scanimage)->UseRealTime()->Unit(benchmark::kMillisecond);

void print_ratio() {
    const double ours = bench_rate("program", 0), theirs = bench_rate("scanimage", 0);
    std::printf("\nrows/s: the program %.0f, scanimage to a file %.0f, ratio %.2f\n", ours, theirs,
                theirs > 0 ? ours / theirs : 0.0);
}

}  // namespace

int main(int argc, char** argv) { return run_benchmarks_then(argc, argv, nullptr, print_ratio); }
