// Document picture buffers: construction, reset, release, fills and single-pixel reads.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "picture/display/document_pictures.h"
#include "tiles_fixture.h"

namespace {

class picture_docbuffers : public TilesTest {
protected:
    void SetUp() override {
        TilesTest::SetUp();
        reset_document_pictures();
    }
    // A picture filled with pattern(x, y).
    picture* patterned(int16_t height, int16_t width) {
        picture* p = make_picture(height, width);
        // One row buffer serves the whole picture: it is refilled for each y and copied into the
        // tiles by write_tile_row.
        std::vector<uint32_t> row(static_cast<size_t>(width));
        for (int16_t y = 0; y < height; ++y) {
            for (int16_t x = 0; x < width; ++x) row[size_t(x)] = pattern(x, y);
            write_tile_row(&p->canvas, y, 0, width, row.data());
        }
        return p;
    }
};

TEST_F(picture_docbuffers, PixelPositionsWrapOrClamp) {
    // The sides differ, so a mix-up of width and height would show in the wrapped positions.
    picture* p = patterned(130, 150);
    struct Case {
        uint8_t wrap;
        int16_t mode, offset, x, y, want_x, want_y;
    } cases[] = {
        {0, 0, 0, -1, -1, 0, 0},       {0, 0, 0, 200, 500, 149, 129},
        {1, 1, 0, -1, -1, 149, 129},   {1, 1, 0, 301, 131, 1, 1},
        {1, 2, 7, 3, 131, 146, 1},     {1, 2, 7, 3, -1, 10, 129},   // brick across: band 1, band -1
        {1, 3, 5, 151, 2, 1, 127},     {1, 3, 5, -2, 2, 148, 7},    // brick down
        {1, 4, 5, -2, 200, 0, 129},    // an unknown mode clamps
    };
    // In a brick mode the band number times the offset is taken from the other coordinate before
    // it wraps. With mode 2 and offset 7, y 131 is row 1 of band 1, so x becomes 3 - 7 = -4 and
    // wraps to 146. Row -1 lies in band -1, so x becomes 3 + 7 = 10. Mode 3 does the same with x
    // and y exchanged: x 151 is column 1 of band 1, and y 2 - 5 = -3 wraps to 127.
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.mode << " " << k.x << "," << k.y);
        p->wrap = k.wrap;
        p->wrap_mode = k.mode;
        p->wrap_offset = k.offset;
        EXPECT_EQ(get_picture_pixel(p, k.x, k.y), pattern(k.want_x, k.want_y));
    }
}

TEST_F(picture_docbuffers, WetReadsGiveAllOnesWhereThereIsNoPaint) {
    picture* p = patterned(130, 250);
    // The tile map takes width before height, the reverse of make_picture.
    ASSERT_TRUE(init_tile_map(&p->wet_layer, p, 250, 130, 1));
    uint32_t paint[2] = {0x80112233, 0};
    write_tile_row(&p->wet_layer, 10, 130, 2, paint);
    // While this flag is set, get_picture_pixel reads the wet layer in place of the canvas.
    document_pictures().read_wet_pixels = 1;
    EXPECT_EQ(get_picture_pixel(p, 130, 10), 0x80112233u);
    EXPECT_EQ(get_picture_pixel(p, 131, 10), 0xFFFFFFFFu);  // a zero pixel
    EXPECT_EQ(get_picture_pixel(p, 5, 5), 0xFFFFFFFFu);     // a tile never painted
    document_pictures().read_wet_pixels = 0;
    EXPECT_EQ(get_picture_pixel(p, 130, 10), pattern(130, 10));
    dispose_tile_map(&p->wet_layer);
}

TEST_F(picture_docbuffers, FillKeepsMaskBytesUnlessWholePixels) {
    picture* p = make_picture(20, 20);
    std::vector<uint32_t> row(20, 0x7F000000);
    for (int16_t y = 0; y < 20; ++y) write_tile_row(&p->canvas, y, 0, 20, row.data());
    // Rect fields run top, left, bottom, right, with the last two exclusive: rows 2 to 4 and
    // columns 3 to 7.
    Rect r{2, 3, 5, 8};
    // With the fourth argument false the colour's top byte 0xAA is dropped and each pixel keeps
    // its own 0x7F.
    EXPECT_EQ(fill_picture_rect(p, &r, 0xAA123456, false, true), 0);
    EXPECT_EQ(pixel(&p->canvas, 3, 2), 0x7F123456u);
    EXPECT_EQ(pixel(&p->canvas, 7, 4), 0x7F123456u);
    EXPECT_EQ(pixel(&p->canvas, 8, 4), 0x7F000000u);
    EXPECT_EQ(pixel(&p->canvas, 3, 5), 0x7F000000u);
    fill_picture_rect(p, &r, 0xAA123456, true, false);
    EXPECT_EQ(pixel(&p->canvas, 3, 2), 0xAA123456u);
    EXPECT_EQ(pixel(&p->canvas, 2, 2), 0x7F000000u);
}

