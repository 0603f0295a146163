// Reading a 4,000 x 3,000 RGB Photoshop file with packed (RLE) planes into a picture, beside
// ImageMagick and psd-tools decoding the same file in the same run (whole processes, started
// for each read, so their figures include their start).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "document/files/open_dispatcher.h"
#include "document/formats/photoshop_file.h"
#include "document/psd_encoder.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/tile_manager.h"
#include "platform/files/file_manager.h"

namespace {

// Builds one synthetic picture, encodes it to a temporary file and times three readers on it. The
// first runs inside the process, opening the shared file stream and calling read_photoshop_file;
// the other two go through tool_read, which starts a shell command for a read. All take their path
// from file(), whose fixture is made on the first call and lives until the program exits.
constexpr int32_t rows = 3000;
constexpr int32_t columns = 4000;

struct bench_file {
    std::filesystem::path root;
    bench_file() {
        root = std::filesystem::temp_directory_path() / ("tessaro-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(root / "home");
        SetProgramFolders((root / "home").string(), (root / "app").string(), (root / "cache").string());
        init_tile_manager();
        // Flat washes with grain, as a painting has, in three planes.
        psd_test::file f;
        f.rows = rows;
        f.columns = columns;
        f.compression = 1;
        for (int plane = 0; plane < 3; ++plane) {
            psd_test::bytes p(size_t(rows) * size_t(columns));
            uint32_t x = uint32_t(plane) * 2654435761u + 1;
            for (int32_t y = 0; y < rows; ++y)
                for (int32_t c = 0; c < columns; ++c) {
                    x = x * 1664525u + 1013904223u;
                    // Bands 40 rows high and 50 columns wide, with one bit of noise to break up
                    // the runs. For plane 1, y = 80, c = 120 this is 2 * 7 + 2 * 3 = 20, or 21
                    // with the grain. Sums above 255 wrap in the cast.
                    p[size_t(y) * size_t(columns) + size_t(c)] = uint8_t((y / 40) * 7 + (c / 50) * (plane + 2) + ((x >> 30) & 1));
                }
            f.planes.push_back(std::move(p));
        }
        psd_test::bytes b = psd_test::encode(f);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before a reader opens it.
        std::ofstream(path(), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    ~bench_file() {
        shutdown_tile_manager();
        std::filesystem::remove_all(root);
    }
    std::string path() const { return (root / "home" / "picture.psd").string(); }
};

bench_file& file() {
    static bench_file f;
    return f;
}

void tessaro_photoshop_rle(benchmark::State& state) {
    FSSpec spec{};
    if (path_to_fsspec(file().path(), &spec) != noErr) {
        state.SkipWithError("no file");
        return;
    }
    for (auto _ : state) {
        file_stream& stream = shared_file_reader();
        init_file_block(&stream.block, spec.name, spec.vRefNum, spec.parID, fsRdPerm);
        if (open_file_block_data(&stream.block) != noErr) {
            state.SkipWithError("cannot open");
            break;
        }
        picture* p = read_photoshop_file(spec, false, true);
        // Closed before the null check, so a failed read does not leave the file open.
        PBClose(reinterpret_cast<ParmBlkPtr>(&stream.block.pb));
        if (!p) {
            state.SkipWithError("not read");
            break;
        }
        free_picture_record(p);
    }
    report_pixels(state, int64_t(rows) * columns);
}
BENCHMARK(tessaro_photoshop_rle)->Unit(benchmark::kMillisecond);

// A tool's whole read of the file, timed by the wall clock.
void tool_read(benchmark::State& state, const std::string& probe, const std::string& command) {
    if (std::system((probe + " >/dev/null 2>&1").c_str()) != 0) {
        state.SkipWithError("tool not installed");
        return;
    }
    // `command` ends with the name of a shell function, so the quoted path appended here becomes
    // its $1, and the redirection covers what the function prints.
    const std::string line = command + " '" + file().path() + "' >/dev/null 2>&1";
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(line.c_str()) != 0) {
            state.SkipWithError("the tool failed");
            break;
        }
        // The tools are registered with UseManualTime, so this is the figure that counts; the work
        // runs in child processes, whose CPU time is not the benchmark's own.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    report_pixels(state, int64_t(rows) * columns);
}

void imagemagick_photoshop_rle(benchmark::State& state) {
    tool_read(state, "command -v convert", "f() { convert \"$1\" -depth 8 rgb:/dev/null; }; f");
}
void psd_tools_photoshop_rle(benchmark::State& state) {
    // The probe imports the module with the same interpreter as the read, so a package installed
    // for another Python does not pass.
    tool_read(state, "/usr/bin/python3 -c 'import psd_tools'",
              "f() { /usr/bin/python3 -c 'import sys; from psd_tools import PSDImage; PSDImage.open(sys.argv[1]).topil()' \"$1\"; }; f");
}
BENCHMARK(imagemagick_photoshop_rle)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(psd_tools_photoshop_rle)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
