// The shape operations' heavy loops: a blend of two closed paths of 256 points with 100 steps
// and arc-length matching (ms a blend), and a quarter-ish turn of 100,000 control points through
// the drag's point routine; when cairo is present, cairo transforming the same path
// (cairo_transform, cairo_copy_path), with the ratio of the two times printed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "picture/tiles/picture.h"
#include "platform/core/memory.h"
#include "shape/blend.h"
#include "shape/shape_buffers.h"
#include "shape/shape_node.h"
#include "shape/shape_transforms.h"

#ifdef TESSARO_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

// Split over four shapes because a shape's point count is passed as int16_t, which ends at 32,767.
constexpr int kTurnedShapes = 4, kTurnedPoints = 25000;  // 100,000 control points

// A closed wavy ring of n curved points about (cx, cy).
shape_node* ring(int n, double cx, double cy, double r, double wave) {
    // Gives back null when no node could be made, and the node without its points when
    // alloc_control_points returns an error. The count is narrowed to int16_t, so n must not
    // exceed 32,767.
    shape_node* s = shape_node_new(cruiser_shape);
    if (!s || alloc_control_points(s, int16_t(n))) return s;
    control_point* pts = shape_points(s);
    for (int i = 0; i < n; ++i) {
        // Seven waves round the ring: r = 80 with wave = 25 runs between 55 and 105.
        const double a = 2 * M_PI * i / n, rr = r + wave * std::sin(7 * a);
        const double x = cx + rr * std::cos(a), y = cy + rr * std::sin(a);
        pts[i].flags = point_segment;
        pts[i].x = Fixed(x * 65536);
        pts[i].y = Fixed(y * 65536);
        // c1 lies half a pixel along the circle's tangent, whatever the number of points.
        pts[i].c1x = Fixed((x - std::sin(a) * 0.5) * 65536);
        pts[i].c1y = Fixed((y + std::cos(a) * 0.5) * 65536);
    }
    // Runs after the first loop has set c1 for all the points, since c2 mirrors the next point's
    // c1 through that next point. The remainder makes the last point look at the first.
    for (int i = 0; i < n; ++i) {
        const control_point& next = pts[(i + 1) % n];
        pts[i].c2x = 2 * next.x - next.c1x;
        pts[i].c2y = 2 * next.y - next.c1y;
    }
    // The extra closing entry lets a walk over n curves read pts[i + 1] without wrapping. It has
    // to follow the loop above to carry the finished c2.
    pts[n] = pts[0];
    s->shape_flags = shape_filled;
    compute_shape_bounds(s);
    return s;
}

// The shapes shared by the benchmarks: a and b are the ends of the blend, and the rings in turned
// serve our turn and cairo's alike, so both work on the same number of curves.
struct world {
    picture* p = nullptr;
    shape_node *a = nullptr, *b = nullptr;
    std::vector<shape_node*> turned;
    world() {
        // The budget of 1 GiB and the flatten buffers are set up before the picture and the rings
        // are made.
        SetMemoryBudget(size_t(1) << 30);
        alloc_flatten_buffers();
        p = new_picture(800, 800);
        a = ring(256, 200, 200, 120, 10);
        b = ring(256, 600, 500, 80, 25);
        // Radii of 100, 150, 200 and 250 about (400, 400), the point the turns are made about.
        for (int k = 0; k < kTurnedShapes; ++k) turned.push_back(ring(kTurnedPoints, 400, 400, 100 + 50 * k, 5));
    }
};

world& the_world() {
    static world w;
    return w;
}

void BM_blend_256_points_100_steps(benchmark::State& state) {
    world& w = the_world();
    // The settings are shared state, so they go back to their defaults first; the step count is
    // set afterwards, as the assignment would overwrite it.
    blend_state() = blend_settings{};
    blend_state().steps = 100;
    for (auto _ : state) {
        cruiser* g = blend_pair(w.p, &w.a->node, &w.b->node);
        benchmark::DoNotOptimize(g);
        // The result is disposed of inside the loop, so results do not pile up in memory, and the
        // disposal counts in the time. A null result is skipped.
        if (g) dispose_cruiser(g);
    }
}
BENCHMARK(BM_blend_256_points_100_steps)->Unit(benchmark::kMillisecond);

