// draw_picture into a 32-bit port of 2,000 by 2,000 pixels: a 2,000-pixel picture on the plain
// path (tiles shown in place) and through the work map (an overlay blitter), and a full redraw
// of a 4,000-pixel picture at zoom 0, -8 and +4, in Mpixel/s of window drawn.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "picture/display/blitters.h"
#include "picture/display/draw_picture.h"
#include "picture/display/tile_pixmaps.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/draw/quickdraw.h"
#include "platform/files/file_manager.h"

namespace {

constexpr int16_t kPort = 2000;

struct bench_world {
    std::filesystem::path root;
    std::vector<uint32_t> pixels;
    PixMapHandle map = nullptr;
    CGrafPort port{};
    picture* p = nullptr;

    explicit bench_world(int16_t side) : pixels(size_t(kPort) * kPort, 0) {
        root = std::filesystem::temp_directory_path() / ("tessaro-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(root);
        SetProgramFolders((root / "home").string(), (root / "app").string(), (root / "cache").string());
        SetMemoryBudget(size_t(1) << 30);
        init_tile_manager();
        init_tile_pixmaps();
        fill_bench_noise();
        InitGraf();
        OpenCPort(&port);
        map = NewPixMap();
        (*map)->baseAddr = reinterpret_cast<Ptr>(pixels.data());
        (*map)->rowBytes = int16_t((kPort * 4) | 0x8000);
        (*map)->bounds = Rect{0, 0, kPort, kPort};
        SetPort(&port);
        SetPortBits(*map);
        PortSize(kPort, kPort);
        p = new_picture(side, side);
        std::vector<uint32_t> line(static_cast<size_t>(side));
        for (int16_t y = 0; y < side; ++y) {
            for (int16_t x = 0; x < side; ++x) line[size_t(x)] = uint32_t(x * 2654435761u ^ y * 40503u);
            write_tile_row(&p->canvas, y, 0, side, line.data());
        }
        p->port = reinterpret_cast<GrafPort*>(&port);
        p->zoom = 0;
        p->view.view_rect = Rect{0, 0, kPort, kPort};
    }
    ~bench_world() {
        release_picture(p);
        CloseCPort(&port);
        DisposePixMap(map);
        reset_tile_pixmaps();
        shutdown_tile_manager();
        std::filesystem::remove_all(root);
    }
    // The window pixels a full redraw covers at the picture's zoom.
    int64_t window_pixels() const {
        int64_t side = p->width;
        if (p->zoom < 0) {
            static const int steps[9] = {1, 2, 3, 4, 5, 6, 8, 10, 12};
            side = (side + steps[-p->zoom] - 1) / steps[-p->zoom];
        } else if (p->zoom > 0) {
            static const int factors[9] = {1, 2, 3, 4, 5, 6, 8, 10, 12};
            side *= factors[p->zoom];
        }
        side = std::min<int64_t>(side, kPort);
        return side * side;
    }
};

// range(0): 0 plain, 1 mask overlay.
void BM_DrawPicture(benchmark::State& state) {
    bench_world world(2000);
    world.p->frisket_display_mode = state.range(0) ? 1 : 0;
    for (auto _ : state) {
        draw_picture(world.p, nullptr, nullptr);
        benchmark::DoNotOptimize(world.pixels.data());
    }
    report_pixels(state, world.window_pixels());
}
BENCHMARK(BM_DrawPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A full redraw of a 4,000 by 4,000 picture; range(0) the zoom level.
void BM_FullRedraw4000(benchmark::State& state) {
    bench_world world(4000);
    world.p->zoom = int16_t(state.range(0));
    for (auto _ : state) {
        draw_picture(world.p, nullptr, nullptr);
        benchmark::DoNotOptimize(world.pixels.data());
    }
    report_pixels(state, world.window_pixels());
}
BENCHMARK(BM_FullRedraw4000)->Arg(0)->Arg(-8)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
