// Typing: 80 characters at 48 points through the system's glyph outlines of DejaVu Sans into
// shapes, beside cairo's cairo_glyph_path and fill of the same glyphs in the same run, with
// the ratio printed at the end; and fitting a freehand stroke of 1,250 points.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/core/fixmath.h"
#include "platform/draw/text.h"
#include "shape/curve_fit.h"
#include "shape/shape_buffers.h"
#include "shape/shape_glyphs.h"
#include "shape/shape_node.h"

#ifdef TESSARO_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

// Our side turns each character into shape outlines and disposes of them, while cairo builds the
// path of the same line and fills it. Both leave their total seconds and iteration counts in the
// globals below, from which main works out the time per run and the ratio. The freehand benchmark
// stands apart: it fits the same stroke over and over and reports only through the library.
const char kLine[] = "The quick brown fox jumps over the lazy dog & the cat; 0123456789 @ Tessaro, ok.";
static_assert(sizeof kLine - 1 == 80, "eighty characters");
// Converts 48 points of 72.27 to the inch into points of 72 to the inch, about 47.82.
const double kHeight = 48.0 * 72.0 / 72.27;

// Each call of a benchmark overwrites its pair, so seconds and runs belong to the same call. Zero
// means that side did not run.
double ours_seconds = 0, cairo_seconds = 0;
int64_t ours_runs = 0, cairo_runs = 0;

// Takes the first node until none is left, unlinking it before it is disposed of, so the list ends
// empty and can be used again.
void dispose_list(list_node* list) {
    while (!list_is_empty(list)) {
        list_node* n = list->next;
        list_remove(n);
        shape_node_dispose(shape_of_link(n));
    }
}

void BM_type_80_characters(benchmark::State& state) {
    alloc_flatten_buffers();
    int16_t font = 0;
    // A Pascal string: the first byte is the length, 11. The literal is split because the D and e
    // of the name are hex digits and would otherwise be read as part of the escape.
    GetFNum(reinterpret_cast<const unsigned char*>("\x0B" "DejaVu Sans"), &font);
    use_windows_font(font);
    // Rounds the height to 16.16 before dividing by 31, giving a scale of about 1.543.
    const Fixed s = FixDiv(Fixed(kHeight * 65536.0 + 0.5), 31 << 16);
    list_node list;
    list_init(&list);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Fixed x = 10 << 16;
        for (const char* c = kLine; *c; ++c) {
            // The negative vertical scale turns the outline over about the baseline at 100.
            set_glyph_transform(x, 100 << 16, s, -s);
            FixedPoint advance{}, origin{};
            text_glyph_outline(uint8_t(*c), &list, &advance, &origin);
            // Each glyph starts where the last one's advance ended, measured from its origin.
            x += advance.x - origin.x;
        }
        benchmark::DoNotOptimize(list.next);
        dispose_list(&list);
    }
    ours_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ours_runs = int64_t(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * 80);
}
BENCHMARK(BM_type_80_characters)->UseRealTime()->Unit(benchmark::kMillisecond);

#ifdef TESSARO_HAVE_CAIRO
void BM_cairo_glyph_path_and_fill(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 2400, 200);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // Hinting is switched off for outlines and metrics alike, so cairo works with unadjusted glyph
    // shapes and spacing.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_set_font_size(cr, kHeight);
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    // The text is mapped to glyphs once, outside the timed loop. As glyphs comes in null, cairo
    // allocates the array, and it is released with cairo_glyph_free.
    cairo_scaled_font_text_to_glyphs(cairo_get_scaled_font(cr), 10, 100, kLine, 80, &glyphs, &count, nullptr, nullptr,
                                     nullptr);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cairo_glyph_path(cr, glyphs, count);
        // Filling also clears the current path, so paths do not build up from one iteration to the
        // next.
        cairo_fill(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cairo_runs = int64_t(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * 80);
    cairo_glyph_free(glyphs);
    cairo_font_options_destroy(options);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_cairo_glyph_path_and_fill)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

// A wavy stroke of 1,250 points, fitted into one path.
void BM_fit_freehand_points(benchmark::State& state) {
    std::vector<FixedPoint> stroke;
    for (int i = 0; i < 1250; ++i) {
        // Dividing by 1249 makes t run from 0 to exactly 1 over the 1,250 points, so x goes from
        // 20 to 920 while y stays within 160 of 300.
        const double t = i / 1249.0;
        stroke.push_back({Fixed((20 + 900 * t) * 65536), Fixed((300 + 120 * std::sin(t * 19.0) + 40 * std::sin(t * 53.0)) * 65536)});
    }
    std::vector<int32_t> values(stroke.size(), 65536);
    list_node list;
    list_init(&list);
    for (auto _ : state) {
        // The fit receives writable pointers, so each iteration hands it new copies; copying is
        // part of the measured time.
        std::vector<FixedPoint> points = stroke;
        std::vector<int32_t> v = values;
        shape_node* s = fit_freehand_points(points.data(), v.data(), int(points.size()), 4 << 16, &list);
        benchmark::DoNotOptimize(s);
        dispose_list(&list);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1250);
}
BENCHMARK(BM_fit_freehand_points)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (ours_runs > 0 && cairo_runs > 0 && ours_seconds > 0 && cairo_seconds > 0) {
        // The two benchmarks may run different numbers of iterations, so times are compared per
        // run: 2 s over 1,000 runs is 2 ms.
        const double ours = ours_seconds / double(ours_runs), theirs = cairo_seconds / double(cairo_runs);
        std::printf("typing 80 characters at 48 points: %.3f ms, cairo glyph path and fill %.3f ms, ratio %.2f\n",
                    ours * 1e3, theirs * 1e3, ours / theirs);
    }
    benchmark::Shutdown();
    return 0;
}
