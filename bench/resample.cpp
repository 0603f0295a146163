// The image resampler on a 4,000 by 3,000 picture: area averaging at 0.5x and 0.37x, cubic
// and bilinear at 2x, in Mpixel/s of source pixels, beside libvips (vips_resize, on one thread
// and on its default threads) and pixman (a scaling transform: bilinear for 2x, its
// separable-convolution filter for the reductions) on the same image; a table of the ratios
// follows the runs. Then resize_current_picture with a pool that holds the picture and with
// one that pages.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <pixman.h>
#ifdef TESSARO_HAVE_VIPS
#include <vips/vips.h>

#include "bench_vips.h"
#endif

#include "bench_support.h"
#include "picture/pixelops/resample.h"
#include "picture/pixelops/resize_image.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "ui/current_document.h"

namespace {

// The sides must fit in int16_t, because resize and tile calls take them or their counters in that
// type. At four bytes a pixel the picture is 48,000,000 bytes, which is what the paging run
// further down relies on.
constexpr int kWidth = 4000, kHeight = 3000;
constexpr int64_t kSourcePixels = int64_t(kWidth) * kHeight;

// The array position of a mode is its identity: it is the benchmark argument, the key the rates
// are stored under and the row of the printed table. A mode added here also needs the ranges 0 to
// 3 and the loop in print_ratios widened.
struct mode {
    const char* name;
    double scale;
    uint8_t smooth;
};
// 0, 1 area averaging; 2 cubic; 3 bilinear.
const mode kModes[] = {{"0.5x area", 0.5, 1}, {"0.37x area", 0.37, 1}, {"2x cubic", 2.0, 1}, {"2x bilinear", 2.0, 0}};

// Rounds to the nearest whole pixel, halves upwards: 0.37 of 4,000 by 3,000 gives 1,480 by 1,110,
// and 2x gives 8,000 by 6,000.
int dest_side(int side, double scale) { return int(std::floor(side * scale + 0.5)); }

// Built on the first call and kept until exit, so the pointers handed to pixman and libvips, which
// do not copy the pixels, stay valid. The fixed seed gives the same picture in each run.
const std::vector<uint32_t>& source() {
    static std::vector<uint32_t> pixels = [] {
        std::vector<uint32_t> p(static_cast<size_t>(kSourcePixels));
        uint32_t x = 12345;
        for (size_t i = 0; i < p.size(); ++i) {
            // Smooth gradients with some noise, as photographs have.
            x = x * 1664525u + 1013904223u;
            uint32_t col = uint32_t(i % kWidth), row = uint32_t(i / kWidth);
            // The masks keep a sum that passes 255 from carrying into the next channel: at column
            // 3,999 the gradient is 249, and noise of 15 makes 264, which wraps to 8. The third
            // channel reaches at most 6,998 / 28 = 249. The top byte is full throughout, so
            // pixman's premultiplied format needs no conversion.
            p[i] = ((col / 16 + (x >> 28)) & 0xFF) | ((row / 12 + (x >> 29)) & 0xFF) << 8 | ((col + row) / 28 & 0xFF) << 16 |
                   0xFF000000u;
        }
        return p;
    }();
    return pixels;
}

// The context behind both callbacks of resample_image: read walks through the source, write
// receives finished rows. The sink holds a single destination row that each write overwrites, so
// no full destination image is kept.
struct memory_rows {
    const uint32_t* next;
    std::vector<uint32_t> sink;
    static void read(void* c, uint32_t* row) {
        auto* r = static_cast<memory_rows*>(c);
        std::memcpy(row, r->next, kWidth * 4);
        // There is no end check here: the caller may ask for at most kHeight rows from one
        // memory_rows.
        r->next += kWidth;
    }
    static uint16_t write(void* c, const uint32_t* row) {
        auto* r = static_cast<memory_rows*>(c);
        // The length comes from the sink, so it must have been sized to the destination width
        // before the call.
        std::memcpy(r->sink.data(), row, r->sink.size() * 4);
        benchmark::DoNotOptimize(r->sink.data());
        return 0;
    }
};

std::map<std::pair<std::string, int>, double>& rates() { return bench_rates(); }

// The work is counted in source pixels whatever the destination size, which lets the modes and
// libraries be compared with one another. The name given as who must match the spelling
// print_ratios looks up.
void note_rate(benchmark::State& state, const std::string& who, int m, double seconds) {
    note_bench_rate(state, who, m, seconds, kSourcePixels);
}

void BM_resample(benchmark::State& state) {
    const mode& m = kModes[state.range(0)];
    const int dw = dest_side(kWidth, m.scale), dh = dest_side(kHeight, m.scale);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Made anew in each iteration because read moves next forward; a reused one would start
        // the second pass beyond the end of the picture.
        memory_rows rows{source().data(), std::vector<uint32_t>(size_t(dw))};
        // Heights come before widths in this call, for the source and for the destination.
        uint16_t result = resample_image(m.smooth, kHeight, kWidth, int16_t(dh), uint16_t(dw), memory_rows::read, &rows,
                                         memory_rows::write, &rows, 0);
        benchmark::DoNotOptimize(result);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    note_rate(state, "ours", int(state.range(0)), seconds);
    state.SetLabel(m.name);
}
BENCHMARK(BM_resample)->DenseRange(0, 3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_pixman(benchmark::State& state) {
    const mode& m = kModes[state.range(0)];
    const int dw = dest_side(kWidth, m.scale), dh = dest_side(kHeight, m.scale);
    // pixman writes the whole destination, unlike the row sink above: at 2x that is 48 million
    // pixels, or 192 MB.
    std::vector<uint32_t> dest(size_t(dw) * size_t(dh));
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                                   const_cast<uint32_t*>(source().data()), kWidth * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, dw, dh, dest.data(), dw * 4);
    pixman_transform_t t;
    // A pixman transform maps destination coordinates to source coordinates, so the factor is the
    // inverse of the scale: 4,000 / 2,000 = 2 for the 0.5x mode and 0.5 for the 2x modes.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(kWidth) / dw), pixman_double_to_fixed(double(kHeight) / dh));
    pixman_image_set_transform(src, &t);
    // Both 2x modes take this branch, so the cubic row of the table sets our cubic against
    // pixman's bilinear filter; the label says so.
    if (m.scale > 1) {
        pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    } else {
        int n = 0;
        pixman_fixed_t* params = pixman_filter_create_separable_convolution(
            &n, pixman_double_to_fixed(1 / m.scale), pixman_double_to_fixed(1 / m.scale), PIXMAN_KERNEL_BOX,
            PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 1, 1);
        // pixman copies the parameters into the image, so the array can be freed straight
        // afterwards. n is the number of values that the create call wrote.
        pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
        free(params);
    }
    // Samples that fall outside the source repeat its edge pixel; with pixman's default they would
    // be transparent and would darken the border.
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, dw, dh);
        benchmark::DoNotOptimize(dest.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    note_rate(state, "pixman", int(state.range(0)), seconds);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetLabel(std::string(m.name) + (m.scale > 1 ? " (pixman bilinear)" : " (pixman box convolution)"));
}
BENCHMARK(BM_pixman)->DenseRange(0, 3)->UseRealTime()->Unit(benchmark::kMillisecond);

#ifdef TESSARO_HAVE_VIPS
// Args: mode, threads (0: libvips's default).
void BM_vips(benchmark::State& state) {
    // libvips is started once per process, and the outcome is remembered, so after a failure the
    // later runs are skipped too.
    static bool started = [] {
        if (VIPS_INIT("bench_resample")) return false;
        vips_cache_set_max(0);  // every run computes
        return true;
    }();
    if (!started) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const mode& m = kModes[state.range(0)];
    const int threads = int(state.range(1));
    vips_concurrency_set(threads);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(source().data(), size_t(kSourcePixels) * 4, kWidth, kHeight, 4,
                                                   VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        // Cubic is chosen for mode 2 alone: modes 0 and 1 are smooth as well but reduce, and mode
        // 3 enlarges without smoothing, so these three use the linear kernel.
        const VipsKernel kernel = m.smooth && m.scale > 1 ? VIPS_KERNEL_CUBIC : VIPS_KERNEL_LINEAR;
        const int failed = vips_resize(in, &out, m.scale, "kernel", kernel, nullptr);
        // vips_resize sets up a pipeline whose pixels are computed on demand. Both images and the
        // failure flag go to the helper, and a false result leaves before any rate is noted.
        if (!finish_vips_step(state, in, out, failed)) return;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string who = threads == 1 ? "vips 1 thread" : "vips threads";
    note_rate(state, who, int(state.range(0)), seconds);
    state.SetLabel(std::string(m.name) + (threads == 1 ? ", one thread" : ", default threads"));
}
BENCHMARK(BM_vips)->ArgsProduct({{0, 1, 2, 3}, {1, 0}})->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

// ---- resize_current_picture -------------------------------------------------------------

// Arg: 0 the pool holds the picture, 1 it pages (an 8 MB budget). One iteration halves the
// picture and undoes it again.
void BM_resize_current_picture(benchmark::State& state) {
    static bench_folder folder;
    // The old pool and undo state go first, and the budget is set before init_tile_manager, so
    // that each run starts its tile manager under its own limit. The 48 MB picture fits in 1 GB
    // but not in 8 MB.
    shutdown_tile_manager();
    reset_undo_pool();
    SetMemoryBudget(state.range(0) == 0 ? size_t(1) << 30 : size_t(8) << 20);
    init_tile_manager();
    picture* p = new_picture(kHeight, kWidth);
    for (int16_t y = 0; y < kHeight; ++y) write_tile_row(&p->canvas, y, 0, kWidth, source().data() + size_t(y) * kWidth);
    current_picture = p;
    for (auto _ : state) {
        bool done = resize_current_picture(0.5);
        benchmark::DoNotOptimize(done);
        // Without the undo the next iteration would halve a picture that is already 2,000 by
        // 1,500. Its time is part of the measured iteration.
        apply_undo(true);
    }
    report_pixels(state, kSourcePixels);
    state.counters["pool"] = tile_pool_state().pool_count;
    state.SetLabel(state.range(0) == 0 ? "pool holds it" : "pages");
    // The global is cleared before the picture it points to is released, and the undo records go
    // while the picture still exists.
    current_picture = nullptr;
    free_picture_undo_records(p);
    release_picture(p);
    reset_undo_pool();
    shutdown_tile_manager();
    // Puts the large budget back, so that the 8 MB limit does not outlast the paging run.
    SetMemoryBudget(size_t(1) << 30);
}
BENCHMARK(BM_resize_current_picture)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void print_ratios() {
    if (rates().empty()) return;
    std::printf("\nSource Mpixel/s and ours / theirs\n%-13s %10s", "mode", "ours");
    const char* others[] = {"pixman", "vips 1 thread", "vips threads"};
    for (const char* o : others) std::printf(" %14s %7s", o, "ratio");
    std::printf("\n");
    for (int m = 0; m < 4; ++m) {
        auto ours = rates().find({"ours", m});
        // A mode whose own run was filtered out has nothing to compare and gets no row.
        if (ours == rates().end()) continue;
        std::printf("%-13s %10.1f", kModes[m].name, ours->second / 1e6);
        for (const char* o : others) {
            auto it = rates().find({o, m});
            // A library that was not run or not built in shows dashes, and the test for zero also
            // guards the division. With 300 Mpixel/s for ours and 200 for the other the ratio is
            // 1.50, so above 1 means ours is faster.
            if (it == rates().end() || it->second <= 0)
                std::printf(" %14s %7s", "-", "-");
            else
                std::printf(" %14.1f %7.2f", it->second / 1e6, ours->second / it->second);
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef TESSARO_HAVE_VIPS
    const char* missing = nullptr;
#else
    const char* missing = "bench_resample: built without libvips (libvips-dev not found): no libvips comparison";
#endif
    return run_benchmarks_then(argc, argv, missing, print_ratios);
}
