// Select by Colour through Edit menu item 17: presses in the document sample, the mask shows the
// selection at once, OK traces it into a group of outlines, Cancel puts the mask back; the range
// bars' positions, percentages and zones.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "selection/color_range.h"
#include "selection/color_range_select.h"
#include "selection/frisket.h"
#include "selection/selection_document_fixture.h"
#include "selection/selection_setup.h"
#include "selection/window_presses.h"
#include "ui/current_document.h"

namespace {

using namespace selection_test;

// Pink is 10 above red in green and in blue, near enough to look alike but a separate colour to
// the range: a press on red alone leaves it out, and a shift press on it brings it in.
constexpr uint32_t red = 0xFFC83232u, blue = 0xFF3232C8u, pink = 0xFFC83C3Cu;

class color_range_select : public selection_document_fixture {
protected:
    // The setup is reset before the tables are built, so that each test starts from the same range
    // whatever the one before it sampled.
    void SetUp() override {
        selection_document_fixture::SetUp();
        reset_selection_setup();
        init_color_range_tables();
    }
    void TearDown() override {
        reset_selection_setup();
        selection_document_fixture::TearDown();
    }
    // Builds the picture from text rows: 'r' is red, 'p' is pink and every other character is
    // blue.
    picture* drawn(const std::vector<std::string>& rows) {
        return open_drawn(rows, [](char c) { return c == 'r' ? red : c == 'p' ? pink : blue; });
    }
    // The dialog is modal, so a test queues its steps first and then gives the menu command, which
    // runs them in the order they were queued and returns once the dialog has closed.
    static void then(std::function<void()> f) { dialogs::queue_modal_idle_action(std::move(f)); }
    // The coordinates are captured by value because the step runs after this function has
    // returned. The pixel is turned into a global point only then, from the picture that is
    // current at that moment.
    static void press_pixel(int16_t x, int16_t y, uint16_t modifiers = 0) {
        then([=] {
            const Point g = global_point(current_picture->port, at_pixel(x, y));
            ui_test::press(g, modifiers);
            ui_test::release(g, modifiers);
        });
    }
    static void answer(bool ok) {
        then([ok] { ui_test::special_key(ok ? host::kQtKeyReturn : host::kQtKeyEscape); });
    }
    static void select_by_colour() { do_menu_command(pack_menu_choice(187, 17), 0); }
};

// A ring three pixels thick with a hole, and a block apart: a press whose four neighbours
// share its colour samples that colour alone.
const std::vector<std::string> picture_rows = {
    "..............",
    ".rrrrrrrrr....",
    ".rrrrrrrrr.rrr",
    ".rrrrrrrrr.rrr",
    ".rrr...rrr.rrr",
    ".rrr...rrr....",
    ".rrrrrrrrr....",
    ".rrrrrrrrr....",
    ".rrrrrrrrr....",
};

// Turns the drawing into the text expected from selected_text(): 's' for a red pixel with left <=
// x < right, '.' for the rest, pink included. With block false the columns from 10 on are dropped,
// which removes the separate block at columns 11 to 13.
std::string as_mask(std::vector<std::string> rows, int16_t left = 0, int16_t right = 99, bool block = true) {
    std::string out;
    for (const std::string& r : rows) {
        for (size_t x = 0; x < r.size(); ++x) {
            const bool in = r[x] == 'r' && int16_t(x) >= left && int16_t(x) < right && (block || x < 10);
            out += in ? 's' : '.';
        }
        out += '\n';
    }
    return out;
}

TEST_F(color_range_select, AClickSelectsTheConnectedAreaAndOkMakesOneGroup) {
    picture* p = drawn(picture_rows);
    std::string preview;
    uint8_t display_mode = 0;
    press_pixel(2, 2);
    // This step is queued between the press and OK, so it reads the mask while the dialog is still
    // open and no outline has been traced yet.
    then([&] {
        preview = selected_text(p);
        display_mode = p->frisket_display_mode;
    });
    answer(true);
    start_recording();
    select_by_colour();
    EXPECT_EQ(preview, as_mask(picture_rows, 0, 99, false));
    EXPECT_EQ(display_mode, 1);
    ASSERT_FALSE(list_is_empty(&p->frisket_list));
    // The previous link of the list head is the last entry, here the group that OK has just added.
    frisket* g = as_frisket(p->frisket_list.prev);
    ASSERT_TRUE(g->is_group);
    EXPECT_EQ(list_count(&g->children), 2u) << "the ring and its hole";
    EXPECT_EQ(selected_text(p), preview) << "rendered from the friskets, byte for byte";
    EXPECT_EQ(p->frisket_display_mode, 2);
    EXPECT_EQ(p->frisket_draw_mode, 2);
    EXPECT_NE(recorded_text().find("frisket_selection"), std::string::npos);
    ASSERT_NE(newest_undo_record(p), nullptr);
    EXPECT_EQ(newest_undo_record(p)->command_id, 252);
    apply_undo(false);
    EXPECT_TRUE(list_is_empty(&p->frisket_list));
}

TEST_F(color_range_select, WithARectangleEveryPassingPixelInsideIsSelected) {
    picture* p = drawn(picture_rows);
    // Rect is top, left, bottom, right, so this is columns 8 to 13 of all nine rows. The press
    // falls in the block, yet columns 8 and 9 of the ring are expected too, although blue column
    // 10 parts them: inside a rectangle no connection is needed.
    test_support::select_rect(p, Rect{0, 8, 9, 14});
    press_pixel(12, 3);
    answer(true);
    select_by_colour();
    EXPECT_EQ(selected_text(p), as_mask(picture_rows, 8, 14));
}

TEST_F(color_range_select, CancelPutsTheMaskBackAndLeavesNoStep) {
    picture* p = drawn(picture_rows);
    // The whole canvas is compared, mask bytes included, since the preview writes the selection
    // into them while the dialog is open.
    const pixels before = canvas_of(p);
    press_pixel(2, 2);
    answer(false);
    select_by_colour();
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_EQ(p->frisket_display_mode, 0);
    EXPECT_EQ(p->frisket_draw_mode, 0);
    EXPECT_TRUE(list_is_empty(&p->frisket_list));
    EXPECT_EQ(newest_undo_record(p), nullptr);
}

TEST_F(color_range_select, AShiftClickWidensTheRangeAndFillsFromTheLastSeed) {
    picture* p = drawn({"rrrppp....", "rrrppp..pp", "..........", "........rr"});
    std::string first;
    press_pixel(0, 0);
    then([&] { first = selected_text(p); });
    // The pink at (4, 0) widens the range, but the fill still spreads from (0, 0). The pink pair
    // at columns 8 and 9 of row 1 and the red pair in the last row are in range but not connected,
    // so they stay out.
    press_pixel(4, 0, shiftKey);
    answer(true);
    select_by_colour();
    EXPECT_EQ(first, "sss.......\nsss.......\n..........\n..........\n");
    EXPECT_EQ(selected_text(p), "ssssss....\nssssss....\n..........\n..........\n") << "filled from (0, 0), not (4, 0)";
}

TEST_F(color_range_select, BarsMapPositionsValuesPercentagesAndZones) {
    range_bar b;
    b.width = 231;
    b.low = 0;
    b.high = 230;
    // Positions 0 to 230 stand for values 0 to 255 and fractions are cut off: 115 x 255 / 230 =
    // 127.5 gives 127, and back 128 x 230 / 255 = 115.4 gives 115. The percentage of position 1,
    // 0.43, becomes 0.
    EXPECT_EQ(range_value_of(b, 230), 255);
    EXPECT_EQ(range_value_of(b, 115), 127);
    EXPECT_EQ(range_position_of(b, 128), 115);
    EXPECT_EQ(range_percent_of(b, 230), 100);
    EXPECT_EQ(range_percent_of(b, 115), 50);
    EXPECT_EQ(range_percent_of(b, 1), 0);
    // Between 30 and 90 the span of 60 is cut in thirds: 49 still takes the low end, 50 begins the
    // move zone and 70 the high end. Wrapped with wrapping not allowed, the two ends meet in the
    // middle, at 60.
    struct {
        int16_t low, high;
        uint8_t wrapped, wrap_allowed;
        int16_t x;
        range_zone zone;
    } cases[] = {
        {30, 90, 0, 0, 49, zone_low},   {30, 90, 0, 0, 50, zone_move}, {30, 90, 0, 0, 70, zone_high},
        {30, 90, 1, 0, 59, zone_low},   {30, 90, 1, 0, 60, zone_high}, {30, 90, 1, 1, 200, zone_move},
        {30, 90, 1, 1, 100, zone_high}, {30, 90, 1, 1, 5, zone_low},   {60, 200, 1, 1, 10, zone_move},
    };
    for (const auto& c : cases) {
        b.low = c.low;
        b.high = c.high;
        b.wrapped = c.wrapped;
        b.wrap_allowed = c.wrap_allowed;
        EXPECT_EQ(range_zone_at(b, c.x), c.zone) << c.low << " " << c.high << " " << int(c.wrapped) << " " << c.x;
    }
    // set_range_end() writes through these pointers. Position 230 means 255, which is held to the
    // high extent, 200; the second call asks for 0 and is held to the low extent, which the first
    // call has left at 200.
    int16_t low = 10, high = 200;
    b.low_extent = &low;
    b.high_extent = &high;
    set_range_end(&b, low_end, 230);
    EXPECT_EQ(low, 200) << "held to the high extent";
    set_range_end(&b, high_end, 0);
    EXPECT_EQ(high, 200) << "held to the low extent";
}

}  // namespace