// Releasing a picture that others still refer to only lowers the count from 3 to 2, so its fields
// remain readable. A null picture is accepted.
TEST_F(picture_docbuffers, ReleaseCountsReferences) {
    picture* p = make_picture(10, 10);
    p->ref_count = 3;
    free_picture_record(p);
    EXPECT_EQ(p->ref_count, 2);
    EXPECT_EQ(p->width, 10);
    free_picture_record(nullptr);
}

TEST_F(picture_docbuffers, NewDocumentPictureMakesItsRecords) {
    document_file_record file;
    const char* name = "a name that is longer than thirty-two characters";
    // The name is a length byte followed by its characters. All 48 go into the file record, but
    // the picture's node keeps the first 32.
    file.name[0] = uint8_t(std::strlen(name));
    std::memcpy(&file.name[1], name, file.name[0]);
    picture* p = new_document_picture(200, 300, &file);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->height, 200);
    EXPECT_EQ(p->width, 300);
    EXPECT_EQ(p->zoom, 0);
    // The view centre is in 16.16 fixed point: half the width 300 across, half the height 200
    // down.
    EXPECT_EQ(p->view.centre_x, 150 << 16);
    EXPECT_EQ(p->view.centre_y, 100 << 16);
    EXPECT_EQ(p->node.name[0], 32);
    EXPECT_EQ(std::memcmp(&p->node.name[1], name, 32), 0);
    ASSERT_NE(p->rulers, nullptr);
    ASSERT_NE(p->guides, nullptr);
    EXPECT_EQ(static_cast<rulers_record*>(p->rulers)->rulers_shown, 0);
    EXPECT_EQ(static_cast<rulers_record*>(p->rulers)->ruler_units, 2);
    EXPECT_TRUE(list_is_empty(&static_cast<guides_record*>(p->guides)->vertical_guides));
    // Tiles are 120 pixels wide, so 300 pixels need three, the last one partly used.
    EXPECT_EQ(p->canvas.across, 3);
    free_picture_record(p);

    // Budget minus free memory is what is in use now; adding 64 leaves just that many bytes free.
    SetMemoryBudget(GetMemoryBudget() - FreeMem() + 64);  // no room for a picture
    EXPECT_EQ(new_document_picture(200, 300, &file), nullptr);
}

TEST_F(picture_docbuffers, ResetKeepsLayersAtTheSameSize) {
    picture* p = patterned(130, 130);
    current_picture = p;
    ASSERT_TRUE(init_tile_map(&p->wet_layer, p, 130, 130, 1));
    p->wet_paint_on = 1;
    p->wet_holds_paint = 1;
    uint32_t paint = 0x80112233;
    write_tile_row(&p->wet_layer, 0, 0, 1, &paint);
    // The undo record has to be open and the tile saved before the canvas changes, since
    // get_undo_pixel_clamped returns the saved copy.
    ASSERT_TRUE(begin_canvas_undo(p, 0, 1));
    undo_save_tile(p, 0, 0, true);
    uint32_t changed = 0x01020304;
    write_tile_row(&p->canvas, 3, 4, 1, &changed);
    EXPECT_EQ(get_undo_pixel_clamped(p, 4, 3), pattern(4, 3));
    EXPECT_EQ(get_undo_pixel_clamped(p, -5, -5), pattern(0, 0));
    EXPECT_EQ(get_undo_pixel_clamped(p, 125, 125), 0u);  // a tile the record did not save
    group_cruiser* g = new_group_cruiser();
    ASSERT_NE(g, nullptr);
    list_insert(&p->node.children, &g->links);
    p->frisket_draw_mode = 1;

    // At an unchanged size the reset empties the undo list and the wet layer but keeps the child
    // layers and the frisket mode.
    EXPECT_EQ(reset_current_picture(130, 130, false), p);
    EXPECT_TRUE(list_is_empty(&p->undo_list));
    EXPECT_EQ(get_undo_pixel_clamped(p, 4, 3), 0u);
    EXPECT_EQ(p->wet_holds_paint, 0);
    EXPECT_EQ(pixel(&p->wet_layer, 0, 0), 0u);
    EXPECT_FALSE(list_is_empty(&p->node.children));
    EXPECT_EQ(p->frisket_draw_mode, 1);

    // A new size also drops the children and clears the frisket mode, and the canvas is laid out
    // again: 260 pixels across take three tiles where 130 took two.
    EXPECT_EQ(reset_current_picture(50, 260, false), p);
    EXPECT_TRUE(list_is_empty(&p->node.children));
    EXPECT_EQ(p->frisket_draw_mode, 0);
    EXPECT_EQ(p->height, 50);
    EXPECT_EQ(p->width, 260);
    EXPECT_EQ(p->canvas.across, 3);
    EXPECT_EQ(p->canvas.owner, p);
    EXPECT_EQ(pixel(&p->canvas, 4, 3), 0u);
    dispose_tile_map(&p->wet_layer);
    // The global must not go on pointing at this test's picture.
    current_picture = nullptr;
}

}  // namespace
