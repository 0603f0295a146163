#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "brush/kernels/paper_grain.h"
#include "brush/stores/dab_stores.h"
#include "brush/stores/store_walk.h"

namespace {

// The grain bytes of a run, short and long, wrapping at the paper's right edge as often as the
// run is long, from a paper whose rows are padded past its width.
TEST(brush_stores_grain, RunsWrapAtThePaperEdgeAtEveryLength) {
    // 3 rows of 5 grain bytes, 7 bytes a row; byte = 10 x row + column, padding 99.
    std::vector<uint8_t> paper(3 * 7, 99);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) paper[size_t(r * 7 + c)] = uint8_t(10 * r + c);
    reset_dab_stores();
    paper_grain& g = current_paper_grain();
    g = paper_grain{3, 5, 7, paper.data(), 0, 0};
    dab_stores().grain_offset_v = 1;
    dab_stores().grain_offset_h = 3;

    struct start {
        int32_t row, column;
    };
    const start starts[] = {{0, 0}, {4, 2}, {-2, -7}, {1, 118}};
    for (const start& s : starts) {
        const int32_t r = (((1 + s.row) % 3) + 3) % 3;
        for (int32_t n = 1; n <= 40; ++n) {
            std::vector<uint8_t> out(size_t(n) + 1, 0xEE);
            store_walk::grain_bytes(s.row, s.column, n, out.data());
            for (int32_t i = 0; i < n; ++i) {
                const int32_t c = (((3 + s.column + i) % 5) + 5) % 5;
                ASSERT_EQ(out[size_t(i)], 10 * r + c) << "row " << s.row << " column " << s.column << " n " << n
                                                      << " at " << i;
            }
            EXPECT_EQ(out[size_t(n)], 0xEE) << "written past the run";
        }
    }
    reset_paper_grain();
    reset_dab_stores();
}

}  // namespace
