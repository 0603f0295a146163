// The hit tests of the shape editing tools over 1,000 closed paths of 64 points (the time a
// call, in microseconds), and the drawing of all their outlines, anchors and handles with every shape selected;
// when cairo is present, the same paths stroked one pixel wide by cairo into a surface of the
// same size, with the ratio of the two times printed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/draw/ports.h"
#include "platform/draw/quickdraw.h"
#include "shape/point_selection.h"
#include "shape/shape_buffers.h"
#include "shape/shape_hit_test.h"
#include "shape/shape_node.h"
#include "shape/shape_outlines.h"
#include "ui/current_document.h"

#ifdef TESSARO_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

constexpr int16_t kSide = 1000;
constexpr int kShapes = 1000, kPoints = 64;

// The scene shared by all the benchmarks here: a port drawing into plain memory and a picture
// holding the rings. The PixMap points into the pixels vector, which as a member outlives the
// destructor body, so the port and the map are closed before their memory goes.
struct editing_world {
    bench_folder folder;
    std::vector<uint32_t> pixels;
    PixMapHandle map = nullptr;
    CGrafPort port{};
    picture* p = nullptr;

    editing_world() : pixels(size_t(kSide) * kSide, 0xFFFFFF) {
        SetMemoryBudget(size_t(1) << 30);
        init_tile_manager();
        alloc_flatten_buffers();
        InitGraf();
        OpenCPort(&port);
        // A row takes 1000 * 4 = 4000 bytes. The high bit of rowBytes is QuickDraw's mark of a
        // PixMap, as opposed to a BitMap.
        map = NewPixMap();
        (*map)->baseAddr = reinterpret_cast<Ptr>(pixels.data());
        (*map)->rowBytes = int16_t((kSide * 4) | 0x8000);
        (*map)->bounds = Rect{0, 0, kSide, kSide};
        // SetPortBits and PortSize act on the current port, so this port has to be made current
        // first.
        SetPort(&port);
        SetPortBits(*map);
        PortSize(kSide, kSide);
        p = new_picture(kSide, kSide);
        p->port = reinterpret_cast<GrafPort*>(&port);
        p->view.view_rect = Rect{0, 0, kSide, kSide};
        current_picture = p;
        // A grid of wavy rings, 32 by 32 cells of 31 pixels (the last 24 cells stay empty).
        for (int k = 0; k < kShapes; ++k) {
            shape_node* s = shape_node_new(cruiser_shape);
            alloc_control_points(s, kPoints);
            // Shape 999 falls in column 7, row 31, so its centre is (233, 977). With a radius of
            // at most 14 it still ends inside the 1000-pixel picture.
            const double cx = 16 + (k % 32) * 31, cy = 16 + (k / 32) * 31;
            control_point* pts = shape_points(s);
            for (int i = 0; i < kPoints; ++i) {
                // Five waves round the ring take the radius between 10 and 14, so rings 31 pixels
                // apart do not touch.
                const double a = 2 * M_PI * i / kPoints, r = 12 + 2 * std::sin(5 * a);
                const double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
                // The tangent of a plain circle, cut to 0.6 pixel: about half the 1.18 pixels
                // between neighbouring points at radius 12.
                const double tx = -std::sin(a) * 0.6, ty = std::cos(a) * 0.6;
                pts[i].flags = point_segment | point_selected | point_segment_selected;
                // Coordinates are 16.16 fixed point, so 16.5 pixels is stored as 1081344.
                pts[i].x = Fixed(x * 65536);
                pts[i].y = Fixed(y * 65536);
                pts[i].c1x = Fixed((x + tx) * 65536);
                pts[i].c1y = Fixed((y + ty) * 65536);
            }
            // A second pass, because c2 of a point is worked out from c1 of the next one, which
            // the first pass must have set already.
            for (int i = 0; i < kPoints; ++i) {
                const control_point& next = pts[(i + 1) % kPoints];
                // Mirrors the next point's c1 through that point, so the curve passes it without a
                // corner: with next.x = 100 and next.c1x = 100.6, c2x is 99.4.
                pts[i].c2x = 2 * next.x - next.c1x;
                pts[i].c2y = 2 * next.y - next.c1y;
            }
            // The entry after the last point repeats the first, so code reading pts[i + 1] also
            // finds the end of the closing curve. It is copied after the second pass, once pts[0]
            // has its c2.
            pts[kPoints] = pts[0];
            s->node.selected = 1;
            compute_shape_bounds(s);
            list_insert(p->node.children.prev, &s->node.links);
        }
    }
    // The picture is released while the port it points to and the tile manager are still there,
    // and current_picture is cleared before that so it never names a freed picture.
    ~editing_world() {
        current_picture = nullptr;
        release_picture(p);
        CloseCPort(&port);
        DisposePixMap(map);
        shutdown_tile_manager();
    }
};

