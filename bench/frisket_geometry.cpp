// Frisket geometry on a traced-looking 20,000-point outline, in queries per second: the
// even-odd inside test and the nearest-outline search (beside GEOS's prepared contains and
// distance, when GEOS is there); fitting a curve to it; untangling a 5,000-point outline
// with 50 small loops.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#ifdef TESSARO_HAVE_GEOS
#include <geos_c.h>
#endif

#include "platform/core/memory.h"
#include "selection/frisket.h"
#include "selection/frisket_geometry.h"
#include "selection/frisket_hits.h"
#include "shape/shape_buffers.h"

namespace {

// Times frisket hit tests, curve fitting and untangling on generated outlines, with GEOS running
// the two query tests when it is available. traced_ring and queries are deterministic, so both
// libraries get the same ring and the same 1,024 points. Coordinates are 16.16 fixed point on the
// frisket side and are divided by 65536 into doubles for GEOS. Outlines and query points are built
// before the timed loops.
constexpr double centre = 3000;

// A wobbly ring of whole-pixel steps, as the mask tracer leaves them.
std::vector<FixedPoint> traced_ring(int n) {
    std::vector<FixedPoint> pts;
    for (int i = 0; i < n; ++i) {
        const double a = i * 2 * M_PI / n;
        // The radius stays within 2000 plus or minus 190, so coordinates lie between 810 and 5190.
        // For i = 0 the point is (5000, 3000). Steps can be shorter than a pixel, so neighbours
        // may round to the same point.
        const double r = 2000 + 150 * std::sin(7 * a) + 40 * std::sin(53 * a);
        pts.push_back(FixedPoint{Fixed(std::lround(centre + r * std::cos(a))) << 16,
                                 Fixed(std::lround(centre + r * std::sin(a))) << 16});
    }
    return pts;
}

std::vector<FixedPoint> queries(int n) {
    // The fixed seed repeats the same points in each benchmark. They span 700 to 5300 on both
    // axes, wider than the ring, so some fall inside and some outside.
    std::mt19937 rng(20000);
    std::uniform_real_distribution<double> d(centre - 2300, centre + 2300);
    std::vector<FixedPoint> q;
    for (int i = 0; i < n; ++i) q.push_back(FixedPoint{Fixed(d(rng) * 65536), Fixed(d(rng) * 65536)});
    return q;
}

frisket* traced_frisket() {
    SetMemoryBudget(size_t(1) << 30);
    alloc_flatten_buffers();
    const std::vector<FixedPoint> pts = traced_ring(20000);
    // The count is passed as int16_t, so an outline here can't exceed 32,767 points; 20,000 fits.
    return new_polygon_frisket(pts.data(), int16_t(pts.size()), frisket_in_mask);
}

void BM_point_in_frisket(benchmark::State& state) {
    frisket* f = traced_frisket();
    const std::vector<FixedPoint> q = queries(1024);
    size_t i = 0;
    // The mask wraps the index because q holds 1,024 points, a power of two: 1024 & 1023 is 0.
    for (auto _ : state) benchmark::DoNotOptimize(point_in_frisket(q[i++ & 1023], f));
    state.SetItemsProcessed(int64_t(state.iterations()));
    dispose_frisket(f);
}
BENCHMARK(BM_point_in_frisket);

void BM_hit_frisket_outline(benchmark::State& state) {
    frisket* f = traced_frisket();
    const std::vector<FixedPoint> q = queries(1024);
    size_t i = 0;
    for (auto _ : state) {
        // The tolerance is passed by address, so it is set again to 10 pixels for each query and
        // no search inherits a value from the last.
        Fixed tolerance = Fixed(10) << 16;
        void* item = nullptr;
        frisket* hit = nullptr;
        int16_t segment = 0;
        int32_t position = 0;
        hit_frisket_outline(q[i++ & 1023], &tolerance, f, f, &item, &hit, &segment, &position);
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    dispose_frisket(f);
}
BENCHMARK(BM_hit_frisket_outline);

void BM_fit_curve_to_polygon(benchmark::State& state) {
    frisket* f = traced_frisket();
    for (auto _ : state) {
        // Each iteration fits a fresh copy, so it starts from the polygon. Copying and disposing
        // are inside the measured time.
        frisket* c = copy_frisket(f);
        fit_curve_to_polygon(c);
        benchmark::DoNotOptimize(c->curve_count);
        dispose_frisket(c);
    }
    // Items are outline points here, not calls, hence the factor of 20,000.
    state.SetItemsProcessed(int64_t(state.iterations()) * 20000);
    dispose_frisket(f);
}
BENCHMARK(BM_fit_curve_to_polygon)->Unit(benchmark::kMillisecond);

void BM_untangle_frisket(benchmark::State& state) {
    SetMemoryBudget(size_t(1) << 30);
    std::vector<FixedPoint> pts;
    for (int i = 0; i < 5000; ++i) {
        const double a = i * 2 * M_PI / 5000;
        pts.push_back(FixedPoint{Fixed((centre + 2000 * std::cos(a)) * 65536), Fixed((centre + 2000 * std::sin(a)) * 65536)});
    }
    // Swapping two neighbours makes a small crossing loop.
    for (int k = 0; k < 50; ++k) std::swap(pts[size_t(k * 100 + 50)], pts[size_t(k * 100 + 51)]);
    frisket* f = new_polygon_frisket(pts.data(), int16_t(pts.size()), frisket_in_mask);
    for (auto _ : state) {
        frisket* c = copy_frisket(f);
        untangle_frisket(c);
        benchmark::DoNotOptimize(c->point_count);
        dispose_frisket(c);
    }
    dispose_frisket(f);
}
BENCHMARK(BM_untangle_frisket)->Unit(benchmark::kMillisecond);

#ifdef TESSARO_HAVE_GEOS
struct geos_ring {
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSGeometry* polygon = nullptr;
    const GEOSPreparedGeometry* prepared = nullptr;
    geos_ring() {
        const std::vector<FixedPoint> pts = traced_ring(20000);
        // GEOS needs a ring whose last coordinate equals its first, so there is one extra entry,
        // and i % pts.size() brings index 20,000 back to point 0.
        GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, unsigned(pts.size() + 1), 2);
        for (size_t i = 0; i <= pts.size(); ++i) {
            const FixedPoint& p = pts[i % pts.size()];
            GEOSCoordSeq_setXY_r(h, s, unsigned(i), p.x / 65536.0, p.y / 65536.0);
        }
        // The ring takes over the sequence and the polygon takes over the ring, so only the
        // polygon is destroyed later.
        polygon = GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0);
        prepared = GEOSPrepare_r(h, polygon);
    }
    // The prepared geometry refers to the polygon, so it goes first; the context goes last because
    // the other two calls use it.
    ~geos_ring() {
        GEOSPreparedGeom_destroy_r(h, prepared);
        GEOSGeom_destroy_r(h, polygon);
        GEOS_finish_r(h);
    }
    GEOSGeometry* point(FixedPoint p) const { return GEOSGeom_createPointFromXY_r(h, p.x / 65536.0, p.y / 65536.0); }
};

