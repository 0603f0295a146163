// The image resampler and the grey-map scaler against values worked by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "picture/pixelops/cubic_weights.h"
#include "picture/pixelops/resample.h"
#include "platform/core/memory.h"
#include "ui/alerts.h"
#include "tiles_fixture.h"

namespace {

using image = std::vector<std::vector<uint32_t>>;

// Rows from an image, rows into another; the writer can stop after a number of rows.
struct run {
    const image* source = nullptr;
    size_t next = 0;
    int reads = 0;
    image out;
    size_t columns = 0;
    int stop_after = -1;

    static void read(void* c, uint32_t* row) {
        auto* r = static_cast<run*>(c);
        const auto& src = (*r->source)[r->next++];
        std::memcpy(row, src.data(), src.size() * 4);
        ++r->reads;
    }
    static uint16_t write(void* c, const uint32_t* row) {
        auto* r = static_cast<run*>(c);
        r->out.emplace_back(row, row + r->columns);
        return r->stop_after >= 0 && int(r->out.size()) > r->stop_after ? 1 : 0;
    }
};

uint16_t resample(const image& src, int rows, int columns, uint8_t smooth, run& r, uint8_t check_abort = 0) {
    r.source = &src;
    r.columns = size_t(columns);
    return resample_image(smooth, int16_t(src.size()), uint16_t(src[0].size()), int16_t(rows), uint16_t(columns),
                          run::read, &r, run::write, &r, check_abort);
}

image grey_image(int rows, int columns, uint32_t value) {
    return image(size_t(rows), std::vector<uint32_t>(size_t(columns), value));
}

uint32_t grey(uint32_t g, uint32_t mask) { return mask << 24 | g * 0x010101u; }

class resampler : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(build_cubic_weight_table());
        alert_log_clear();
    }
    void TearDown() override {
        set_command_period_probe(nullptr);
        set_user_abort(0);
    }
};

TEST_F(resampler, EqualSizesCopyEveryRowUnchanged) {
    image src(5, std::vector<uint32_t>(7));
    for (size_t y = 0; y < 5; ++y)
        for (size_t x = 0; x < 7; ++x) src[y][x] = uint32_t(y * 2654435761u ^ x * 40503u);
    for (uint8_t smooth : {0, 1}) {
        run r;
        EXPECT_EQ(resample(src, 5, 7, smooth, r), resample_done);
        EXPECT_EQ(r.out, src);
        EXPECT_EQ(r.reads, 5);
    }
}

TEST_F(resampler, HalvingAveragesEachBlockInEveryByte) {
    // Per byte (a b / c d), horizontally ((((65535 a + 65536 b + 32768) >> 16) x 32768) + 32768)
    // >> 16, then vertically (32768 (h0 + h1) + 32768) >> 16:
    //   blue 10 20 / 30 41: h 15 and 36, byte 26 (a plain rounded mean would give 25);
    //   green 255s: 255; red 0s: 0; mask 200 100 / 0 255: h 150 and 128, byte 139.
    // Columns 2 and 3 hold 128 in every byte: h 128, byte 128.
    image src = {{0xC800FF0Au, 0x6400FF14u, 0x80808080u, 0x80808080u},
                 {0x0000FF1Eu, 0xFF00FF29u, 0x80808080u, 0x80808080u}};
    run r;
    ASSERT_EQ(resample(src, 1, 2, 1, r), resample_done);
    EXPECT_EQ(r.out, (image{{0x8B00FF1Au, 0x80808080u}}));
    EXPECT_EQ(r.reads, 2);
}

TEST_F(resampler, ShrinkingRowsOnlyKeepsEveryColumn) {
    // Four rows to two, the columns copied: each destination byte is (32768 (a + b) + 32768)
    // >> 16 of two source rows: 10 20 30 41 -> 15 36; 200 200 0 0 -> 200 0; 0 255 255 255 -> 128 255.
    image src(4, std::vector<uint32_t>(3));
    const uint32_t cols[3][4] = {{10, 20, 30, 41}, {200, 200, 0, 0}, {0, 255, 255, 255}};
    for (size_t y = 0; y < 4; ++y)
        for (size_t x = 0; x < 3; ++x) src[y][x] = grey(cols[x][y], cols[x][y]);
    run r;
    ASSERT_EQ(resample(src, 2, 3, 0, r), resample_done);
    EXPECT_EQ(r.out, (image{{grey(15, 15), grey(200, 200), grey(128, 128)}, {grey(36, 36), grey(0, 0), grey(255, 255)}}));
}

TEST_F(resampler, LargeReductionsDoNotOverflowTheSums) {
    image src = grey_image(1000, 1000, 0xC8C8C8C8u);
    run r;
    ASSERT_EQ(resample(src, 2, 2, 1, r), resample_done);
    EXPECT_EQ(r.out, grey_image(2, 2, 0xC8C8C8C8u));
    EXPECT_EQ(r.reads, 1000);
}

