// Paging tiles to the scratch file under a small memory budget.
#include <filesystem>

#include "tiles_fixture.h"

namespace {

using picture_tiles_paging = SmallMemoryTilesTest;

void write_pattern(tile_map* map, int16_t height, int16_t width, uint32_t salt) {
    std::vector<uint32_t> line(static_cast<size_t>(width));
    for (int16_t y = 0; y < height; ++y) {
        for (int16_t x = 0; x < width; ++x) line[size_t(x)] = TilesTest::pattern(x, y, salt);
        write_tile_row(map, y, 0, width, line.data());
    }
}

// The number of pixels that differ from the pattern.
int64_t count_mismatches(tile_map* map, int16_t height, int16_t width, uint32_t salt) {
    std::vector<uint32_t> line(static_cast<size_t>(width));
    int64_t bad = 0;
    for (int16_t y = 0; y < height; ++y) {
        read_tile_row(map, y, 0, width, line.data());
        for (int16_t x = 0; x < width; ++x) bad += line[size_t(x)] != TilesTest::pattern(x, y, salt);
    }
    return bad;
}

void expect_whole_blocks(const TilesTest& t, const std::string& path) {
    ASSERT_TRUE(std::filesystem::exists(path));
    auto length = std::filesystem::file_size(path);
    EXPECT_EQ(length % uint64_t(scratch_block_size), 0u);
    EXPECT_EQ(length, uint64_t(scratch_block_count()) * uint64_t(scratch_block_size));
    (void)t;
}

TEST_F(picture_tiles_paging, PictureSeveralTimesThePoolSurvivesCycling) {
    // 20 x 20 tiles against a pool of about 140 buffers.
    picture* p = make_picture(2400, 2400);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(scratch_is_open());
    ASSERT_LT(tile_pool_state().pool_cap, 400);
    expect_whole_blocks(*this, cache_file());

    write_pattern(&p->canvas, 2000, 2400, 7);  // rows 2000.. stay unwritten
    EXPECT_GT(scratch_blocks_in_use(), 0);
    expect_whole_blocks(*this, cache_file());
    for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(count_mismatches(&p->canvas, 2000, 2400, 7), 0) << pass;

    // Block 0 is never used; written tiles that left memory have a block of their own.
    int32_t with_copy = 0;
    for (int32_t i = 0; i < 400; ++i) {
        const tile_map_entry& e = p->canvas.entries[i];
        if (entry_has_disk_copy(e) && entry_block_offset(e) != 0) {
            EXPECT_GE(entry_block_offset(e), uint64_t(scratch_block_size));
            EXPECT_EQ(entry_block_offset(e) % scratch_block_size, 0u);
            ++with_copy;
        }
    }
    EXPECT_GT(with_copy, 100);

    // Tiles never written read as zero and are not brought into memory.
    std::vector<uint32_t> line(2400, 0x12345678);
    read_tile_row(&p->canvas, 2300, 0, 2400, line.data());
    for (uint32_t v : line) ASSERT_EQ(v, 0u);
    for (int32_t c = 0; c < 20; ++c) EXPECT_EQ(map_entry(&p->canvas, c, 19)->buffer, nullptr);
    // A column read does bring them in, still as zeros.
    read_tile_column(&p->canvas, 2280, 5, 120, line.data());
    EXPECT_NE(map_entry(&p->canvas, 0, 19)->buffer, nullptr);
    for (int i = 0; i < 120; ++i) ASSERT_EQ(line[size_t(i)], 0u);
}

TEST_F(picture_tiles_paging, ScratchFileGoesWithTheManager) {
    picture* p = make_picture(2400, 2400);
    ASSERT_NE(p, nullptr);
    std::string path = cache_file();
    EXPECT_TRUE(std::filesystem::exists(path));
    write_pattern(&p->canvas, 2400, 2400, 1);
    while (write_back_one_tile()) {
    }
    // Everything written back: every bound tile is clean and holds a disk copy.
    for (int32_t i = 0; i < 400; ++i) {
        const tile_map_entry& e = p->canvas.entries[i];
        EXPECT_TRUE(entry_has_disk_copy(e));
        if (e.buffer) {
            EXPECT_FALSE(tile_head(e.buffer)->flags & tile_dirty);
        }
    }
    EXPECT_EQ(count_mismatches(&p->canvas, 2400, 2400, 1), 0);
    close_scratch_file();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(picture_tiles_paging, HugePictureWithADiagonalBand) {
    picture* p = make_picture(30000, 30000);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->canvas.across, 250);
    ASSERT_TRUE(scratch_is_open());
    // A band one tile wide along the diagonal, a few pixels per tile.
    uint32_t line[16];
    for (int32_t t = 0; t < 250; ++t) {
        int16_t y = int16_t(t * 120 + 60), x = int16_t(t * 120 + 50);
        for (int i = 0; i < 16; ++i) line[i] = pattern(x + i, y, 99);
        write_tile_row(&p->canvas, y, x, 16, line);
    }
    // Read the band back (every tile comes in from the file again) and a row across it.
    for (int32_t t = 0; t < 250; ++t) {
        int16_t y = int16_t(t * 120 + 60), x = int16_t(t * 120 + 50);
        uint32_t back[16];
        read_tile_row(&p->canvas, y, x, 16, back);
        for (int i = 0; i < 16; ++i) ASSERT_EQ(back[i], pattern(x + i, y, 99)) << t;
        EXPECT_EQ(pixel(&p->canvas, int16_t(x - 1), y), 0u);
        EXPECT_EQ(pixel(&p->canvas, int16_t((t + 1) % 250 * 120), y), 0u);
    }
    // The scratch file holds the written tiles only, in whole blocks.
    EXPECT_LE(scratch_blocks_in_use(), 250);
    EXPECT_GT(scratch_blocks_in_use(), 250 - tile_pool_state().pool_count);
    EXPECT_LE(scratch_block_count(), 1 + 250 + 10);
    expect_whole_blocks(*this, cache_file());
    EXPECT_FALSE(tile_io_error());
}

TEST_F(picture_tiles_paging, FailedWritesLoseNoTile) {
    picture* p = make_picture(2400, 2400);
    ASSERT_NE(p, nullptr);
    write_pattern(&p->canvas, 2400, 2400, 5);
    alert_log_clear();
    files_test::fail_next_writes(5);
    // Reading pages tiles in, which must page dirty ones out: five of those writes fail (a
    // failed write is tried once more, then the next victim is taken).
    EXPECT_EQ(count_mismatches(&p->canvas, 2400, 2400, 5), 0);
    EXPECT_TRUE(tile_io_error());
    report_tile_io_error();
    report_tile_io_error();
    EXPECT_EQ(message_count(75), 1);
    // With the disk failing, the idle write-back reports no success.
    files_test::fail_next_writes(1);
    int32_t dirty = 0;
    for (int32_t i = 0; i < 400; ++i)
        if (Handle h = p->canvas.entries[i].buffer) dirty += (tile_head(h)->flags & tile_dirty) != 0;
    if (dirty) {
        EXPECT_FALSE(write_back_one_tile());
    }
    files_test::fail_next_writes(0);
    EXPECT_EQ(count_mismatches(&p->canvas, 2400, 2400, 5), 0);
    EXPECT_EQ(count_mismatches(&p->canvas, 2400, 2400, 5), 0);
}

TEST_F(picture_tiles_paging, PagingOutAnOldUndoTileOnAFullDiskFreesItsRecordSafely) {
    picture* p = make_picture(2400, 2400);
    ASSERT_NE(p, nullptr);
    write_pattern(&p->canvas, 2400, 2400, 9);
    write_back_map_tiles(&p->canvas);  // every canvas tile clean, with a block
    // An older record holding saved tiles that have no block yet, and a newer one.
    ASSERT_TRUE(begin_canvas_undo(p, 0, 1));
    for (int32_t c = 0; c < 20; ++c) undo_save_tile(p, c, 0, true);
    SetTicks(1001);
    ASSERT_TRUE(begin_canvas_undo(p, 0, 1));
    ASSERT_EQ(undo_free_count(), 3);
    // With the disk full, paging the old saved tiles out gives up their record instead.
    files_test::fail_next_grows(100000);
    EXPECT_EQ(count_mismatches(&p->canvas, 2400, 2400, 9), 0);
    files_test::fail_next_grows(0);
    EXPECT_EQ(undo_free_count(), 4);
    EXPECT_NE(newest_undo_record(p), nullptr);
    EXPECT_EQ(count_mismatches(&p->canvas, 2400, 2400, 9), 0);
}

TEST_F(picture_tiles_paging, WhenEveryWriteFailsLoadsReportOutOfTiles) {
    picture* p = make_picture(2400, 2400);
    ASSERT_NE(p, nullptr);
    files_test::fail_next_writes(100000);
    write_pattern(&p->canvas, 2400, 2400, 3);
    files_test::fail_next_writes(0);
    EXPECT_TRUE(alerted("Tiles: Out of Tiles"));
    // What could be written stayed in memory or reached the file intact: every tile is either
    // whole or never came in at all (reads as zero).
    std::vector<uint32_t> line(2400);
    for (int16_t y = 0; y < 2400; y += 119) {
        read_tile_row(&p->canvas, y, 0, 2400, line.data());
        for (int16_t x = 0; x < 2400; ++x) {
            uint32_t v = line[size_t(x)];
            if (v != 0) {
                ASSERT_EQ(v, pattern(x, y, 3)) << x << "," << y;
            }
        }
    }
}

// Which entries of a map hold a buffer.
std::vector<bool> tiles_in_memory(const tile_map* map) {
    std::vector<bool> in(size_t(map->across) * size_t(map->down));
    for (size_t i = 0; i < in.size(); ++i) in[i] = map->entries[i].buffer != nullptr;
    return in;
}

TEST_F(picture_tiles_paging, ScatteredRowsComeStraightFromTheScratchFile) {
    picture* p = make_picture(2400, 2400);
    ASSERT_NE(p, nullptr);
    write_pattern(&p->canvas, 2000, 2400, 11);
    const std::vector<bool> before = tiles_in_memory(&p->canvas);
    // Rows 127 apart, each in another tile row: every pixel right, and no tile brought in.
    std::vector<uint32_t> line(2400);
    for (int32_t k = 0, y = 5; k < 60; ++k, y = (y + 127) % 2000) {
        std::fill(line.begin(), line.end(), 0xDEADBEEFu);
        read_tile_row(&p->canvas, int16_t(y), 0, 2400, line.data());
        for (int16_t x = 0; x < 2400; ++x) ASSERT_EQ(line[size_t(x)], pattern(x, y, 11)) << x << "," << y;
    }
    EXPECT_EQ(tiles_in_memory(&p->canvas), before);
    // Rows read down one tile row bring its tiles in, as before.
    for (int16_t y = 1200; y < 1204; ++y) read_tile_row(&p->canvas, y, 0, 2400, line.data());
    for (int32_t c = 0; c < 20; ++c) EXPECT_NE(map_entry(&p->canvas, c, 10)->buffer, nullptr) << c;
    EXPECT_EQ(line[7], pattern(7, 1203, 11));

    // Tiles paged out after the file grew are read where they now lie.
    write_pattern(&p->canvas, 2400, 2400, 12);
    for (int32_t k = 0, y = 3; k < 60; ++k, y = (y + 131) % 2400) {
        read_tile_row(&p->canvas, int16_t(y), 60, 2000, line.data());
        for (int16_t x = 0; x < 2000; ++x) ASSERT_EQ(line[size_t(x)], pattern(x + 60, y, 12)) << x << "," << y;
    }
    EXPECT_FALSE(tile_io_error());
}

}  // namespace
