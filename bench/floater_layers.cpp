// Floater layer work in Mpixel/s: build_pyramid of a 4,000 by 4,000 picture beside libvips's
// vips_shrink by 2; the drop shadow's blur at radii 10 and 50 beside vips_conv with the same
// elliptical mask; the collapse of 16 floaters beside pixman's OVER. Ratios follow the runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include <pixman.h>
#ifdef TESSARO_HAVE_VIPS
#include <vips/vips.h>

#include "bench_vips.h"
#endif

#include "bench_support.h"
#include "floater/drop_shadow.h"
#include "floater/floater_services.h"
#include "floater/layer_walks.h"
#include "floater/pyramid_image.h"
#include "floater/trim_collapse.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"

namespace {

// Compares three pieces of floater work with library routines that do a similar job. The cases
// that need pictures call shared() first, which starts the tile manager once, and then draw their
// input with filled(). The library cases work on plain memory buffers and skip the pool, though
// the vips_conv case takes its mask from the same shadow kernel. A case number joins the two sides
// in the rate table: 0 for the pyramid, the radius for the blur and 100 for the collapse.
constexpr int kPyramidSide = 4000, kShadowSide = 1000, kFloaterSide = 500, kFloaters = 16;

struct pool {
    // Being a member, the folder is made before the constructor body starts the tile manager.
    bench_folder folder;
    pool() {
        // The memory budget is in place before the tile manager starts. The cast makes the shift
        // 64 bits wide, since 2 << 30 does not fit an int.
        SetMemoryBudget(size_t(2) << 30);
        init_tile_manager();
        fill_bench_noise();
    }
};
// Callers ignore the result; they call it for the one-time setup, which must come before their
// first new_picture.
pool& shared() {
    static pool p;
    return p;
}

picture* filled(int side, uint32_t seed) {
    picture* p = new_picture(int16_t(side), int16_t(side));
    std::vector<uint32_t> row(static_cast<size_t>(side));
    for (int y = 0; y < side; ++y) {
        // The top byte is a ramp moved by the seed, and the low bytes come from x ^ y, equal to
        // one another while that is at most 255. At x = 5, y = 3, seed 0 the ramp is 44 and the
        // xor 6, giving 0x2C060606.
        for (int x = 0; x < side; ++x) row[size_t(x)] = ((uint32_t(x * 7 + y * 3) + seed) & 0xFF) << 24 | uint32_t(x ^ y) * 0x010101u;
        write_tile_row(&p->canvas, int16_t(y), 0, int16_t(side), row.data());
    }
    p->node.bounds = Rect{0, 0, int16_t(side), int16_t(side)};
    p->opacity = 0xFFFF;
    p->item_masking_on = 1;
    return p;
}

void BM_build_pyramid(benchmark::State& state) {
    shared();
    picture* source = filled(kPyramidSide, 0);
    const auto start = std::chrono::steady_clock::now();
    // Each pyramid is released inside the loop, so only one exists at a time and its release is
    // part of the measured cost.
    for (auto _ : state) release_pyramid_image(build_pyramid(source));
    note_bench_rate(state, "ours", 0, seconds_since(start), int64_t(kPyramidSide) * kPyramidSide);
    release_picture(source);
}
BENCHMARK(BM_build_pyramid)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_shadow_blur(benchmark::State& state) {
    shared();
    const double radius = double(state.range(0));
    // Built once, before the clock starts, so the rate covers the blur and not the making of the
    // kernel.
    const shadow_kernel k = build_shadow_kernel(radius, 0, 1.0);
    picture* s = filled(kShadowSide, 1);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(blur_shadow(s, k));
    // The radius doubles as the case number, and print_ratios looks for 10 and 50. A new radius
    // needs a row there as well.
    note_bench_rate(state, "ours", int(radius), seconds_since(start), int64_t(kShadowSide) * kShadowSide);
    release_picture(s);
}
BENCHMARK(BM_shadow_blur)->Arg(10)->Arg(50)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_collapse(benchmark::State& state) {
    shared();
    group_cruiser* g = new_group_cruiser();
    for (int i = 0; i < kFloaters; ++i) {
        picture* f = filled(kFloaterSide, uint32_t(i * 37));
        // About three quarters of the full 0xFFFF that filled() sets, so the layers below show
        // through and have to be blended.
        f->opacity = 0xC000;
        list_insert(g->children.prev, &f->node.links);
    }
    // Done once all the floaters are in the list, since the group's bounds depend on them, and
    // before the first flatten.
    update_group_bounds(g);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) release_picture(flatten_group(g));
    // Counts the pixels of all layers, 16 x 500 x 500 = 4,000,000 a pass, and not those of the
    // flattened result. The pixman case counts the same way.
    note_bench_rate(state, "ours", 100, seconds_since(start), int64_t(kFloaters) * kFloaterSide * kFloaterSide);
    dispose_cruiser(g);
}
BENCHMARK(BM_collapse)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_pixman_over(benchmark::State& state) {
    std::vector<std::vector<uint32_t>> layers(kFloaters, std::vector<uint32_t>(size_t(kFloaterSide) * kFloaterSide));
    for (int i = 0; i < kFloaters; ++i)
        for (size_t p = 0; p < layers[size_t(i)].size(); ++p) layers[size_t(i)][p] = uint32_t(p * 2654435761u + i);
    std::vector<uint32_t> dest(size_t(kFloaterSide) * kFloaterSide);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kFloaterSide, kFloaterSide, dest.data(), kFloaterSide * 4);
    // These images point into the buffers of `layers`, which therefore must not be resized while
    // they are in use.
    std::vector<pixman_image_t*> src;
    for (auto& l : layers)
        src.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, kFloaterSide, kFloaterSide, l.data(), kFloaterSide * 4));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Sixteen composites onto one destination make up a single pass, from layer 0 upwards.
        for (pixman_image_t* s : src)
            pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, dst, 0, 0, 0, 0, 0, 0, kFloaterSide, kFloaterSide);
        benchmark::DoNotOptimize(dest.data());
    }
    note_bench_rate(state, "pixman", 100, seconds_since(start), int64_t(kFloaters) * kFloaterSide * kFloaterSide);
    for (pixman_image_t* s : src) pixman_image_unref(s);
    pixman_image_unref(dst);
}
BENCHMARK(BM_pixman_over)->UseRealTime()->Unit(benchmark::kMillisecond);

