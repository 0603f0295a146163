// Brush strokes as painting lays them: one fixed stroke path fed point by point to the stroke
// engine (spacing walk, dab laying, the method's dab store with undo saving, tiles in memory
// or paging through the scratch file), in dabs/s and Mpixel/s by method, radius and pool; and,
// when libmypaint is present, the same dab centres, radius, hardness and opacity drawn by
// libmypaint on its fixed tiled surface, with our dabs/s over its dabs/s as "x_mypaint"
// (both timed by wall clock over the timed loop).
//
// Mpixel/s counts the nominal dab area, pi r^2 per dab, for both engines alike.
// The libmypaint runs come first (the default order) so that each of ours can show its ratio;
// a summary table of the ratios follows the runs.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/kernels/paper_grain.h"
#include "brush/kernels/row_kernels.h"
#include "brush/stores/dab_stores.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "picture/pixelops/density_tables.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/scratch_file.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "ui/current_document.h"

#ifdef TESSARO_HAVE_LIBMYPAINT
extern "C" {
#include <mypaint-fixed-tiled-surface.h>
#include <mypaint-surface.h>
#include <mypaint-tiled-surface.h>
}
#endif

namespace {

constexpr Fixed kOne = 0x10000;
constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kPaper = 0xFFFFFF;
constexpr uint32_t kColour = 0x336699;
constexpr Fixed kOpacity = kOne / 2;
constexpr Fixed kGrainStrength = kOne / 2;
constexpr Fixed kAdvance = kOne / 4;      // a dab every quarter radius ...
constexpr Fixed kMinAdvance = kOne / 2;   // ... but at least every half pixel
constexpr int16_t kPathBox = 2400;        // the path lies in this square from (0, 0)

// ---------------------------------------------------------------------------------------------
// The stroke path and its dabs.

struct dab_centre {
    double x, y;
};

struct stroke_path {
    std::vector<stroke_point> points;
    std::vector<dab_centre> dabs;        // where the spacing walk lays them, in order
    std::vector<size_t> dabs_through;    // dabs laid up to and including point i
    double radius = 0;
    double step = 0;
    double left_to_next = 0;             // what the walk has left to the next dab at the end
};

Fixed step_of(double radius) {
    Fixed step = Fixed(std::lround(kAdvance / 65536.0 * radius * 65536.0));
    return std::max(step, kMinAdvance);
}

// Eight sine-wave passes across the box, left to right and back, one point every 4 pixels
// (a pointer's rate at a brisk stroke) and one tick apart; every dab stays inside the box.
// The dab centres are walked as the stroke engine walks them: the first at the first point,
// then one every step of arc length, carried over from segment to segment.
stroke_path make_path(double radius) {
    stroke_path path;
    path.radius = radius;
    const double margin = radius + 4, amplitude = 40, period = 600;
    const int passes = 8;
    const double left = margin, right = kPathBox - margin;
    const double top = margin + amplitude, bottom = kPathBox - margin - amplitude;
    uint32_t time = 1;
    auto add = [&](double x, double y) {
        stroke_point p{};
        p.x = Fixed(std::lround(x * 65536.0));
        p.y = Fixed(std::lround(y * 65536.0));
        p.time = time++;
        p.pressure = kOne;
        path.points.push_back(p);
    };
    for (int pass = 0; pass < passes; ++pass) {
        const double yc = top + (bottom - top) * pass / (passes - 1);
        const int n = int((right - left) / 4);
        for (int i = 0; i <= n; ++i) {
            double t = double(i) / n;
            double x = pass % 2 == 0 ? left + t * (right - left) : right - t * (right - left);
            add(x, yc + amplitude * std::sin(2 * kPi * x / period));
        }
    }
    const double step = path.step = step_of(radius) / 65536.0;
    auto at = [](const stroke_point& p) { return dab_centre{p.x / 65536.0, p.y / 65536.0}; };
    dab_centre last = at(path.points[0]);
    path.dabs.push_back(last);
    path.dabs_through.push_back(1);
    double to_next = step;
    for (size_t i = 1; i < path.points.size(); ++i) {
        dab_centre p = at(path.points[i]);
        double dx = p.x - last.x, dy = p.y - last.y, d = std::hypot(dx, dy);
        if (d > 0) {
            double ux = dx / d, uy = dy / d;
            dab_centre c = last;
            while (d >= to_next) {
                c.x += ux * to_next;
                c.y += uy * to_next;
                path.dabs.push_back(c);
                d -= to_next;
                to_next = step;
            }
            to_next -= d;
            last = p;
        }
        path.dabs_through.push_back(path.dabs.size());
    }
    path.left_to_next = to_next;
    return path;
}

const stroke_path& path_for(int radius_x2) {
    static std::map<int, stroke_path> paths;
    auto it = paths.find(radius_x2);
    if (it == paths.end()) it = paths.emplace(radius_x2, make_path(radius_x2 / 2.0)).first;
    return it->second;
}

int64_t nominal_pixels(const stroke_path& path) {
    return int64_t(std::llround(kPi * path.radius * path.radius * double(path.dabs.size())));
}

// libmypaint's dabs per second by (hardness in percent, radius x 2), from its last run.
std::map<std::pair<int, int>, double>& mypaint_rates() {
    static std::map<std::pair<int, int>, double> rates;
    return rates;
}

// Flat cover ignores the dab's falloff; the other methods paint the soft tip-2 profile.
int hardness_for(int method) { return method == 1 ? 100 : 50; }

// Our dabs per second by (method, radius x 2, paged), from the last run, for the summary.
std::map<std::tuple<int, int, int>, double>& our_rates() {
    static std::map<std::tuple<int, int, int>, double> rates;
    return rates;
}

// Wall-clock seconds of one benchmark run's timed loop.
struct loop_clock {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

void report(benchmark::State& state, const stroke_path& path) {
    report_pixels(state, nominal_pixels(path));
    state.counters["dabs/s"] =
        benchmark::Counter(double(state.iterations()) * double(path.dabs.size()), benchmark::Counter::kIsRate);
    state.counters["dabs"] = double(path.dabs.size());
}

// ---------------------------------------------------------------------------------------------
// Our engine.

bench_folder& folder() {
    static bench_folder f;
    return f;
}

// A paper texture of fixed noise, and density tables in the shape of the loaded ones.
struct brush_inputs {
    uint8_t grain[256 * 256];
    int16_t forward[256];
    std::vector<uint8_t> back;
    brush_inputs() : back(kDensityOutputEntries) {
        uint32_t x = 99;
        for (uint8_t& g : grain) {
            x = x * 1664525u + 1013904223u;
            g = uint8_t(x >> 24);
        }
        for (int c = 0; c < 256; ++c) forward[c] = int16_t(4 * c);
        for (int i = 0; i < kDensityOutputEntries; ++i) back[size_t(i)] = uint8_t(std::min(255, i / 4));
    }
};

brush_inputs& inputs() {
    static brush_inputs in;
    return in;
}

void reset_brush() {
    reset_dab_sets();
    reset_brush_variant();
    reset_kernel_selection();
    reset_row_kernels();
    reset_paper_grain();
    reset_dab_stores();
    reset_stroke_engine();
}

// The current brush: a round tip-2 dab of the radius, painting with the method.
bool set_brush(int method, double radius) {
    reset_brush();
    pen_block& pen = current_pen();
    pen.brush_tip = 2;
    pen.thinness = kOne;
    pen.min_size = pen.max_size = Fixed(std::lround(radius * 65536.0));
    apply_derived_angle_fields();
    method_block& m = current_method();
    m.method_format = 1;
    m.method = int16_t(method);
    m.concentration = kOpacity;
    m.penetration = kGrainStrength;
    m.advance = kAdvance;
    m.min_advance = kMinAdvance;
    build_brush_dabs(current_pen());
    if (!dab_sets().dab_set) return false;

    brush_inputs& in = inputs();
    paper_grain& g = current_paper_grain();
    g.height = g.width = g.row_bytes = 256;
    g.bytes = in.grain;
    g.offset_row = g.offset_column = 0;
    density_tables.density_table = in.forward;
    density_tables.density_output_table = in.back.data();
    current_colors().current_color = kColour;
    fill_bench_noise();
    return true;
}

struct painting {
    picture* p = nullptr;
    const char* error = nullptr;
};

// A fresh tile manager and a white picture holding the path box, the current picture, with
// the brush built. Not paged: the pool holds the picture (and its undo and wet tiles); paged:
// the picture is twice the pool, so tiles page through the scratch file. The wet methods get
// the wet layer switched on, as no command here does it.
painting setup(int method, double radius, bool paged) {
    painting out;
    folder();
    shutdown_tile_manager();
    SetMemoryBudget(paged ? size_t(12) << 20 : size_t(256) << 20);
    init_tile_manager();
    const int16_t side = paged ? 2640 : kPathBox;  // paged: 484 tiles against a pool of ~209
    picture* p = new_picture(side, side);
    if (!p) {
        out.error = "no room for the picture";
        return out;
    }
    out.p = p;
    std::vector<uint32_t> line(size_t(side), kPaper);
    for (int16_t y = 0; y < side; ++y) write_tile_row(&p->canvas, y, 0, side, line.data());
    if (method >= 22 && method <= 24) {
        if (!init_tile_map(&p->wet_layer, p, side, side, 0)) {
            out.error = "no room for the wet layer";
            return out;
        }
        p->wet_paint_on = 1;
    }
    current_picture = p;
    if (!set_brush(method, radius)) out.error = "the brush did not build";
    return out;
}

void teardown(painting& w) {
    current_picture = nullptr;
    if (w.p) {
        free_picture_undo_records(w.p);
        dispose_tile_map(&w.p->wet_layer);
        release_picture(w.p);
    }
    reset_undo_pool();
    reset_brush();
    shutdown_tile_manager();
    SetMemoryBudget(size_t(1) << 30);
}

void paint_stroke(const stroke_path& path) {
    stroke_point p = path.points[0];
    stroke_first_point(p);
    for (size_t i = 1; i < path.points.size(); ++i) {
        stroke_point q = path.points[i];
        stroke_next_point(q);
    }
    end_stroke();
}

// The stroke saved undo, no tile failed, the engine's walk laid as many dabs as the path's
// (the same length walked, so a dab more or less would move what is left by about a step),
// and the first dab's centre took paint.
const char* check_painted(const painting& w, const stroke_path& path) {
    if (!stroke_engine().stroke_undo_ok) return "the stroke began no undo record";
    if (dab_stores().tile_failed) return "a tile could not be loaded";
    if (std::fabs(stroke_engine().distance_to_next / 65536.0 - path.left_to_next) >= path.step / 2)
        return "the engine laid another number of dabs than the path";
    const dab_centre c = path.dabs[0];
    tile_map* map = w.p->wet_paint_on ? &w.p->wet_layer : &w.p->canvas;
    uint32_t v = 0;
    read_tile_row(map, int16_t(std::lround(c.y)), int16_t(std::lround(c.x)), 1, &v);
    if ((v & 0xFFFFFF) == (w.p->wet_paint_on ? 0 : kPaper)) return "the stroke laid no paint";
    return nullptr;
}

// Args: method, radius x 2, paged. One iteration is one whole stroke.
void BM_stroke(benchmark::State& state) {
    const int method = int(state.range(0));
    const stroke_path& path = path_for(int(state.range(1)));
    painting w = setup(method, path.radius, state.range(2) != 0);
    if (w.error) {
        state.SkipWithError(w.error);
        teardown(w);
        return;
    }
    loop_clock clock;
    for (auto _ : state) {
        paint_stroke(path);
        benchmark::ClobberMemory();
    }
    const double seconds = clock.seconds();
    const double rate = seconds > 0 ? double(state.iterations()) * double(path.dabs.size()) / seconds : 0;
    if (const char* e = check_painted(w, path)) state.SkipWithError(e);
    else our_rates()[{method, int(state.range(1)), int(state.range(2))}] = rate;
    report(state, path);
    auto it = mypaint_rates().find({hardness_for(method), int(state.range(1))});
    if (it != mypaint_rates().end() && it->second > 0) state.counters["x_mypaint"] = rate / it->second;
    state.counters["pool"] = tile_pool_state().pool_count;
    state.counters["scratch"] = scratch_blocks_in_use();
    teardown(w);
}

// ---------------------------------------------------------------------------------------------
// libmypaint: the same dabs on its fixed tiled surface (16-bit premultiplied RGBA, 64-pixel
// tiles, always in memory), one atomic batch per stroke point as a pointer event gives it,
// tile work on one thread as ours.

#ifdef TESSARO_HAVE_LIBMYPAINT
// Args: hardness in percent, radius x 2. One iteration is one whole stroke.
void BM_mypaint(benchmark::State& state) {
    const int hardness = int(state.range(0));
    const stroke_path& path = path_for(int(state.range(1)));
    MyPaintFixedTiledSurface* fixed = mypaint_fixed_tiled_surface_new(kPathBox, kPathBox);
    if (!fixed) {
        state.SkipWithError("no libmypaint surface");
        return;
    }
    MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(fixed);
    reinterpret_cast<MyPaintTiledSurface*>(surface)->threadsafe_tile_requests = FALSE;
    const float r = float(((kColour >> 16) & 0xFF) / 255.0), g = float(((kColour >> 8) & 0xFF) / 255.0),
                b = float((kColour & 0xFF) / 255.0);
    const float opaque = float(kOpacity / 65536.0), hard = float(hardness / 100.0), radius = float(path.radius);
    loop_clock clock;
    for (auto _ : state) {
        size_t d = 0;
        for (size_t i = 0; i < path.points.size(); ++i) {
            mypaint_surface_begin_atomic(surface);
            for (; d < path.dabs_through[i]; ++d)
                mypaint_surface_draw_dab(surface, float(path.dabs[d].x), float(path.dabs[d].y), radius, r, g, b,
                                         opaque, hard, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
            MyPaintRectangle roi;
            mypaint_surface_end_atomic(surface, &roi);
        }
    }
    const double seconds = clock.seconds();
    if (mypaint_surface_get_alpha(surface, float(path.dabs[0].x), float(path.dabs[0].y), radius) <= 0)
        state.SkipWithError("libmypaint laid no paint");
    else if (seconds > 0)
        mypaint_rates()[{hardness, int(state.range(1))}] =
            double(state.iterations()) * double(path.dabs.size()) / seconds;
    report(state, path);
    mypaint_surface_unref(surface);
}
#endif

const int kRadiiX2[] = {3, 24, 80, 400};

#ifdef TESSARO_HAVE_LIBMYPAINT
void mypaint_args(benchmark::internal::Benchmark* b) {
    b->ArgNames({"hardness", "radius_x2"});
    for (int h : {100, 50})
        for (int r : kRadiiX2) b->Args({h, r});
}
BENCHMARK(BM_mypaint)->Apply(mypaint_args)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

// Flat and soft cover, soft grain, and the first wet method.
void stroke_args(benchmark::internal::Benchmark* b) {
    b->ArgNames({"method", "radius_x2", "paged"});
    for (int paged : {0, 1})
        for (int m : {1, 2, 5, 22})
            for (int r : kRadiiX2) b->Args({m, r, paged});
}
BENCHMARK(BM_stroke)->Apply(stroke_args)->UseRealTime()->Unit(benchmark::kMillisecond);

// Ours against libmypaint, one line per run that has both rates.
void print_summary() {
    if (our_rates().empty()) return;
    if (mypaint_rates().empty()) {
#ifdef TESSARO_HAVE_LIBMYPAINT
        std::printf("\nNo libmypaint runs in this selection: no ratios.\n");
#else
        std::printf("\nBuilt without libmypaint (libmypaint-dev not found): no ratios.\n");
#endif
        return;
    }
    std::printf("\nDabs per second, ours / libmypaint (the same dabs; libmypaint in memory, one thread)\n");
    std::printf("%-8s %-8s %-7s %14s %14s %8s\n", "method", "radius", "pool", "ours", "libmypaint", "ratio");
    for (const auto& [key, ours] : our_rates()) {
        const auto [method, radius_x2, paged] = key;
        auto it = mypaint_rates().find({hardness_for(method), radius_x2});
        if (it == mypaint_rates().end() || it->second <= 0) continue;
        std::printf("%-8d %-8.1f %-7s %14.0f %14.0f %8.2f\n", method, radius_x2 / 2.0, paged ? "paged" : "holds",
                    ours, it->second, ours / it->second);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
#ifndef TESSARO_HAVE_LIBMYPAINT
    std::fprintf(stderr, "bench_brush_strokes: built without libmypaint (libmypaint-dev not found): "
                         "no comparison\n");
#endif
    benchmark::RunSpecifiedBenchmarks();
    print_summary();
    benchmark::Shutdown();
    return 0;
}
