// Library items: a 2,000 x 2,000 picture written to and read back from a block-store library,
// in MB/s of pixel bytes, beside plain FSWrite and FSRead of the same 16 MB in tile-sized runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "materials/library_items.h"
#include "materials/library_store.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"

namespace {

// Compares writing and reading a picture through a library store with plain file calls moving
// about the same number of bytes. store_with_item prepares the store for both library benchmarks,
// and report_bytes gives the four results the same unit. The plain read opens the file left by the
// plain write, so those two depend on their order and on the shared folder.
constexpr int16_t kSide = 2000;
constexpr int64_t kBytes = int64_t(kSide) * kSide * 4;
constexpr int32_t kTileBytes = 64 * 64 * 4;

// One object serves the whole run. Each benchmark calls this before it touches a file.
bench_folder& folder() {
    static bench_folder f;
    return f;
}

const unsigned char kStore[] = "\x05Items";
const unsigned char kPlain[] = "\x05Plain";
// These names begin with a length byte. The literal is split here because B is a hex digit and
// would otherwise be read as part of the \x04 escape.
const unsigned char kName[] = "\x04" "Bild";

picture* noise_picture() {
    picture* p = new_picture(kSide, kSide);
    if (!p) return nullptr;
    const std::vector<uint32_t> noise = bench_noise_pixels(int64_t(kSide) * kSide);
    for (int16_t y = 0; y < kSide; ++y) write_tile_row(&p->canvas, y, 0, kSide, noise.data() + size_t(y) * kSide);
    return p;
}

// The store with the picture written once, its address in *at.
library_store* store_with_item(picture* p, attr_address* at) {
    // Removes a store left by an earlier call, since the benchmark library may call the function
    // several times. The result is ignored because there may be nothing to delete.
    FSDelete(kStore, kHomeVRefNum);
    if (!create_library_store(kStore, kHomeVRefNum, four_cc("PICD"))) return nullptr;
    library_store* s = open_library_store(kStore, kHomeVRefNum);
    if (s && p) *at = write_library_item(s, &p->node, kName, true, 0, 0, nullptr);
    return s;
}

void report_bytes(benchmark::State& state) {
    // An iteration counts as 2000 * 2000 * 4 = 16,000,000 bytes, and MB means a million bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
    state.counters["MB/s"] = benchmark::Counter(double(state.iterations()) * double(kBytes) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_WriteItem(benchmark::State& state) {
    folder();
    SetMemoryBudget(size_t(512) << 20);
    init_tile_manager();
    picture* p = noise_picture();
    attr_address at{};
    library_store* s = store_with_item(p, &at);
    if (!s || at.block < 0) {
        state.SkipWithError("no store");
        return;
    }
    // Writing under a held name replaces the item: the store stays one item large.
    for (auto _ : state) benchmark::DoNotOptimize(write_library_item(s, &p->node, kName, true, 0, 0, nullptr));
    report_bytes(state);
    close_library_store(s);
    free_picture_record(p);
    shutdown_tile_manager();
}

void BM_ReadItem(benchmark::State& state) {
    folder();
    SetMemoryBudget(size_t(512) << 20);
    init_tile_manager();
    picture* p = noise_picture();
    attr_address at{};
    library_store* s = store_with_item(p, &at);
    // The source picture is no longer needed once it is in the store; the loop finds the item by
    // its address.
    free_picture_record(p);
    if (!s || at.block < 0) {
        state.SkipWithError("no store");
        return;
    }
    for (auto _ : state) {
        cruiser* node = read_library_item(s, true, at, 0, true);
        if (!node) {
            state.SkipWithError("read failed");
            break;
        }
        // Each read returns a new picture, freed inside the timed loop so that memory doesn't grow
        // with the iterations.
        free_picture_record(as_picture(node));
    }
    report_bytes(state);
    close_library_store(s);
    shutdown_tile_manager();
}

// The same bytes as plain file calls, one tile's run at a time.
void BM_PlainWrite(benchmark::State& state) {
    folder();
    FSDelete(kPlain, kHomeVRefNum);
    Create(kPlain, kHomeVRefNum, four_cc("QVX3"), four_cc("PICD"));
    int16_t ref = 0;
    if (FSOpen(kPlain, kHomeVRefNum, &ref) != noErr) {
        state.SkipWithError("no file");
        return;
    }
    const std::vector<uint32_t> tile = bench_noise_pixels(kTileBytes / 4);
    for (auto _ : state) {
        // Going back to the start makes each iteration overwrite the same bytes, so the file stays
        // one picture long.
        SetFPos(ref, fsFromStart, 0);
        // 16,000,000 / 16,384 is not whole, so the loop makes 977 runs and moves 16,007,168 bytes,
        // slightly more than the figure reported.
        for (int64_t done = 0; done < kBytes; done += kTileBytes) {
            // The count is passed by address and comes back as the number of bytes moved, so it is
            // set afresh for each run.
            int32_t n = kTileBytes;
            FSWrite(ref, &n, tile.data());
        }
    }
    report_bytes(state);
    FSClose(ref);
}

void BM_PlainRead(benchmark::State& state) {
    folder();
    int16_t ref = 0;
    if (FSOpen(kPlain, kHomeVRefNum, &ref) != noErr) {
        state.SkipWithError("no file (run the write first)");
        return;
    }
    std::vector<uint32_t> tile(kTileBytes / 4);
    for (auto _ : state) {
        SetFPos(ref, fsFromStart, 0);
        for (int64_t done = 0; done < kBytes; done += kTileBytes) {
            int32_t n = kTileBytes;
            FSRead(ref, &n, tile.data());
        }
        benchmark::DoNotOptimize(tile.data());
    }
    report_bytes(state);
    FSClose(ref);
}

BENCHMARK(BM_WriteItem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadItem)->Unit(benchmark::kMillisecond);
// Benchmarks run in the order they are registered, so this has to stay ahead of BM_PlainRead,
// which needs its file.
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

}  // namespace
