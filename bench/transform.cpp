// Transformed floaters at 30 degrees over a 2,000 by 2,000 source, in Mpixel/s of
// destination pixels: render_transformed_picture in each mode (nearest, bilinear, soft
// edges) beside pixman's bilinear affine transform and libvips's vips_affine; then
// rotate_picture beside vips_rotate. A table of the ratios follows the runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include <pixman.h>
#ifdef TESSARO_HAVE_VIPS
#include <vips/vips.h>
#endif

#include "bench_support.h"
#include "floater/floater_transform.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "selection/rotation.h"

namespace {

// Times two ways of turning a picture, with cases 0 to 2 for the render modes and case 3 for
// rotate_picture. Our code reads the tiled picture kept by shared(), while pixman and libvips read
// the plain pixels it was filled from. turn() supplies one transform to both the renderer and
// pixman, and the libvips calls use the same angle. Each benchmark takes the pixel count from its
// own output, since the sizes need not agree. print_ratios pairs the rates by name and case
// number.
constexpr int kSide = 2000;
constexpr double kDegrees = 30;

const std::vector<uint32_t>& source_pixels() {
    static std::vector<uint32_t> p = [] {
        std::vector<uint32_t> v(size_t(kSide) * kSide);
        for (size_t i = 0; i < v.size(); ++i) {
            const uint32_t x = uint32_t(i % kSide), y = uint32_t(i / kSide);
            // A smooth gradient with a zero top byte: x = 800, y = 400 gives 100, 50 and 75 from
            // the lowest byte up, or 0x004B3264. The largest value is 1999 / 8 = 249, and 3998 /
            // 16 gives 249 too, so the masks cut nothing off at this size.
            v[i] = (x / 8 & 0xFF) | (y / 8 & 0xFF) << 8 | ((x + y) / 16 & 0xFF) << 16;
        }
        return v;
    }();
    return p;
}

// The folder is a member, so it exists before the constructor body starts the tile manager. The
// order in the body matters too: the budget and the manager come before the picture that needs
// tiles.
struct tiles {
    bench_folder folder;
    picture* source = nullptr;
    tiles() {
        SetMemoryBudget(size_t(1) << 30);
        init_tile_manager();
        fill_bench_noise();
        source = new_picture(kSide, kSide);
        source->ref_count = 1;
        for (int16_t y = 0; y < kSide; ++y)
            write_tile_row(&source->canvas, y, 0, kSide, source_pixels().data() + size_t(y) * kSide);
    }
};
// One source serves every benchmark; it is built at the first call and kept until the program
// ends.
tiles& shared() {
    static tiles t;
    return t;
}

// Builds the 30 degree rotation in 16.16 fixed point: the sine terms are 0.5, stored as 32768 and
// -32768, and the cosine terms about 0.866.
floater_transform turn() {
    const double a = kDegrees * M_PI / 180;
    floater_transform t = identity_transform(X2Fix(1200), X2Fix(100));
    t.forwards_xx = X2Fix(std::cos(a));
    t.forwards_yx = X2Fix(-std::sin(a));
    t.forwards_xy = X2Fix(std::sin(a));
    t.forwards_yy = X2Fix(std::cos(a));
    // Derives the backwards terms from the forwards ones, so it must follow the four assignments.
    // The pixman benchmark reads the backwards terms directly.
    invert_transform(&t);
    return t;
}

const char* const kModes[] = {"nearest", "bilinear", "soft edges"};

void BM_render_transformed(benchmark::State& state) {
    const int mode = int(state.range(0));
    // Two settings tell the modes apart, this argument and the interpolation field set next:
    // nearest is 0 and 0, bilinear 1 and 1, soft edges 0 and 1.
    picture* f = new_transformed_picture(shared().source, nullptr, turn(), mode == 1 ? 1 : 0, false);
    f->interpolation = mode == 0 ? 0 : 1;
    // Destination pixels, not source pixels: the turned square needs a larger rectangle than the
    // source.
    const int64_t pixels = int64_t(f->width) * f->height;
    const auto start = std::chrono::steady_clock::now();
    // Only the rendering is timed; the transformed picture is made once, before the clock starts.
    for (auto _ : state) benchmark::DoNotOptimize(render_transformed_picture(f));
    note_bench_rate(state, "ours", mode, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                    pixels);
    state.SetLabel(kModes[mode]);
    release_picture(f);
}
BENCHMARK(BM_render_transformed)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_pixman_affine(benchmark::State& state) {
    Rect hull{};
    // The bounding box of the turned source sets the destination size. A side of 2,000 at 30
    // degrees needs about 2,000 x (0.866 + 0.5) = 2,732 pixels each way.
    transform_hull(kSide, kSide, turn(), &hull);
    const int w = hull.right - hull.left, h = hull.bottom - hull.top;
    std::vector<uint32_t> dest(size_t(w) * size_t(h));
    // pixman takes a pointer that is not const, but this image is used purely as a source and is
    // not written. The row stride is in bytes, 2,000 x 4 = 8,000. The pixels are not copied, so
    // they must outlive the image.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide,
                                                   const_cast<uint32_t*>(source_pixels().data()), kSide * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, dest.data(), w * 4);
    const floater_transform t = turn();
    pixman_transform_t m;
    // Destination to source, with the hull's corner as the destination origin.
    FixedPoint origin{Fixed(hull.left) << 16, Fixed(hull.top) << 16};
    // Maps the hull's corner back into the source. pixman asks where each destination pixel comes
    // from, and its pixel 0, 0 is that corner, so the result serves as the translation.
    affine_unmap_point(t, &origin);
    // Leaves the bottom row at 0, 0, 1, which keeps the transform affine; the six entries above it
    // are then filled in. pixman's numbers are 16.16 as well, so they are copied unscaled.
    pixman_transform_init_identity(&m);
    m.matrix[0][0] = t.backwards_xx;
    m.matrix[0][1] = t.backwards_xy;
    m.matrix[0][2] = origin.x;
    m.matrix[1][0] = t.backwards_yx;
    m.matrix[1][1] = t.backwards_yy;
    m.matrix[1][2] = origin.y;
    pixman_image_set_transform(src, &m);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The SRC operator overwrites the destination instead of blending, so a pass does not
        // depend on the one before. Pixels that fall outside the source become transparent.
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
        benchmark::DoNotOptimize(dest.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The one bilinear run is filed under all three modes, so each render row has a pixman rate to
    // stand beside, nearest included.
    for (int mode = 0; mode < 3; ++mode) note_bench_rate(state, "pixman", mode, seconds, int64_t(w) * h);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetLabel("pixman bilinear affine");
}
BENCHMARK(BM_pixman_affine)->UseRealTime()->Unit(benchmark::kMillisecond);

#ifdef TESSARO_HAVE_VIPS
bool vips_started() {
    static bool started = [] {
        if (VIPS_INIT("bench_transform")) return false;
        vips_cache_set_max(0);
        // Set once for the whole process; the label given in run_vips relies on it.
        vips_concurrency_set(1);
        return true;
    }();
    return started;
}

// One libvips operation on the source per iteration, its result written to memory; the rate
// goes under `who` for the given cases.
template <typename Op>
void run_vips(benchmark::State& state, const char* who, std::initializer_list<int> cases, Op op) {
    if (!vips_started()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    int64_t pixels = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(source_pixels().data(), source_pixels().size() * 4, kSide, kSide, 4,
                                                   VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        // A nonzero result means failure. The input is released and the run ends without filing a
        // rate, so print_ratios has nothing from it to show.
        if (op(in, &out)) {
            state.SkipWithError(vips_error_buffer());
            g_object_unref(in);
            return;
        }
        size_t size = 0;
        // libvips computes on demand, so this is where the pixels are really made. The buffer it
        // returns is the caller's to free with g_free.
        void* data = vips_image_write_to_memory(out, &size);
        // Taken from the result itself, as libvips chooses the size of its output.
        pixels = int64_t(out->Xsize) * out->Ysize;
        // Kept as a const operand: GCC's read-write one may hand back another pointer to free.
        const void* written = data;
        benchmark::DoNotOptimize(written);
        g_free(data);
        g_object_unref(out);
        g_object_unref(in);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (int c : cases) note_bench_rate(state, who, c, seconds, pixels);
    state.SetLabel(std::string(who) + ", one thread");
}

void BM_vips_affine(benchmark::State& state) {
    const double a = kDegrees * M_PI / 180;
    run_vips(state, "vips_affine", {0, 1, 2}, [a](VipsImage* in, VipsImage** out) {
        // The same four coefficients as in turn(), row by row: xx, xy, yx, yy.
        return vips_affine(in, out, std::cos(a), std::sin(a), -std::sin(a), std::cos(a), nullptr);
    });
}
BENCHMARK(BM_vips_affine)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_vips_rotate(benchmark::State& state) {
    // Filed as case 3, the rotate_picture row. libvips takes the angle in degrees, while
    // rotate_picture is given radians.
    run_vips(state, "vips_rotate", {3}, [](VipsImage* in, VipsImage** out) { return vips_rotate(in, out, kDegrees, nullptr); });
}
BENCHMARK(BM_vips_rotate)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

void BM_rotate_picture(benchmark::State& state) {
    int64_t pixels = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Every pass makes a new picture and releases it, so that cost is part of the rate.
        picture* r = rotate_picture(shared().source, kDegrees * M_PI / 180, 1);
        pixels = int64_t(r->width) * r->height;
        release_picture(r);
    }
    note_bench_rate(state, "ours", 3, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                    pixels);
    state.SetLabel("three shears");
}
BENCHMARK(BM_rotate_picture)->UseRealTime()->Unit(benchmark::kMillisecond);

void print_ratios() {
    auto& r = bench_rates();
    std::printf("\nDestination Mpixel/s at %.0f degrees, ours / theirs\n", kDegrees);
    const char* names[] = {"render nearest", "render bilinear", "render soft edges", "rotate_picture"};
    for (int m = 0; m < 4; ++m) {
        auto ours = r.find({"ours", m});
        // A filter on the command line may leave a benchmark out; a row without our own rate is
        // skipped.
        if (ours == r.end()) continue;
        std::printf("%-18s %8.1f", names[m], ours->second / 1e6);
        // These names must match the ones the rates were filed under. A comparison that is absent
        // or zero is left out of the row, which also avoids dividing by zero.
        for (const char* o : m < 3 ? std::vector<const char*>{"pixman", "vips_affine"} : std::vector<const char*>{"vips_rotate"}) {
            auto it = r.find({o, m});
            if (it != r.end() && it->second > 0)
                std::printf("   %s %8.1f ratio %5.2f", o, it->second / 1e6, ours->second / it->second);
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef TESSARO_HAVE_VIPS
    const char* missing = nullptr;
#else
    const char* missing = "bench_transform: built without libvips (libvips-dev not found): no libvips comparison";
#endif
    return run_benchmarks_then(argc, argv, missing, print_ratios);
}
