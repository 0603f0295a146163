// Throughput of the selection work on large pictures, in Mpixel/s: tracing a mask of many
// blobs, and floating, moving and dropping a selection.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <cstdint>
#include <vector>

#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"
#include "selection/floater_adjuster.h"
#include "selection/floating.h"
#include "selection/mask_tracer.h"
#include "ui/current_document.h"

namespace {

// The folder member is built before the constructor body and destroyed after the destructor body,
// so it exists as long as the tile manager and the undo pool do.
struct bench_tiles {
    bench_folder folder;
    bench_tiles() {
        init_tile_manager();
        init_undo_pool();
    }
    ~bench_tiles() {
        // Taken down in the reverse of the setup order: the undo pool goes first, while the tile
        // manager still runs.
        reset_undo_pool();
        shutdown_tile_manager();
    }
};

// Set up on the first call and shared by both benchmarks, so each calls it before making a
// picture.
bench_tiles& tiles() {
    static bench_tiles t;
    return t;
}

// A picture whose mask holds round blobs of radius 6 every 20 pixels.
picture* blob_picture(int16_t side) {
    picture* p = new_picture(side, side);
    std::vector<uint32_t> row(static_cast<size_t>(side));
    for (int16_t y = 0; y < side; ++y) {
        for (int16_t x = 0; x < side; ++x) {
            const int dx = x % 20 - 10, dy = y % 20 - 10;
            // The mask in the top byte is 0 inside a blob and 255 outside. With y = 10, x = 16
            // gives dx = 6 and 36 <= 36, so inside; x = 17 gives 49, outside.
            const uint32_t mask = dx * dx + dy * dy <= 36 ? 0 : 255;
            row[size_t(x)] = (mask << 24) | uint32_t(x * 7 + y);
        }
        write_tile_row(&p->canvas, y, 0, side, row.data());
    }
    return p;
}

void BM_TraceBlobMask(benchmark::State& state) {
    tiles();
    const int16_t side = int16_t(state.range(0));
    picture* p = blob_picture(side);
    for (auto _ : state) benchmark::DoNotOptimize(trace_mask_outline(p, Rect{0, 0, side, side}));
    report_pixels(state, int64_t(side) * side);
    release_picture(p);
}
BENCHMARK(BM_TraceBlobMask)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_FloatMoveDrop(benchmark::State& state) {
    tiles();
    const int16_t side = int16_t(state.range(0));
    // The extra 100 pixels leave room for the move: a 2000-pixel selection shifted by 50 ends at
    // 2050 of 2100.
    picture* p = blob_picture(int16_t(side + 100));
    current_picture = p;
    for (auto _ : state) {
        // The selection is set again in every pass, so that each one floats the same area.
        p->node.bounds = Rect{0, 0, side, side};
        p->node.selected = 1;
        float_selection_pixels(p, true, false);
        move_selected_floaters(p, 50, 50, false);
        drop_floating_pixels(p, true);
        free_picture_undo_records(p);
        // The head is unlinked before its release, so the list never leads to a freed child. The
        // cast relies on the links lying at the start of a cruiser.
        while (!list_is_empty(&p->node.children)) {
            list_node* n = p->node.children.next;
            list_remove(n);
            release_picture(as_picture(reinterpret_cast<cruiser*>(n)));
        }
        // Cleared because a pointer to one of the children released above would dangle.
        p->current_cruiser = nullptr;
        p->selection_floating = 0;
    }
    report_pixels(state, int64_t(side) * side);
    current_picture = nullptr;
    release_picture(p);
}
BENCHMARK(BM_FloatMoveDrop)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
