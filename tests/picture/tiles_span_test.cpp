// Row and column spans across tiles.
#include "tiles_fixture.h"

namespace {

using picture_tiles_span = TilesTest;

// Counts tiles whose buffer is in memory and marked dirty. An entry without a buffer adds nothing,
// even if its pixels are in the scratch file.
int32_t dirty_tiles(tile_map* map) {
    int32_t n = 0;
    for (int32_t i = 0; i < map->across * map->down; ++i)
        if (Handle h = map->entries[i].buffer) n += (tile_head(h)->flags & tile_dirty) != 0;
    return n;
}

// Gives a test a clean start, so that a later dirty_tiles counts only what was written since. The
// pixels stay as they are.
void clear_dirty(tile_map* map) {
    for (int32_t i = 0; i < map->across * map->down; ++i)
        if (Handle h = map->entries[i].buffer) tile_head(h)->flags &= ~tile_dirty;
}

TEST_F(picture_tiles_span, SpansAtATileBorderTouchTheRightTiles) {
    tile_map map;
    ASSERT_TRUE(init_tile_map(&map, nullptr, 360, 240, 1));
    // The tile count is last column minus first plus one. For x 100 and count 260 the span ends at
    // 359, so it covers columns 100 / 120 = 0 to 359 / 120 = 2, three tiles. One pixel more than
    // 120 from x 0 already reaches a second tile.
    struct Case {
        int16_t x, count;
        int32_t tiles;
    } cases[] = {{119, 1, 1}, {119, 2, 2}, {0, 120, 1}, {0, 121, 2}, {100, 260, 3}};
    for (const Case& c : cases) {
        // Without this the tiles dirtied by the case before would be counted again.
        clear_dirty(&map);
        std::vector<uint32_t> line(size_t(c.count), 0x01020304);
        // Row 130 lies in tile row 130 / 120 = 1, which is why the tile at row 0 has to stay
        // clean.
        write_tile_row(&map, 130, c.x, c.count, line.data());
        EXPECT_EQ(dirty_tiles(&map), c.tiles) << c.x << "+" << c.count;
        // Only the second tile row was written.
        EXPECT_FALSE(tile_head(map_entry(&map, 0, 0)->buffer)->flags & tile_dirty);
    }
    dispose_tile_map(&map);
}

TEST_F(picture_tiles_span, RowsAndColumnsLandWhereThePixelsAre) {
    tile_map map;
    ASSERT_TRUE(init_tile_map(&map, nullptr, 300, 300, 2));
    uint32_t row[5] = {1, 2, 3, 4, 5};
    write_tile_row(&map, 121, 118, 5, row);  // x 118..122 across the border of columns 0 and 1
    // Pixel (x, y) lies in tile (x / 120, y / 120) at index (y % 120) * 120 + x % 120.
    EXPECT_EQ(tile_data(map_entry(&map, 0, 1)->buffer)[1 * 120 + 118], 1u);
    EXPECT_EQ(tile_data(map_entry(&map, 0, 1)->buffer)[1 * 120 + 119], 2u);
    EXPECT_EQ(tile_data(map_entry(&map, 1, 1)->buffer)[1 * 120 + 0], 3u);
    EXPECT_EQ(tile_data(map_entry(&map, 1, 1)->buffer)[1 * 120 + 2], 5u);

    uint32_t column[4] = {9, 8, 7, 6};
    // The column calls take y before x, as the row calls do. Pixel (241, 238) lies in tile (2, 1)
    // at row 238 % 120 = 118 and column 241 % 120 = 1, and two pixels later the span enters tile
    // (2, 2).
    write_tile_column(&map, 238, 241, 4, column);  // y 238..241 across tile rows 1 and 2
    EXPECT_EQ(tile_data(map_entry(&map, 2, 1)->buffer)[118 * 120 + 1], 9u);
    EXPECT_EQ(tile_data(map_entry(&map, 2, 2)->buffer)[1 * 120 + 1], 6u);
    uint32_t back[4] = {};
    read_tile_column(&map, 238, 241, 4, back);
    EXPECT_EQ(std::vector<uint32_t>(back, back + 4), std::vector<uint32_t>(column, column + 4));
    // Reads x 117 to 120. Pixel 117 was never written and reads as zero; the other three are the
    // first values of the row written above, the last of them from the next tile.
    read_tile_row(&map, 121, 117, 4, back);
    EXPECT_EQ(std::vector<uint32_t>(back, back + 4), (std::vector<uint32_t>{0, 1, 2, 3}));
    dispose_tile_map(&map);
}

TEST_F(picture_tiles_span, ReadingLeavesDirtyFlagsAlone) {
    tile_map map;
    ASSERT_TRUE(init_tile_map(&map, nullptr, 240, 240, 1));
    uint32_t v = 5;
    write_tile_row(&map, 0, 0, 1, &v);
    // The write marked its tile dirty, so the flags are cleared here to let the reads below be
    // judged alone.
    clear_dirty(&map);
    std::vector<uint32_t> line(240);
    // These rows pass through all four tiles, and the column read after them uses tile column 1
    // again.
    for (int16_t y = 0; y < 240; ++y) read_tile_row(&map, y, 0, 240, line.data());
    read_tile_column(&map, 0, 130, 240, line.data());
    EXPECT_EQ(dirty_tiles(&map), 0);
    dispose_tile_map(&map);
}

TEST_F(picture_tiles_span, ColourOnlyWriteKeepsTheFourthByte) {
    tile_map map;
    ASSERT_TRUE(init_tile_map(&map, nullptr, 240, 10, 1));
    uint32_t old[3] = {0xAA000000, 0x55123456, 0xFFFFFFFF};
    write_tile_row(&map, 3, 119, 3, old);
    // Each result takes its top byte from old and the lower three from fresh: 0xAA000000 and
    // 0x11ABCDEF give 0xAAABCDEF. The span starts at x 119, so the rule is tested on both sides of
    // a tile border.
    uint32_t fresh[3] = {0x11ABCDEF, 0x00000001, 0xEE000000};
    write_tile_row_rgb(&map, 3, 119, 3, fresh);
    uint32_t back[3];
    read_tile_row(&map, 3, 119, 3, back);
    EXPECT_EQ(back[0], 0xAAABCDEFu);
    EXPECT_EQ(back[1], 0x55000001u);
    EXPECT_EQ(back[2], 0xFF000000u);
    dispose_tile_map(&map);
}

TEST_F(picture_tiles_span, SpansOutsideTheMapAreClipped) {
    tile_map map;
    ASSERT_TRUE(init_tile_map(&map, nullptr, 130, 130, 1));  // 2 x 2 tiles: 240 x 240 pixels
    std::vector<uint32_t> line(300, 0x77);
    // Clipping at the left must also skip source pixels: x -10 to 289 is asked for, and entries 10
    // to 249 of the line match x 0 to 239.
    write_tile_row(&map, 5, -10, 300, line.data());   // the 240 pixels inside are written
    write_tile_row(&map, 240, 0, 10, line.data());    // below the map: nothing
    write_tile_row(&map, -1, 0, 10, line.data());
    // Starts at y 200 in the map's last column, so 40 of the 300 pixels fit and the last lands at
    // (239, 239).
    write_tile_column(&map, 200, 239, 300, line.data());
    // Filled with a value that is neither the one written nor zero, so an entry the read skips can
    // be told from one it filled.
    std::vector<uint32_t> back(300, 0x99);
    read_tile_row(&map, 5, -10, 300, back.data());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(back[size_t(i)], 0x99u) << i;      // left alone
    for (int i = 10; i < 250; ++i) EXPECT_EQ(back[size_t(i)], 0x77u) << i;
    for (int i = 250; i < 300; ++i) EXPECT_EQ(back[size_t(i)], 0x99u) << i;
    EXPECT_EQ(pixel(&map, 239, 239), 0x77u);
    EXPECT_EQ(pixel(&map, 0, 6), 0u);
    dispose_tile_map(&map);
}

TEST_F(picture_tiles_span, ReadBeforeGivesSavedTilesWhereTheRecordHasThem) {
    picture* p = make_picture(120, 240);
    ASSERT_NE(p, nullptr);
    uint32_t old[2] = {0x10, 0x20};
    write_tile_row(&p->canvas, 7, 119, 2, old);
    ASSERT_TRUE(begin_canvas_undo(p, 0, 1));
    // The save has to come before the write, while the tile still holds 0x10. Pixel 119 is then
    // read from the record, and pixel 120, in the unsaved tile 1, from the canvas as it is now.
    undo_save_tile(p, 0, 0, true);  // tile 0 saved, tile 1 not
    uint32_t fresh[2] = {0x30, 0x40};
    write_tile_row(&p->canvas, 7, 119, 2, fresh);
    uint32_t back[2];
    read_tile_row_before(p, 7, 119, 2, back);
    EXPECT_EQ(back[0], 0x10u);
    EXPECT_EQ(back[1], 0x40u);
}

TEST_F(picture_tiles_span, RectangleTileCounts) {
    picture* p = make_picture(500, 500);
    ASSERT_NE(p, nullptr);
    // The count is one more each way than the tiles the rectangle touches. One pixel touches 1 x 1
    // and counts 2 x 2; 119 to 121 touches 2 x 2 and counts 3 x 3; the whole picture has 5 x 5
    // tiles and counts 6 x 6.
    Rect one{0, 0, 1, 1};
    EXPECT_EQ(count_rect_tiles(p, &one), 4);
    Rect two{119, 119, 121, 121};
    EXPECT_EQ(count_rect_tiles(p, &two), 9);
    EXPECT_EQ(count_rect_tiles(p, nullptr), 6 * 6);
    p->view.dirty_rect = Rect{-5, -3, 900, 600};
    clamp_dirty_rect(p);
    EXPECT_EQ(p->view.dirty_rect, (Rect{0, 0, 500, 500}));
}

TEST_F(picture_tiles_span, PixelPrimitives) {
    uint32_t a[6] = {1, 2, 3, 4, 5, 6};
    // A plain forward copy would read entries it had just overwritten and spread the 1 through
    // a[4]. The source values must arrive as they were before the call.
    copy_pixels(a + 1, a, 4);  // overlapping
    EXPECT_EQ(std::vector<uint32_t>(a, a + 6), (std::vector<uint32_t>{1, 1, 2, 3, 4, 6}));
    // A count of zero or below writes nothing.
    fill_pixels(a, 0, 9);
    EXPECT_EQ(a[0], 1u);
    fill_pixels_long(a, -3, 9);
    EXPECT_EQ(a[0], 1u);
    fill_pixels_long(a, 2, 9);
    EXPECT_EQ(a[1], 9u);
    EXPECT_EQ(a[2], 2u);
}

// The pool's buffers in list order, from the head.
std::vector<Handle> lru_order(Handle any) {
    // Any buffer will do as a start, since following prev leads to the head of the list it is on.
    Handle h = any;
    while (tile_head(h)->prev) h = tile_head(h)->prev;
    std::vector<Handle> order;
    for (; h; h = tile_head(h)->next) order.push_back(h);
    return order;
}

TEST_F(picture_tiles_span, SpansKeepTheirTilesInOrderOfUse) {
    tile_map map;
    ASSERT_TRUE(init_tile_map(&map, nullptr, 600, 360, 2));
    auto tile = [&](int32_t c, int32_t r) { return map_entry(&map, c, r)->buffer; };
    std::vector<uint32_t> line(600, 7);
    // Rows and columns in a mix that uses tile runs again in and out of order.
    read_tile_row(&map, 5, 0, 360, line.data());      // tiles 0-2 of row 0
    read_tile_row(&map, 130, 100, 250, line.data());  // 0-2 of row 1
    read_tile_row(&map, 6, 0, 360, line.data());      // 0-2 of row 0 again
    write_tile_row(&map, 7, 0, 360, line.data());
    write_tile_row(&map, 250, 240, 360, line.data()); // 2-4 of row 2
    read_tile_column(&map, 0, 130, 360, line.data()); // column 1, rows 0-2
    read_tile_row(&map, 131, 300, 200, line.data());  // 2-4 of row 1
    std::vector<Handle> order = lru_order(tile(0, 0));
    // Free buffers first, then the rest by last use: stamps rise along the list.
    size_t i = 0;
    while (i < order.size() && (tile_head(order[i])->flags & tile_free)) ++i;
    // The comparison is strict, so no two buffers in use may share a stamp, not even tiles used by
    // the same span.
    for (size_t k = i; k + 1 < order.size(); ++k)
        ASSERT_LT(tile_head(order[k])->stamp, tile_head(order[k + 1])->stamp) << k;
    // The last three spans use nine different tiles, three each, so they must end the list in the
    // order used. Tiles (1, 0) and (1, 1) were also used earlier, and only their latest use
    // counts.
    const std::vector<Handle> last(order.end() - 9, order.end());
    EXPECT_EQ(last, (std::vector<Handle>{tile(2, 2), tile(3, 2), tile(4, 2), tile(1, 0), tile(1, 1), tile(1, 2),
                                         tile(2, 1), tile(3, 1), tile(4, 1)}));
    dispose_tile_map(&map);
}

}  // namespace
