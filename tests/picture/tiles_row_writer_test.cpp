// The row writer of the file readers against write_tile_row: the same pixels everywhere in the
// map, rows given in any order or not at all, in memory and while tiles page.
#include <algorithm>
#include <optional>

#include "picture/tiles/tile_row_writer.h"
#include "tiles_fixture.h"

namespace {

enum class order { top_down, bottom_up, interlaced, gaps };

// The rows a reader gives, in the order it gives them.
std::vector<int32_t> rows_in(order o, int32_t height) {
    std::vector<int32_t> rows;
    switch (o) {
    case order::top_down:
        for (int32_t y = 0; y < height; ++y) rows.push_back(y);
        break;
    case order::bottom_up:
        for (int32_t y = height - 1; y >= 0; --y) rows.push_back(y);
        break;
    case order::interlaced:  // as an interlaced GIF: every 8th row, then the 4th, 2nd and odd ones
        for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
            for (int32_t y = start; y < height; y += step) rows.push_back(y);
        break;
    case order::gaps:  // a file that ends early, and rows skipped inside bands
        for (int32_t y = 0; y < height * 2 / 3; ++y)
            if (y % 7 != 3) rows.push_back(y);
        break;
    }
    return rows;
}

// Every pixel of the map's tiles, outside the picture too.
std::vector<uint32_t> whole_map(tile_map* map) {
    const int32_t w = map->across * tile_side, h = map->down * tile_side;
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y) read_tile_row(map, int16_t(y), 0, int16_t(w), out.data() + size_t(y) * size_t(w));
    return out;
}

void give_rows(tile_map* map, int32_t width, int32_t height, order o, bool writer, uint32_t salt) {
    std::vector<uint32_t> line(static_cast<size_t>(width));
    std::optional<tile_row_writer> rows;
    if (writer) rows.emplace(map, width, height);
    for (int32_t y : rows_in(o, height)) {
        for (int32_t x = 0; x < width; ++x) line[size_t(x)] = TilesTest::pattern(x, y, salt) | 1;  // never 0
        if (writer) rows->put_row(y, line.data());
        else write_tile_row(map, int16_t(y), 0, int16_t(width), line.data());
    }
}

using picture_tile_row_writer = TilesTest;

TEST_F(picture_tile_row_writer, GivesTheTilesWhatWriteTileRowGives) {
    struct sized {
        int16_t width, height;
    };
    // Whole tiles, edge tiles on both sides, and one past the size whose rows are streamed.
    const sized sizes[] = {{240, 120}, {250, 131}, {7, 5}, {1561, 1453}};
    for (const sized& z : sizes)
        for (order o : {order::top_down, order::bottom_up, order::interlaced, order::gaps})
            for (bool filled : {true, false}) {
                SCOPED_TRACE(testing::Message() << z.width << " x " << z.height << " order " << int(o)
                                                << (filled ? " new canvas" : " canvas with tiles"));
                picture* want = make_picture(z.height, z.width);
                picture* got = filled ? new_picture(z.height, z.width, true) : make_picture(z.height, z.width);
                ASSERT_NE(want, nullptr);
                ASSERT_NE(got, nullptr);
                if (!filled) give_rows(&got->canvas, z.width, z.height, order::top_down, false, 99);
                if (!filled) give_rows(&want->canvas, z.width, z.height, order::top_down, false, 99);
                give_rows(&want->canvas, z.width, z.height, o, false, 5);
                give_rows(&got->canvas, z.width, z.height, o, true, 5);
                EXPECT_TRUE(whole_map(&got->canvas) == whole_map(&want->canvas));
                for (int32_t i = 0; i < got->canvas.across * got->canvas.down; ++i)
                    if (Handle h = got->canvas.entries[i].buffer) EXPECT_TRUE(tile_head(h)->flags & tile_dirty) << i;
                if (filled) release_picture(got);
                else forget(got), release_picture(got);
                forget(want);
                release_picture(want);
            }
}

using picture_tile_row_writer_paging = SmallMemoryTilesTest;

TEST_F(picture_tile_row_writer_paging, RowsOfAPictureLargerThanThePoolAllArrive) {
    // 20 x 20 tiles against a pool of about 140 buffers: tiles the writer bound page out and
    // come back before their rows are all given, and the rows never given still read as zero.
    picture* p = new_picture(2400, 2390, true);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(scratch_is_open());
    for (order o : {order::bottom_up, order::gaps}) {
        SCOPED_TRACE(int(o));
        give_rows(&p->canvas, 2390, 2400, o, true, 11 + uint32_t(o));
        std::vector<bool> given(2400, false);
        for (int32_t y : rows_in(o, 2400)) given[size_t(y)] = true;
        std::vector<uint32_t> line(2400);
        int64_t bad = 0;
        for (int16_t y = 0; y < 2400; ++y) {
            read_tile_row(&p->canvas, y, 0, 2400, line.data());
            for (int16_t x = 0; x < 2400; ++x) {
                const uint32_t want = given[size_t(y)] && x < 2390 ? TilesTest::pattern(x, y, 11 + uint32_t(o)) | 1 : 0;
                bad += line[size_t(x)] != want;
            }
        }
        EXPECT_EQ(bad, 0);
        clear_tile_map(&p->canvas);  // the second order starts from a cleared map, tiles partly in memory
    }
    EXPECT_TRUE(alert_log().empty());
    release_picture(p);
}

}  // namespace
