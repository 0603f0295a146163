// The floater list in a tree of 5,000 items, in µs: drawing the whole list, and one step of a
// row drag (the item moved a row and the rows between redrawn).
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <cstdint>
#include <vector>

#include "floater/floater_list.h"
#include "floater/layer_walks.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"
#include "platform/draw/quickdraw.h"
#include "ui/current_document.h"

namespace {

// Times drawing and row dragging in a floater list bound to an off-screen port. The list_bench
// constructor starts the managers, builds the tree, then makes it the current picture and binds
// the list. Both timed functions take that one fixture from bench(), so setup runs once, outside
// the loops, and they share its scroll position.
constexpr int item_count = 5000;

struct list_bench {
    bench_folder folder;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(200 * 400), 0);
    PixMapHandle map = nullptr;
    CGrafPort port{};
    picture* doc = nullptr;
    list_bench() {
        init_tile_manager();
        init_undo_pool();
        InitGraf();
        OpenCPort(&port);
        // The map draws straight into the pixels vector, which must outlive it. A row is 200 * 4 =
        // 800 bytes; the high bit of rowBytes marks a PixMap.
        map = NewPixMap();
        (*map)->baseAddr = reinterpret_cast<Ptr>(pixels.data());
        (*map)->rowBytes = int16_t((200 * 4) | 0x8000);
        (*map)->bounds = Rect{0, 0, 400, 200};
        SetPortBits(*map);
        PortSize(200, 400);
        doc = new_picture(100, 100);
        for (int i = 0; i < item_count; ++i) {
            // Groups of ten, every other one open.
            group_cruiser* g = nullptr;
            if (i % 10 == 0) {
                g = new_group_cruiser();
                g->open = (i / 10) % 2;
                list_insert(doc->node.children.prev, &g->links);
            }
            // The last child is the newest group, so items 0 to 9 go into a closed group and 10 to
            // 19 into an open one. The cast needs links at the start of the node.
            cruiser* owner = reinterpret_cast<cruiser*>(doc->node.children.prev);
            group_cruiser* f = new_group_cruiser();
            f->name[0] = 4;
            f->name[1] = 'i';
            list_insert(owner->children.prev, &f->links);
        }
        current_picture = doc;
        bind_floater_list(reinterpret_cast<GrafPort*>(&port), Rect{0, 0, 391, 200});
    }
};

list_bench& bench() {
    static list_bench b;
    return b;
}

void BM_draw_floater_list(benchmark::State& state) {
    list_bench& b = bench();
    b.doc->first_floater_row = 1000;
    for (auto _ : state) draw_floater_list();
}
BENCHMARK(BM_draw_floater_list)->Unit(benchmark::kMicrosecond);

void BM_row_drag_step(benchmark::State& state) {
    list_bench& b = bench();
    b.doc->first_floater_row = 1000;
    const int16_t first = b.doc->first_floater_row;
    cruiser* item = floater_at_row(uint16_t(first));
    begin_floater_row_drag(item, first);
    bool down = true;
    for (auto _ : state) {
        // Alternating between two heights moves the item there and back, so it doesn't drift along
        // the list.
        floater_row_drag_step(Point{int16_t(down ? 22 : 7), 100});
        down = !down;
    }
    end_floater_row_drag();
}
BENCHMARK(BM_row_drag_step)->Unit(benchmark::kMicrosecond);

}  // namespace
