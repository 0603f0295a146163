// The paper pattern generator: lattice sizes, the greys of the ranks, seamless repeat, the
// profiles' ordering and the angle fallback when memory is short.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "effects/texture/paper_pattern.h"
#include "materials/paper_record.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "ui/alerts.h"

namespace {

constexpr float kPi = 3.14159265358979f;

struct paper {
    int w = 0, h = 0;
    std::vector<uint8_t> values;
    std::vector<uint8_t> header;
};

paper read(Handle h) {
    paper p;
    if (!h) return p;
    paper_record r{};
    EXPECT_TRUE(read_paper_grain(reinterpret_cast<uint8_t*>(*h), size_t(GetHandleSize(h)), false, &r, &p.values));
    p.w = r.width;
    p.h = r.height;
    p.header.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + 22);
    EXPECT_EQ(r.version, 2);
    EXPECT_EQ(r.resolution, 72 << 16);
    EXPECT_EQ(r.grain_offset, 22u);
    DisposeHandle(h);
    return p;
}

class shell_paper_pattern : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(init_tile_manager());
        alert_log_clear();
    }
    void TearDown() override {
        SetMemoryBudget(size_t(1) << 30);
        shutdown_tile_manager();
    }
};

TEST_F(shell_paper_pattern, SizesAndGreysFollowTheLattice) {
    struct {
        float size, angle;
        uint16_t type;
        int side;
    } cases[] = {{5, 0, 1, 5}, {1, 0, 1, 1}, {0.4f, 1.3f, 4, 1}, {10, kPi / 4, 6, 14}, {3, 0.5f, 2, 10}};
    for (const auto& c : cases) {
        paper p = read(make_paper_pattern(c.size, c.angle, c.type));
        EXPECT_EQ(p.w, c.side) << c.size << " " << c.angle;
        EXPECT_EQ(p.h, c.side) << c.size << " " << c.angle;
    }
    // 5 x 5 at angle 0: every one of the 25 ranks once, grey 256 (r + 1) / 26.
    paper p = read(make_paper_pattern(5, 0, 1));
    std::multiset<int> got(p.values.begin(), p.values.end()), want;
    for (int r = 0; r < 25; ++r) want.insert(256 * (r + 1) / 26);
    EXPECT_EQ(got, want);
    EXPECT_EQ(read(make_paper_pattern(1, 0, 3)).values, std::vector<uint8_t>{128});
}

TEST_F(shell_paper_pattern, EveryTypeMakesAPaperThatRepeatsWithoutSeam) {
    // The cell of (i, j) must equal the cell of (i + a, j + b) on the lattice: on the paper
    // the value at (i, j) and at ((i + a) mod S, (j + b) mod S) agree, likewise (-b, a).
    for (uint16_t type = 1; type <= 8; ++type) {
        const float size = 6, angle = 0.6f;
        const paper_lattice l = paper_lattice_for(size, angle);
        paper p = read(make_paper_pattern(size, angle, type));
        ASSERT_EQ(p.w, l.side) << type;
        const int s = l.side;
        auto at = [&](int i, int j) { return p.values[size_t(((i % s) + s) % s) * size_t(s) + size_t(((j % s) + s) % s)]; };
        for (int i = 0; i < s; ++i)
            for (int j = 0; j < s; ++j) {
                ASSERT_EQ(at(i, j), at(i + l.a, j + l.b)) << type << " " << i << " " << j;
                ASSERT_EQ(at(i, j), at(i - l.b, j + l.a)) << type << " " << i << " " << j;
            }
        std::set<uint8_t> distinct(p.values.begin(), p.values.end());
        EXPECT_GT(distinct.size(), 1u) << type;
    }
}

TEST_F(shell_paper_pattern, TheHeaderIsTheStoredLayout) {
    paper p = read(make_paper_pattern(5, 0, 1));
    // version 2, S, S, 0, 1, 72.0, 0, 22 (host order, as the byte-order hook leaves it)
    const uint16_t* w16 = reinterpret_cast<const uint16_t*>(p.header.data());
    EXPECT_EQ(w16[0], 2);
    EXPECT_EQ(w16[1], 5);
    EXPECT_EQ(w16[2], 5);
    EXPECT_EQ(w16[3], 0);
    EXPECT_EQ(w16[4], 1);
}

TEST_F(shell_paper_pattern, TypeThreeRanksByTheDistanceAcrossTheCell) {
    // Size 4 at angle 0: the cell's rows lie at |y| = 0.75 or 0.25, so the eight lowest greys
    // fill the two outer rows of the cell and the others the two inner ones.
    paper p = read(make_paper_pattern(4, 0, 3));
    ASSERT_EQ(p.w, 4);
    std::vector<int> low_per_row(4, 0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (p.values[size_t(i * 4 + j)] <= 256 * 8 / 17) ++low_per_row[size_t(i)];
    std::multiset<int> counts(low_per_row.begin(), low_per_row.end());
    EXPECT_EQ(counts, (std::multiset<int>{0, 0, 4, 4}));
}

TEST_F(shell_paper_pattern, ShortMemoryFallsBackToTheNearestAxisOrDiagonal) {
    EXPECT_EQ(paper_lattice_for(100, 1.0f).side, 1662);
    shutdown_tile_manager();
    SetMemoryBudget(size_t(8) << 20);
    ASSERT_TRUE(init_tile_manager());
    paper_pattern_params params{1, 1.0f, 100};
    paper p = read(generate_paper_pattern(&params, paper_profile_for(1)));
    EXPECT_EQ(params.angle, kPi / 4);
    EXPECT_EQ(p.w, 142);
    EXPECT_EQ(p.h, 142);
}

}  // namespace
