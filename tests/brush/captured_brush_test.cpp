/*
 * Turns a selected part of the picture into a brush image, samples that image, and packs it into a
 * resource and loads it back. Each test starts on a 40 by 40 white picture with a black square in
 * it. A test then either runs the capture command on the selection or puts bytes straight into the
 * shared capture state through set_image. The captured image and the dabs built from it outlive a
 * single test, so TearDown drops both.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "brush/brush_setup.h"
#include "brush/dabs/captured_brush.h"
#include "brush/dabs/dab_masks.h"
#include "brush/dabs/dab_set.h"
#include "brush/variant/brush_variant.h"
#include "commands_fixture.h"
#include "pen_fixture.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "shell/commands/menu_dispatch.h"
#include "support/selection_builders.h"

namespace {

using script_test::bytes;
using script_test::header;

constexpr Fixed kOne = 0x10000;

class captured_brush_test : public brush_script_fixture {
protected:
    void SetUp() override {
        brush_script_fixture::SetUp();
        brush_test::reset_brush();
        clear_captured_brush();
        ASSERT_TRUE(play_text("new width 40 height 40 resolution   72.00000 width_unit 2 height_unit 2 "
                              "resolution_unit 1 paper_color red 255 green 255 blue 255\n"));
        // Until this call `document` is still the harness's own small picture, and the rows
        // written below go to `document`.
        adopt_current_picture();
        // A black square at rows and columns 10 to 19 on white.
        std::vector<uint32_t> row(40, 0xFFFFFF);
        for (int16_t y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) row[size_t(x)] = (y >= 10 && y < 20 && x >= 10 && x < 20) ? 0 : 0xFFFFFF;
            write_tile_row(&document->canvas, y, 0, 40, row.data());
        }
        pen_block& pen = current_pen();
        pen.min_size = pen.max_size = 6 * kOne;
        pen.thinness = kOne;
        pen.brush_tip = 1;
    }
    void TearDown() override {
        clear_captured_brush();
        reset_dab_sets();
        brush_script_fixture::TearDown();
    }
    // The bytes run row by row, w to a row. Nothing here checks that w times h matches their
    // number, so the caller must keep the two in step.
    void set_image(int16_t w, int16_t h, std::vector<uint8_t> bytes_) {
        clear_captured_brush();
        captured_brush().captured_brush = NewHandle(Size(bytes_.size()));
        std::memcpy(*captured_brush().captured_brush, bytes_.data(), bytes_.size());
        captured_brush().captured_brush_width = w;
        captured_brush().captured_brush_height = h;
    }
};

TEST_F(captured_brush_test, the_brush_menu_captures_the_selection_and_records_it) {
    select_rect(Rect{10, 10, 20, 20});
    start_recording();
    do_menu_command((23 << 16) | 2, 0);
    const captured_brush_state& c = captured_brush();
    ASSERT_NE(c.captured_brush, nullptr);
    EXPECT_EQ(c.captured_brush_width, 10);
    EXPECT_EQ(c.captured_brush_height, 10);
    // The selection covers exactly the black square, so each of the 10 x 10 bytes is 255: black is
    // stored as full coverage and not as a grey level of 0.
    for (int k = 0; k < 100; ++k) ASSERT_EQ(uint8_t((*c.captured_brush)[k]), 255) << k;
    EXPECT_EQ(current_pen().pen_flags & (pen_captured_dab | pen_bristle_dab | pen_single_pixel), pen_captured_dab);
    // The dab was built from it: full inside its square.
    ASSERT_NE(dab_sets().dab_set, nullptr);
    const char* mask = *dab_sets().dab_set[0]->masks[0];
    const dab_mask_header h = dab_mask_header_of(mask);
    EXPECT_EQ(h.covered, uint32_t(h.rows) * h.columns);
    const bytes got = recorded();
    // The record is its eight-byte header alone. It carries no pixels, so a replay has to capture
    // from the selection it finds.
    EXPECT_EQ(got, header(124, 0, 8));
    EXPECT_EQ(print(got), "capture_brush\n");
}

// The one-pixel image of value 7 is a marker: if either call captured anything, its size or value
// would change. The first call has no selection, the second a floating one.
TEST_F(captured_brush_test, nothing_happens_without_a_plain_selection) {
    set_image(1, 1, {7});
    start_recording();
    document->node.selected = 0;
    do_capture_brush();
    test_support::float_rect(document, Rect{10, 10, 20, 20});
    do_capture_brush();
    EXPECT_EQ(captured_brush().captured_brush_width, 1);
    EXPECT_EQ(uint8_t(**captured_brush().captured_brush), 7);
    EXPECT_TRUE(recorded().empty());
}

TEST_F(captured_brush_test, sampling_is_bilinear_between_pixel_centres) {
    set_image(2, 2, {0, 100, 200, 40});
    // Pixel centres lie at halves, so (1, 1) is midway between all four: (0 + 100 + 200 + 40) / 4
    // = 85.
    EXPECT_EQ(sample_captured_brush(kOne, kOne), 85);            // the mean of the four
    EXPECT_EQ(sample_captured_brush(kOne / 2, kOne / 2), 0);     // on the first centre
    EXPECT_EQ(sample_captured_brush(5 * kOne, kOne / 2), 99);    // held just inside the last pair
    // A capture one pixel wide samples its one column.
    set_image(1, 2, {10, 30});
    EXPECT_EQ(sample_captured_brush(kOne / 2, kOne), 20);
    clear_captured_brush();
    EXPECT_EQ(sample_captured_brush(kOne, kOne), 0);
}

TEST_F(captured_brush_test, the_stored_image_round_trips_and_bad_ones_load_nothing) {
    set_image(3, 2, {1, 2, 3, 4, 5, 6});
    Handle packed = pack_captured_brush();
    ASSERT_NE(packed, nullptr);
    // A 20-byte header comes before the 3 x 2 = 6 pixel bytes.
    ASSERT_EQ(GetHandleSize(packed), 26);
    const int16_t saved = CurResFile();
    UseResFile(library);
    AddResource(packed, 0x50504943, 5, nullptr);
    ASSERT_EQ(ResError(), noErr);
    // Empty, and rows x columns past the data.
    Handle empty = NewHandleClear(20);
    AddResource(empty, 0x50504943, 6, nullptr);
    Handle short_one = NewHandleClear(22);
    const int16_t rows = 3, columns = 3;
    // The header starts with the row count, then the column count. This one claims 9 pixels, but
    // only 2 bytes follow its 20.
    std::memcpy(*short_one, &rows, 2);
    std::memcpy(*short_one + 2, &columns, 2);
    AddResource(short_one, 0x50504943, 7, nullptr);
    UseResFile(saved);
    brush_setup().variant_library = library;

    clear_captured_brush();
    load_captured_brush(5);
    ASSERT_NE(captured_brush().captured_brush, nullptr);
    EXPECT_EQ(captured_brush().captured_brush_width, 3);
    EXPECT_EQ(captured_brush().captured_brush_height, 2);
    EXPECT_EQ(std::memcmp(*captured_brush().captured_brush, "\1\2\3\4\5\6", 6), 0);
    // Resource 8 was never added, so a missing resource is tried along with the empty and the
    // short one. Clearing first makes a null handle show that the load itself stored nothing.
    for (int16_t id : {6, 7, 8}) {
        clear_captured_brush();
        load_captured_brush(id);
        EXPECT_EQ(captured_brush().captured_brush, nullptr) << id;
    }
    brush_setup().variant_library = 0;
}

}  // namespace