TEST_F(resampler, EnlargingPutsTheEndsOnTheEndsAndClampsOvershoot) {
    // One row 0 0 255 255 to seven columns: positions x / 2. Cubic: x = 1 is
    // (-512 x 255) >> 8 = -510, vertically (-510 x 8192 + 131072) >> 18 = -16, clamped to 0;
    // x = 3 is 4080 -> 128; x = 5 is 8670 -> 271, clamped to 255. Bilinear: x = 3 is 127.
    image src = {{grey(0, 0), grey(0, 0), grey(255, 255), grey(255, 255)}};
    struct {
        uint8_t smooth;
        uint32_t want[7];
    } cases[] = {{1, {0, 0, 0, 128, 255, 255, 255}}, {0, {0, 0, 0, 127, 255, 255, 255}}};
    for (const auto& c : cases) {
        run r;
        ASSERT_EQ(resample(src, 1, 7, c.smooth, r), resample_done);
        ASSERT_EQ(r.out.size(), 1u);
        for (size_t x = 0; x < 7; ++x) EXPECT_EQ(r.out[0][x], grey(c.want[x], c.want[x])) << int(c.smooth) << " " << x;
    }
    // 3 x 3 to 6 x 6 (and to 7 x 5, positions not whole): the corners land exactly.
    image corners = {{0x11223344u, 0xFF000000u, 0x55667788u},
                     {0x00FFFFFFu, 0x7F7F7F7Fu, 0xFFFFFFFFu},
                     {0x99AABBCCu, 0x00000000u, 0xDDEEFF01u}};
    for (uint8_t smooth : {0, 1})
        for (auto [rows, columns] : {std::pair{6, 6}, std::pair{7, 5}}) {
            run r;
            ASSERT_EQ(resample(corners, rows, columns, smooth, r), resample_done);
            ASSERT_EQ(r.out.size(), size_t(rows));
            EXPECT_EQ(r.out[0][0], 0x11223344u);
            EXPECT_EQ(r.out[0][size_t(columns - 1)], 0x55667788u);
            EXPECT_EQ(r.out[size_t(rows - 1)][0], 0x99AABBCCu);
            EXPECT_EQ(r.out[size_t(rows - 1)][size_t(columns - 1)], 0xDDEEFF01u);
        }
}

TEST_F(resampler, OneRowOrColumnTakesTheFirstSourceRowOrColumn) {
    // Widening while the height falls to one row interpolates: the step over the rows would
    // divide by zero, so the first row serves; likewise one column.
    image src = {{grey(10, 1), grey(20, 2)}, {grey(90, 9), grey(99, 9)}, {grey(50, 5), grey(60, 6)}};
    for (uint8_t smooth : {0, 1}) {
        run r;
        ASSERT_EQ(resample(src, 1, 3, smooth, r), resample_done);
        ASSERT_EQ(r.out.size(), 1u);
        EXPECT_EQ(r.out[0][0], grey(10, 1));
        EXPECT_EQ(r.out[0][2], grey(20, 2));
        run c;
        ASSERT_EQ(resample(src, 5, 1, smooth, c), resample_done);
        ASSERT_EQ(c.out.size(), 5u);
        EXPECT_EQ(c.out[0][0], grey(10, 1));
        EXPECT_EQ(c.out[4][0], grey(50, 5));
    }
}

TEST_F(resampler, TheWriterStopsTheWorkAfterItsFirstRow) {
    image src = grey_image(6, 6, 0x01020304u);
    struct {
        int rows, columns;
        uint8_t smooth;
    } paths[] = {{6, 6, 1}, {3, 3, 1}, {9, 9, 1}, {9, 9, 0}};
    for (const auto& p : paths) {
        run r;
        r.stop_after = 0;
        EXPECT_EQ(resample(src, p.rows, p.columns, p.smooth, r), resample_stopped) << p.rows;
        EXPECT_EQ(r.out.size(), 1u) << p.rows;
    }
}

TEST_F(resampler, CommandPeriodStopsOnlyWhenAsked) {
    set_command_period_probe([] { return true; });
    image src = grey_image(4, 4, 0x01020304u);
    for (auto [rows, columns] : {std::pair{4, 4}, std::pair{2, 2}, std::pair{8, 8}}) {
        run r;
        EXPECT_EQ(resample(src, rows, columns, 1, r, 1), resample_cancelled) << rows;
        EXPECT_EQ(r.out.size(), 1u);
        set_user_abort(0);
        run quiet;
        EXPECT_EQ(resample(src, rows, columns, 1, quiet, 0), resample_done) << rows;
        EXPECT_EQ(quiet.out.size(), size_t(rows));
    }
}

