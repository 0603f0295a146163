// Picture records, tile maps and the in-memory pool.
#include "tiles_fixture.h"

namespace {

using picture_tiles_map = TilesTest;

// A side needs its length divided by 120, rounded up: 121 gives 2 tiles, 241 gives 3 and 32000
// gives 267. The cases list height first, while init_tile_map takes width first.
TEST_F(picture_tiles_map, TileCountsFollowTheSize) {
    struct Case {
        int16_t height, width;
        int32_t across, down;
    } cases[] = {
        {1, 1, 1, 1}, {1, 121, 2, 1}, {120, 120, 1, 1}, {241, 240, 2, 3}, {1, 32000, 267, 1},
    };
    for (const Case& c : cases) {
        tile_map map;
        ASSERT_TRUE(init_tile_map(&map, nullptr, c.width, c.height, 0));
        EXPECT_EQ(map.across, c.across) << c.width;
        EXPECT_EQ(map.down, c.down) << c.height;
        EXPECT_EQ(count_map_tiles(&map), c.across * c.down);
        dispose_tile_map(&map);
        EXPECT_EQ(map.entries, nullptr);
    }
}

TEST_F(picture_tiles_map, NewPictureDefaultsAndZeroSides) {
    picture* p = make_picture(10, 20);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->zoom, -1000);
    EXPECT_FLOAT_EQ(p->resolution, 72.0f);
    EXPECT_EQ(p->width_unit, 2);
    EXPECT_EQ(p->resolution_unit, 1);
    EXPECT_NE(p->canvas.entries, nullptr);
    EXPECT_TRUE(list_is_empty(&p->undo_list));
    EXPECT_TRUE(list_is_empty(&p->node.children));
    for (auto [h, w] : {std::pair<int16_t, int16_t>{0, 50}, {50, 0}}) {
        picture* z = make_picture(h, w);
        ASSERT_NE(z, nullptr);
        EXPECT_EQ(z->canvas.entries, nullptr);
    }
}

TEST_F(picture_tiles_map, ReferenceCountingFreesAtTheLastUse) {
    // Taken from new_picture, not make_picture, because the test frees it itself and TearDown must
    // not release it again. 300 x 300 needs 3 x 3 tiles.
    picture* p = new_picture(300, 300);
    ASSERT_NE(p, nullptr);
    p->ref_count = 2;
    release_picture(p);
    EXPECT_EQ(p->ref_count, 1);
    EXPECT_LT(tile_pool_state().free_count, tile_pool_state().pool_count);
    release_picture(p);
    // Its nine buffers went back to the pool as free ones.
    EXPECT_EQ(tile_pool_state().free_count, tile_pool_state().pool_count);
    picture* fresh = new_picture(5, 5);
    ASSERT_NE(fresh, nullptr);
    release_picture(fresh);  // count 0: freed by the first release
    EXPECT_EQ(tile_pool_state().free_count, tile_pool_state().pool_count);
}

TEST_F(picture_tiles_map, NotesAndGroupSubtreesAreFreed) {
    size_t before = MemoryInUse();
    group_cruiser* outer = new_group_cruiser();
    group_cruiser* inner = new_group_cruiser();
    ASSERT_TRUE(outer && inner);
    allocate_note_text(outer);
    ASSERT_NE(outer->note, nullptr);
    outer->note[0] = 3;
    unsigned char* first = outer->note;
    allocate_note_text(outer);
    EXPECT_EQ(outer->note, first);
    EXPECT_EQ(outer->note[0], 3);
    // Builds a chain of three groups, outer, inner and an unnamed one, so disposing of outer must
    // free the whole depth and the note before the memory count can return to its start.
    list_insert(&outer->children, &inner->links);
    list_insert(&inner->children, &new_group_cruiser()->links);
    dispose_cruiser(outer);
    EXPECT_EQ(MemoryInUse(), before);

    allocate_note_text(nullptr);
    EXPECT_TRUE(alerted("Can't allocate_note_text for null cruiser!"));
    // This record lives on the stack, so the unknown type must lead to the alert and not to a
    // free.
    cruiser bad{};
    bad.type = 7;
    dispose_cruiser(&bad);
    EXPECT_TRUE(alerted(" dispose_cruiser: unknown type field"));
}