// Built on the first call. The benchmarks call it ahead of their loops, so the building is not
// timed.
editing_world& world() {
    static editing_world w;
    return w;
}

// Query points over the whole picture, on and off the outlines.
std::vector<FixedPoint> queries() {
    std::vector<FixedPoint> q;
    // A fixed seed gives the same 256 points in every run, which keeps timings comparable. The
    // unsigned multiplication wraps modulo 2^32.
    uint32_t x = 12345;
    for (int i = 0; i < 256; ++i) {
        x = x * 1664525u + 1013904223u;
        // The remainder is a position in 1/256 pixel, below 256000, and the shift by 8 makes it
        // 16.16: 128128 becomes 500.5 pixels.
        q.push_back({Fixed((x >> 8) % (kSide << 8)) << 8, Fixed((x >> 4) % (kSide << 8)) << 8});
    }
    return q;
}

void BM_hit_point_or_handle(benchmark::State& state) {
    editing_world& w = world();
    const std::vector<FixedPoint> q = queries();
    size_t i = 0;
    // The index wraps at 256, so the time reported is a mean over the whole mix of points.
    for (auto _ : state) benchmark::DoNotOptimize(hit_point_or_handle(w.p, q[i++ % q.size()]));
}
BENCHMARK(BM_hit_point_or_handle)->Unit(benchmark::kMicrosecond);

void BM_find_segment_at(benchmark::State& state) {
    editing_world& w = world();
    const std::vector<FixedPoint> q = queries();
    size_t i = 0;
    // 2 << 16 is 2.0 in the same 16.16 form as the query points.
    for (auto _ : state) benchmark::DoNotOptimize(find_segment_at(w.p, q[i++ % q.size()], 2 << 16, false));
}
BENCHMARK(BM_find_segment_at)->Unit(benchmark::kMicrosecond);

// Seconds an iteration, kept for print_ratio. Zero means that the benchmark did not run; when the
// library calls a benchmark again with more iterations, the later figure replaces the earlier.
double ours_seconds = 0, cairo_seconds = 0;

void BM_draw_shape_outlines(benchmark::State& state) {
    editing_world& w = world();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) draw_shape_outlines(w.p);
    ours_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                   double(state.iterations());
}
BENCHMARK(BM_draw_shape_outlines)->Unit(benchmark::kMillisecond);

#ifdef TESSARO_HAVE_CAIRO
void BM_cairo_stroke_outlines(benchmark::State& state) {
    editing_world& w = world();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgb(cr, 0.4, 0.4, 1.0);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // All the rings are gathered into one path and stroked by a single call. For the last
        // curve i is 63, and pts[64] is the copy of the first point.
        for_each_shape_in_list(&w.p->node.children, [cr](shape_node* s) {
            const control_point* pts = shape_points(s);
            cairo_move_to(cr, pts[0].x / 65536.0, pts[0].y / 65536.0);
            for (int i = 0; i < s->point_count; ++i)
                cairo_curve_to(cr, pts[i].c1x / 65536.0, pts[i].c1y / 65536.0, pts[i].c2x / 65536.0,
                               pts[i].c2y / 65536.0, pts[i + 1].x / 65536.0, pts[i + 1].y / 65536.0);
            cairo_close_path(cr);
        });
        // cairo_stroke also clears the path, so the next iteration starts from an empty one.
        cairo_stroke(cr);
        cairo_surface_flush(surface);
    }
    cairo_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                    double(state.iterations());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_cairo_stroke_outlines)->Unit(benchmark::kMillisecond);
#endif

// Prints nothing unless both times were taken, so a filtered run or a build without cairo never
// divides by zero.
void print_ratio() {
    if (ours_seconds > 0 && cairo_seconds > 0)
        std::printf("draw_shape_outlines / cairo stroke: %.2f (ours %.3f ms, cairo %.3f ms)\n",
                    ours_seconds / cairo_seconds, ours_seconds * 1e3, cairo_seconds * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef TESSARO_HAVE_CAIRO
    // Null when cairo is built in; otherwise the text handed to run_benchmarks_then says why there
    // is no comparison.
    const char* missing = nullptr;
#else
    const char* missing = "cairo not found (libcairo2-dev): the comparison with cairo is left out";
#endif
    return run_benchmarks_then(argc, argv, missing, print_ratio);
}
