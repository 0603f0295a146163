// Grid paper: the snap of the overlay, the options dialog of the grid menu, the painting
// command from the esoterics menu and from scripts, its cancel, undo and record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "materials/grid_paper.h"
#include "materials/grid_paper_command.h"
#include "platform/dialogs/dialogs.h"
#include "platform/menus/menus.h"
#include "platform/qt/qt_host.h"
#include "script/text_args.h"
#include "floater/layer_tree_fixture.h"
#include "selection/selection_document_fixture.h"
#include "ui/display_flags.h"
#include "ui/alerts.h"

namespace {

using namespace selection_test;

// Checks two separate sets of grid settings, which share only their form: view_grid() drives the
// overlay and the snap, while paper_grid() belongs to the painting command. The fixture resets the
// settings before and after each test, since they outlive a document. Tests that open a dialog
// queue their keystrokes first and then send the menu command, which runs them while the dialog is
// up. Painting is judged pixel by pixel against a pattern worked out here from remainders, and the
// recorded script is compared as text.
constexpr uint32_t kLine = 0x8080FF, kWhite = 0xFFFFFF;
// Serves both as the text expected from a recording and as the script played back, so its padding
// and decimals must match the printer exactly. The first colour, 128 128 255, is kLine and the
// second is kWhite.
const std::string kDefaultRecord =
    "grid_paper kind 1 offset x    0.000 y    0.000 spacing x   12.000 y   12.000 thickness    1.000 units x 1 y 1 "
    "thickness 1\n"
    "grid_paper2 color red 128 green 128 blue 255 background_color red 255 green 255 blue 255\n";

class grid_paper : public selection_document_fixture {
protected:
    void SetUp() override {
        selection_document_fixture::SetUp();
        reset_grid_settings();
    }
    // Removes the command-period probe however the test ended, so that it cannot cancel commands
    // in a later test.
    void TearDown() override {
        set_command_period_probe(nullptr);
        reset_grid_settings();
        selection_document_fixture::TearDown();
    }
    // Builds a length-prefixed string: byte 0 holds the count, so the text must stay within 255
    // characters. It writes to the front window, so it has to run from a queued action while the
    // dialog is open.
    static void set_field(int16_t item, const char* text) {
        Str255 t{};
        t[0] = uint8_t(std::strlen(text));
        std::memcpy(t + 1, text, t[0]);
        set_item_text(FrontWindow(), item, t);
    }
    static std::string field(int16_t item) {
        Str255 t{};
        get_item_text(FrontWindow(), item, t);
        return std::string(reinterpret_cast<char*>(t + 1), t[0]);
    }
    // The default grid has lines one pixel wide at 11, 23, 35 ... across and down.
    static uint32_t default_grid(int x, int y) { return (x % 12 == 11 || y % 12 == 11) ? kLine : kWhite; }
};

// Kind 1 snaps both axes, 2 only x, 3 only y and 4 neither. The nearest multiple of the spacing
// wins: with 12, 17 is 1.42 steps and goes to 12, while 18.5 is 1.54 steps and goes to 24.
TEST_F(grid_paper, SnapPullsPointsOntoTheShownGridByKind) {
    EXPECT_EQ(display_flags().grid_snap, 1);  // snapping starts on; it waits for the grid
    display_flags().grid_shown = 1;
    struct Case {
        int16_t kind;
        double x, y;
        Fixed want_x, want_y;
    } cases[] = {
        {1, 17.0, 17.0, 12 << 16, 12 << 16},
        {1, 18.5, 5.0, 24 << 16, 0},
        {1, -5.0, 0.0, 0, 0},
        {1, -7.0, 0.0, -786431, 0},  // -12 x 65536 + 0.5, truncated toward zero
        {2, 17.0, 17.0, 12 << 16, Fixed(17.0 * 65536)},
        {3, 17.0, 17.0, Fixed(17.0 * 65536), 12 << 16},
        {4, 17.0, 18.5, Fixed(17.0 * 65536), Fixed(18.5 * 65536)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << k.kind << " at " << k.x << "," << k.y);
        view_grid().kind = k.kind;
        // Fixed holds 16 fraction bits, so a pixel position is scaled by 65536.
        Fixed x = Fixed(k.x * 65536), y = Fixed(k.y * 65536);
        snap_to_grid(&x, &y);
        EXPECT_EQ(x, k.want_x);
        EXPECT_EQ(y, k.want_y);
    }
    // Hidden, or snapping off, or no spacing: nothing moves.
    view_grid().kind = 1;
    Fixed x = 17 << 16, y = 17 << 16;
    display_flags().grid_shown = 0;
    snap_to_grid(&x, &y);
    EXPECT_EQ(x, 17 << 16);
    display_flags().grid_shown = 1;
    do_menu_command(pack_menu_choice(137, 2), 0);  // snap to grid: off
    EXPECT_EQ(display_flags().grid_snap, 0);
    snap_to_grid(&x, &y);
    EXPECT_EQ(x, 17 << 16);
    // The same item toggles snapping on again, leaving the zero spacing as the one reason for the
    // point to stay in the last check.
    do_menu_command(pack_menu_choice(137, 2), 0);
    view_grid().spacing_x = view_grid().spacing_y = 0.0f;
    snap_to_grid(&x, &y);
    EXPECT_EQ(x, 17 << 16);
}

TEST_F(grid_paper, TheGridMenuShowsTheGridAndItsOptionsEditTheOverlay) {
    // GetMHandle finds only menus in the menu list, so the menu is inserted before its item text
    // is read.
    InsertMenu(GetMenu(137), 0);
    picture* p = open(40, 30);
    do_menu_command(pack_menu_choice(137, 1), 0);
    EXPECT_EQ(display_flags().grid_shown, 1);
    Str255 text{};
    GetItem(GetMHandle(137), 1, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Hide Grid");

    // A spacing of 0.8 pixel keeps the dialog open with the range alert; 0.9 is taken.
    std::string shown;
    // Both actions are queued before the command because it returns only once the dialog closes:
    // the first enters the refused value, the second corrects it in the dialog still open.
    dialogs::queue_modal_idle_action([&] {
        shown = field(5);
        set_field(4, "0.8");
        ui_test::special_key(host::kQtKeyReturn);
    });
    dialogs::queue_modal_idle_action([] {
        set_field(4, "0.9");
        ui_test::special_key(host::kQtKeyReturn);
    });
    alert_log_clear();
    do_menu_command(pack_menu_choice(137, 3), 0);
    EXPECT_EQ(shown, "12");
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().number, 13);
    EXPECT_FLOAT_EQ(view_grid().spacing_x, 0.9f);
    EXPECT_FLOAT_EQ(paper_grid().spacing_x, 12.0f);  // the painting grid is its own

    // In inches (72 per inch here) the same limit: 0.011 inch (0.79 pixel) stays open, 0.013 is taken.
    p->resolution = 72.0f;
    // Field 5 now shows inches while the stored spacing stays in pixels: 12 / 72 is shown as
    // 0.167.
    view_grid().units_y = 2;
    dialogs::queue_modal_idle_action([&] {
        shown = field(5);
        set_field(5, "0.011");
        ui_test::special_key(host::kQtKeyReturn);
    });
    dialogs::queue_modal_idle_action([] {
        set_field(5, "0.013");
        ui_test::special_key(host::kQtKeyReturn);
    });
    do_menu_command(pack_menu_choice(137, 3), 0);
    EXPECT_EQ(shown, "0.167");
    // 0.013 inch x 72 gives 0.936 pixel.
    EXPECT_NEAR(view_grid().spacing_y, 0.936f, 1e-4);
    EXPECT_EQ(view_grid().units_y, 2);

    // Escape leaves the settings as they were.
    dialogs::queue_modal_idle_action([] {
        set_field(6, "5");
        ui_test::special_key(host::kQtKeyEscape);
    });
    do_menu_command(pack_menu_choice(137, 3), 0);
    EXPECT_FLOAT_EQ(view_grid().thickness, 1.0f);
}

TEST_F(grid_paper, TheMenuPaintsTheSelectionKeepingEachFourthByteAndUndoes) {
    picture* p = open(40, 30);
    const pixels before = canvas_of(p);
    // Rect runs top, left, bottom, right with the far edges left out: rows 2 to 19 and columns 3
    // to 29.
    test_support::select_rect(p, Rect{2, 3, 20, 30});
    start_recording();
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    do_menu_command(pack_menu_choice(172, 5), 0);
    const pixels after = canvas_of(p);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const size_t i = size_t(y) * 40 + size_t(x);
            const bool in = y >= 2 && y < 20 && x >= 3 && x < 30;
            // The pattern counts from the picture's corner, not the selection's, so the first
            // vertical line inside falls at column 11 rather than 14.
            ASSERT_EQ(after[i], in ? (before[i] & 0xFF000000u) | default_grid(x, y) : before[i]) << x << "," << y;
        }
    const bytes record = recorded_bytes();
    ASSERT_EQ(record.size(), 46u);
    EXPECT_EQ(test_support::print_script_records(record), kDefaultRecord);
    bool ok = false;
    // Compiling the printed text must give back the recorded bytes, so the two directions agree.
    EXPECT_EQ(test_support::compile_script_text(kDefaultRecord, &ok), record);
    EXPECT_TRUE(ok);
    ASSERT_NE(newest_undo_record(p), nullptr);
    EXPECT_EQ(newest_undo_record(p)->command_id, 74);
    apply_undo(false);
    EXPECT_EQ(canvas_of(p), before);
}

