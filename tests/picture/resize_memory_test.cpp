// Resizing a picture larger than the memory budget pages its tiles and gives the pixels that
// the resampler gives for the same rows held in memory.
#include <cstring>
#include <vector>

#include "picture/pixelops/resample.h"
#include "picture/pixelops/resize_image.h"
#include "tiles_fixture.h"

namespace {

// Both runs take their pixels from here, which is what makes their hashes comparable. The shifts
// bind tighter than the xors, and of y only the low 8 bits reach the top byte.
uint32_t source_pixel(int x, int y) { return uint32_t(x * 13 + y * 7) ^ uint32_t(x * y) << 8 ^ uint32_t(y) << 24; }

// One object serves as both contexts of the resampler. read counts rows in next, so rows must be
// asked for once each, from 0 upwards; write folds the halved rows into a hash that depends on
// their order.
struct rows_in_memory {
    int width;
    int next = 0;
    uint64_t hash = 1469598103934665603ull;
    static void read(void* c, uint32_t* row) {
        auto* r = static_cast<rows_in_memory*>(c);
        for (int x = 0; x < r->width; ++x) row[x] = source_pixel(x, r->next);
        ++r->next;
    }
    static uint16_t write(void* c, const uint32_t* row) {
        auto* r = static_cast<rows_in_memory*>(c);
        for (int x = 0; x < r->width / 2; ++x) r->hash = (r->hash ^ row[x]) * 1099511628211ull;
        return 0;
    }
};

// Must use the same seed, multiplier and pixel order as rows_in_memory::write, or equal pictures
// would give different hashes.
uint64_t canvas_hash(picture* p) {
    uint64_t hash = 1469598103934665603ull;
    std::vector<uint32_t> row(static_cast<size_t>(p->width));
    for (int16_t y = 0; y < p->height; ++y) {
        read_tile_row(&p->canvas, y, 0, p->width, row.data());
        for (uint32_t v : row) hash = (hash ^ v) * 1099511628211ull;
    }
    return hash;
}

TEST_F(SmallMemoryTilesTest, APagedPictureHalvesToTheSamePixels) {
    // 4000 x 3000 pixels of 4 bytes are 48,000,000 bytes against a budget of 8,388,608, and even
    // the 2000 x 1500 result takes 12,000,000.
    constexpr int16_t width = 4000, height = 3000;
    rows_in_memory plain{width};
    ASSERT_EQ(resample_image(1, height, width, height / 2, width / 2, rows_in_memory::read, &plain,
                             rows_in_memory::write, &plain, 0),
              resample_done);

    picture* p = make_picture(height, width);
    ASSERT_NE(p, nullptr);
    std::vector<uint32_t> row(width);
    for (int16_t y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) row[size_t(x)] = source_pixel(x, y);
        write_tile_row(&p->canvas, y, 0, width, row.data());
    }
    current_picture = p;
    ASSERT_TRUE(resize_current_picture(0.5));
    EXPECT_EQ(p->width, width / 2);
    EXPECT_EQ(p->height, height / 2);
    EXPECT_EQ(canvas_hash(p), plain.hash);
    EXPECT_FALSE(tile_io_error());
}

}  // namespace
