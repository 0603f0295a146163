// Reading 4,000 x 3,000 TIFF (LZW and PackBits), GIF and JPEG files into a picture, beside
// libtiff, giflib and libjpeg-turbo decoding the same files: as their own tools do, a row at a
// time into one row buffer (the peers), and into a whole picture of 32-bit pixels in memory,
// as a program that opens the file keeps it. The ratios print after the runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "document/document_setup.h"
#include "document/files/open_dispatcher.h"
#include "document/formats/gif_file.h"
#include "document/formats/jpeg_file.h"
#include "document/formats/tiff_file.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/tile_manager.h"
#include "platform/files/file_manager.h"

#include <jpeglib.h>
#ifdef TESSARO_HAVE_LIBTIFF
#include <tiffio.h>
#endif
#ifdef TESSARO_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace {

// Writes one synthetic picture as a JPEG, two TIFFs and a GIF, then times our readers and the
// libraries' decoders on those files. The fixture behind files() writes them once, on the first
// call, which comes before a timed loop. The loops run through timed(), which notes a rate under
// "ours", "peer" or "whole" together with a format number. After the runs print_ratios looks the
// rates up by the same names and numbers, so these must agree on both sides.
constexpr int32_t rows = 3000;
constexpr int32_t columns = 4000;

// Flat washes with grain, as a painting has; `index` gives the 256-colour version.
uint8_t index_at(int32_t y, int32_t c, uint32_t grain) { return uint8_t((y / 40) * 7 + (c / 50) * 3 + grain); }

// Sets the program folders and starts the tile manager and the JPEG code before writing the files.
// files() holds it as a static, so the manager is shut down and the folder removed at program
// exit.
struct bench_files {
    std::filesystem::path root;
    bench_files() {
        root = std::filesystem::temp_directory_path() / ("tessaro-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(root);
        SetProgramFolders((root / "home").string(), (root / "app").string(), (root / "cache").string());
        init_tile_manager();
        init_jpeg();
        write_files();
    }
    ~bench_files() {
        shutdown_tile_manager();
        std::filesystem::remove_all(root);
    }
    std::string path(const std::string& name) const { return (root / "home" / name).string(); }

    // The rows of the picture as red, green, blue bytes.
    static void rgb_row(int32_t y, uint8_t* out) {
        // The seed depends on the row alone, so row y has the same bytes in the JPEG's input and
        // in both TIFFs.
        uint32_t x = uint32_t(y) * 2654435761u + 1;
        for (int32_t c = 0; c < columns; ++c) {
            x = x * 1664525u + 1013904223u;
            // Two bits of noise, 0 to 3. For y = 85, c = 120 and grain 1 the pixel is red 15,
            // green 10, blue 129; larger sums wrap to a byte.
            uint32_t grain = (x >> 29) & 3;
            out[c * 3] = uint8_t((y / 40) * 7 + grain);
            out[c * 3 + 1] = uint8_t((c / 50) * 5);
            out[c * 3 + 2] = uint8_t(0x80 + grain);
        }
    }

    void write_files() {
        std::vector<uint8_t> row(size_t(columns) * 3);
        // JPEG through libjpeg-turbo.
        {
            FILE* f = std::fopen(path("picture.jpg").c_str(), "wb");
            jpeg_compress_struct c{};
            jpeg_error_mgr e{};
            // The error manager has to be in place before jpeg_create_compress, which may already
            // report through it. The standard one ends the program on a fatal error.
            c.err = jpeg_std_error(&e);
            jpeg_create_compress(&c);
            jpeg_stdio_dest(&c, f);
            c.image_width = columns;
            c.image_height = rows;
            c.input_components = 3;
            c.in_color_space = JCS_RGB;
            // The defaults are derived from in_color_space, so that is set first; the quality
            // follows, as the defaults would overwrite it.
            jpeg_set_defaults(&c);
            jpeg_set_quality(&c, 90, TRUE);
            jpeg_start_compress(&c, TRUE);
            for (int32_t y = 0; y < rows; ++y) {
                rgb_row(y, row.data());
                JSAMPROW r = row.data();
                jpeg_write_scanlines(&c, &r, 1);
            }
            jpeg_finish_compress(&c);
            jpeg_destroy_compress(&c);
            std::fclose(f);
        }
#ifdef TESSARO_HAVE_LIBTIFF
        // The two files differ in their compression tag alone, so their reading times compare the
        // codecs on equal pixels.
        for (auto [name, compression] : {std::pair{"lzw.tif", COMPRESSION_LZW}, std::pair{"packbits.tif", COMPRESSION_PACKBITS}}) {
            TIFF* t = TIFFOpen(path(name).c_str(), "w");
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(columns));
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(rows));
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
            // 3,000 rows make 187 full strips and a last one of 8 rows.
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
            for (int32_t y = 0; y < rows; ++y) {
                rgb_row(y, row.data());
                TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
            }
            TIFFClose(t);
        }
#endif
#ifdef TESSARO_HAVE_GIFLIB
        {
            int err = 0;
            GifFileType* g = EGifOpenFileName(path("picture.gif").c_str(), false, &err);
            GifColorType colours[256];
            // The blue byte wraps: i = 40 gives 280, stored as 24, so entry 40 is (40, 215, 24).
            for (int i = 0; i < 256; ++i) colours[i] = GifColorType{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
            ColorMapObject* map = GifMakeMapObject(256, colours);
            EGifPutScreenDesc(g, columns, rows, 8, 0, map);
            EGifPutImageDesc(g, 0, 0, columns, rows, false, nullptr);
            std::vector<GifPixelType> line(static_cast<size_t>(columns));
            for (int32_t y = 0; y < rows; ++y) {
                uint32_t x = uint32_t(y) * 2654435761u + 1;
                for (int32_t c = 0; c < columns; ++c) {
                    x = x * 1664525u + 1013904223u;
                    // For y = 85, c = 120 the index is 14 + 6 = 20, or 21 with the grain.
                    line[size_t(c)] = index_at(y, c, (x >> 30) & 1);
                }
                EGifPutLine(g, line.data(), columns);
            }
            EGifCloseFile(g, &err);
            // giflib made its own copy of the map for the screen description, so this one is still
            // ours to free.
            GifFreeMapObject(map);
        }
#endif
    }
};

