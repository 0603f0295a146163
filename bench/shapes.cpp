// render_shape over 1,000 by 1,000 pixels, tile by tile, for the fill and the stroke of an
// oval and of a line of glyphs; when cairo is present, the same paths filled and stroked by
// cairo into one 1,000 by 1,000 A8 surface, with our Mpixel/s over cairo's printed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "shape/shape_buffers.h"
#include "shape/shape_creation.h"
#include "shape/shape_glyphs.h"
#include "shape/shape_node.h"
#include "shape/shape_services.h"

#ifdef TESSARO_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

constexpr int kSide = 1000;
// 1000 is not a multiple of 120: eight whole tiles reach 960, and a ninth of 40 pixels finishes
// the row or column.
constexpr int kTile = 120;

// The scenes: 0 an oval, 1 a line of glyphs; each a list of top-level shapes.
struct scene {
    std::vector<shape_node*> shapes;
};

// Gives a shape both a fill and a stroke, so one scene serves both parts. The width of 5 and the
// miter limit of 7, in 16.16 here, have to match the values BM_cairo sets, or the two would stroke
// different outlines.
void prepare(shape_node* s) {
    s->shape_flags |= shape_filled | shape_stroked;
    s->fill_colour = 0x3366CC;
    s->stroke_colour = 0x202020;
    s->stroke_width = 5 << 16;
    s->miter_limit = 7 << 16;
    s->cap_join = 0x00;
    compute_shape_bounds(s);
}

// Builds a scene on first request and keeps it. The reference handed out stays valid when the
// other scene is added, because std::map does not move its elements.
const scene& scene_for(int which) {
    static std::map<int, scene> scenes;
    auto it = scenes.find(which);
    if (it != scenes.end()) return it->second;
    alloc_flatten_buffers();
    init_shape_raster_buffers();
    scene sc;
    if (which == 0) {
        // Rect runs top, left, bottom, right: the oval is 920 high and 940 wide.
        const Rect r{40, 30, 960, 970};
        sc.shapes.push_back(make_shape_node(&r, shape_type_oval, 4, shape_filled));
    } else {
        list_node list;
        list_init(&list);
        set_text_style(1, 0, 190);
        // x is the pen position in 16.16. It starts at 10 pixels and moves on by the advance of
        // each character.
        Fixed x = 10 << 16;
        for (const char* c = "Tessaro &g"; *c; ++c) {
            set_glyph_scale(x, 600 << 16, 65536);
            // Zeroed for each character, so a call that leaves it alone moves the pen by nothing.
            FixedPoint advance{};
            text_glyph_outline(uint8_t(*c), &list, &advance);
            x += advance.x;
        }
        // The outlines are unlinked one by one because the list head is a local variable: links
        // left in place would point into a dead stack frame.
        while (!list_is_empty(&list)) {
            list_node* n = list.next;
            list_remove(n);
            sc.shapes.push_back(shape_of_link(n));
        }
    }
    for (shape_node* s : sc.shapes) prepare(s);
    // The assignment yields the element stored in the map, so the reference returned is not to the
    // local scene.
    return scenes[which] = sc;
}

// Mpixel/s by (scene, stroke), matched with cairo_rates by the same key in print_summary. A
// repeated run of a case overwrites its rate.
std::map<std::pair<int, int>, double>& our_rates() {
    static std::map<std::pair<int, int>, double> m;
    return m;
}
std::map<std::pair<int, int>, double>& cairo_rates() {
    static std::map<std::pair<int, int>, double> m;
    return m;
}

