/*
 * Paints small hand-built dab masks through the pen stores onto a white picture of 200 rows by 250
 * columns, then reads the tiles back to see which pixels changed. The fixture selects a store, a
 * tile walker and a row kernel in the global kernel selection, and a test swaps the walker or
 * kernel before its dab when it needs another path. Positions are passed to the stores as row then
 * column, while expected pixels are listed as (x, y). Selections, colours, paper and alerts are
 * shared global state, so SetUp resets them and tests that change the paper put it back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "brush/kernels/kernel_selection.h"
#include "brush/kernels/paper_grain.h"
#include "brush/kernels/row_kernels.h"
#include "brush/stores/dab_stores.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "ui/alerts.h"
#include "ui/current_document.h"

namespace {

// Background of the whole canvas; painted() counts a pixel as painted only when its low 24 bits
// differ from this.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xFF0000;

// A dab mask record in the layout the dab builder makes (host order), from rows of
// (first column, coverage bytes) runs.
struct run_spec {
    // Column inside the dab, counted from the dab's left edge rather than from its centre.
    int16_t first;
    // One byte per pixel, so the vector's size is also the run's length.
    std::vector<uint8_t> coverage;
};

// Builds the record as a 26-byte header, a table of rows + 1 six-byte entries (32-bit offset,
// 16-bit run count), then the runs. `runs` needs an entry for each row, empty ones included. For
// three_row_dab() the table ends at 50, row 0's run starts there and takes 8 bytes, row 2's starts
// at 58 and takes 10, and the total is 68. The caller owns the handle.
Handle make_mask(int16_t rows, int16_t columns, int16_t centre_row, int16_t centre_column,
                 const std::vector<std::vector<run_spec>>& runs) {
    std::vector<uint8_t> rec(26 + size_t(rows + 1) * 6, 0);
    auto put16 = [&](size_t at, int16_t v) { std::memcpy(&rec[at], &v, 2); };
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&rec[at], &v, 4); };
    put16(0, rows);
    put16(2, columns);
    put16(4, centre_row);
    put16(6, centre_column);
    for (int r = 0; r < rows; ++r) {
        const auto& row = runs[size_t(r)];
        // Offsets count from the start of the record. The current size is where this row's first
        // run will be appended, so it must be taken before the loop below grows the record.
        put32(26 + size_t(r) * 6, row.empty() ? 0 : uint32_t(rec.size()));
        put16(26 + size_t(r) * 6 + 4, int16_t(row.size()));
        for (const run_spec& run : row) {
            size_t at = rec.size();
            int16_t len = int16_t(run.coverage.size());
            // Run size with its 6-byte head, rounded up to even: 2 coverage bytes give 8, 3 give
            // 10 with one zero byte of padding.
            int16_t bytes = int16_t((6 + len + 1) & ~1);
            rec.resize(at + size_t(bytes), 0);
            put16(at, bytes);
            put16(at + 2, run.first);
            put16(at + 4, len);
            std::memcpy(&rec[at + 6], run.coverage.data(), run.coverage.size());
        }
    }
    // The extra last entry holds the end of the run data, which is the size of the record.
    put32(26 + size_t(rows) * 6, uint32_t(rec.size()));
    Handle h = NewHandle(Size(rec.size()));
    std::memcpy(*h, rec.data(), rec.size());
    return h;
}

class brush_stores : public ::testing::Test {
protected:
    void SetUp() override {
        SetMemoryBudget(size_t(64) << 20);
        ASSERT_TRUE(init_tile_manager());
        alerts_reset();
        // The resets come before the selections below, so that they cannot wipe what this fixture
        // chooses.
        reset_dab_stores();
        reset_paper_grain();
        reset_row_kernels();
        reset_brush_variant();
        current_colors().current_color = kRed;
        kernel_selection().current_dab_store = dab_store::pen_store;
        kernel_selection().current_tile_walker = tile_walker::paint_tile_runs;
        kernel_selection().current_row_kernel = row_flat;
        set_dab_strengths(0, 0x10000);
        pic = new_picture(200, 250);
        ASSERT_NE(pic, nullptr);
        std::vector<uint32_t> row(250, kWhite);
        for (int16_t y = 0; y < 200; ++y) write_tile_row(&pic->canvas, y, 0, 250, row.data());
        // Cleared after the white fill, so a later non-zero value can only come from the dab under
        // test.
        pic->modified = 0;
        current_picture = pic;
    }
    void TearDown() override {
        // Null when a test stopped before building its mask.
        if (mask) DisposeHandle(mask);
        current_picture = nullptr;
        // The picture's tiles go back while the tile manager is still running, hence free first
        // and shut down second.
        free_picture_record(pic);
        shutdown_tile_manager();
        SetMemoryBudget(size_t(1) << 30);
        kernel_selection() = kernel_selection_state{};
        current_colors() = current_colors_state{};
    }
    uint32_t px(int16_t x, int16_t y) {
        uint32_t v = 0;
        read_tile_row(&pic->canvas, y, x, 1, &v);
        // Drops the top byte, so the result compares directly with the 24-bit colour constants.
        return v & 0xFFFFFF;
    }
    // Every pixel that is not white, as (x, y) pairs.
    std::vector<std::pair<int, int>> painted() {
        // Filled row by row and left to right; the expected lists must use the same order, because
        // vectors compare element by element.
        std::vector<std::pair<int, int>> out;
        std::vector<uint32_t> row(250);
        for (int16_t y = 0; y < 200; ++y) {
            read_tile_row(&pic->canvas, y, 0, 250, row.data());
            for (int x = 0; x < 250; ++x)
                if ((row[size_t(x)] & 0xFFFFFF) != kWhite) out.emplace_back(x, y);
        }
        return out;
    }
    picture* pic = nullptr;
    Handle mask = nullptr;
};

// A 3 x 4 dab, centre (1, 1): row 0 one run of 2 at column 1, row 1 empty, row 2 the full row.
Handle three_row_dab() {
    return make_mask(3, 4, 1, 1, {{{1, {255, 255}}}, {}, {{0, {255, 255, 255, 255}}}});
}

// If the empty row were skipped without stepping down, the last run would land on y = 50 instead
// of 51.
TEST_F(brush_stores, empty_middle_row_still_moves_the_next_row_down) {
    mask = three_row_dab();
    pen_store(*mask, 50, 60, pic);  // top 49, left 59
    std::vector<std::pair<int, int>> want = {{60, 49}, {61, 49}, {59, 51}, {60, 51}, {61, 51}, {62, 51}};
    EXPECT_EQ(painted(), want);
    EXPECT_EQ(px(60, 49), kRed);
    EXPECT_EQ(pic->modified, 1);
}

// Tiles meet at 120 in both directions, so the dab falls into four: (119, 119) top left, (120,
// 119) top right, columns 118 and 119 of row 121 bottom left, columns 120 and 121 bottom right.
TEST_F(brush_stores, dab_across_a_tile_corner_paints_every_part_once) {
    mask = three_row_dab();
    pen_store(*mask, 120, 119, pic);  // top 119, left 118: rows 119 and 121, columns 118..121
    std::vector<std::pair<int, int>> want = {{119, 119}, {120, 119}, {118, 121}, {119, 121}, {120, 121}, {121, 121}};
    EXPECT_EQ(painted(), want);
}

TEST_F(brush_stores, clipped_at_the_picture_edges) {
    mask = three_row_dab();
    pen_store(*mask, 1, 0, pic);  // left -1: only the visible columns of rows 0 and 2
    std::vector<std::pair<int, int>> want = {{0, 0}, {1, 0}, {0, 2}, {1, 2}, {2, 2}};
    EXPECT_EQ(painted(), want);
    // The first dab's five pixels are still there. This one adds only (249, 198), since its middle
    // row is empty, which makes six.
    pen_store(*mask, 199, 249, pic);  // top 198, left 248: row 200 lies outside, column 250 too
    EXPECT_EQ(px(249, 198), kRed);
    EXPECT_EQ(painted().size(), 6u);
}

// The dab's exclusive right edge is 116 + 4 = 120, the first column of the next tile. Taking that
// edge as the last column would visit the right tile and fail.
TEST_F(brush_stores, right_edge_at_column_120_touches_only_the_left_tile) {
    mask = make_mask(1, 4, 0, 0, {{{0, {255, 255, 255, 255}}}});
    // Make the right-hand tile unloadable: a tile the store visits would stop the dab.
    tile_map_entry* right = map_entry(&pic->canvas, 1, 0);
    // The tile is released first, so that a visit would have to load it through the bad offset set
    // next.
    release_map_entry(right);
    right->offset = uint64_t(scratch_block_size) * 4000;
    pen_store(*mask, 10, 116, pic);  // columns 116..119
    EXPECT_EQ(px(116, 10), kRed);
    EXPECT_EQ(px(119, 10), kRed);
    EXPECT_FALSE(dab_stores().tile_failed);
    EXPECT_TRUE(alert_log().empty());
    // Put back before TearDown frees the picture, so the map no longer names a made-up block.
    right->offset = tile_no_disk_copy;
}

// A failure part way through keeps what was already painted: columns 118 and 119 stay red while
// the flag and the alert report the right tile.
TEST_F(brush_stores, unloadable_tile_stops_the_dab_with_the_message) {
    mask = make_mask(1, 4, 0, 0, {{{0, {255, 255, 255, 255}}}});
    tile_map_entry* right = map_entry(&pic->canvas, 1, 0);
    release_map_entry(right);
    right->offset = uint64_t(scratch_block_size) * 4000;
    pen_store(*mask, 10, 118, pic);  // columns 118..121: the left tile first
    EXPECT_EQ(px(118, 10), kRed);
    EXPECT_EQ(px(119, 10), kRed);
    EXPECT_TRUE(dab_stores().tile_failed);
    bool seen = false;
    for (const alert_record& a : alert_log()) seen |= a.text == "PenStore: Tile pointer is null";
    EXPECT_TRUE(seen);
    right->offset = tile_no_disk_copy;
}

TEST_F(brush_stores, dab_outside_changes_nothing_not_even_modified) {
    mask = three_row_dab();
    // The last two end exactly at row 0 and at column 0 (bottom and right are exclusive).
    const int16_t points[][2] = {{-5, 10}, {10, -5}, {200 + 1, 10}, {10, 250 + 1}, {-2, 10}, {10, -3}};
    // The mask has centre (1, 1), so row -2 covers rows -3 to -1 and column -3 covers columns -4
    // to -1, while row 201 starts at 200 and column 251 at 250, each just past the picture.
    for (const auto& p : points) pen_store(*mask, p[0], p[1], pic);
    EXPECT_TRUE(painted().empty());
    EXPECT_EQ(pic->modified, 0);
}

TEST_F(brush_stores, grain_walker_reads_the_paper_from_the_grain_position) {
    // A 4 x 4 paper whose grain byte is 16 x row + column; the grain-only kernel paints
    // where (grain x O16447 + 64) >> 7 moves the channel.
    static uint8_t paper[16];
    for (int i = 0; i < 16; ++i) paper[i] = uint8_t(16 * (i / 4) + i % 4);
    paper_grain& g = current_paper_grain();
    g = paper_grain{4, 4, 4, paper, 1, 2};
    kernel_selection().current_tile_walker = tile_walker::paint_tile_runs_grain;
    // Stores the grain byte itself as the pixel, so each result names the paper byte that was
    // read: 33 is 16 x 2 + 1, row 2 column 1.
    kernel_selection().current_row_kernel = [](uint32_t* d, const uint8_t*, const uint8_t* grain, const uint32_t*,
                                               int32_t n) {
        for (int i = 0; i < n; ++i) d[i] = grain[i];
    };
    mask = make_mask(1, 4, 0, 0, {{{0, {255, 255, 255, 255}}}});
    pen_store(*mask, 5, 3, pic);  // row 5 + 1 = 6 -> grain row 2; columns 3..6 + 2 -> 1, 2, 3, 0
    EXPECT_EQ(px(3, 5), 33u);
    EXPECT_EQ(px(4, 5), 34u);
    EXPECT_EQ(px(5, 5), 35u);
    EXPECT_EQ(px(6, 5), 32u);
    reset_paper_grain();
}

TEST_F(brush_stores, wet_store_paints_the_wet_layer_with_the_canvas_beside_it) {
    mask = make_mask(1, 2, 0, 0, {{{0, {255, 255}}}});
    kernel_selection().current_dab_store = dab_store::pen_store_wet;
    kernel_selection().current_tile_walker = tile_walker::paint_tile_runs_wet;
    // The wet kernels get the canvas row as their source; this one stores it plus one.
    kernel_selection().current_row_kernel = [](uint32_t* d, const uint8_t*, const uint8_t* grain, const uint32_t* s,
                                               int32_t n) {
        for (int i = 0; i < n; ++i) d[i] = s[i] + (grain ? grain[i] : 0);
    };
    // The mask and kernels are ready here, so the missing wet layer is what makes this call leave
    // the picture alone.
    pen_store_wet(*mask, 7, 9, pic);  // no wet layer switched on: nothing
    EXPECT_EQ(pic->modified, 0);
    ASSERT_TRUE(init_tile_map(&pic->wet_layer, pic, 250, 200, 0));
    pic->wet_paint_on = 1;
    current_method().post_diffuse = 0;
    pen_store_wet(*mask, 7, 9, pic);
    uint32_t wet[3] = {};
    read_tile_row(&pic->wet_layer, 7, 9, 3, wet);
    // Compared as a whole word, because adding a non-zero grain to 0xFFFFFF carries into the top
    // byte that px() would drop.
    EXPECT_EQ(wet[0], kWhite + kFlatGrain);
    EXPECT_EQ(wet[1], kWhite + kFlatGrain);
    EXPECT_EQ(wet[2], 0u);  // the rest of a fresh wet tile is cleared
    EXPECT_TRUE(painted().empty());  // the canvas is only read
    EXPECT_EQ(row_kernels().wet_state, 2u);
    EXPECT_EQ(pic->modified, 1);
}


TEST_F(brush_stores, undo_after_a_wet_dab_restores_the_wet_layer_and_leaves_the_canvas) {
    mask = make_mask(1, 2, 0, 0, {{{0, {255, 255}}}});
    kernel_selection().current_dab_store = dab_store::pen_store_wet;
    kernel_selection().current_tile_walker = tile_walker::paint_tile_runs_wet;
    kernel_selection().current_row_kernel = [](uint32_t* d, const uint8_t*, const uint8_t*, const uint32_t*,
                                               int32_t n) {
        for (int i = 0; i < n; ++i) d[i] = 0x80123456;
    };
    ASSERT_TRUE(init_tile_map(&pic->wet_layer, pic, 250, 200, 0));
    pic->wet_paint_on = 1;
    dab_stores().undo_switch = 1;
    // Undo has to be opened before the dab, while the wet tile still holds its old contents.
    ASSERT_TRUE(begin_canvas_undo(pic, 0, 1));
    pen_store_wet(*mask, 7, 9, pic);
    uint32_t wet[2] = {};
    read_tile_row(&pic->wet_layer, 7, 9, 2, wet);
    // Proves the dab landed; without it the zero checks after the undo would pass even if nothing
    // had been painted.
    ASSERT_EQ(wet[0], 0x80123456u);
    apply_undo(false);
    read_tile_row(&pic->wet_layer, 7, 9, 2, wet);
    EXPECT_EQ(wet[0], 0u);  // the fresh wet tile as it was before the dab
    EXPECT_EQ(wet[1], 0u);
    // The restored wet pixels are zero, which is not white, so painted() would list them had they
    // been written to the canvas.
    EXPECT_TRUE(painted().empty());  // the canvas never took the wet tile's pixels
    EXPECT_EQ(px(7, 9), kWhite);
}

}  // namespace