bench_files& files() {
    static bench_files f;
    return f;
}

using reader = picture* (*)(const FSSpec&, bool);

// The formats in the ratio table, in its order.
const char* const formats[] = {"TIFF LZW", "TIFF PackBits", "GIF", "JPEG"};
// Indexes into `formats` and keys of the noted rates: a new format goes at the same place in both,
// and the count in print_ratios grows with it.
enum { tiff_lzw, tiff_packbits, gif, jpeg };

// Runs the timed loop of a benchmark and notes its rate for the table.
template <typename Body>
void timed(benchmark::State& state, const std::string& who, int format, Body body) {
    const auto start = std::chrono::steady_clock::now();
    // A body that returns false must have called SkipWithError first: the library allows leaving
    // the loop early only then.
    for (auto _ : state)
        if (!body()) break;
    note_bench_rate(state, who, format, seconds_since(start), int64_t(rows) * columns);
}

void read_with(benchmark::State& state, const char* name, reader read, int format) {
    bench_files& f = files();
    FSSpec spec{};
    // The files of a library that was not built in are not written, so the benchmark is skipped
    // here with a message.
    if (!std::filesystem::exists(f.path(name)) || path_to_fsspec(f.path(name), &spec) != noErr) {
        state.SkipWithError("no file (its library is not installed)");
        return;
    }
    timed(state, "ours", format, [&] {
        file_stream& stream = shared_file_reader();
        init_file_block(&stream.block, spec.name, spec.vRefNum, spec.parID, fsRdPerm);
        if (open_file_block_data(&stream.block) != noErr) {
            state.SkipWithError("cannot open");
            return false;
        }
        picture* p = read(spec, false);
        // Closed ahead of the null check, so a failed read leaves no open file behind for the next
        // benchmark.
        PBClose(reinterpret_cast<ParmBlkPtr>(&stream.block.pb));
        if (!p) {
            state.SkipWithError("not read");
            return false;
        }
        // Freeing the picture falls inside the timed body and counts towards our figure.
        free_picture_record(p);
        return true;
    });
}

void tessaro_tiff_lzw(benchmark::State& state) { read_with(state, "lzw.tif", read_tiff, tiff_lzw); }
void tessaro_tiff_packbits(benchmark::State& state) { read_with(state, "packbits.tif", read_tiff, tiff_packbits); }
void tessaro_gif(benchmark::State& state) { read_with(state, "picture.gif", read_gif, gif); }
void tessaro_jpeg(benchmark::State& state) { read_with(state, "picture.jpg", read_jpeg, jpeg); }

