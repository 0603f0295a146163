#pragma once
// Shared by the effect benchmarks: a picture of the given pixels held in the tile pool, with
// the undo pool the effects write their rows into, and progress kept off. Everything goes
// with it.
#include <cstdint>
#include <vector>

#include "bench_support.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "ui/alerts.h"

struct bench_pool_picture {
    picture* p = nullptr;
    bench_pool_picture(int16_t width, int16_t height, const std::vector<uint32_t>& pixels) {
        static bench_folder folder;
        SetMemoryBudget(size_t(3) << 30);
        init_tile_manager();
        init_undo_pool();
        set_progress_suppressed(1);
        p = new_picture(height, width);
        for (int16_t y = 0; y < height; ++y) write_tile_row(&p->canvas, y, 0, width, pixels.data() + size_t(y) * size_t(width));
    }
    ~bench_pool_picture() {
        free_picture_undo_records(p);
        release_picture(p);
        reset_undo_pool();
        shutdown_tile_manager();
    }
    bench_pool_picture(const bench_pool_picture&) = delete;
    bench_pool_picture& operator=(const bench_pool_picture&) = delete;
};
