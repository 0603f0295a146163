// Undo records: the pool, the levels, tile saves.
#include <algorithm>

#include "picture/tiles/undo_engine.h"
#include "tiles_fixture.h"

namespace {

using picture_undo_records = TilesTest;

// Counts the entries that own storage, either a buffer in memory or a block in the scratch file. A
// tile that was paged out is still held, so looking at buffers alone would count too few.
int32_t held_entries(const tile_map& grid) {
    int32_t n = 0;
    for (int32_t i = 0; i < grid.across * grid.down; ++i)
        n += grid.entries[i].buffer != nullptr || entry_block_offset(grid.entries[i]) != 0;
    return n;
}

TEST_F(picture_undo_records, OneLevelSecondBeginFreesTheFirst) {
    // The limit is shared by all pictures: with one level, a record begun in b takes the only one
    // from a.
    set_undo_levels(1);
    picture* a = make_picture(100, 100);
    picture* b = make_picture(100, 100);
    ASSERT_TRUE(begin_canvas_undo(a, 0, 1));
    // Moves the clock on, so that the two records do not begin on the same tick.
    AdvanceTicks(1);
    ASSERT_TRUE(begin_canvas_undo(b, 0, 1));
    EXPECT_TRUE(list_is_empty(&a->undo_list));
    EXPECT_EQ(list_count(&b->undo_list), 1);
}

TEST_F(picture_undo_records, LoweringLevelsFreesTheOldest) {
    picture* p = make_picture(100, 100);
    undo_record* made[5];
    for (int i = 0; i < 5; ++i) {
        // The command ids run from 10 to 14, so the ids checked below tell which records were
        // kept.
        ASSERT_TRUE(begin_canvas_undo(p, 0, uint16_t(10 + i)));
        made[i] = newest_undo_record(p);
        AdvanceTicks(2);
    }
    EXPECT_EQ(list_count(&p->undo_list), 5);
    // Three of the five records have to go, 10 to 12, and leave 14 in front of 13.
    set_undo_levels(2);
    EXPECT_EQ(undo_levels(), 2);
    ASSERT_EQ(list_count(&p->undo_list), 2);
    // The two newest stay, newest first.
    EXPECT_EQ(newest_undo_record(p), made[4]);
    EXPECT_EQ(newest_undo_record(p)->command_id, 14);
    EXPECT_EQ(reinterpret_cast<undo_record*>(p->undo_list.next->next)->command_id, 13);
    // Raising again gives free records.
    set_undo_levels(4);
    // Four levels less the two records still in use.
    EXPECT_EQ(undo_free_count(), 2);
    // Zero and 33 are out of range. Both calls are ignored and the four levels set before them
    // stay.
    set_undo_levels(0);
    set_undo_levels(33);
    EXPECT_EQ(undo_levels(), 4);
}

TEST_F(picture_undo_records, SavingATileTwiceKeepsTheFirstCopy) {
    picture* p = make_picture(120, 120);
    uint32_t first = 0x00112233;
    write_tile_row(&p->canvas, 0, 0, 1, &first);
    ASSERT_TRUE(begin_canvas_undo(p, 0, 1));
    undo_save_tile(p, 0, 0, true);
    uint32_t second = 0x00445566;
    write_tile_row(&p->canvas, 0, 0, 1, &second);
    // A command may touch a tile many times. If this save replaced the first, undo would bring
    // back 0x00445566, a state from the middle of the command.
    undo_save_tile(p, 0, 0, true);
    undo_record* r = newest_undo_record(p);
    // A grid entry starts with tile_no_disk_copy set, and saving clears it. This flag, not the
    // presence of a buffer, tells whether a tile was saved.
    EXPECT_FALSE(map_entry(&r->saved_grid, 0, 0)->offset & tile_no_disk_copy);
    EXPECT_EQ(pixel(&r->saved_grid, 0, 0), first);
}

TEST_F(picture_undo_records, SavingWithoutARecordIsReported) {
    picture* p = make_picture(120, 120);
    undo_save_tile(p, 0, 0, true);
    EXPECT_TRUE(alerted("UndoCode: undo stack empty"));
    // A picture without undo gets no record and no message.
    alert_log_clear();
    // Here begin returns false as its normal answer, and callers may go on to save tiles without
    // testing for it.
    p->no_undo = 1;
    EXPECT_FALSE(begin_canvas_undo(p, 0, 1));
    undo_save_tile(p, 0, 0, true);
    EXPECT_TRUE(alert_log().empty());
}

TEST_F(picture_undo_records, UnusedGridTilesGoBackWhenTheNextRecordBegins) {
    picture* p = make_picture(1200, 1200);  // 100 tiles
    ASSERT_TRUE(begin_canvas_undo(p, 0, 1));
    undo_record* r = newest_undo_record(p);
    // Beginning a record binds a grid tile for every canvas tile, 10 x 10 here, before anything is
    // saved.
    EXPECT_EQ(held_entries(r->saved_grid), 100);
    undo_save_tile(p, 0, 0, true);
    undo_save_tile(p, 5, 5, true);
    undo_save_tile(p, 9, 9, true);
    // Beginning the next record trims the one before: the 97 tiles never saved are given back and
    // the three saved ones stay.
    ASSERT_TRUE(begin_canvas_undo(p, 0, 2));
    EXPECT_EQ(held_entries(r->saved_grid), 3);
    EXPECT_EQ(count_map_tiles(&r->saved_grid), 3);  // sparse: counts what it holds
}

// The buffers a grid gives back are bound again by the next grid; whatever they were left
// holding, every tile the new record has not saved reads as zero.
TEST_F(picture_undo_records, AGridsUnsavedTilesReadAsZeroWhateverItsBuffersHeldBefore) {
    struct scribble_case {
        const char* name;
        bool marked_dirty;   // written as writers write, marking the buffer
        bool applied_first;  // the record was undone and redone before it was trimmed
    };
    const scribble_case cases[] = {
        {"left as bound", false, false},
        {"written and marked", true, false},
        {"unmarked after an undo and a redo", false, true},
    };
    for (const scribble_case& c : cases) {
        SCOPED_TRACE(c.name);
        picture* p = make_picture(1200, 1200);
        ASSERT_TRUE(begin_canvas_undo(p, 0, 1));
        undo_record* r = newest_undo_record(p);
        // Tile 0 alone is saved, so the loop below starts at entry 1 and scribbles on unsaved
        // tiles only.
        undo_save_tile(p, 0, 0, true);
        if (c.applied_first) {
            // Applying a record exchanges its tiles with the canvas, so the second call puts both
            // back as they were.
            apply_undo_record(r);
            apply_undo_record(r);
        }
        if (c.marked_dirty || c.applied_first) {
            for (int32_t i = 1; i < r->saved_grid.across * r->saved_grid.down; ++i) {
                Handle h = r->saved_grid.entries[i].buffer;
                if (!h) continue;
                std::fill_n(tile_data(h), tile_pixels, 0x00C0FFEEu);
                // In the third case the pixels change without the mark, so a grid that clears only
                // buffers marked dirty would show the old colour.
                if (c.marked_dirty) mark_tile_dirty(h);
            }
        }
        // Trims the first record's grid and binds a new one, which can pick up the buffers just
        // scribbled on.
        ASSERT_TRUE(begin_canvas_undo(p, 0, 2));
        tile_map& grid = newest_undo_record(p)->saved_grid;
        int32_t nonzero = 0;
        for (int32_t i = 0; i < grid.across * grid.down; ++i) {
            Handle h = grid.entries[i].buffer;
            if (h) nonzero += int32_t(std::count_if(tile_data(h), tile_data(h) + tile_pixels,
                                                    [](uint32_t v) { return v != 0; }));
        }
        EXPECT_EQ(nonzero, 0);
        // Reads tile (5, 5) through the map as well, the way callers see it, whether or not it has
        // a buffer.
        EXPECT_EQ(pixel(&grid, 600, 600), 0u);
    }
}

TEST_F(picture_undo_records, BeginningFreesTheRedoList) {
    picture* p = make_picture(100, 100);
    ASSERT_TRUE(begin_canvas_undo(p, 0, 1));
    list_node* r = p->undo_list.next;
    // Puts the record on the redo list by hand, with no undo applied. It must leave the first list
    // before it enters the second, since both use the same links.
    list_remove(r);
    list_insert(&p->redo_list, r);
    int16_t free_before = undo_free_count();
    ASSERT_TRUE(begin_canvas_undo(p, 0, 2));
    EXPECT_TRUE(list_is_empty(&p->redo_list));
    EXPECT_EQ(undo_free_count(), free_before);  // one freed, one taken
}

TEST_F(picture_undo_records, ReclaimNeverTakesTheRecordBeingFilled) {
    picture* p = make_picture(240, 240);
    ASSERT_TRUE(begin_canvas_undo(p, 0, 1));
    AdvanceTicks(5);
    ASSERT_TRUE(begin_canvas_undo(p, 0, 2));
    undo_record* open = newest_undo_record(p);
    // The older record goes; the open one stays however often the tile manager asks.
    EXPECT_TRUE(undo_free_oldest());
    EXPECT_FALSE(undo_free_oldest());
    EXPECT_EQ(newest_undo_record(p), open);
    uint32_t v = 0x00ABCDEF;
    write_tile_row(&p->canvas, 0, 0, 1, &v);
    // The open record must still work after the reclaim, so one more tile is saved into it.
    undo_save_tile(p, 1, 1, true);
    EXPECT_FALSE(map_entry(&open->saved_grid, 1, 1)->offset & tile_no_disk_copy);
}

TEST_F(picture_undo_records, RectangleSavesEveryTileOfTheRectangle) {
    picture* p = make_picture(360, 360);
    ASSERT_NE(p, nullptr);
    uint32_t v = 0x00010203;
    write_tile_row(&p->canvas, 130, 130, 1, &v);
    // A Rect lists top, left, bottom, right. Rows 100 to 250 touch three tile rows and columns 100
    // to 130 two tile columns, so 6 of the grid's 9 entries are saved, among them tile (1, 1) with
    // the pixel written above.
    Rect r{100, 100, 250, 130};  // tile rows 0..2, columns 0..1
    ASSERT_TRUE(begin_canvas_undo_rect(p, &r, 1));
    undo_record* rec = newest_undo_record(p);
    int saved = 0;
    for (int32_t i = 0; i < 9; ++i) saved += !(rec->saved_grid.entries[i].offset & tile_no_disk_copy);
    EXPECT_EQ(saved, 6);
    EXPECT_EQ(pixel(&rec->saved_grid, 130, 130), v);
}

TEST_F(picture_undo_records, CancelledRectangleSaveDropsTheRecord) {
    picture* p = make_picture(360, 360);
    // The probe reports a cancel as soon as it is asked. The call still returns true, but its
    // record is dropped and goes back to the pool.
    set_command_period_probe([] { return true; });
    Rect r{0, 0, 360, 360};
    EXPECT_TRUE(begin_canvas_undo_rect(p, &r, 1));
    // The probe and the abort state are not part of the picture, so they are reset here and do not
    // reach the next test.
    set_command_period_probe(nullptr);
    set_user_abort(0);
    EXPECT_TRUE(list_is_empty(&p->undo_list));
    EXPECT_EQ(undo_free_count(), undo_levels());
}

using picture_undo_records_paged = SmallMemoryTilesTest;

TEST_F(picture_undo_records_paged, UndoOfAPagedPictureRestoresIt) {
    // 20 x 20 tiles of 120 x 120 pixels at four bytes each take about 23 MB, so tiles have to page
    // while the picture is filled.
    picture* p = make_picture(2400, 2400);  // larger than the pool
    ASSERT_TRUE(scratch_is_open());
    current_picture = p;
    std::vector<uint32_t> line(2400);
    for (int16_t y = 0; y < 2400; ++y) {
        // The top byte is cleared because a canvas record exchanges only colours, and the checks
        // below compare whole pixels.
        for (int16_t x = 0; x < 2400; ++x) line[size_t(x)] = pattern(x, y) & 0x00FFFFFF;
        write_tile_row(&p->canvas, y, 0, 2400, line.data());
    }
    // A command over a band of 3 x 20 tiles, saved as it goes.
    ASSERT_TRUE(begin_canvas_undo(p, 0, 9));
    std::fill(line.begin(), line.end(), 0x00FFFFFF);
    // Rows 1000 to 1299 lie in tile rows 8 to 10. Each tile is saved again for every row, and its
    // first copy has to survive even if it was paged out in between.
    for (int16_t y = 1000; y < 1300; ++y) {
        for (int32_t c = 0; c < 20; ++c) undo_save_tile(p, c, y / 120, true);
        write_tile_row(&p->canvas, y, 0, 2400, line.data());
    }
    apply_undo(false);
    // Starts in tile row 7 and ends in tile row 11, so the untouched rows on both sides of the
    // band are checked too.
    for (int16_t y = 900; y < 1400; y += 3) {
        read_tile_row(&p->canvas, y, 0, 2400, line.data());
        for (int16_t x = 0; x < 2400; ++x) ASSERT_EQ(line[size_t(x)], pattern(x, y) & 0x00FFFFFF) << x << "," << y;
    }
    apply_redo();
    // Row 1299 is the last one the command wrote, in the last tile row it saved.
    read_tile_row(&p->canvas, 1299, 0, 2400, line.data());
    for (uint32_t v : line) ASSERT_EQ(v, 0x00FFFFFFu);
}

}  // namespace
