// Effects > Fill and its three script commands, headless in a document window: the area each
// kind of selection fills, the dialog's sources, opacity and Cancel, the records and undo.
#include <gtest/gtest.h>

#include "script/text_args.h"
#include "selection/fill_command.h"
#include "selection/selection_document_fixture.h"

namespace {

using namespace selection_test;
using fill_command_test = selection_document_fixture;

TEST_F(fill_command_test, TheMenuFillsTheWholePictureWithTheCurrentColourAndUndoRestoresIt) {
    picture* p = open(30, 20);
    current_colors().current_color = 0x336699;
    const pixels before = canvas_of(p);
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    start_recording();
    do_menu_command(pack_menu_choice(167, 6), 0);
    EXPECT_EQ(recorded_text(), "opac_fill_3 with 0 opacity  1.00000\n");
    const pixels after = canvas_of(p);
    // The fill replaces the three colour bytes and keeps the top byte, the mask, of each pixel.
    for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i], (before[i] & 0xFF000000u) | 0x336699u) << i;
    EXPECT_EQ(p->modified, 1);
    ASSERT_NE(newest_undo_record(p), nullptr);
    EXPECT_EQ(newest_undo_record(p)->command_id, 48);
    apply_undo(false);
    EXPECT_EQ(canvas_of(p), before);
}

TEST_F(fill_command_test, CancelAfterTryingAnotherSourceKeepsTheOldOneAndFillsNothing) {
    picture* p = open(30, 20);
    const pixels before = canvas_of(p);
    fill_settings().fill_opacity = 0.25;
    // Starts as true so that the test fails if the queued step never runs. A control highlight of
    // 255 means disabled; the step clears the flag only when item 6 exists and is enabled.
    bool weave_dimmed = true;
    dialogs::queue_modal_idle_action([&] {
        click_dialog_item(4);  // gradation
        int16_t type = 0;
        Handle h = nullptr;
        Rect box{};
        GetDItem(FrontWindow(), 6, &type, &h, &box);
        weave_dimmed = h && (*reinterpret_cast<ControlHandle>(h))->contrlHilite == 255;
    });
    // Escape is a second queued step, so it comes after the other source was chosen. The old
    // source and the opacity of 0.25 must both survive that choice.
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyEscape); });
    start_recording();
    do_menu_command(pack_menu_choice(167, 6), 0);
    EXPECT_FALSE(weave_dimmed);  // the weave is always there to fill with
    EXPECT_EQ(fill_settings().fill_source, 0);
    EXPECT_DOUBLE_EQ(fill_settings().fill_opacity, 0.25);
    EXPECT_EQ(recorded_text(), "");
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_EQ(newest_undo_record(p), nullptr);
}

TEST_F(fill_command_test, PlayedFillsOfEachFormAndTheirRecords) {
    picture* p = open(12, 8);
    current_colors().current_color = 0xFFFFFF;
    // Whichever form is played, the record written is the newest one, opac_fill_3, of 22 bytes;
    // the forms that name no opacity count as 1.0.
    struct play_case {
        const char* text;
        double opacity;
    } cases[] = {
        {"fill\n", 1.0},
        {"fill with 0\n", 1.0},
        {"fill_3 with 0\n", 1.0},
        {"opac_fill_3 with 0 opacity 0.5\n", 0.5},
    };
    for (const auto& c : cases) {
        // Each case starts on black with a mask byte of 0x11, so the blue byte read afterwards
        // shows the opacity directly: white at 0.5 gives 127 or 128, hence the tolerance of one.
        // The mask byte must still be 0x11.
        std::vector<uint32_t> zero(12, 0x11000000u);
        for (int16_t y = 0; y < 8; ++y) write_tile_row(&p->canvas, y, 0, 12, zero.data());
        start_recording();
        play(c.text);
        const bytes b = recorded_bytes();
        ASSERT_EQ(b.size(), 22u) << c.text;
        char want[64];
        std::snprintf(want, sizeof want, "opac_fill_3 with 0 opacity %8.5f\n", c.opacity);
        EXPECT_EQ(test_support::print_script_records(b), want);
        const uint32_t v = at(p, 5, 5);
        EXPECT_EQ(v >> 24, 0x11u);
        EXPECT_LE(std::abs(int(v & 0xFF) - int(c.opacity * 255)), 1) << c.text;
    }
}

TEST_F(fill_command_test, TheReadersTakeTheirFormsAndRefuseTheOthers) {
    // The limits differ by form: fill stops at source 20, fill_3 takes 255, and opacity may not
    // pass 1. The word "with" can't be left out before a source, and a bare fill is printed back
    // with source 0.
    struct parse_case {
        const char* text;
        bool ok;
        const char* printed;
    } cases[] = {
        {"fill\n", true, "fill with 0\n"},
        {"fill with 20\n", true, "fill with 20\n"},
        {"fill with 21\n", false, nullptr},
        {"fill_3 with 255\n", true, "fill_3 with 255\n"},
        {"fill_3 2\n", false, nullptr},
        {"opac_fill_3 with 1 opacity 0.25\n", true, "opac_fill_3 with 1 opacity  0.25000\n"},
        {"opac_fill_3 with 1 opacity 1.5\n", false, nullptr},
    };
    for (const auto& c : cases) {
        bool ok = false;
        bytes b = test_support::compile_script_text(c.text, &ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(test_support::print_script_records(b), c.printed);
        }
    }
    bool ok = false;
    test_support::compile_script_text("fill with 21\n", &ok);
    EXPECT_EQ(parse_error(), 16);
    // The oldest fill record has no source: it prints and plays as colour.
    const bytes oldest{0, 48, 0, 0, 0, 0, 0, 8};
    EXPECT_EQ(test_support::print_script_records(oldest), "fill with 0\n");
    picture* p = open(4, 4);
    current_colors().current_color = 0x00FF00;
    // The eight bytes are a header and nothing more: command id 48 in the first two and the
    // record's length, 8, in the last four. With no source stored, the player has to supply one.
    play_bytes(oldest);
    EXPECT_EQ(at(p, 1, 1) & 0xFFFFFFu, 0x00FF00u);
}