// 600 x 600 is 5 x 5 tiles, 1,440,000 bytes of pixels, far below the default budget of 256 MB, so
// all 25 buffers are there from the start.
TEST_F(picture_tiles_map, MapsThatFitNeverOpenTheScratchFile) {
    picture* p = make_picture(600, 600);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(scratch_is_open());
    for (int64_t i = 0; i < 25; ++i) EXPECT_NE(p->canvas.entries[i].buffer, nullptr);
    EXPECT_EQ(pixel(&p->canvas, 599, 599), 0u);
}

using picture_tiles_map_small = SmallMemoryTilesTest;

TEST_F(picture_tiles_map_small, EveryBufferPinnedGivesOutOfTiles) {
    // Fill the pool to its cap with pinned tiles, then ask for one more.
    tile_map map;
    ASSERT_TRUE(init_tile_map(&map, nullptr, 120 * 40, 120 * 40, 0));
    std::vector<Handle> pinned;
    set_tile_minimum_override(true);
    // Pinned tiles cannot be taken as victims, so new_tile_buffer returns null once the pool can
    // neither grow nor reuse a buffer.
    for (int32_t i = 0; i < map.across * map.down; ++i) {
        Handle h = new_tile_buffer(&map, i % map.across, i / map.across);
        if (!h) break;
        pin_tile(h);
        pinned.push_back(h);
    }
    // 8 MB hold fewer than 1,600 tiles above the reserve.
    ASSERT_LT(int32_t(pinned.size()), map.across * map.down);
    EXPECT_EQ(int32_t(pinned.size()), tile_pool_state().pool_count);
    alert_log_clear();
    int32_t next = int32_t(pinned.size());
    EXPECT_EQ(get_tile_buffer(true), nullptr);
    EXPECT_EQ(load_tile(&map, next % map.across, next / map.across), nullptr);
    EXPECT_TRUE(alerted("Tiles: Out of Tiles"));
    // Spans skip the tile they cannot have and write nothing else.
    uint32_t line[4] = {1, 2, 3, 4};
    // next is the first tile without a buffer, and its map position is turned into pixels here.
    // With 140 tiles pinned it would be column 20, row 3, so the write would start at x 2400, y
    // 360.
    write_tile_row(&map, int16_t(next / map.across * 120), int16_t(next % map.across * 120), 4, line);
    for (Handle h : pinned) unpin_tile(h);
    set_tile_minimum_override(false);
    dispose_tile_map(&map);
}

TEST_F(picture_tiles_map, LoadTileRejectsBadIndices) {
    tile_map map;
    // Two tiles across and one down: column 2 is the first past the end, and row -1 lies before
    // the start.
    ASSERT_TRUE(init_tile_map(&map, nullptr, 240, 120, 1));
    EXPECT_EQ(load_tile(&map, 2, 0), nullptr);
    EXPECT_EQ(load_tile(&map, 0, -1), nullptr);
    EXPECT_TRUE(alerted("Tiles: bad argument to load_tile"));
    dispose_tile_map(&map);
}

TEST_F(picture_tiles_map, MakeMemoryAvailableReleasesOnlyWhatIsShort) {
    picture* p = make_picture(1200, 1200);
    ASSERT_NE(p, nullptr);
    int32_t pool = tile_pool_state().pool_count;
    // The picture's hundred tiles take 5,760,000 bytes of pixels from a 256 MB budget, so 1000
    // bytes are free already and no buffer has to be given up.
    EXPECT_TRUE(make_memory_available(1000));
    EXPECT_EQ(tile_pool_state().pool_count, pool);
}

}  // namespace