void BM_geos_prepared_contains(benchmark::State& state) {
    geos_ring g;
    const std::vector<FixedPoint> q = queries(1024);
    std::vector<GEOSGeometry*> points;
    for (const FixedPoint& p : q) points.push_back(g.point(p));
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(GEOSPreparedContains_r(g.h, g.prepared, points[i++ & 1023]));
    state.SetItemsProcessed(int64_t(state.iterations()));
    for (GEOSGeometry* p : points) GEOSGeom_destroy_r(g.h, p);
}
BENCHMARK(BM_geos_prepared_contains);

void BM_geos_prepared_distance(benchmark::State& state) {
    geos_ring g;
    // A point inside a polygon is at distance 0 from it, so the distance is measured to the ring
    // instead. The polygon owns this ring, so a clone is prepared and freed separately.
    const GEOSGeometry* boundary = GEOSGetExteriorRing_r(g.h, g.polygon);
    GEOSGeometry* ring = GEOSGeom_clone_r(g.h, boundary);
    const GEOSPreparedGeometry* prepared = GEOSPrepare_r(g.h, ring);
    const std::vector<FixedPoint> q = queries(1024);
    std::vector<GEOSGeometry*> points;
    for (const FixedPoint& p : q) points.push_back(g.point(p));
    size_t i = 0;
    for (auto _ : state) {
        double d = 0;
        GEOSPreparedDistance_r(g.h, prepared, points[i++ & 1023], &d);
        benchmark::DoNotOptimize(d);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    for (GEOSGeometry* p : points) GEOSGeom_destroy_r(g.h, p);
    GEOSPreparedGeom_destroy_r(g.h, prepared);
    GEOSGeom_destroy_r(g.h, ring);
}
BENCHMARK(BM_geos_prepared_distance);
#endif

}  // namespace
