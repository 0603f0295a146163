// The brush sample's replay with the current brush (what every brush change costs while the
// sample window is open): a 180-point sample at radii 12 and 40, in milliseconds.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "brush/brush_sample.h"
#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/kernels/row_kernels.h"
#include "brush/stores/dab_stores.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"

namespace {

// Records one S-shaped stroke into the brush sample, then times replaying it with a brush built
// once beforehand. The folder, tile manager, brush state and recorded points must be ready in that
// order before the loop. Afterwards the sample picture is read back to count painted pixels, and
// the sample is dropped before the tile manager shuts down.
constexpr Fixed kOne = 0x10000;

// Inside this namespace the name hides the struct of the same name in bench_support.h. The random
// number keeps the folders of separate runs apart, and the destructor deletes the whole tree.
struct bench_folder {
    std::filesystem::path root;
    bench_folder() {
        root = std::filesystem::temp_directory_path() /
               ("tessaro-bench-sample-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(root);
        SetProgramFolders((root / "home").string(), (root / "app").string(), (root / "cache").string());
    }
    ~bench_folder() { std::filesystem::remove_all(root); }
};

void BM_replay_brush_sample(benchmark::State& state) {
    // Static, because the library may call this function several times: the folder is made once,
    // before the tile manager starts, and lasts until exit.
    static bench_folder folder;
    SetMemoryBudget(size_t(256) << 20);
    init_tile_manager();
    reset_brush_variant();
    reset_dab_sets();
    reset_kernel_selection();
    reset_row_kernels();
    reset_dab_stores();
    reset_stroke_engine();
    fill_bench_noise();
    pen_block& pen = current_pen();
    pen.brush_tip = 2;
    pen.thinness = kOne;
    pen.min_size = pen.max_size = Fixed(state.range(0)) * kOne;
    apply_derived_angle_fields();
    method_block& m = current_method();
    m.method_format = 1;
    m.method = 2;
    m.concentration = kOne / 2;
    m.penetration = kOne / 2;
    // A quarter of the radius but at least one pixel: 3 pixels at radius 12, 10 at radius 40.
    m.advance = kOne / 4;
    m.min_advance = kOne;
    current_colors().current_color = 0x336699;
    select_brush_kernels();
    build_brush_dabs(current_pen());
    init_brush_sample();
    // An S across the sample picture, 180 points.
    brush_sample_reset();
    // One full sine period: from (10, 64) down to about y = 104, up to about 24, and back to y =
    // 64 at x = 120.
    for (int i = 0; i < kBrushSamplePoints; ++i) {
        double t = double(i) / (kBrushSamplePoints - 1);
        stroke_point p;
        p.x = Fixed((10 + 110 * t) * 65536.0);
        p.y = Fixed((64 + 40 * std::sin(t * 6.2831853)) * 65536.0);
        p.time = uint32_t(i);
        p.pressure = kOne;
        brush_sample_add_point(p);
    }
    for (auto _ : state) replay_brush_sample();
    // What one replay changed, so that a replay that paints nothing shows.
    int painted = 0;
    // Without a sample picture the loop does not run and the count stays 0.
    picture* sample = brush_sample_picture();
    for (int16_t y = 0; sample && y < sample->height; ++y)
        for (int16_t x = 0; x < sample->width; ++x) {
            uint32_t v = 0;
            read_tile_row(&sample->canvas, y, x, 1, &v);
            // Only the low 24 bits are compared with white, so the top byte cannot make a pixel
            // count as painted.
            painted += (v & 0xFFFFFF) != 0xFFFFFF;
        }
    state.counters["painted_pixels"] = painted;
    reset_brush_sample();
    reset_dab_sets();
    shutdown_tile_manager();
}
BENCHMARK(BM_replay_brush_sample)->ArgName("radius")->Arg(12)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace
