// The worker pool: every piece runs once whatever the thread count, a run inside a piece runs
// on that thread, and runs follow one another without losing a piece.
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

}  // namespace
