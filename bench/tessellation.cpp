// Automatic tiling: inserting 100,000 random points into the Delaunay triangulation (in the
// curve order of insert_sites) beside qhull triangulating the same points (points/s, with ours
// over qhull's printed at the end), and laying the tiles of 20,000 points in each of the three
// modes (tiles/s).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench_support.h"
#include "mosaic/auto_tiling.h"
#include "mosaic/mosaic_pool.h"
#include "mosaic/mosaic_tiles.h"
#include "mosaic/tile_render.h"
#include "mosaic/triangulation.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"
#include "ui/alerts.h"
#include "ui/current_document.h"

#ifdef TESSARO_HAVE_QHULL
extern "C" {
#include <libqhull_r/libqhull_r.h>
}
#endif

namespace {

// One random point set feeds both insert_sites and qhull, and their rates meet in after(), which
// prints the ratio once the runs are over. A second, smaller set is triangulated with the clock
// paused and then laid as tiles in the mode given by the argument. All of our benchmarks go
// through the single triangulation() state, which fresh_triangulation resets before each
// iteration, so only one subdivision is in use at a time.
constexpr int kInsertPoints = 100000;
constexpr int kLayPoints = 20000;
constexpr double kWidth = 4000, kHeight = 3000;

// The same n and seed give the same points on every call, which is how insert_sites and qhull get
// equal input from seed 11. Braces evaluate left to right, so x is drawn before y.
std::vector<tri_point> random_points(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight);
    std::vector<tri_point> v(static_cast<size_t>(n));
    for (tri_point& p : v) p = {x(rng), y(rng)};
    return v;
}

// A fresh pool and the bounding triangle automatic tiling uses for a picture of this size.
subdivision* fresh_triangulation() {
    triangulation_state& t = triangulation();
    // The previous pool is disposed of first, so repeated iterations do not pile up memory. Treat
    // a subdivision from an earlier call as gone.
    if (t.edge_pool) dispose_vlr_pool(t.edge_pool);
    t.edge_pool = create_vlr_pool(edge_pool_bytes, edge_pool_holes);
    // For 4000 by 3000 the corners are (6800, -600), (-2800, -600) and (2000, 7500), which enclose
    // the whole picture; at y = 3000 the triangle still spans about -667 to 4667.
    t.mosaic_subdivision = make_subdivision({1.7 * kWidth, -0.2 * kHeight}, {-0.7 * kWidth, -0.2 * kHeight},
                                            {0.5 * kWidth, 2.5 * kHeight});
    if (!t.mosaic_subdivision) std::abort();
    return t.mosaic_subdivision;
}

void BM_insert_site(benchmark::State& state) {
    // The library may call this function several times while it settles on an iteration count; the
    // static makes the set-up happen once.
    static bool ready = init_tile_manager();
    (void)ready;
    const std::vector<tri_point> points = random_points(kInsertPoints, 11);
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        subdivision* s = fresh_triangulation();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        // A short count would make the rate meaningless, so the run stops at once.
        if (insert_sites(s, points.data(), kInsertPoints) != kInsertPoints) std::abort();
        seconds += seconds_since(start);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInsertPoints);
    // Each call overwrites the entry, so the last one stands.
    bench_rates()[{"ours", 0}] = double(state.iterations()) * kInsertPoints / seconds;
}
BENCHMARK(BM_insert_site)->Unit(benchmark::kMillisecond);

#ifdef TESSARO_HAVE_QHULL
void BM_qhull_delaunay(benchmark::State& state) {
    const std::vector<tri_point> points = random_points(kInsertPoints, 11);
    std::vector<coordT> coords;
    // qhull reads one flat array of x, y pairs, 200,000 numbers here.
    for (const tri_point& p : points) {
        coords.push_back(p.x);
        coords.push_back(p.y);
    }
    double seconds = 0;
    char flags[] = "qhull d Qt Qbb Qc Qz";
    for (auto _ : state) {
        qhT qh_qh;
        qhT* qh = &qh_qh;
        qh_zero(qh, stderr);
        const auto start = std::chrono::steady_clock::now();
        if (qh_new_qhull(qh, 2, kInsertPoints, coords.data(), False, flags, nullptr, stderr) != 0) std::abort();
        seconds += seconds_since(start);
        benchmark::DoNotOptimize(qh->num_facets);
        // Freed in two steps after the time is taken: first the long blocks, then the short ones
        // with the memory manager's own state.
        qh_freeqhull(qh, !qh_ALL);
        int curlong = 0, totlong = 0;
        qh_memfreeshort(qh, &curlong, &totlong);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInsertPoints);
    bench_rates()[{"qhull", 0}] = double(state.iterations()) * kInsertPoints / seconds;
}
BENCHMARK(BM_qhull_delaunay)->Unit(benchmark::kMillisecond);
const char* missing = nullptr;
#else
const char* missing = "qhull not found (libqhull-dev): the comparison with qhull is left out";
#endif

picture* laying_picture() {
    // The set-up and the picture are made on the first call and shared by all three modes.
    static picture* p = nullptr;
    if (p) return p;
    init_tile_manager();
    init_undo_pool();
    init_mosaic_pool();
    set_progress_suppressed(1);
    p = new_picture(int16_t(kHeight), int16_t(kWidth));
    if (!p) std::abort();
    // lay_triangulation_tiles is given no picture, yet its tiles are counted on p, so p has to be
    // the current one.
    current_picture = p;
    return p;
}

void BM_lay_triangulation_tiles(benchmark::State& state) {
    const int16_t mode = int16_t(state.range(0));
    picture* p = laying_picture();
    const std::vector<tri_point> points = random_points(kLayPoints, 12);
    double seconds = 0;
    int64_t tiles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        subdivision* s = fresh_triangulation();
        for (const tri_point& q : points) insert_site(s, q);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        lay_triangulation_tiles(s, mode);
        seconds += seconds_since(start);
        state.PauseTiming();
        // The list is circular with its head inside the picture, so the walk ends on coming back
        // to the head; an empty list counts 0.
        for (list_node* n = p->tile_list.next; n != &p->tile_list; n = n->next) ++tiles;
        free_picture_undo_records(p);
        // The list must be empty before the next iteration, or its tiles would be counted again.
        free_tile_list(&p->tile_list);
        state.ResumeTiming();
    }
    state.counters["tiles/s"] = double(tiles) / seconds;
    state.counters["tiles"] = double(tiles) / double(state.iterations());
}
BENCHMARK(BM_lay_triangulation_tiles)->Arg(auto_tile_triangles)->Arg(auto_tile_voronoi)->Arg(auto_tile_centroid)
    ->Unit(benchmark::kMillisecond);

void after() {
    auto& r = bench_rates();
    // Looking the keys up with count avoids creating empty entries, and nothing prints when a
    // filter or a build without qhull left one side out.
    if (r.count({"ours", 0}) && r.count({"qhull", 0}))
        std::printf("insert_site / qhull: %.0f / %.0f points/s = %.2f\n", r[{"ours", 0}], r[{"qhull", 0}],
                    r[{"ours", 0}] / r[{"qhull", 0}]);
}

}  // namespace

int main(int argc, char** argv) { return run_benchmarks_then(argc, argv, missing, after); }
