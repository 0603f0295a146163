// Hair brushes, the bristle method, thick lines and the automatic runs:
// - bristle-method strokes (8 and 30 tracks, dab radii 6 and 20) in dabs/s, and when libmypaint
//   is present the same dab centres (every track of the ring in contact, one straight line
//   each, a dab every quarter radius), radius and opacity drawn by libmypaint, with our dabs/s
//   over its as "x_mypaint";
// - hair masks built per second in the floating and the fixed-point form, and hair-dab strokes
//   in dabs/s (libmypaint has no hair dab);
// - thick polylines in Mpixel/s, and when cairo is present the same polyline stroked by cairo
//   with round joins and caps at one width, with "x_cairo";
// - automatic painting and auto clone over 1,000 x 1,000 in dabs/s.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "base/random.h"
#include "brush/dabs/bristle_dabs.h"
#include "brush/dabs/dab_masks.h"
#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/kernels/row_kernels.h"
#include "brush/stores/clone_source.h"
#include "brush/stores/dab_stores.h"
#include "brush/stroke/auto_painting.h"
#include "brush/stroke/bristle_strokes.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/stroke/thick_segments.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "ui/current_document.h"

#ifdef TESSARO_HAVE_LIBMYPAINT
extern "C" {
#include <mypaint-fixed-tiled-surface.h>
#include <mypaint-surface.h>
}
#endif
#ifdef TESSARO_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

// Sets up global picture, pen and method state, times a loop over it with the steady clock and
// turns a dab or pixel count into a rate. In the stroke runs start_picture() comes first, then
// brush(), which resets the method that bristle_method() adjusts afterwards; end_picture() takes
// the state down. Stroke and line counts are worked out from the geometry, not reported by the
// engine. A comparison run leaves its rate in a map which the matching run reads later, so the
// comparisons are registered first.
constexpr Fixed kOne = 0x10000;
constexpr double kPi = 3.14159265358979323846;
constexpr int16_t kSide = 1000;
constexpr double kLineLength = 800;

// Keyed by (tracks, radius). Readers use find(), so a comparison that did not run adds no entry
// and simply gives no ratio.
std::map<std::pair<int, int>, double>& mypaint_rates() {
    static std::map<std::pair<int, int>, double> r;
    return r;
}
// Keyed by half-width in pixels, while cairo itself is given the full width.
std::map<int, double>& cairo_rates() {
    static std::map<int, double> r;
    return r;
}

// A layout of 64 hairs on a jittered grid, in a resource file of the run's own.
void install_layout() {
    // The benchmark library may call a function several times, and several benchmarks come here;
    // the flag keeps the file from being created and the resource from being added twice. The
    // static folder keeps the file on disk until the program exits.
    static bool done = false;
    if (done) return;
    done = true;
    static bench_folder f;
    const std::string path = (f.root / "layout").string();
    CreateResFileAtPath(path);
    UseResFile(OpenResFileAtPath(path, 3));
    // A 16-bit hair count, then three 32-bit values per hair: 2 + 12 * 64 = 770 bytes.
    Handle h = NewHandleClear(2 + 12 * 64);
    const int16_t n = 64;
    std::memcpy(*h, &n, 2);
    uint32_t x = 7;
    for (int k = 0; k < 64; ++k) {
        x = x * 1664525u + 1013904223u;
        // The first two values are a position as a fraction of 2^32: the cell of an 8 x 8 grid
        // times 8, plus a jitter of 0 to 7, in the top six bits. Hair 9 is in column 1, row 1, so
        // both lie between 8/64 and 15/64. The jitter cannot leave the cell. The third value is
        // 1/64 of the range times 0.6 to 1.4.
        const uint32_t hair[3] = {uint32_t(((k % 8) * 8 + (x >> 29)) << 26), uint32_t(((k / 8) * 8 + ((x >> 26) & 7)) << 26),
                                  uint32_t(4294967296.0 / 64 * (0.6 + 0.8 * ((x >> 8) & 255) / 255.0))};
        std::memcpy(*h + 2 + 12 * k, hair, 12);
    }
    Str255 name;
    c_to_pstring("Mark25", name);
    AddResource(h, 0x50535432, 1, name);
}

