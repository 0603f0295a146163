// Throughput of the frisket renderer and the layer compositor, in Mpixel/s: scan conversion of
// a 1,000-point polygon over 4,000 by 4,000 pixels (beside cairo's A8 fill of the same path,
// when cairo is there), the feather filter at 5 and 20 pixels, and document rows over 1, 4 and
// 16 floaters (beside pixman's OVER of the same sources).
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <pixman.h>
#ifdef TESSARO_HAVE_CAIRO
#include <cairo.h>
#endif

#include "floater/composite_row.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "selection/frisket.h"
#include "selection/frisket_renderer.h"

namespace {

constexpr int16_t side = 4000;

// Gives the run its own folders and a tile manager for as long as it lives. The folders and the
// budget are set before the tile manager starts, and the destructor stops the manager before it
// deletes the folder. The random number in the name keeps separate runs apart.
struct bench_folder {
    std::filesystem::path root;
    bench_folder() {
        root = std::filesystem::temp_directory_path() / ("tessaro-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(root);
        SetProgramFolders((root / "home").string(), (root / "app").string(), (root / "cache").string());
        SetMemoryBudget(size_t(2) << 30);
        init_tile_manager();
    }
    ~bench_folder() {
        shutdown_tile_manager();
        std::filesystem::remove_all(root);
    }
};

// The static is built on the first call and destroyed at exit, so the benchmarks that use tiles
// share one tile manager. Those that use cairo or pixman alone need no call.
void ready() { static bench_folder f; }

// Fills the picture from a single row buffer. The caller owns the result and must release it.
picture* blank(int16_t h, int16_t w, uint32_t colour) {
    picture* p = new_picture(h, w);
    std::vector<uint32_t> row(size_t(w), colour);
    for (int16_t y = 0; y < h; ++y) write_tile_row(&p->canvas, y, 0, w, row.data());
    return p;
}

// A star-shaped 1,000-point polygon filling most of the picture.
std::vector<FixedPoint> star_points() {
    std::vector<FixedPoint> pts;
    for (int i = 0; i < 1000; ++i) {
        double a = 2 * 3.14159265358979 * i / 1000.0;
        double r = (i % 2 ? 0.45 : 0.30) * side;
        // Coordinates are 16.16 fixed point. Point 0 has radius 0.30 * 4,000 = 1,200, so its x is
        // 3,200, stored as 209,715,200. Odd points lie at radius 1,800, which keeps the star
        // between 200 and 3,800, inside the picture and within 32 bits.
        pts.push_back(FixedPoint{Fixed((side / 2 + r * std::cos(a)) * 65536), Fixed((side / 2 + r * std::sin(a)) * 65536)});
    }
    return pts;
}

void BM_scan_frisket(benchmark::State& state) {
    ready();
    picture* p = blank(side, side, 0xFF000000u);
    auto pts = star_points();
    // Made once outside the loop, so the timing covers the scan and not the building of the
    // polygon.
    frisket* f = new_polygon_frisket(pts.data(), int16_t(pts.size()), frisket_in_mask);
    for (auto _ : state) {
        Rect r{};
        scan_frisket(p, f, false, &r);
        benchmark::DoNotOptimize(r);
    }
    report_pixels(state, int64_t(side) * side);
    dispose_frisket(f);
    release_picture(p);
}
BENCHMARK(BM_scan_frisket)->Unit(benchmark::kMillisecond);

#ifdef TESSARO_HAVE_CAIRO
void BM_cairo_a8_fill(benchmark::State& state) {
    auto pts = star_points();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, side, side);
    cairo_t* cr = cairo_create(s);
    for (auto _ : state) {
        // cairo_fill consumes the current path, so the path has to be rebuilt in each iteration,
        // and that time is included.
        cairo_new_path(cr);
        cairo_move_to(cr, pts[0].x / 65536.0, pts[0].y / 65536.0);
        for (const FixedPoint& q : pts) cairo_line_to(cr, q.x / 65536.0, q.y / 65536.0);
        cairo_close_path(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
        // Completes any pending drawing before the surface's memory is looked at directly.
        cairo_surface_flush(s);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
    }
    report_pixels(state, int64_t(side) * side);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}
BENCHMARK(BM_cairo_a8_fill)->Unit(benchmark::kMillisecond);
#endif

void BM_feather_area(benchmark::State& state) {
    ready();
    const int16_t n = 1000;
    picture* p = blank(n, n, 0xFF000000u);
    // Zeroes a 600 by 600 square in the middle, rows and columns 200 to 799, which matches the
    // rectangle given to the filter.
    std::vector<uint32_t> inside(600, 0);
    for (int16_t y = 200; y < 800; ++y) write_tile_row(&p->canvas, y, 200, 600, inside.data());
    const Fixed feather = Fixed(state.range(0) << 16);
    for (auto _ : state) {
        // Set afresh each time, because the filter receives a pointer to it and could change it.
        Rect r{200, 200, 800, 800};
        feather_area(&r, feather, p, false, false);
        benchmark::DoNotOptimize(r);
    }
    // The area counted is the square widened by two feather widths on each side: 620 by 620 pixels
    // for a feather of 5, and 680 by 680 for 20.
    report_pixels(state, int64_t(600 + 4 * state.range(0)) * (600 + 4 * state.range(0)));
    release_picture(p);
}
BENCHMARK(BM_feather_area)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

// A document 4,000 wide with n half-covering floaters across its rows.
struct layered {
    picture* doc;
    explicit layered(int n) {
        doc = blank(64, side, 0x00406080u);
        for (int i = 0; i < n; ++i) {
            // The multiple gives each floater its own grey without touching the top byte: for i =
            // 15 it is 0xE1E1E1. From i = 18 on it would spill into that byte.
            picture* f = blank(64, side, uint32_t(0x40000000u) | uint32_t(i * 0x0F0F0F));
            f->node.bounds = Rect{0, 0, 64, side};
            f->opacity = 0xFFFF;
            f->item_masking_on = 1;
            list_insert(doc->node.children.prev, &f->node.links);
        }
    }
    ~layered() {
        // The head is read again on each pass, because the removed node is disposed of at once.
        // The cast relies on the links standing at the very start of the structure.
        while (!list_is_empty(&doc->node.children)) {
            list_node* c = doc->node.children.next;
            list_remove(c);
            dispose_cruiser(reinterpret_cast<cruiser*>(c));
        }
        release_picture(doc);
    }
};

void BM_composite_document_row(benchmark::State& state) {
    ready();
    fill_bench_noise();
    layered l(int(state.range(0)));
    std::vector<uint32_t> row(side), scratch(side);
    // Hands the compositor a pointer to a local buffer, so it must be cleared again before this
    // function returns and the vector is freed.
    set_composite_row(scratch.data());
    int16_t y = 0;
    for (auto _ : state) {
        composite_document_row(l.doc, y, 0, side, row.data());
        // Cycles through the document's 64 rows, so successive iterations do not read the same
        // one.
        y = int16_t((y + 1) % 64);
        benchmark::DoNotOptimize(row.data());
    }
    set_composite_row(nullptr);
    // One row of 4,000 pixels is counted however many floaters lie over it, so the figure falls as
    // floaters are added. The pixman run counts the same way.
    report_pixels(state, side);
}
BENCHMARK(BM_composite_document_row)->Arg(1)->Arg(4)->Arg(16);

void BM_pixman_over(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<uint32_t> dst(side, 0xFF406080u);
    // pixman's format is premultiplied, so the colour bytes, 0x20, must not exceed the alpha,
    // 0xBF.
    std::vector<std::vector<uint32_t>> sources(size_t(n), std::vector<uint32_t>(side, 0xBF202020u));
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, 1, dst.data(), side * 4);
    std::vector<pixman_image_t*> s;
    // The images borrow the vectors' memory, so the vectors must stay alive and keep their size
    // until the images are released.
    for (auto& src : sources) s.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, side, 1, src.data(), side * 4));
    for (auto _ : state) {
        for (pixman_image_t* img : s) pixman_image_composite32(PIXMAN_OP_OVER, img, nullptr, d, 0, 0, 0, 0, 0, 0, side, 1);
        benchmark::DoNotOptimize(dst.data());
    }
    for (pixman_image_t* img : s) pixman_image_unref(img);
    pixman_image_unref(d);
    report_pixels(state, side);
}
BENCHMARK(BM_pixman_over)->Arg(1)->Arg(4)->Arg(16);

}  // namespace