// Args: scene, stroke. One iteration renders the whole 1,000 x 1,000 area.
void BM_render_shape(benchmark::State& state) {
    fill_bench_noise();
    const scene& sc = scene_for(int(state.range(0)));
    const int16_t stroke = int16_t(state.range(1));
    // One buffer takes all the tiles in turn, drawn over one another; what it holds at the end is
    // not a picture of the scene.
    std::vector<uint32_t> tile(kTile * kTile);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int ty = 0; ty < kSide; ty += kTile)
            for (int tx = 0; tx < kSide; tx += kTile) {
                // Trims the last tiles: at ty = 960, rows is min(120, 40) = 40.
                const int rows = std::min(kTile, kSide - ty), cols = std::min(kTile, kSide - tx);
                const Rect r{int16_t(ty), int16_t(tx), int16_t(ty + rows), int16_t(tx + cols)};
                for (shape_node* s : sc.shapes) {
                    const Rect& b = s->node.bounds;
                    // The edges are half open, so a shape whose bottom is 120 is skipped for the
                    // tile whose top is 120.
                    if (b.bottom <= r.top || b.top >= r.bottom || b.right <= r.left || b.left >= r.right) continue;
                    // The first rectangle is the tile's place in the picture, the second the same
                    // area counted from the corner of the buffer.
                    render_shape(&s->node, r, 1, tile.data(), kTile, kTile, Rect{0, 0, int16_t(rows), int16_t(cols)},
                                 stroke, 1);
                }
            }
        benchmark::DoNotOptimize(tile.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    report_pixels(state, int64_t(kSide) * kSide);
    // 100 iterations in 2 seconds give 100 * 1,000,000 / 1e6 / 2 = 50 Mpixel/s. The test keeps a
    // zero time out of the division.
    if (seconds > 0) our_rates()[{int(state.range(0)), stroke}] = double(state.iterations()) * kSide * kSide / 1e6 / seconds;
}
// Runs the four pairs of scene and stroke. Real time matches the steady clock read in the
// benchmark.
BENCHMARK(BM_render_shape)->ArgsProduct({{0, 1}, {0, 1}})->UseRealTime()->Unit(benchmark::kMillisecond);

#ifdef TESSARO_HAVE_CAIRO
// Adds a shape and, by recursion, its children to the current path, so nested outlines are filled
// or stroked together with the one around them.
void cairo_path(cairo_t* cr, shape_node* s, bool stroke) {
    const control_point* p = shape_points(s);
    auto f = [](Fixed v) { return v / 65536.0; };
    if (p && s->point_count > 0) {
        const int n = s->point_count;
        const bool closed = shape_is_closed(s);
        cairo_move_to(cr, f(p[0].x), f(p[0].y));
        // A closed shape of 4 points has 4 curves, the last ending at the extra entry p[4]; an
        // open one has 3.
        for (int i = 0; i < (closed ? n : n - 1); ++i)
            cairo_curve_to(cr, f(p[i].c1x), f(p[i].c1y), f(p[i].c2x), f(p[i].c2y), f(p[i + 1].x), f(p[i + 1].y));
        // An open outline is closed for a fill, but not for a stroke, where closing would draw a
        // line that the shape does not have.
        if (closed || !stroke) cairo_close_path(cr);
    }
    list_node* head = &s->node.children;
    // The list is circular: the walk ends on coming back to the head, which is not a shape itself.
    for (list_node* l = head->next; l != head; l = l->next) cairo_path(cr, shape_of_link(l), stroke);
}

void BM_cairo(benchmark::State& state) {
    const scene& sc = scene_for(int(state.range(0)));
    const bool stroke = state.range(1) != 0;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_width(cr, 5);
    cairo_set_miter_limit(cr, 7);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (shape_node* s : sc.shapes) {
            // Starts each top-level shape with an empty path, so that shapes are painted one after
            // another and not merged.
            cairo_new_path(cr);
            cairo_path(cr, s, stroke);
            if (stroke) cairo_stroke(cr);
            else cairo_fill(cr);
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    report_pixels(state, int64_t(kSide) * kSide);
    if (seconds > 0) cairo_rates()[{int(state.range(0)), int(stroke)}] = double(state.iterations()) * kSide * kSide / 1e6 / seconds;
}
BENCHMARK(BM_cairo)->ArgsProduct({{0, 1}, {0, 1}})->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

// Says nothing when render_shape was not timed, and explains itself when cairo was not. Otherwise
// a row appears for a case that both sides ran; the others are passed over.
void print_summary() {
    if (our_rates().empty()) return;
    if (cairo_rates().empty()) {
        std::printf("\nNo cairo runs (built without libcairo2-dev, or filtered out): no ratios.\n");
        return;
    }
    std::printf("\nMpixel/s over 1,000 x 1,000, ours (tile by tile) / cairo (one surface)\n");
    std::printf("%-8s %-7s %12s %12s %8s\n", "scene", "part", "ours", "cairo", "ratio");
    for (const auto& [key, ours] : our_rates()) {
        auto it = cairo_rates().find(key);
        if (it == cairo_rates().end() || it->second <= 0) continue;
        std::printf("%-8s %-7s %12.1f %12.1f %8.2f\n", key.first ? "glyphs" : "oval", key.second ? "stroke" : "fill",
                    ours, it->second, ours / it->second);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Must come after Initialize, which removes the options it knows from argv; an option left
    // over ends the program with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    // The rates are filled in while the benchmarks run, so the summary has to follow them.
    print_summary();
    benchmark::Shutdown();
    return 0;
}