TEST_F(resampler, OutOfMemoryWritesNothing) {
    size_t saved = GetMemoryBudget();
    image src = grey_image(4, 2000, 0x01020304u);
    SetMemoryBudget(MemoryInUse() + 1000);
    for (auto [rows, columns] : {std::pair{4, 2000}, std::pair{2, 1000}, std::pair{8, 4000}}) {
        run r;
        EXPECT_EQ(resample(src, rows, columns, 1, r), resample_no_memory) << rows;
        EXPECT_TRUE(r.out.empty());
    }
    SetMemoryBudget(saved);
}

// ---- Grey maps ------------------------------------------------------------------------------

Handle grey_map(int16_t width, int16_t height, const std::vector<uint8_t>& values) {
    Handle h = NewHandleClear(Size(22 + values.size()));
    auto* p = reinterpret_cast<uint8_t*>(*h);
    std::memcpy(p + 2, &width, 2);
    std::memcpy(p + 4, &height, 2);
    uint32_t offset = 22;
    std::memcpy(p + 18, &offset, 4);
    std::memcpy(p + 22, values.data(), values.size());
    return h;
}

std::vector<uint8_t> map_values(Handle h, int16_t* width, int16_t* height) {
    auto* p = reinterpret_cast<uint8_t*>(*h);
    std::memcpy(width, p + 2, 2);
    std::memcpy(height, p + 4, 2);
    uint32_t offset;
    std::memcpy(&offset, p + 18, 4);
    return std::vector<uint8_t>(p + offset, p + offset + size_t(*width) * size_t(*height));
}

TEST_F(resampler, GreyMapOfTheSameSizeIsNotMade) {
    std::vector<uint8_t> values(16);
    for (size_t i = 0; i < 16; ++i) values[i] = uint8_t(i * 13);
    Handle map = grey_map(4, 4, values);
    EXPECT_EQ(scale_grey_map(map, 0x10000), nullptr);
    EXPECT_EQ(scale_grey_map(map, 0x11999), nullptr);  // 4.4 rounds to 4
    int16_t w, h;
    EXPECT_EQ(map_values(map, &w, &h), values);
    DisposeHandle(map);
}

TEST_F(resampler, ScaledGreyMapStaysSeamless) {
    // Rows 100 100 100 0, doubled: the left neighbour of column 0 is the last column and the
    // right neighbours of the last column are columns 0 and 1. x = 1 at 0.5: (-512 x 0 +
    // 4608 x 100 + 4608 x 100 - 512 x 100) >> 8 = 3400 -> 106; x = 5 at 2.5: 1400 -> 44;
    // x = 7 at 3.5: 1400 -> 44 (clamped edges would give 100 and 0).
    const uint8_t want[8] = {100, 106, 100, 106, 100, 44, 0, 44};
    std::vector<uint8_t> rows, columns;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            rows.push_back(x == 3 ? 0 : 100);
            columns.push_back(y == 3 ? 0 : 100);
        }
    Handle across = grey_map(4, 4, rows), down = grey_map(4, 4, columns);
    Handle a = scale_grey_map(across, 0x20000), d = scale_grey_map(down, 0x20000);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(d, nullptr);
    int16_t w, h;
    std::vector<uint8_t> va = map_values(a, &w, &h);
    ASSERT_EQ(w, 8);
    ASSERT_EQ(h, 8);
    std::vector<uint8_t> vd = map_values(d, &w, &h);
    for (size_t y = 0; y < 8; ++y)
        for (size_t x = 0; x < 8; ++x) {
            EXPECT_EQ(va[y * 8 + x], want[x]) << y << " " << x;
            EXPECT_EQ(vd[y * 8 + x], want[y]) << y << " " << x;
        }
    EXPECT_EQ(GetHandleSize(a), 22 + 64);
    for (Handle hd : {across, down, a, d}) DisposeHandle(hd);
}

TEST_F(resampler, DamagedGreyMapHeadersAreRefused) {
    std::vector<uint8_t> values(16, 7);
    struct {
        int16_t width, height;
        uint32_t offset;
    } cases[] = {{4, 5, 22}, {-4, 4, 22}, {4, 0, 22}, {4, 4, 23}, {4, 4, 10}, {4, 4, 0xFFFFFFF0u}};
    for (const auto& c : cases) {
        Handle map = grey_map(4, 4, values);
        auto* p = reinterpret_cast<uint8_t*>(*map);
        std::memcpy(p + 2, &c.width, 2);
        std::memcpy(p + 4, &c.height, 2);
        std::memcpy(p + 18, &c.offset, 4);
        EXPECT_EQ(scale_grey_map(map, 0x20000), nullptr) << c.width << " " << c.height << " " << c.offset;
        DisposeHandle(map);
    }
}