// A whole picture of 32-bit pixels, as the peers' programs keep what they decode.
std::vector<uint32_t>& whole_picture() {
    // One buffer of 12,000,000 x 4 = 48,000,000 bytes, made on first use and then overwritten, so
    // the whole-picture runs do not allocate a picture for each read.
    static std::vector<uint32_t> p(size_t(rows) * size_t(columns));
    return p;
}
// Packs a row of bytes into opaque pixels: 0x12, 0x34, 0x56 become 0xFF123456. `y` must be below
// `rows`, as nothing is checked here.
void keep_rgb_row(const uint8_t* rgb, int32_t y) {
    uint32_t* out = whole_picture().data() + size_t(y) * size_t(columns);
    for (int32_t c = 0; c < columns; ++c)
        out[c] = 0xFF000000u | uint32_t(rgb[3 * c]) << 16 | uint32_t(rgb[3 * c + 1]) << 8 | rgb[3 * c + 2];
}
BENCHMARK(tessaro_tiff_lzw)->Unit(benchmark::kMillisecond);
BENCHMARK(tessaro_tiff_packbits)->Unit(benchmark::kMillisecond);
BENCHMARK(tessaro_gif)->Unit(benchmark::kMillisecond);
BENCHMARK(tessaro_jpeg)->Unit(benchmark::kMillisecond);

