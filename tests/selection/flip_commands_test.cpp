// Flip horizontal and vertical through menu 168 and their script commands: rectangle
// selections (mask bytes stay), floating images with mask and outlines, frisket selections
// floated first, records, undo and cancel.
#include <gtest/gtest.h>

#include "floater/layer_walks.h"
#include "selection/flip_commands.h"
#include "selection/floating.h"
#include "selection/frisket.h"
#include "selection/selection_document_fixture.h"

namespace {

using namespace selection_test;
using flips = selection_document_fixture;

TEST_F(flips, HorizontalTwiceGivesBackThePictureAndNoMaskByteMoves) {
    picture* p = open(9, 5);
    test_support::select_rect(p, Rect{1, 2, 4, 7});
    const pixels before = canvas_of(p);
    start_recording();
    do_menu_command(pack_menu_choice(168, 4), 0);
    EXPECT_EQ(recorded_text(), "flip_horizontal\n");
    const pixels once = canvas_of(p);
    for (int16_t y = 0; y < 5; ++y)
        for (int16_t x = 0; x < 9; ++x) {
            const size_t i = size_t(y) * 9 + size_t(x);
            const bool in = y >= 1 && y < 4 && x >= 2 && x < 7;
            // Inside the rectangle, columns 2 to 6, a pixel takes its colour from column 8 - x, so
            // 2 and 6 change places and 4 stays. The mask byte is still expected from the pixel's
            // own place.
            const int16_t from = in ? int16_t(2 + 6 - x) : x;
            const uint32_t want = (before[size_t(y) * 9 + size_t(from)] & 0xFFFFFFu) | (before[i] & 0xFF000000u);
            EXPECT_EQ(once[i], want) << x << "," << y;
        }
    ASSERT_NE(newest_undo_record(p), nullptr);
    EXPECT_EQ(newest_undo_record(p)->command_id, 46);
    // The second flip is a step of its own, so the one undo below goes back to the picture flipped
    // once and not to the first one.
    do_menu_command(pack_menu_choice(168, 4), 0);
    EXPECT_EQ(canvas_of(p), before);
    apply_undo(false);
    EXPECT_EQ(canvas_of(p), once);
}

TEST_F(flips, VerticalOnAnOddRowCountKeepsTheMiddleRow) {
    picture* p = open(4, 5);
    const pixels before = canvas_of(p);
    start_recording();
    play("flip_vertical\n");
    EXPECT_EQ(recorded_text(), "flip_vertical\n");
    const pixels after = canvas_of(p);
    for (int16_t y = 0; y < 5; ++y)
        for (int16_t x = 0; x < 4; ++x) {
            // Row y takes the colours of row 4 - y, and row 2 maps to itself. With nothing
            // selected the whole picture is flipped, again without its mask bytes.
            const size_t i = size_t(y) * 4 + size_t(x), from = size_t(4 - y) * 4 + size_t(x);
            EXPECT_EQ(after[i], (before[from] & 0xFFFFFFu) | (before[i] & 0xFF000000u));
        }
    EXPECT_EQ(newest_undo_record(p)->command_id, 45);
}

TEST_F(flips, AFloatingImageFlipsWithItsMaskAndOutlines) {
    picture* p = open(12, 8);
    test_support::select_rect(p, Rect{0, 0, 4, 6});
    ASSERT_TRUE(float_selection_pixels(p, true, true));
    cruiser* c = p->current_cruiser;
    ASSERT_NE(c, nullptr);
    picture* f = as_picture(c);
    ASSERT_EQ(f->width, 6);
    std::vector<uint32_t> row(6);
    // The mask byte is x times 40, at most 200, and the colour is x, so each pixel shows where it
    // came from. Unlike the picture's own mask, a floating image's mask has to travel with its
    // pixels.
    for (int16_t x = 0; x < 6; ++x) row[size_t(x)] = (uint32_t(x * 40) << 24) | uint32_t(x);
    write_tile_row(&f->canvas, 0, 0, 6, row.data());
    // An outline frisket from x 1 to 2, mirrored about the floater's middle (3) to 4..5.
    selection_test::append(&f->frisket_list, selection_test::rectangle(1, 0, 2, 2));
    start_recording();
    flip_horizontal_command();
    EXPECT_EQ(recorded_text(), "flip_horizontal\n");
    read_tile_row(&f->canvas, 0, 0, 6, row.data());
    for (int16_t x = 0; x < 6; ++x) EXPECT_EQ(row[size_t(x)], (uint32_t((5 - x) * 40) << 24) | uint32_t(5 - x));
    frisket* outline = as_frisket(f->frisket_list.prev);
    // The floater is 6 wide, so an edge at x goes to 6 - x and the two edges change roles: right 2
    // becomes left 4, and left 1 becomes right 5. Bounds are in 16.16 fixed point.
    EXPECT_EQ(outline->bounds.left, 4 << 16);
    EXPECT_EQ(outline->bounds.right, 5 << 16);
}

TEST_F(flips, ACancelLeavesThePictureAsItWas) {
    picture* p = open(6, 6);
    const pixels before = canvas_of(p);
    // The probe reports a cancel each time it is asked. It is taken away again right after the
    // command, since it would go on cancelling whatever runs later.
    set_command_period_probe([] { return true; });
    do_menu_command(pack_menu_choice(168, 5), 0);
    set_command_period_probe(nullptr);
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_EQ(newest_undo_record(p), nullptr);
}

}  // namespace
