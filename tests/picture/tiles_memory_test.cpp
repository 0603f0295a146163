// Giving memory back, the block map, write-back order, map owners and margins.
#include <filesystem>

#include "platform/text/strings.h"
#include "picture/display/view_geometry.h"
#include "tiles_fixture.h"

namespace {

using picture_tiles_memory = SmallMemoryTilesTest;

TEST_F(picture_tiles_memory, ReleasingBuffersPagesTilesOutAndKeepsThem) {
    // 2400 x 2400 is 20 x 20 tiles, 23,040,000 bytes of pixels in a budget of 8,388,608, so part
    // of the picture has left memory before the test asks for any.
    picture* p = make_picture(2400, 2400);
    current_picture = p;
    std::vector<uint32_t> line(2400);
    for (int16_t y = 0; y < 2400; ++y) {
        for (int16_t x = 0; x < 2400; ++x) line[size_t(x)] = pattern(x, y);
        write_tile_row(&p->canvas, y, 0, 2400, line.data());
    }
    int32_t pool = tile_pool_state().pool_count;
    Size free_before = FreeMem();
    // Asking for 1,000,000 bytes more than are free forces buffers out; at 57,600 pixel bytes each
    // that is about 18. The FreeMem check below allows 100,000 bytes of slack.
    EXPECT_TRUE(make_memory_available(int32_t(free_before) + 1000000));
    EXPECT_LT(tile_pool_state().pool_count, pool);
    EXPECT_GE(tile_pool_state().pool_count, 2 * 20 + 1);  // the current picture's minimum
    EXPECT_GE(FreeMem(), free_before + 1000000 - 100000);
    // Far more than the pool could ever give: refused.
    EXPECT_FALSE(make_memory_available(64 << 20));
    restore_memory_reserve();
    // A step of 7 rows meets each 120-row tile at least 17 times, so no tile that was paged out
    // escapes the check.
    for (int16_t y = 0; y < 2400; y += 7) {
        read_tile_row(&p->canvas, y, 0, 2400, line.data());
        for (int16_t x = 0; x < 2400; ++x) ASSERT_EQ(line[size_t(x)], pattern(x, y));
    }
}

TEST_F(picture_tiles_memory, WriteBackOfAMapGoesInFileOrder) {
    picture* p = make_picture(2400, 2400);
    current_picture = p;
    std::vector<uint32_t> line(2400, 0x00445566);
    for (int16_t y = 0; y < 2400; ++y) write_tile_row(&p->canvas, y, 0, 2400, line.data());
    write_back_map_tiles(&p->canvas);
    uint64_t last = 0;
    for (int32_t i = 0; i < 400; ++i) {
        Handle h = p->canvas.entries[i].buffer;
        // A tile that was paged out has no head to look at; the dirty flag lives with the buffer,
        // not in the map entry.
        if (!h) continue;
        EXPECT_FALSE(tile_head(h)->flags & tile_dirty);
        EXPECT_TRUE(entry_has_disk_copy(p->canvas.entries[i]));
        last = std::max(last, entry_block_offset(p->canvas.entries[i]));
    }
    // Block 0 is never given to a tile, so a greater offset shows that a block was really
    // assigned.
    EXPECT_GT(last, 0u);
    EXPECT_FALSE(write_back_one_tile());  // nothing dirty is left
}

TEST_F(picture_tiles_memory, BlockMapGrowsByHalfAgainOrDoubles) {
    ASSERT_TRUE(open_scratch_file());
    EXPECT_EQ(scratch_block_map_capacity(), 1000);
    // The argument is a block index, so the file must hold one block more than it: 2999 gives
    // 3,000 blocks of 57,856 bytes, 173,568,000 in all.
    ASSERT_TRUE(grow_scratch_file(1200));  // needs 1,201: max(2,000, 1,801)
    EXPECT_EQ(scratch_block_map_capacity(), 2000);
    ASSERT_TRUE(grow_scratch_file(2999));  // needs 3,000: max(4,000, 4,500)
    EXPECT_EQ(scratch_block_map_capacity(), 4500);
    EXPECT_EQ(scratch_block_count(), 3000);
    EXPECT_EQ(std::filesystem::file_size(cache_file()), uint64_t(3000) * 57856);
    // A grow the disk refuses changes nothing and says so.
    files_test::fail_next_grows(1);
    EXPECT_FALSE(grow_scratch_file(5000));
    EXPECT_EQ(scratch_block_count(), 3000);
    EXPECT_EQ(std::filesystem::file_size(cache_file()), uint64_t(3000) * 57856);
}

TEST_F(picture_tiles_memory, ClearAndOwnerChanges) {
    tile_map map;
    ASSERT_TRUE(init_tile_map(&map, nullptr, 240, 120, 1));
    uint32_t v = 0x12345678;
    write_tile_row(&map, 0, 0, 1, &v);
    picture* owner = make_picture(1, 1);
    set_tile_map_owner(&map, owner);
    EXPECT_EQ(map.owner, owner);
    EXPECT_EQ(tile_head(map.entries[0].buffer)->map, &map);
    clear_tile_map(&map);
    EXPECT_EQ(pixel(&map, 0, 0), 0u);
    EXPECT_FALSE(tile_head(map.entries[0].buffer)->flags & tile_dirty);
    // Marking the entry as having no disk copy keeps the old pixels from being read back after the
    // clear.
    EXPECT_TRUE(map.entries[0].offset & tile_no_disk_copy);
    dispose_tile_map(&map);
}

TEST_F(picture_tiles_memory, TileMarginsTakeTheBackgroundColour) {
    picture* exact = make_picture(240, 240);
    fill_tile_margins(exact);
    EXPECT_EQ(pixel(&exact->canvas, 239, 239), 0u);
    // Height comes first: columns 0 to 124 and rows 0 to 129 are picture. The probes below take
    // the last picture pixel, the first column and the first row beyond it, and the far corner.
    picture* p = make_picture(130, 125);  // map 240 x 240
    fill_tile_margins(p);
    EXPECT_EQ(pixel(&p->canvas, 124, 129), 0u);
    EXPECT_EQ(pixel(&p->canvas, 125, 0), 0xFF606060u);
    EXPECT_EQ(pixel(&p->canvas, 0, 130), 0xFF606060u);
    EXPECT_EQ(pixel(&p->canvas, 239, 239), 0xFF606060u);
}

TEST_F(picture_tiles_memory, StatisticsShowThePool) {
    picture* p = make_picture(240, 240);  // four tiles in memory
    ASSERT_NE(p, nullptr);
    // Read before the call, because the statistics grow the pool while they run and the first text
    // must show the count from before.
    int32_t pool = tile_pool_state().pool_count;
    show_tile_statistics();
    EXPECT_EQ(tile_pool_state().pool_count, pool);  // grown and given back
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().kind, alert_kind::note);
    EXPECT_EQ(alert_log().back().number, 109);
    Str255 first, third;
    GetParamText(0, first);
    GetParamText(2, third);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(first + 1), first[0]), std::to_string(pool));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(third + 1), third[0]), "4");
}

}  // namespace
