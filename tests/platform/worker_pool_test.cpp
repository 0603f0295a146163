// The worker pool: every piece runs once whatever the thread count, a run inside a piece runs
// on that thread, runs follow one another without losing a piece, and what the caller wrote
// before a run and the pieces wrote in it are seen whole on the other side (ThreadSanitizer
// runs these too).
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/threads/worker_pool.h"

namespace {

TEST(worker_pool, EveryPieceRunsOnceAtEachThreadCount) {
    for (int32_t threads : {1, 2, 8, 0}) {
        SCOPED_TRACE(threads);
        set_worker_thread_count(threads);
        for (int32_t count : {0, 1, 7, 1000}) {
            std::vector<std::atomic<int32_t>> runs(size_t(count) + 1);
            for (int round = 0; round < 20; ++round) {
                auto piece = [&runs](int32_t i) { runs[size_t(i)].fetch_add(1); };
                run_pieces(count, piece);
            }
            for (int32_t i = 0; i < count; ++i) ASSERT_EQ(runs[size_t(i)].load(), 20) << count << " " << i;
            EXPECT_EQ(runs[size_t(count)].load(), 0);
        }
    }
    set_worker_thread_count(0);
}

TEST(worker_pool, ARunInsideAPieceRunsItsPiecesThere) {
    set_worker_thread_count(4);
    std::atomic<int32_t> total{0};
    auto outer = [&total](int32_t) {
        int32_t inner_total = 0;
        auto inner = [&inner_total](int32_t i) { inner_total += i; };
        run_pieces(10, inner);
        total += inner_total;
    };
    run_pieces(16, outer);
    EXPECT_EQ(total.load(), 16 * 45);
    set_worker_thread_count(0);
}

// The shape of a banded effect: the caller fills the source, pieces read it all and write
// their own rows, the caller reads the rows and writes the next source, in plain memory.
TEST(worker_pool, PiecesSeeTheSourceAndTheCallerSeesTheirRows) {
    set_worker_thread_count(8);
    constexpr int32_t rows = 37, width = 64;
    std::vector<int32_t> source(size_t(rows) * width), result(size_t(rows) * width);
    for (int round = 0; round < 50; ++round) {
        for (size_t i = 0; i < source.size(); ++i) source[i] = int32_t(i) * 3 + round;
        auto band = [&](int32_t y) {
            const int32_t above = y > 0 ? y - 1 : 0;
            for (int32_t x = 0; x < width; ++x)
                result[size_t(y) * width + x] = source[size_t(y) * width + x] + source[size_t(above) * width + x];
        };
        run_pieces(rows, band);
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const int32_t above = y > 0 ? y - 1 : 0;
                ASSERT_EQ(result[size_t(y) * width + x], (y * width + x) * 3 + (above * width + x) * 3 + 2 * round);
            }
    }
    set_worker_thread_count(0);
}

}  // namespace
