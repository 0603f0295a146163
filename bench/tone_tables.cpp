// The tone tables over a 4,000 by 3,000 picture held in the tile pool, in Mpixel/s: the apply
// pass through the tables (undo saving included), the luminance histogram and the fade of a
// whole-picture change, each beside libvips doing the same work when it is installed
// (vips_maplut with the same table, vips_hist_find of the luminance, vips_linear and vips_add
// mixing the two states by the same weight); a table of the ratios follows the runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#ifdef TESSARO_HAVE_VIPS
#include <vips/vips.h>

#include "bench_vips.h"
#endif

#include "bench_support.h"
#include "effects/colour/equalize.h"
#include "effects/colour/fade.h"
#include "effects/colour/preview_tables.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "ui/current_document.h"

namespace {

// A case number, 0 to 2, picks the work in both benchmarks, its label in kWork and its row in the
// ratio table. For each run BM_ours sets up the tile pool, the undo pool, the preview tables and
// the current picture, and takes them down again after the clock has been read. BM_vips needs none
// of that and reads the same source pixels straight from memory. Both file their rates in the
// shared table, which print_ratios reads at the end.
constexpr int kWidth = 4000, kHeight = 3000;
constexpr int64_t kPixels = int64_t(kWidth) * kHeight;
const char* const kWork[] = {"apply tables", "histogram", "fade 50"};

const std::vector<uint32_t>& source() {
    // Built once from a fixed seed, so every run works on the same pixels.
    static std::vector<uint32_t> pixels = [] {
        std::vector<uint32_t> p(static_cast<size_t>(kPixels));
        uint32_t x = 98765;
        for (auto& v : p) {
            // Unsigned arithmetic wraps modulo 2^32, which this generator relies on.
            x = x * 1664525u + 1013904223u;
            // The top byte is 255 in every pixel; the other three vary.
            v = x | 0xFF000000u;
        }
        return p;
    }();
    return pixels;
}

// An S-shaped table.
void fill_table(uint8_t* t) {
    // Two parabolas that meet in the middle: 64 gives 32, 127 gives 126, 128 gives 129, 192 gives
    // 224 and 255 gives 255. Every result lies within 0 to 255, so the cast loses nothing.
    for (int i = 0; i < 256; ++i) t[i] = uint8_t(i < 128 ? i * i / 128 : 255 - (255 - i) * (255 - i) / 128);
}

// Arg: 0 apply, 1 histogram, 2 fade.
void BM_ours(benchmark::State& state) {
    static bench_folder folder;
    // 2 GiB. The cast comes first because the shift would not fit in an int.
    SetMemoryBudget(size_t(1) << 31);
    init_tile_manager();
    init_undo_pool();
    // Has to come before the fill_table calls below, which write into these tables.
    alloc_preview_tables();
    picture* p = new_picture(kHeight, kWidth);
    for (int16_t y = 0; y < kHeight; ++y) write_tile_row(&p->canvas, y, 0, kWidth, source().data() + size_t(y) * kWidth);
    // apply_preview_tables is passed no picture, so the one to work on is set here.
    current_picture = p;
    const Rect whole{0, 0, kHeight, kWidth};
    fill_table(preview_red_table);
    fill_table(preview_green_table);
    fill_table(preview_blue_table);
    // The fade needs an earlier state to mix with, and this makes the record that
    // newest_undo_record fetches in the loop. It is made once, before the clock starts.
    if (state.range(0) == 2) begin_canvas_undo_rect(p, &whole, 2);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (state.range(0) == 0) {
            benchmark::DoNotOptimize(apply_preview_tables(67));
            // Frees what the pass saved for undo, so that records do not pile up over the
            // iterations. This time counts in the rate.
            free_picture_undo_records(p);
        } else if (state.range(0) == 1) {
            gather_luminance_histogram(p, &whole);
        } else {
            // The weight of a half matches the "fade 50" label and the two 0.5 factors on the
            // libvips side.
            fade_tiles(p, newest_undo_record(p), 0.5);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    note_bench_rate(state, "ours", int(state.range(0)), seconds, kPixels);
    state.SetLabel(kWork[state.range(0)]);
    // Cleared before the release below, so the global is not left pointing at a released picture.
    current_picture = nullptr;
    // The records go before their picture, and both go before the pools that hold their data.
    free_picture_undo_records(p);
    release_picture(p);
    reset_undo_pool();
    reset_preview_tables();
    shutdown_tile_manager();
}
// The range includes both ends: cases 0, 1 and 2.
BENCHMARK(BM_ours)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond);

#ifdef TESSARO_HAVE_VIPS
// Sets no thread count, so libvips runs with its default.
void BM_vips(benchmark::State& state) {
    static bool started = [] {
        if (VIPS_INIT("bench_tone_tables")) return false;
        vips_cache_set_max(0);
        return true;
    }();
    if (!started) {
        state.SkipWithError("libvips did not start");
        return;
    }
    uint8_t table[256];
    fill_table(table);
    VipsImage* lut = vips_image_new_from_memory(table, 256, 256, 1, 1, VIPS_FORMAT_UCHAR);
    static std::vector<uint32_t> before(source().size());
    // The second state for the fade is the negative of the source: the mask flips the three low
    // bytes and keeps the top one, so 0xFF123456 becomes 0xFFEDCBA9.
    for (size_t i = 0; i < before.size(); ++i) before[i] = source()[i] ^ 0x00FFFFFFu;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(source().data(), size_t(kPixels) * 4, kWidth, kHeight, 4,
                                                   VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        int failed = 0;
        if (state.range(0) == 0) {
            failed = vips_maplut(in, &out, lut, nullptr);
        } else if (state.range(0) == 1) {
            // The luminance 30 R + 59 G + 11 B of the 0x00RRGGBB bytes (blue, green, red, top).
            double weights[4] = {0.11, 0.59, 0.30, 0.0};
            // Four columns and one row turn four bands into one. The weights add up to 1, so white
            // stays at 255.
            VipsImage* m = vips_image_new_matrix_from_array(4, 1, weights, 4);
            VipsImage *grey = nullptr, *grey8 = nullptr;
            // The chain stops at the first failure and leaves the later pointers null, hence the
            // tests before the releases. The cast to bytes gives the histogram 256 bins.
            failed = vips_recomb(in, &grey, m, nullptr) || vips_cast_uchar(grey, &grey8, nullptr) ||
                     vips_hist_find(grey8, &out, nullptr);
            // The output holds its own references to the images it is computed from, so these can
            // be dropped before the pixels are read.
            if (grey) g_object_unref(grey);
            if (grey8) g_object_unref(grey8);
            g_object_unref(m);
        } else {
            VipsImage* b = vips_image_new_from_memory(before.data(), size_t(kPixels) * 4, kWidth, kHeight, 4,
                                                      VIPS_FORMAT_UCHAR);
            VipsImage *x = nullptr, *y = nullptr, *sum = nullptr;
            // Both halves stay in floating point until they are added. Two top bytes of 255 give
            // 127.5 + 127.5 = 255; narrowed to bytes first, they would give 254.
            failed = vips_linear1(in, &x, 0.5, 0.0, nullptr) || vips_linear1(b, &y, 0.5, 0.0, nullptr) ||
                     vips_add(x, y, &sum, nullptr) || vips_cast_uchar(sum, &out, nullptr);
            for (VipsImage* v : {x, y, sum, b})
                if (v) g_object_unref(v);
        }
        if (!finish_vips_step(state, in, out, failed)) break;
    }
    g_object_unref(lut);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    note_bench_rate(state, "vips", int(state.range(0)), seconds, kPixels);
    state.SetLabel(kWork[state.range(0)]);
}
BENCHMARK(BM_vips)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

void print_ratios() {
    std::printf("\nMpixel/s and ours / theirs\n%-14s %10s %10s %7s\n", "work", "ours", "vips", "ratio");
    for (int e = 0; e < 3; ++e) {
        auto rate = [&](const char* who) {
            // find leaves the table unchanged when a rate is missing, where indexing would insert
            // one. A missing rate becomes 0, and for libvips that prints dashes instead of
            // dividing by zero.
            auto it = bench_rates().find({who, e});
            return it == bench_rates().end() ? 0.0 : it->second;
        };
        const double ours = rate("ours"), vips = rate("vips");
        std::printf("%-14s %10.1f", kWork[e], ours / 1e6);
        if (vips > 0)
            std::printf(" %10.1f %7.2f\n", vips / 1e6, ours / vips);
        else
            std::printf(" %10s %7s\n", "-", "-");
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef TESSARO_HAVE_VIPS
    const char* missing = nullptr;
#else
    const char* missing = "bench_tone_tables: built without libvips (libvips-dev not found): no libvips comparison";
#endif
    return run_benchmarks_then(argc, argv, missing, print_ratios);
}
