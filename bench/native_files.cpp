// Reading a 4,000 x 3,000 native picture file, per coding method, beside libtiff reading the
// same pixels from a PackBits TIFF a row at a time (the peer of the raw form), and into a whole
// picture of 32-bit pixels in memory. The ratios print after the runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "document/files/open_dispatcher.h"
#include "document/native/riff_items.h"
#include "document/native/riff_reader.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/tile_manager.h"
#include "platform/files/file_manager.h"
#include "support/riff_encoder.h"

#ifdef TESSARO_HAVE_LIBTIFF
#include <tiffio.h>
#endif

namespace {

// Times reading one synthetic picture from native files in four forms and from a PackBits TIFF,
// then prints the ratios. The first call of files() makes the pixels, the temporary folders, the
// default code tree and the tile manager, which the runs then share. Each run writes its input
// file if it is not there yet, starts its clock and decodes the file once per iteration. The rates
// are filed by name and method number, and print_ratios picks them up after the last run.
constexpr int16_t rows = 3000;
constexpr int16_t columns = 4000;

// A picture with the runs and noise of a painting: flat washes with grain on them.
std::vector<uint32_t> painting() {
    std::vector<uint32_t> px(size_t(rows) * size_t(columns));
    uint32_t x = 11;
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t c = 0; c < columns; ++c) {
            x = x * 1664525u + 1013904223u;
            // Two bits of a wrapping 32-bit generator give a grain of 0 to 3. Red rises by 7 every
            // 40 rows and wraps at 256: row 2,999 gives 74 * 7 = 518, which is 6 plus the grain.
            // Green rises by 5 every 50 columns and has no grain, while blue stays between 0x80
            // and 0x83.
            uint32_t grain = (x >> 29) & 3;
            uint32_t r = uint32_t((y / 40) * 7 + grain) & 0xFF, g = uint32_t((c / 50) * 5) & 0xFF, b = 0x80 + grain;
            px[size_t(y) * columns + size_t(c)] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    return px;
}

// Lives as a static in files(), so the destructor shuts the tile manager down and then removes the
// folder when the process exits. The pixels are made by their initialiser, before the constructor
// body runs.
struct bench_files {
    std::filesystem::path root;
    std::vector<uint32_t> pixels = painting();
    bench_files() {
        root = std::filesystem::temp_directory_path() / ("tessaro-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(root);
        SetProgramFolders((root / "home").string(), (root / "app").string(), (root / "cache").string());
        std::vector<int16_t> nodes;
        // Builds 511 nodes of two children each. Nodes 0 to 254 form a full binary tree in heap
        // order, where a child index of 255 or more becomes a byte value with the top bit set:
        // node 127 has children 255 and 256, hence bytes 0 and 1. The 256 values all sit eight
        // steps below the root, so each code is 8 bits long. Nodes 255 to 510 hold the byte of
        // their own place in both children.
        for (int i = 0; i < 511; ++i)
            for (int c : {2 * i + 1, 2 * i + 2})
                nodes.push_back(i < 255 ? int16_t(c < 255 ? c : (c - 255) | 0x8000) : int16_t((i - 255) | 0x8000));
        set_riff_default_tree(nodes.data(), 511);
        init_tile_manager();
    }
    ~bench_files() {
        shutdown_tile_manager();
        std::filesystem::remove_all(root);
    }
    std::string path(const std::string& name) const { return (root / "home" / name).string(); }
};

bench_files& files() {
    static bench_files f;
    return f;
}

// The name serves as file name, run label and table row. The value 3 stands for the raw form,
// which native_read encodes as stored with flag 0x0001 set.
const char* method_name(int64_t m) {
    switch (m) {
    case riff_test::huffman: return "huffman";
    case riff_test::stored: return "stored";
    case riff_test::runs: return "runs";
    default: return "raw";
    }
}

void native_read(benchmark::State& state) {
    bench_files& f = files();
    std::string name = std::string(method_name(state.range(0))) + ".RIF";
    // Google Benchmark may call this function several times while it settles the iteration count;
    // the file is encoded on the first call and found again on later ones, before the clock starts
    // either way.
    if (!std::filesystem::exists(f.path(name))) {
        riff_test::item d;
        d.rows = rows;
        d.row_length = columns;
        d.pixels = f.pixels;
        d.method = state.range(0) == 3 ? uint8_t(riff_test::stored) : uint8_t(state.range(0));
        if (state.range(0) == 3) d.flags |= 0x0001;
        riff_test::write_file(f.path(name), riff_test::encode({d}));
    }
    FSSpec spec{};
    path_to_fsspec(f.path(name), &spec);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        file_stream& reader = shared_file_reader();
        // Opening and closing are inside the timed loop, as TIFFOpen and TIFFClose are in the
        // libtiff runs.
        init_file_block(&reader.block, spec.name, spec.vRefNum, spec.parID, fsRdPerm);
        if (open_file_block_data(&reader.block) != noErr) {
            state.SkipWithError("cannot open");
            break;
        }
        picture* p = read_riff_picture(spec, false, false);
        // Closed before the result is tested, so a failed read does not leave the shared reader's
        // file open.
        PBClose(reinterpret_cast<ParmBlkPtr>(&reader.block.pb));
        if (!p) {
            state.SkipWithError("not read");
            break;
        }
        free_picture_record(p);
    }
    state.SetLabel(method_name(state.range(0)));
    note_bench_rate(state, "ours", int(state.range(0)), seconds_since(start), int64_t(rows) * columns);
}
BENCHMARK(native_read)->Arg(riff_test::huffman)->Arg(riff_test::stored)->Arg(riff_test::runs)->Arg(3)
    ->Unit(benchmark::kMillisecond);

#ifdef TESSARO_HAVE_LIBTIFF
// With keep false each row is decoded into the same row buffer and then overwritten; with keep
// true it is also packed into a whole 32-bit picture. The rates are filed as "peer" and "whole".
void libtiff_read(benchmark::State& state, bool keep) {
    bench_files& f = files();
    std::string path = f.path("packbits.tif");
    if (!std::filesystem::exists(path)) {
        TIFF* t = TIFFOpen(path.c_str(), "w");
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(columns));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(rows));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
        std::vector<uint8_t> row(size_t(columns) * 4);
        for (int32_t y = 0; y < rows; ++y) {
            for (int32_t c = 0; c < columns; ++c) {
                uint32_t p = f.pixels[size_t(y) * columns + size_t(c)];
                // Pixels are 0xAARRGGBB and the file holds red, green, blue, alpha bytes, so
                // 0xFF064581 is written as 06 45 81 FF. The read loop packs them back the same
                // way.
                row[size_t(c) * 4] = uint8_t(p >> 16);
                row[size_t(c) * 4 + 1] = uint8_t(p >> 8);
                row[size_t(c) * 4 + 2] = uint8_t(p);
                row[size_t(c) * 4 + 3] = uint8_t(p >> 24);
            }
            TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
        }
        TIFFClose(t);
    }
    std::vector<uint8_t> row(size_t(columns) * 4);
    std::vector<uint32_t> whole(keep ? size_t(rows) * size_t(columns) : 0);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        TIFF* t = TIFFOpen(path.c_str(), "r");
        if (!t) {
            state.SkipWithError("cannot open");
            break;
        }
        for (int32_t y = 0; y < rows; ++y) {
            // Rows are asked for in order from 0, since libtiff has no random access to the rows
            // within a compressed strip.
            TIFFReadScanline(t, row.data(), uint32_t(y), 0);
            if (!keep) continue;
            uint32_t* out = whole.data() + size_t(y) * size_t(columns);
            for (int32_t c = 0; c < columns; ++c) {
                const uint8_t* p = row.data() + 4 * c;
                out[c] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            }
        }
        TIFFClose(t);
        benchmark::DoNotOptimize(row.data());
        benchmark::DoNotOptimize(whole.data());
    }
    note_bench_rate(state, keep ? "whole" : "peer", 0, seconds_since(start), int64_t(rows) * columns);
}
void libtiff_packbits_read(benchmark::State& state) { libtiff_read(state, false); }
void libtiff_packbits_read_whole_picture(benchmark::State& state) { libtiff_read(state, true); }
BENCHMARK(libtiff_packbits_read)->Unit(benchmark::kMillisecond);
BENCHMARK(libtiff_packbits_read_whole_picture)->Unit(benchmark::kMillisecond);
#endif

// Each coding method against libtiff's PackBits read; the goal is a ratio of at least 1 for
// the raw form.
void print_ratios() {
    if (bench_rates().empty()) return;
    std::printf("\nMpixel/s and ours / libtiff PackBits\n%-9s %10s %10s %7s %14s %7s\n", "method", "ours", "peer", "ratio",
                "whole picture", "ratio");
    for (int m : {3, int(riff_test::stored), int(riff_test::runs), int(riff_test::huffman)}) {
        const double ours = bench_rate("ours", m);
        // A method that a filter left out has no rate and gets no row in the table.
        if (ours <= 0) continue;
        std::printf("%-9s %10.1f", method_name(m), ours / 1e6);
        print_theirs_and_ratio(ours, bench_rate("peer", 0));
        std::printf("   ");
        print_theirs_and_ratio(ours, bench_rate("whole", 0));
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef TESSARO_HAVE_LIBTIFF
    const char* missing = nullptr;
#else
    const char* missing = "bench_native_files: built without libtiff (libtiff-dev not found): no comparison";
#endif
    return run_benchmarks_then(argc, argv, missing, print_ratios);
}