// With `keep` the scanlines are decoded straight into whole_picture(); without it they overwrite
// one row buffer.
void libjpeg_read(benchmark::State& state, bool keep) {
    bench_files& f = files();
    std::vector<uint8_t> row(size_t(columns) * 3);
    timed(state, keep ? "whole" : "peer", jpeg, [&] {
        FILE* in = std::fopen(f.path("picture.jpg").c_str(), "rb");
        jpeg_decompress_struct d{};
        jpeg_error_mgr e{};
        d.err = jpeg_std_error(&e);
        jpeg_create_decompress(&d);
        jpeg_stdio_src(&d, in);
        jpeg_read_header(&d, TRUE);
        // Set after jpeg_read_header, which chooses a default, and before jpeg_start_decompress,
        // which acts on it. On a little-endian machine the bytes B, G, R, A read as 0xAARRGGBB,
        // the layout keep_rgb_row makes.
        if (keep) d.out_color_space = JCS_EXT_BGRA;  // straight into the picture's pixels
        jpeg_start_decompress(&d);
        while (d.output_scanline < d.output_height) {
            JSAMPROW r = keep ? reinterpret_cast<JSAMPROW>(whole_picture().data() + size_t(d.output_scanline) * columns)
                              : row.data();
            jpeg_read_scanlines(&d, &r, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        std::fclose(in);
        benchmark::DoNotOptimize(row.data());
        benchmark::DoNotOptimize(whole_picture().data());
        return true;
    });
}
void libjpeg_turbo_jpeg(benchmark::State& state) { libjpeg_read(state, false); }
void libjpeg_turbo_jpeg_whole_picture(benchmark::State& state) { libjpeg_read(state, true); }
BENCHMARK(libjpeg_turbo_jpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(libjpeg_turbo_jpeg_whole_picture)->Unit(benchmark::kMillisecond);

#ifdef TESSARO_HAVE_LIBTIFF
void libtiff_read(benchmark::State& state, const char* name, int format, bool keep) {
    bench_files& f = files();
    std::vector<uint8_t> row(size_t(columns) * 3);
    timed(state, keep ? "whole" : "peer", format, [&] {
        TIFF* t = TIFFOpen(f.path(name).c_str(), "r");
        if (!t) {
            state.SkipWithError("cannot open");
            return false;
        }
        for (int32_t y = 0; y < rows; ++y) {
            TIFFReadScanline(t, row.data(), uint32_t(y), 0);
            // libtiff gives packed RGB bytes, so the whole-picture run pays for a conversion that
            // the peer run skips.
            if (keep) keep_rgb_row(row.data(), y);
        }
        TIFFClose(t);
        benchmark::DoNotOptimize(row.data());
        return true;
    });
}
void libtiff_tiff_lzw(benchmark::State& state) { libtiff_read(state, "lzw.tif", tiff_lzw, false); }
void libtiff_tiff_packbits(benchmark::State& state) { libtiff_read(state, "packbits.tif", tiff_packbits, false); }
void libtiff_tiff_lzw_whole_picture(benchmark::State& state) { libtiff_read(state, "lzw.tif", tiff_lzw, true); }
void libtiff_tiff_packbits_whole_picture(benchmark::State& state) {
    libtiff_read(state, "packbits.tif", tiff_packbits, true);
}
BENCHMARK(libtiff_tiff_lzw)->Unit(benchmark::kMillisecond);
BENCHMARK(libtiff_tiff_packbits)->Unit(benchmark::kMillisecond);
BENCHMARK(libtiff_tiff_lzw_whole_picture)->Unit(benchmark::kMillisecond);
BENCHMARK(libtiff_tiff_packbits_whole_picture)->Unit(benchmark::kMillisecond);
#endif

#ifdef TESSARO_HAVE_GIFLIB
void giflib_read(benchmark::State& state, bool keep) {
    bench_files& f = files();
    timed(state, keep ? "whole" : "peer", gif, [&] {
        int err = 0;
        GifFileType* g = DGifOpenFileName(f.path("picture.gif").c_str(), &err);
        // The slurp decodes the whole image into SavedImages, so the peer run too holds a full
        // picture, of one-byte indices. It is not reached when the open gave null.
        if (!g || DGifSlurp(g) != GIF_OK) {
            state.SkipWithError("not read");
            if (g) DGifCloseFile(g, &err);
            return false;
        }
        if (keep) {
            // The colour of every index, as a picture of 32-bit pixels holds it.
            const ColorMapObject* map = g->SColorMap;
            // Entries stay zero where the map has none, or where there is no map; 256 of them
            // cover every value of a one-byte index.
            uint32_t colours[256] = {};
            for (int i = 0; map && i < map->ColorCount && i < 256; ++i)
                colours[i] = 0xFF000000u | uint32_t(map->Colors[i].Red) << 16 | uint32_t(map->Colors[i].Green) << 8 |
                             map->Colors[i].Blue;
            const GifByteType* bits = g->SavedImages[0].RasterBits;
            uint32_t* out = whole_picture().data();
            // The image was written at 0, 0 in the full screen size and its indices lie row after
            // row, so one counter runs through both pictures.
            for (size_t i = 0; i < size_t(rows) * size_t(columns); ++i) out[i] = colours[bits[i]];
            benchmark::DoNotOptimize(out);
        }
        benchmark::DoNotOptimize(g->SavedImages[0].RasterBits);
        // This frees SavedImages, so the raster must not be used after it.
        DGifCloseFile(g, &err);
        return true;
    });
}
void giflib_gif(benchmark::State& state) { giflib_read(state, false); }
void giflib_gif_whole_picture(benchmark::State& state) { giflib_read(state, true); }
BENCHMARK(giflib_gif)->Unit(benchmark::kMillisecond);
BENCHMARK(giflib_gif_whole_picture)->Unit(benchmark::kMillisecond);
#endif

// Ours against each peer: the goal is a ratio of at least 1 against the peer's row decode.
void print_ratios() {
    // With no rate noted there is nothing to compare, so not even the heading is printed.
    if (bench_rates().empty()) return;
    std::printf("\nMpixel/s and ours / theirs\n%-14s %10s %10s %7s %14s %7s\n", "format", "ours", "peer", "ratio",
                "whole picture", "ratio");
    for (int k = 0; k < 4; ++k) {
        const double ours = bench_rate("ours", k);
        // A format without a positive rate of ours gets no line.
        if (ours <= 0) continue;
        std::printf("%-14s %10.1f", formats[k], ours / 1e6);
        print_theirs_and_ratio(ours, bench_rate("peer", k));
        std::printf("   ");
        print_theirs_and_ratio(ours, bench_rate("whole", k));
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* missing = nullptr;
#if !defined(TESSARO_HAVE_LIBTIFF) || !defined(TESSARO_HAVE_GIFLIB)
    // One missing library is enough for this note; the JPEG comparison stays, as libjpeg is not
    // optional here.
    missing = "bench_picture_files: built without libtiff or giflib: no comparison for their formats";
#endif
    return run_benchmarks_then(argc, argv, missing, print_ratios);
}