#ifdef TESSARO_HAVE_VIPS
bool vips_started() {
    static bool started = [] {
        if (VIPS_INIT("bench_floater_layers")) return false;
        // Every pass issues the same operation, so a result kept in the cache would stand in for
        // the work being timed.
        vips_cache_set_max(0);
        // All libvips figures here are for one thread.
        vips_concurrency_set(1);
        return true;
    }();
    return started;
}

void BM_vips_shrink(benchmark::State& state) {
    if (!vips_started()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    std::vector<uint8_t> pixels(size_t(kPyramidSide) * kPyramidSide * 4, 0x55);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(pixels.data(), pixels.size(), kPyramidSide, kPyramidSide, 4,
                                                   VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        // The operation runs first: `out` is passed by value, after it is set.
        const int failed = vips_shrink(in, &out, 2.0, 2.0, nullptr);
        // Leaving early records no rate, so the table shows this case as not measured.
        if (!finish_vips_step(state, in, out, failed)) return;
    }
    note_bench_rate(state, "vips", 0, seconds_since(start), int64_t(kPyramidSide) * kPyramidSide);
}
BENCHMARK(BM_vips_shrink)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_vips_conv(benchmark::State& state) {
    if (!vips_started()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const double radius = double(state.range(0));
    const shadow_kernel k = build_shadow_kernel(radius, 0, 1.0);
    // Both ends are inclusive, hence the + 1: columns -10 to 10 make a mask 21 wide.
    const int w = k.rightmost + 1 - k.leftmost, h = k.last_row + 1 - k.first_row;
    VipsImage* mask = vips_image_new_matrix(w, h);
    for (int j = 0; j < h; ++j)
        for (int x = k.start[size_t(j)]; x <= k.end[size_t(j)]; ++x) *VIPS_MATRIX(mask, x - k.leftmost, j) = 1.0;
    // vips_conv divides its weighted sum by this value, which turns the mask of ones into an
    // average.
    vips_image_set_double(mask, "scale", double(k.count));
    std::vector<uint8_t> pixels(size_t(kShadowSide) * kShadowSide, 0x80);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(pixels.data(), pixels.size(), kShadowSide, kShadowSide, 1,
                                                   VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        const int failed = vips_conv(in, &out, mask, "precision", VIPS_PRECISION_INTEGER, nullptr);
        // Breaks and does not return, so that the mask is still released below.
        if (!finish_vips_step(state, in, out, failed)) break;
    }
    note_bench_rate(state, "vips", int(radius), seconds_since(start), int64_t(kShadowSide) * kShadowSide);
    g_object_unref(mask);
}
BENCHMARK(BM_vips_conv)->Arg(10)->Arg(50)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

void print_ratios() {
    auto& r = bench_rates();
    std::printf("\nMpixel/s, ours / theirs\n");
    const struct {
        const char* name;
        const char* theirs;
        // Must match the case number the benchmarks pass to note_bench_rate.
        int which;
    } rows[] = {{"build_pyramid / vips_shrink", "vips", 0},
                {"shadow blur r10 / vips_conv", "vips", 10},
                {"shadow blur r50 / vips_conv", "vips", 50},
                {"collapse 16 / pixman OVER", "pixman", 100}};
    for (const auto& row : rows) {
        // Looking up a missing rate with [] adds a zero entry, and that zero leads to the "(not
        // measured)" line.
        const double ours = r[{"ours", row.which}] / 1e6, theirs = r[{row.theirs, row.which}] / 1e6;
        if (theirs > 0)
            std::printf("  %-30s %9.1f %9.1f  %5.2f\n", row.name, ours, theirs, ours / theirs);
        else
            std::printf("  %-30s %9.1f  (not measured)\n", row.name, ours);
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef TESSARO_HAVE_VIPS
    const char* missing = nullptr;
#else
    // Only the libvips rows depend on the build; the pixman comparison for the collapse is
    // compiled in either way.
    const char* missing = "bench_floater_layers: built without libvips (libvips-dev not found): no libvips comparison";
#endif
    return run_benchmarks_then(argc, argv, missing, print_ratios);
}