double ours_seconds = 0, cairo_seconds = 0;

void BM_turn_100000_points(benchmark::State& state) {
    world& w = the_world();
    // Fract is 2.30 fixed point, where 1.0 is 1073741824. The angle is 0.3 radian, about 17
    // degrees, and the factors are worked out once, outside the clock.
    const Fract c = Fract(std::lround(std::cos(0.3) * 1073741824.0)), s = Fract(std::lround(std::sin(0.3) * 1073741824.0));
    const FixedPoint centre{400 << 16, 400 << 16};
    // The map captures the factors and the centre by value and is called through shape_point_map,
    // so the cost of that call is part of what is timed.
    const shape_point_map map = [=](FixedPoint q) { return rotate_point(q, c, -s, s, c, centre); };
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (shape_node* t : w.turned) transform_shape_points(t, map);
    ours_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                   double(state.iterations());
}
BENCHMARK(BM_turn_100000_points)->Unit(benchmark::kMillisecond);

#ifdef TESSARO_HAVE_CAIRO
void BM_cairo_transform_copy_path(benchmark::State& state) {
    world& w = the_world();
    // Nothing is drawn, so a surface of 8 by 8 is enough to carry the context.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 8, 8);
    cairo_t* cr = cairo_create(surface);
    cairo_matrix_t m;
    cairo_matrix_init_rotate(&m, 0.3);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cairo_new_path(cr);
        // cairo_new_path leaves the matrix alone; without this reset the turns of successive
        // iterations would add up.
        cairo_identity_matrix(cr);
        // Cairo applies the latest transform to a point first: move by -400, turn, move back by
        // 400. The point (400, 400) therefore stays where it is, as with the centre above.
        cairo_translate(cr, 400, 400);
        cairo_transform(cr, &m);
        cairo_translate(cr, -400, -400);
        for (shape_node* t : w.turned) {
            const control_point* pts = shape_points(t);
            // Cairo puts points through the matrix as they join the path, and cairo_copy_path
            // takes them back to user space, so both conversions are in the time.
            cairo_move_to(cr, pts[0].x / 65536.0, pts[0].y / 65536.0);
            for (int i = 0; i < t->point_count; ++i)
                cairo_curve_to(cr, pts[i].c1x / 65536.0, pts[i].c1y / 65536.0, pts[i].c2x / 65536.0,
                               pts[i].c2y / 65536.0, pts[i + 1].x / 65536.0, pts[i + 1].y / 65536.0);
            cairo_close_path(cr);
        }
        cairo_path_t* path = cairo_copy_path(cr);
        // Kept as a const operand: GCC's read-write one may hand back another pointer to free.
        const cairo_path_t* copied = path;
        benchmark::DoNotOptimize(copied);
        // The copy belongs to the caller and has to be freed in each iteration.
        cairo_path_destroy(path);
    }
    cairo_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                    double(state.iterations());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_cairo_transform_copy_path)->Unit(benchmark::kMillisecond);
#endif

// Both times start at zero, so a benchmark that was filtered out or not built suppresses the line
// and the division.
void print_ratio() {
    if (ours_seconds > 0 && cairo_seconds > 0)
        std::printf("turn of 100,000 control points / cairo transform and copy: %.2f (ours %.3f ms, cairo %.3f ms)\n",
                    ours_seconds / cairo_seconds, ours_seconds * 1e3, cairo_seconds * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef TESSARO_HAVE_CAIRO
    // Null when the cairo benchmark is built in; the other branch gives the reason for its
    // absence.
    const char* missing = nullptr;
#else
    const char* missing = "cairo not found (libcairo2-dev): the comparison with cairo is left out";
#endif
    return run_benchmarks_then(argc, argv, missing, print_ratio);
}