// Restarts the tile manager, so each run begins with an empty pool under the same 256 MiB budget.
// Pictures made earlier do not survive this, so a second picture has to be created after the call.
picture* start_picture() {
    shutdown_tile_manager();
    SetMemoryBudget(size_t(256) << 20);
    init_tile_manager();
    picture* p = new_picture(kSide, kSide);
    std::vector<uint32_t> line(kSide, 0xFFFFFF);
    for (int16_t y = 0; y < kSide; ++y) write_tile_row(&p->canvas, y, 0, kSide, line.data());
    current_picture = p;
    return p;
}

// The global pointers are cleared before the picture goes, so that none is left pointing at a
// released one. The undo records are freed while the picture they belong to still exists.
void end_picture(picture* p) {
    current_picture = nullptr;
    clone_state().clone_source = nullptr;
    free_picture_undo_records(p);
    release_picture(p);
    reset_undo_pool();
    reset_dab_sets();
    reset_brush_variant();
    reset_stroke_engine();
    shutdown_tile_manager();
}

// Resets everything first, so no setting of an earlier benchmark leaks into this one; changes to
// the pen or method made before the call are lost. The pen is complete, derived angles included,
// before build_brush_dabs() reads it.
void brush(double radius, bool hairs) {
    reset_dab_sets();
    reset_brush_variant();
    reset_kernel_selection();
    reset_row_kernels();
    reset_dab_stores();
    reset_stroke_engine();
    pen_block& pen = current_pen();
    pen.brush_tip = 2;
    pen.thinness = kOne;
    pen.min_size = pen.max_size = Fixed(radius * 65536);
    if (hairs) {
        pen.pen_flags = pen_bristle_dab;
        apply_bristle_defaults(pen);
    }
    apply_derived_angle_fields();
    method_block& m = current_method();
    m.method_format = 1;
    m.method = 1;
    m.concentration = kOne / 2;
    m.penetration = kOne;
    // The dab counts in the stroke benchmarks repeat this spacing: a quarter of the radius, at
    // least half a pixel. Radius 6 gives 1.5 pixels and radius 20 gives 5. Change both together.
    m.advance = kOne / 4;
    m.min_advance = kOne / 2;
    current_colors().current_color = 0x336699;
    fill_bench_noise();
    build_brush_dabs(pen);
}

// Pixels become 16.16 fixed point: 100 becomes 6553600.
stroke_point at(double x, double y, uint32_t t) {
    return stroke_point{Fixed(x * 65536), Fixed(y * 65536), t, kOne, 0, 0};
}

// One straight stroke across the picture, a point every 4 pixels.
void paint_line() {
    // From x = 100 to x = 900 in 200 steps, with the time rising by one per point. Ending the
    // stroke lets the next iteration start a new one.
    stroke_point p = at(100, 500, 1);
    stroke_first_point(p);
    for (int i = 1; i <= int(kLineLength / 4); ++i) {
        stroke_point q = at(100 + 4 * i, 500, uint32_t(1 + i));
        stroke_next_point(q);
    }
    end_stroke();
}

// Every track of the ring in contact, spread about a quarter of the picture.
void bristle_method(int tracks) {
    // Call after brush(): it resets the method block and sets the pen size that the scale is
    // divided by.
    method_block& m = current_method();
    m.method_flags |= method_new_brush_model;
    m.n_multi = int16_t(tracks);
    // 205888 / 65536 is 3.1416, just above kPi, the largest angle from the centre a track can
    // have.
    m.contact = 205888;
    // Scale times radius times pi comes to 100 pixels whatever the radius; for radius 6 the scale
    // is about 5.3. The libmypaint run spreads its tracks by the same 100 pixels.
    m.bristle_scale = Fixed(100.0 / (current_pen().max_size / 65536.0) / kPi * 65536);
}

void BM_bristle_method(benchmark::State& state) {
    const int tracks = int(state.range(0)), radius = int(state.range(1));
    picture* p = start_picture();
    brush(radius, false);
    bristle_method(tracks);
    // Radius 6 with 8 tracks gives int(800 / 1.5) = 533 dabs a track, 4264 a stroke.
    const int64_t dabs = int64_t(tracks) * int64_t(kLineLength / (radius * 0.25));
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) paint_line();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double rate = double(dabs) * double(state.iterations()) / s;
    state.counters["dabs/s"] = rate;
    // The ratio appears only if the libmypaint run with the same arguments was part of this
    // selection.
    auto it = mypaint_rates().find({tracks, radius});
    if (it != mypaint_rates().end() && it->second > 0) state.counters["x_mypaint"] = rate / it->second;
    end_picture(p);
}

