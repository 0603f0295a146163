// The frisket tool and widen, in microseconds: one step of a move drag over 1,000 selected
// friskets (every one offset and its bounds recomputed), and widening a 5,000-point outline.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "picture/tiles/picture.h"
#include "platform/core/memory.h"
#include "selection/frisket.h"
#include "selection/frisket_services.h"
#include "selection/frisket_widen.h"
#include "shape/shape_buffers.h"
#include "ui/current_document.h"

namespace {

// Times two frisket edits: offsetting a list of selected squares made by square(), and widening a
// wavy outline. The move works through current_picture, which is pointed at a local picture
// holding the list, while the widening acts on a frisket passed to it. Coordinates are pixels
// times 65536.
frisket* square(double x, double y, double side) {
    const FixedPoint pts[4] = {{Fixed(x * 65536), Fixed(y * 65536)},
                               {Fixed((x + side) * 65536), Fixed(y * 65536)},
                               {Fixed((x + side) * 65536), Fixed((y + side) * 65536)},
                               {Fixed(x * 65536), Fixed((y + side) * 65536)}};
    return new_polygon_frisket(pts, 4, frisket_in_mask | frisket_selected);
}

void BM_move_drag_step_1000_friskets(benchmark::State& state) {
    SetMemoryBudget(size_t(1) << 30);
    picture p{};
    list_init(&p.frisket_list);
    // Squares of side 20 sit on a 25-pixel pitch, 40 to a row. The integer division gives the row:
    // i = 41 lands at x = 25, y = 25.
    for (int i = 0; i < 1000; ++i) list_insert(p.frisket_list.prev, &square(i % 40 * 25.0, i / 40 * 25.0, 20)->links);
    current_picture = &p;
    Fixed d = 65536;
    for (auto _ : state) {
        offset_selected_friskets(d, -d);
        // Reversing the one-pixel offset keeps the friskets near their start however many
        // iterations run.
        d = -d;
    }
    // Cleared because p is a local and the global pointer would outlive it.
    current_picture = nullptr;
    dispose_frisket_list(&p.frisket_list);
}
BENCHMARK(BM_move_drag_step_1000_friskets)->Unit(benchmark::kMicrosecond);

void BM_widen_5000_point_outline(benchmark::State& state) {
    SetMemoryBudget(size_t(1) << 30);
    alloc_flatten_buffers();
    std::vector<FixedPoint> pts;
    for (int i = 0; i < 5000; ++i) {
        const double a = -i * 2 * M_PI / 5000;  // clockwise on the screen
        const double r = 1000 + 60 * std::sin(9 * a);
        pts.push_back(FixedPoint{Fixed((2000 + r * std::cos(a)) * 65536), Fixed((2000 + r * std::sin(a)) * 65536)});
    }
    frisket* source = new_polygon_frisket(pts.data(), int16_t(pts.size()), frisket_in_mask);
    for (auto _ : state) {
        // Each widening gets an untouched copy, and making and freeing it are kept off the clock.
        state.PauseTiming();
        frisket* f = copy_frisket(source);
        state.ResumeTiming();
        benchmark::DoNotOptimize(widen_frisket(f, 10 << 16, 0));
        state.PauseTiming();
        dispose_frisket(f);
        state.ResumeTiming();
    }
    dispose_frisket(source);
}
BENCHMARK(BM_widen_5000_point_outline)->Unit(benchmark::kMicrosecond);

}  // namespace