TEST_F(fill_command_test, RectangleFrisketAndMaskViewFillTheirAreas) {
    picture* p = open(10, 6);
    current_colors().current_color = 0xFF0000;
    // Rows 1 and 2, columns 2 to 4: the bottom and right sides of a Rect are outside it, which is
    // how the loop below tests for the area.
    test_support::select_rect(p, Rect{1, 2, 3, 5});
    const pixels before = canvas_of(p);
    play("fill\n");
    const pixels after = canvas_of(p);
    for (int16_t y = 0; y < 6; ++y)
        for (int16_t x = 0; x < 10; ++x) {
            const size_t i = size_t(y) * 10 + size_t(x);
            const bool in = y >= 1 && y < 3 && x >= 2 && x < 5;
            EXPECT_EQ(after[i], in ? ((before[i] & 0xFF000000u) | 0xFF0000u) : before[i]);
        }

    // A frisket selection fills through the mask over mask_bounds.
    p->node.selected = 0;
    selection_test::append(&p->frisket_list, selection_test::rectangle(0, 0, 3, 1));
    p->frisket_display_mode = 2;
    for (int16_t x = 0; x < 10; ++x)
        for (int16_t y = 0; y < 6; ++y) put(p, x, y, 0xFF000000u);
    // A mask byte of 0 lets the whole fill through, 0x80 about half and 0xFF none. White over
    // black therefore gives 255 at (0, 0), about 127 at (1, 0) and nothing at (2, 0).
    put(p, 0, 0, 0x00000000u);
    put(p, 1, 0, 0x80000000u);
    p->mask_bounds = Rect{0, 0, 1, 3};
    current_colors().current_color = 0xFFFFFF;
    play("fill\n");
    EXPECT_EQ(at(p, 0, 0), 0x00FFFFFFu);
    EXPECT_LE(std::abs(int(at(p, 1, 0) & 0xFF) - 127), 1);
    EXPECT_EQ(at(p, 2, 0), 0xFF000000u);
    // Row 3 lies outside mask_bounds, which covers just the first three pixels of row 0.
    EXPECT_EQ(at(p, 5, 3), 0xFF000000u);

    // In mask view the mask over mask_bounds becomes the colour's luminance.
    p->mask_view = 1;
    current_colors().current_color = 0x0000FF;  // 11 * 255 / 100 = 28
    play("fill\n");
    // In mask view the colour bytes stay, still white from the fill before, and the mask byte
    // becomes 28, or 0x1C. Pixel (3, 0) lies one past mask_bounds and keeps 255.
    EXPECT_EQ(at(p, 0, 0), 0x1CFFFFFFu);
    EXPECT_EQ(at(p, 2, 0) >> 24, 28u);
    EXPECT_EQ(at(p, 3, 0) >> 24, 255u);
}

TEST_F(fill_command_test, APatternAndAGradationFill) {
    // The height comes first: two rows of three pixels, whose bytes run from 1 to 6 so that each
    // pixel of the tile can be told from the others.
    picture* source = new_picture(2, 3);
    ASSERT_NE(source, nullptr);
    for (int16_t y = 0; y < 2; ++y)
        for (int16_t x = 0; x < 3; ++x) put(source, x, y, uint32_t(0x010101 * (1 + x + 3 * y)));
    // The pattern repeats from its top left corner, every 3 columns and 2 rows: pixel (4, 3) of
    // the picture takes tile pixel (1, 1), which is 1 + 1 + 3 = 5.
    source->wrap = 1;
    source->wrap_mode = 1;
    set_clone_source_point(source, 0, 0);
    picture* p = open(7, 5);
    play("fill_3 with 2\n");
    for (int16_t y = 0; y < 5; ++y)
        for (int16_t x = 0; x < 7; ++x)
            EXPECT_EQ(at(p, x, y) & 0xFFFFFFu, uint32_t(0x010101 * (1 + x % 3 + 3 * (y % 2)))) << x << "," << y;
    // The clone source is let go before its picture is released, so that no pointer to the
    // released picture is left in it.
    reset_clone_source();
    source->ref_count = 0;
    release_picture(source);

    current_colors().current_color = 0x000000;
    current_colors().current_background_color = 0xFFFFFF;
    // Five rows by two columns: with just two pixels across, the gradation shows its two ends, the
    // current colour on the left and the background colour on the right.
    test_support::select_rect(p, Rect{0, 0, 5, 2});
    play("fill with 1\n");
    EXPECT_EQ(at(p, 0, 2) & 0xFFFFFFu, 0x000000u);
    EXPECT_EQ(at(p, 1, 2) & 0xFFFFFFu, 0xFFFFFFu);
}

}  // namespace