#ifdef TESSARO_HAVE_LIBMYPAINT
void BM_mypaint_tracks(benchmark::State& state) {
    const int tracks = int(state.range(0)), radius = int(state.range(1));
    MyPaintFixedTiledSurface* fixed = mypaint_fixed_tiled_surface_new(kSide, kSide);
    MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(fixed);
    const double step = radius * 0.25;
    // Truncated like the count in BM_bristle_method, so both sides claim the same number of dabs:
    // 533 for radius 6, 160 for radius 20.
    const int per_track = int(kLineLength / step);
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        mypaint_surface_begin_atomic(surface);
        for (int i = 0; i < tracks; ++i) {
            // Angles past pi wrap to the negative side, which places the tracks on both sides of y
            // = 500. With 8 tracks, track 1 lies at 525, track 4 at 600, and track 5 turns from
            // 5/4 pi to -3/4 pi and lies at 425.
            double rel = 2 * kPi * i / tracks;
            if (rel > kPi) rel -= 2 * kPi;
            const float y = float(500 + 100 / kPi * rel);
            for (int k = 0; k < per_track; ++k)
                mypaint_surface_draw_dab(surface, float(100 + k * step), y, float(radius), 0.2f, 0.4f, 0.6f, 0.5f, 0.8f,
                                         1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
        }
        MyPaintRectangle roi;
        mypaint_surface_end_atomic(surface, &roi);
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double rate = double(tracks) * per_track * double(state.iterations()) / s;
    state.counters["dabs/s"] = rate;
    mypaint_rates()[{tracks, radius}] = rate;
    mypaint_surface_unref(surface);
}
// Registered ahead of BM_bristle_method and with the same arguments, because those are the keys it
// looks up.
BENCHMARK(BM_mypaint_tracks)->ArgsProduct({{8, 30}, {6, 20}})->UseRealTime()->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_bristle_method)->ArgsProduct({{8, 30}, {6, 20}})->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_hair_masks(benchmark::State& state) {
    install_layout();
    const bool fixed = state.range(0) != 0;
    // Set to agree with the form being measured, and put back to 1 at the end for the benchmarks
    // that follow.
    bristle_dabs().fpu_present = fixed ? 0 : 1;
    pen_block pen{};
    pen.pen_flags = pen_bristle_dab;
    apply_bristle_defaults(pen);
    // The layout is loaded once outside the loop, so only mask building is timed. Each form has
    // its own load and release, which must be paired.
    fixed ? load_bristle_layout_fixed() : load_bristle_layout();
    int64_t n = 0;
    for (auto _ : state) {
        Handle m = fixed ? build_bristle_mask_fixed(Fixed(state.range(1)) << 16, kOne / 4, 0, pen, kOne)
                         : build_bristle_mask(Fixed(state.range(1)) << 16, kOne / 4, 0, pen, kOne);
        benchmark::DoNotOptimize(m);
        if (m) DisposeHandle(m);
        ++n;
    }
    fixed ? release_bristle_layout_fixed() : release_bristle_layout();
    bristle_dabs().fpu_present = 1;
    state.counters["masks/s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_hair_masks)->ArgsProduct({{0, 1}, {6, 20}});

void BM_hair_strokes(benchmark::State& state) {
    install_layout();
    picture* p = start_picture();
    brush(double(state.range(0)), true);
    // Same spacing as brush() sets, kept as a fraction: about 533.3 dabs for radius 6. The 0.5
    // floor would only take over below radius 2.
    const double per_stroke = kLineLength / std::max(state.range(0) * 0.25, 0.5);
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) paint_line();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["dabs/s"] = per_stroke * double(state.iterations()) / s;
    end_picture(p);
}
BENCHMARK(BM_hair_strokes)->Arg(6)->Arg(20)->UseRealTime()->Unit(benchmark::kMillisecond);

// A zigzag of 40 segments, half-width `w`, into a plain buffer.
void BM_thick_polyline(benchmark::State& state) {
    const int w = int(state.range(0));
    std::vector<uint32_t> buffer(size_t(kSide) * kSide);
    current_colors().current_color = 0x336699;
    fill_bench_noise();
    // Runs from (50, 700) through (72, 300) to (930, 700), the same corners the cairo run draws.
    auto point = [](int i) { return FixedPoint{Fixed((50 + i * 22) << 16), Fixed((i % 2 ? 300 : 700) << 16)}; };
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        segment_raster_begin_buffer(buffer.data(), kSide, kSide);
        Rect r;
        for (int i = 0; i < 40; ++i) thick_polyline_to(point(i), point(i + 1), w << 16, w << 16, &r, false, false);
        end_thick_polyline(&r, false, false);
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Nominal area, length times full width, ignoring joins and caps: about 16024 pixels long, so
    // 64097 pixels for half-width 2. The cairo run uses the same formula, which makes the ratio
    // one of time alone.
    const double length = 40 * std::hypot(22.0, 400.0);
    const double rate = length * 2 * w * double(state.iterations()) / s / 1e6;
    state.counters["Mpixel/s"] = rate;
    auto it = cairo_rates().find(w);
    if (it != cairo_rates().end() && it->second > 0) state.counters["x_cairo"] = rate / it->second;
}

#ifdef TESSARO_HAVE_CAIRO
void BM_cairo_polyline(benchmark::State& state) {
    const int w = int(state.range(0));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
        cairo_set_line_width(cr, 2.0 * w);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        // cairo_stroke() clears the path, so each iteration has to build it again.
        cairo_move_to(cr, 50, 700);
        for (int i = 1; i <= 40; ++i) cairo_line_to(cr, 50 + i * 22, i % 2 ? 300 : 700);
        cairo_stroke(cr);
        // Completes any pending drawing inside the timed loop.
        cairo_surface_flush(surface);
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double length = 40 * std::hypot(22.0, 400.0);
    const double rate = length * 2 * w * double(state.iterations()) / s / 1e6;
    state.counters["Mpixel/s"] = rate;
    cairo_rates()[w] = rate;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
// Comes before BM_thick_polyline so that its rates are there to compare with.
BENCHMARK(BM_cairo_polyline)->Arg(2)->Arg(10)->UseRealTime();
#endif
BENCHMARK(BM_thick_polyline)->Arg(2)->Arg(10)->UseRealTime();

// Automatic painting (which_run 0) and auto clone (1) over the whole of a 1,000 x 1,000
// picture cloned from a second.
void BM_area_runs(benchmark::State& state) {
    install_layout();
    const bool clone_run = state.range(0) != 0;
    picture* p = start_picture();
    picture* source = new_picture(kSide, kSide);
    std::vector<uint32_t> line(kSide);
    for (int16_t y = 0; y < kSide; ++y) {
        // A repeating grey ramp: x = 10, y = 5 gives 85, so 0x555555.
        for (int x = 0; x < kSide; ++x) line[size_t(x)] = uint32_t((x * 7 + y * 3) & 0xFF) * 0x010101u;
        write_tile_row(&source->canvas, y, 0, kSide, line.data());
    }
    brush(4, false);
    // Set after brush(), which would otherwise reset it.
    current_method().use_clone_color = 1;
    clone_state().clone_source = source;
    clone_state().clone_aligned = 1;
    p->node.bounds = Rect{0, 0, kSide, kSide};
    // A fixed seed makes the random choices repeat from one run to the next.
    random_set_state(1234);
    int64_t dabs = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Rect changed;
        if (clone_run) {
            dabs += do_auto_clone(Rect{0, 0, kSide, kSide}, &changed, true, 20000);
        } else {
            auto_paint_area(2.0f, 4.0f, 4, &changed);
            // The call gives no count back, so each pass adds the estimate 159154; the clone run
            // adds the count it is given.
            dabs += int64_t(double(kSide) * kSide / (kPi * 4) * 2.0);  // the layout's estimate
        }
        // Keeps undo records from piling up from pass to pass.
        free_picture_undo_records(p);
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["dabs/s"] = double(dabs) / s;
    end_picture(p);
    release_picture(source);
}
// Two passes exactly, instead of letting the library choose the number.
BENCHMARK(BM_area_runs)->Arg(0)->Arg(1)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
