// draw_picture of a 2000 x 2000 picture into a 32-bit port: the plain path (tiles shown in
// place) and the path through the work map (an overlay blitter), in Mpixel/s.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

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

constexpr int16_t kSide = 2000;

struct bench_world {
    std::filesystem::path root;
    std::vector<uint32_t> pixels;
    PixMapHandle map = nullptr;
    CGrafPort port{};
    picture* p = nullptr;

    bench_world() : pixels(size_t(kSide) * kSide, 0) {
        root = std::filesystem::temp_directory_path() / ("tessaro-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(root);
        SetProgramFolders((root / "home").string(), (root / "app").string(), (root / "cache").string());
        SetMemoryBudget(size_t(512) << 20);
        init_tile_manager();
        init_tile_pixmaps();
        InitGraf();
        OpenCPort(&port);
        map = NewPixMap();
        (*map)->baseAddr = reinterpret_cast<Ptr>(pixels.data());
        (*map)->rowBytes = int16_t((kSide * 4) | 0x8000);
        (*map)->bounds = Rect{0, 0, kSide, kSide};
        SetPort(&port);
        SetPortBits(*map);
        PortSize(kSide, kSide);
        p = new_picture(kSide, kSide);
        std::vector<uint32_t> line(static_cast<size_t>(kSide));
        for (int16_t y = 0; y < kSide; ++y) {
            for (int16_t x = 0; x < kSide; ++x) line[size_t(x)] = uint32_t(x * 2654435761u ^ y * 40503u);
            write_tile_row(&p->canvas, y, 0, kSide, line.data());
        }
        p->port = reinterpret_cast<GrafPort*>(&port);
        p->zoom = 0;
        p->view.view_rect = Rect{0, 0, kSide, kSide};
    }
    ~bench_world() {
        release_picture(p);
        CloseCPort(&port);
        DisposePixMap(map);
        reset_tile_pixmaps();
        shutdown_tile_manager();
        std::filesystem::remove_all(root);
    }
};

// range(0): 0 plain, 1 mask overlay.
void BM_DrawPicture(benchmark::State& state) {
    bench_world world;
    world.p->display_mode = state.range(0) ? 1 : 0;
    for (auto _ : state) {
        draw_picture(world.p, nullptr, nullptr);
        benchmark::DoNotOptimize(world.pixels.data());
    }
    state.counters["Mpixel/s"] = benchmark::Counter(double(state.iterations()) * kSide * kSide / 1e6,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