TEST_F(grid_paper, ThroughAMaskTheFourthByteDecides) {
    picture* p = open(20, 10);
    // The mask covers the whole picture, and the three black points lie off the lines, so only
    // their fourth bytes make the results differ.
    append(&p->frisket_list, rectangle(0, 0, 20, 10));
    p->frisket_display_mode = 2;
    put(p, 5, 5, 0x00000000u);
    put(p, 6, 5, 0xFF000000u);
    put(p, 7, 5, 0x80000000u);
    play(kDefaultRecord);
    EXPECT_EQ(at(p, 5, 5), 0x00FFFFFFu);
    EXPECT_EQ(at(p, 6, 5), 0xFF000000u);
    const uint32_t half = at(p, 7, 5);
    EXPECT_EQ(half >> 24, 0x80u);
    // A fourth byte of 0x80 lets through 127/255 of the white background over black, about 127;
    // the tolerance allows for rounding.
    EXPECT_NEAR(int((half >> 16) & 0xFF), 127, 2);
}

TEST_F(grid_paper, PlayedRecordsTransparentNoSpacingCancelAndBadLines) {
    picture* p = open(30, 20);
    const pixels before = canvas_of(p);

    // Transparent: the picture stays between the lines, the lines keep the fourth byte.
    play("grid_paper kind 1 offset x 0 y 0 spacing x 12 y 12 thickness 1 units x 1 y 1 thickness 1 transparent\n"
         "grid_paper2 color red 255 green 0 blue 0 background_color red 0 green 0 blue 0\n");
    pixels after = canvas_of(p);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const size_t i = size_t(y) * 30 + size_t(x);
            const bool line = x % 12 == 11 || y % 12 == 11;
            ASSERT_EQ(after[i], line ? (before[i] & 0xFF000000u) | 0xFF0000u : before[i]) << x << "," << y;
        }
    // Puts the picture back, since the next check compares against the pixels of `before`.
    apply_undo(false);

    // A spacing of 0 paints the background and no lines.
    play("grid_paper kind 1 offset x 0 y 0 spacing x 0 y 0 thickness 1 units x 1 y 1 thickness 1\n"
         "grid_paper2 color red 255 green 0 blue 0 background_color red 0 green 0 blue 255\n");
    after = canvas_of(p);
    for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i], (before[i] & 0xFF000000u) | 0x0000FFu) << i;
    apply_undo(false);
    ASSERT_EQ(canvas_of(p), before);

    // Command-period a few rows in: the picture as it was, nothing recorded, the flag cleared.
    static int calls;
    // The probe is a lambda without captures, so its counter must be static, and is therefore set
    // to 0 by hand. It answers true from the fourth poll on, after the command has started.
    calls = 0;
    set_command_period_probe([] { return ++calls > 3; });
    start_recording();
    play(kDefaultRecord);
    set_command_period_probe(nullptr);
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_EQ(user_abort(), 0);
    EXPECT_TRUE(recorded_bytes().empty());

    // The second line must be the grid_paper2 line.
    bool ok = true;
    test_support::compile_script_text(
        "grid_paper kind 1 offset x 0 y 0 spacing x 12 y 12 thickness 1 units x 1 y 1 thickness 1\n"
        "grid_paper3 color red 1 green 2 blue 3 background_color red 0 green 0 blue 0\n",
        &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(parse_error(), 20);
}

// The floater's left edge is at 5 and its top at 7. Lines counted from the picture would cross it
// at its column 6 and row 4; counted from its own corner they fall at 11.
TEST_F(grid_paper, AFloaterTakesTheGridInItsOwnCoordinates) {
    picture* p = open(40, 30);
    layer_test::tree_owner owner{p};
    picture* f = layer_test::floater(5, 7, 20, 15, 0x40123456);
    layer_test::add(&p->node, &f->node);
    // The floater is made current and its bounds become the floating selection, which directs the
    // command to it instead of the picture.
    set_current_cruiser(p, &f->node);
    test_support::float_rect(p, f->node.bounds);
    const pixels canvas = canvas_of(p);
    play(kDefaultRecord);
    for (int16_t y = 0; y < 15; ++y)
        for (int16_t x = 0; x < 20; ++x) {
            uint32_t v = 0;
            read_tile_row(&f->canvas, y, x, 1, &v);
            ASSERT_EQ(v, 0x40000000u | default_grid(x, y)) << x << "," << y;
        }
    EXPECT_EQ(canvas_of(p), canvas);  // the picture under it is left alone
}

}  // namespace