TEST_F(resampler, GreyMapShortOfMemoryAlerts) {
    // Too big for the budget and for what the (absent) tile pool could give back: alert 11.
    std::vector<uint8_t> values(16, 7);
    Handle map = grey_map(4, 4, values);
    size_t saved = GetMemoryBudget();
    SetMemoryBudget(MemoryInUse() + 4096);
    EXPECT_EQ(scale_grey_map(map, 0x200000), nullptr);  // 64 x 64
    SetMemoryBudget(saved);
    bool alert11 = false;
    for (const auto& a : alert_log()) alert11 |= a.kind == alert_kind::message && a.number == 11;
    EXPECT_TRUE(alert11);
    DisposeHandle(map);
}

using resampler_pool = SmallMemoryTilesTest;

TEST_F(resampler_pool, GreyMapMayTakeThePoolDownToOneBuffer) {
    // The current picture's pool floor is 2 x 12 tiles across + 1 = 25 buffers; the map needs
    // a little more than the pool holds above that floor, and less than it holds above one.
    ASSERT_TRUE(build_cubic_weight_table());
    picture* p = make_picture(120, 12 * 120);
    ASSERT_NE(p, nullptr);
    current_picture = p;
    tile_map loaded;
    ASSERT_TRUE(init_tile_map(&loaded, nullptr, 8 * 120, 5 * 120, 1));
    const int32_t pool = tile_pool_state().pool_count;
    ASSERT_GT(pool, 30);
    const int64_t need = int64_t(pool - 25) * 57632 + 1000;
    int32_t side = 8;
    auto bytes = [](int64_t n) { return n * n + 32022 + std::max<int64_t>(300, n + 100) * n; };
    while (bytes(side) < need) side += 8;
    std::vector<uint8_t> values(16, 90);
    Handle map = grey_map(4, 4, values);
    const size_t saved = GetMemoryBudget();
    SetMemoryBudget(MemoryInUse() + size_t(bytes(side) - need));
    Handle scaled = scale_grey_map(map, Fixed(side / 4) << 16);
    SetMemoryBudget(saved);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(message_count(11), 0);
    EXPECT_LT(tile_pool_state().pool_count, pool - 24);
    EXPECT_FALSE(tile_minimum_override());
    int16_t w = 0, h = 0;
    EXPECT_EQ(map_values(scaled, &w, &h), std::vector<uint8_t>(size_t(side) * size_t(side), 90));
    DisposeHandle(scaled);
    DisposeHandle(map);
    dispose_tile_map(&loaded);
    current_picture = nullptr;
}

}  // namespace

namespace {

// The interpolating passes over seeded noise, every byte held by a hash recorded from the
// plain per-channel loops: enlarging both ways, one way, and enlarging one way while the other
// shrinks.
TEST_F(resampler, InterpolationKeepsItsBytes) {
    struct sizes {
        int source_rows, source_columns, rows, columns;
        uint8_t smooth;
        uint64_t hash;
    };
    const sizes cases[] = {
        {37, 53, 74, 106, 0, 0x33a2f19657d64304ull}, {37, 53, 74, 106, 1, 0x75f896a5f3ecb8edull},
        {20, 31, 61, 97, 0, 0x54f50c5c51a9fc7bull}, {20, 31, 61, 97, 1, 0x144f0da70bf90627ull},
        {16, 40, 16, 129, 0, 0x6413d63cb8cd33ddull}, {16, 40, 16, 129, 1, 0x3654ecf16264e68aull},
        {45, 12, 19, 30, 0, 0x1ef08d4e29afdd88ull}, {45, 12, 19, 30, 1, 0xd1fe743832a3bbf6ull},
        {9, 70, 23, 33, 1, 0x95e7bb11b6a534e6ull}, {1, 5, 3, 17, 0, 0x24cbaefdaaa4dcf6ull},
        {5, 1, 17, 3, 1, 0x6fdc9cd63549ecf5ull},
    };
    uint32_t seed = 5;
    for (const sizes& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source_rows << "x" << c.source_columns << " to " << c.rows << "x"
                                        << c.columns << (c.smooth ? " cubic" : " bilinear"));
        image src = grey_image(c.source_rows, c.source_columns, 0);
        for (auto& row : src)
            for (auto& p : row) p = seed = seed * 1664525u + 1013904223u;
        run r;
        ASSERT_EQ(resample(src, c.rows, c.columns, c.smooth, r), resample_done);
        ASSERT_EQ(r.out.size(), size_t(c.rows));
        uint64_t h = 1469598103934665603ull;
        for (const auto& row : r.out)
            for (uint32_t p : row)
                for (int i = 0; i < 4; ++i) h = (h ^ ((p >> (8 * i)) & 0xFF)) * 1099511628211ull;
        EXPECT_EQ(h, c.hash) << std::hex << "0x" << h << "ull";
    }
}

}  // namespace
