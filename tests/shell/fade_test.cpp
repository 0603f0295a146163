// Edit > Fade after a brush stroke, a mask command and an effect on a floater; the fade
// command's record and play back.
#include "brush/pen_fixture.h"
#include "brush/slider_readouts.h"
#include "effects/colour/fade.h"
#include "floater/composite_row.h"
#include "effects/effect_preview.h"
#include "platform/core/fixmath.h"
#include "picture/tiles/tile_manager.h"
#include "script/script_setup.h"
#include "tone_effects_fixture.h"

namespace {

// The tests make a change, by a played script or directly through the undo calls, and then fade it
// from the menu or by a played line. The percent and the brush are shared state, so both are reset
// before and after each test.
class shell_fade : public tone_effects_fixture {
protected:
    void SetUp() override {
        tone_effects_fixture::SetUp();
        // The menu has to be in the menu bar before adjust_menus and the item checks can find it.
        // The tests use its item 1 as undo and item 3 as Fade.
        InsertMenu(GetMenu(187), 0);
        brush_test::reset_brush();
        ASSERT_TRUE(alloc_script_work_buffer());
        brush_test::pixel_pen();
        reset_fade();
    }
    void TearDown() override {
        tone_effects_fixture::TearDown();
        brush_test::reset_brush();
        reset_fade();
    }
    // A red stroke along row 10 from x 5 to 100 on grey paper: the touched pixels.
    static std::vector<size_t> stroke(picture* p, const std::vector<uint32_t>& before) {
        play("stroke_start\npnt x    5.00 y   10.00 time 1\npnt x  100.00 y   10.00 time 2\nstroke_end\n");
        const std::vector<uint32_t> after = test_support::canvas_pixels(p);
        // A pixel counts as touched only if its value differs from the picture passed in. That
        // picture must therefore be the canvas just before the stroke, or older changes would be
        // counted too.
        std::vector<size_t> touched;
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i] != before[i]) touched.push_back(i);
        return touched;
    }
    picture* grey_picture() {
        picture* p = open(150, 40);
        // The largest grey is 40 + 149 + 39 = 228, which fits in a byte, so the multiplication
        // copies it into three channels without a carry. Neighbours differ, so a fade that read
        // from the wrong place would show.
        fill(p, [](int x, int y) { return 0xFF000000u | uint32_t(40 + x + y) * 0x010101u; });
        return p;
    }
    // Edit > Fade at the percent, OK'd from the dialog.
    static void fade_from_menu(int percent) {
        // The percent is set before the dialog opens, and the Return key is queued before the menu
        // command, which blocks until the dialog closes.
        fade_percent() = int16_t(percent);
        dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
        do_menu_command(pack_menu_choice(187, 3), 0);
    }
    // The shift picks the byte: 0, 8 and 16 are the three colour channels.
    static int channel(uint32_t v, int s) { return int((v >> s) & 0xFF); }
};

TEST_F(shell_fade, AStrokeFadesByThePercentAndUndoTakesBothBack) {
    picture* p = grey_picture();
    const std::vector<uint32_t> original = canvas_of(p);
    struct fade_case {
        int percent;
        double toward;  // of the way back to the colour before the stroke
    } cases[] = {{100, 1.0}, {0, 0.0}, {50, 0.5}};
    // Each round ends with an undo back to the original picture, so the same original can serve as
    // the starting point of the next stroke.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        const std::vector<size_t> touched = stroke(p, original);
        ASSERT_FALSE(touched.empty());
        const std::vector<uint32_t> stroked = canvas_of(p);
        adjust_menus();
        ASSERT_TRUE(menus::item_enabled(187, 3));
        fade_from_menu(c.percent);
        const std::vector<uint32_t> faded = canvas_of(p);
        for (size_t i : touched)
            for (int s : {0, 8, 16}) {
                // At 50 percent, a channel that was 60 and that the stroke made 200 should come to
                // 200 + (60 - 200) x 0.5 = 130. One step either way is allowed for rounding.
                const double want = channel(stroked[i], s) + (channel(original[i], s) - channel(stroked[i], s)) * c.toward;
                ASSERT_NEAR(channel(faded[i], s), want, 1.0) << i << " " << s;
            }
        // Pixels the stroke did not change must still have their original value, even where they
        // lie inside the area that is faded.
        for (size_t i = 0; i < faded.size(); ++i)
            ASSERT_TRUE(stroked[i] != original[i] || faded[i] == original[i]) << i;
        // Recorded as fade n; fade made no undo step of its own.
        auto records = recorded(fade_command_id);
        ASSERT_FALSE(records.empty());
        // The last byte is the percent. Records pile up over the rounds, so the newest is taken
        // from the back.
        EXPECT_EQ(records.back(), (std::vector<uint8_t>{0, 36, 0, 0, 0, 0, 0, 10, 0, uint8_t(c.percent)}));
        // A single undo must take back stroke and fade together. If the fade had added a step,
        // this undo would bring back the unfaded stroke and the undo list would not be empty.
        do_menu_command(pack_menu_choice(187, 1), 0);
        EXPECT_EQ(canvas_of(p), original);
        EXPECT_TRUE(undo_empty(p));
    }
    // The first record comes from the first round, which faded at 100.
    EXPECT_EQ(test_support::print_script_records(recorded(fade_command_id)[0]), "fade 100\n");
}

TEST_F(shell_fade, CancelLeavesTheStrokeAndAPlayedFadeNeedsAChangeItCanFade) {
    picture* p = grey_picture();
    const std::vector<uint32_t> original = canvas_of(p);
    stroke(p, original);
    const std::vector<uint32_t> stroked = canvas_of(p);
    // Escape leaves the dialog, so neither the canvas nor the percent set on the next line may
    // change, and nothing may be recorded.
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyEscape); });
    fade_percent() = 70;
    do_menu_command(pack_menu_choice(187, 3), 0);
    EXPECT_EQ(canvas_of(p), stroked);
    EXPECT_EQ(fade_percent(), 70);
    EXPECT_TRUE(recorded(fade_command_id).empty());
    // A played line needs no dialog and fades straight away; at 100 it brings back the colours
    // from before the stroke, within one step.
    play("fade 100\n");
    const std::vector<uint32_t> faded = canvas_of(p);
    for (size_t i = 0; i < faded.size(); ++i)
        for (int s : {0, 8, 16}) ASSERT_NEAR(channel(faded[i], s), channel(original[i], s), 1) << i;
    // After a mask command the item is off and a played fade does nothing.
    do_menu_command(pack_menu_choice(187, 1), 0);
    play("invert_the_mask\n");
    ASSERT_NE(newest_undo_record(p), nullptr);
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(187, 3));
    const std::vector<uint32_t> masked = canvas_of(p);
    const size_t fades = recorded(fade_command_id).size();
    play("fade 100\n");
    // The counts are compared, not checked for zero, because this test has already played a fade.
    EXPECT_EQ(canvas_of(p), masked);
    EXPECT_EQ(recorded(fade_command_id).size(), fades);
    // With nothing to undo, likewise.
    ASSERT_TRUE(close_document_window());
    // The old document was closed with its window, so p has to point to the new picture before
    // anything else uses it.
    p = grey_picture();
    const std::vector<uint32_t> fresh = canvas_of(p);
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(187, 3));
    play("fade 100\n");
    EXPECT_EQ(canvas_of(p), fresh);
}

TEST_F(shell_fade, AFloaterChangeFadesTheFloaterUntilItIsResized) {
    picture* p = grey_picture();
    picture* f = floater(4, 6, 10, 12);
    const std::vector<uint32_t> canvas = canvas_of(p);
    const std::vector<uint32_t> before = canvas_of(f);
    play("negative\n");
    ASSERT_NE(fadeable_record(p), nullptr);
    // The numbers fit one tile of 120 measured from the floater's top left corner: 6 + 120 = 126
    // on the right, while 4 + 120 = 124 is cut to the picture's height of 40.
    EXPECT_EQ(fade_area(p, newest_undo_record(p)), (Rect{4, 6, 40, 126}));
    play("fade 100\n");
    const std::vector<uint32_t> after = canvas_of(f);
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i] >> 24, before[i] >> 24);
        for (int s : {0, 8, 16}) ASSERT_NEAR(channel(after[i], s), channel(before[i], s), 1) << i;
    }
    // The fade must go to the floater alone; the canvas below stays as it was before the effect.
    EXPECT_EQ(canvas_of(p), canvas);
    // A floater that no longer has its saved size is not faded.
    play("negative\n");
    undo_record* r = newest_undo_record(p);
    ASSERT_NE(r, nullptr);
    // Changing the width in the undo record has the same effect as resizing the floater: the two
    // sizes no longer agree, and the saved pixels cannot be matched to the present ones.
    // fadeable_record then gives null and the played fade leaves the floater alone.
    r->saved_width = int16_t(r->saved_width + 1);
    EXPECT_EQ(fadeable_record(p), nullptr);
    const std::vector<uint32_t> negated = canvas_of(f);
    play("fade 100\n");
    EXPECT_EQ(canvas_of(f), negated);
}

// The preview lays the floater's faded pixels over the canvas through the floater's own
// compositing, as the document window shows them: at 0 percent it shows the window's colours.
TEST_F(shell_fade, TheFloaterPreviewIsCompositedAsTheWindowShowsIt) {
    picture* p = grey_picture();
    picture* f = floater(4, 6, 10, 12);
    // The opacity gives the canvas a share in the result, so a preview that only copied the
    // floater's pixels would not match the composite.
    f->opacity = 0x8000;
    play("negative\n");
    ASSERT_NE(fadeable_record(p), nullptr);
    fade_percent() = 0;
    // The count of compared pixels guards against a pass without any check, as would happen if the
    // action never ran or the floater lay outside the previewed part.
    int compared = 0, differing = 0;
    // The action runs inside the menu command below, while the dialog is up, so the locals it
    // captures by reference are still alive.
    dialogs::queue_modal_idle_action([&] {
        Rect shown{};
        ASSERT_NE(preview_source_rect(&shown), nullptr);
        const preview_state& s = preview();
        // The loops cover only the overlap of the previewed rectangle and the floater, both in
        // picture coordinates.
        for (int16_t y = std::max(shown.top, f->node.bounds.top); y < std::min(shown.bottom, f->node.bounds.bottom); ++y)
            for (int16_t x = std::max(shown.left, f->node.bounds.left); x < std::min(shown.right, f->node.bounds.right); ++x) {
                // The display starts at the top left of the previewed part, so both coordinates
                // are shifted by it: with shown.top 10, picture row 12 is display row 2. The row
                // offset is in bytes and the column index in 32-bit pixels.
                const uint32_t shown_pixel = reinterpret_cast<uint32_t*>(
                    (*s.display)->baseAddr + (y - shown.top) * row_bytes_of(**s.display))[x - shown.left];
                ++compared;
                // Only the colour bytes are compared; the top byte is left out.
                if ((shown_pixel & 0xFFFFFF) != (composite_pixel_at(p, x, y) & 0xFFFFFF)) ++differing;
            }
        ui_test::special_key(host::kQtKeyEscape);
    });
    do_menu_command(pack_menu_choice(187, 3), 0);
    EXPECT_GT(compared, 0);
    EXPECT_EQ(differing, 0);
}

TEST_F(shell_fade, InTheWetLayerPixelsWithoutPaintStayWithout) {
    picture* p = open(60, 20);
    ASSERT_TRUE(init_tile_map(&p->wet_layer, p, p->width, p->height, 0));
    auto wet_row = [p](int16_t y) {
        std::vector<uint32_t> r(60);
        read_tile_row(&p->wet_layer, y, 0, 60, r.data());
        return r;
    };
    // A wet layer without paint; the change paints x < 20.
    std::vector<uint32_t> row(60, 0);
    const Rect all{0, 0, 20, 60};
    // The saved rectangle is the whole picture, 20 high and 60 wide, although only x below 20 gets
    // paint. The saves must come before the rows are written, or undo would hold the paint instead
    // of the empty layer.
    ASSERT_TRUE(undo_save_wet_rect(p, &all, 2, true));
    ASSERT_TRUE(undo_save_wet_rect(p, &all, 2, false));  // each tile saved before its change
    for (int x = 0; x < 20; ++x) row[size_t(x)] = 0x40C0A080u;
    for (int16_t y = 0; y < 20; ++y) write_tile_row(&p->wet_layer, y, 0, 60, row.data());
    ASSERT_NE(fadeable_record(p), nullptr);
    play("fade 100\n");
    // All 20 rows are written alike, so row 7 can speak for the rest.
    const std::vector<uint32_t> faded = wet_row(7);
    for (int x = 0; x < 60; ++x) {
        const uint32_t v = faded[size_t(x)];
        if (x >= 20) {
            // Where there is no paint now, the pixel must stay zero in all four bytes. Fading it
            // towards white like its neighbours would leave colour where nothing was painted.
            ASSERT_EQ(v, 0u) << x;
            continue;
        }
        // Only the colours fade; the top byte of the paint keeps its 0x40.
        EXPECT_EQ(v >> 24, 0x40u) << x;
        // An empty saved pixel counts as white.
        for (int s : {0, 8, 16}) ASSERT_NEAR(channel(v, s), 255, 1) << x;
    }
    // The saved tiles were left as they were: undo brings back no white paint.
    apply_undo(false);
    const std::vector<uint32_t> undone = wet_row(7);
    for (int x = 0; x < 60; ++x) ASSERT_EQ(undone[size_t(x)], 0u) << x;
}

TEST_F(shell_fade, TheAreaIsWholeTilesClippedToThePicture) {
    picture* p = open(300, 130);
    test_support::select_rect(p, Rect{125, 130, 128, 250});
    play("negative\n");
    undo_record* r = newest_undo_record(p);
    ASSERT_NE(r, nullptr);
    // This fits tiles of 120. The selection starts at row 125 and column 130, so the area starts
    // at 120 both ways. It runs to column 250, past the tile edge at 240, so a second tile joins
    // in, cut from 360 to the width of 300; the bottom is cut from 240 to 130.
    EXPECT_EQ(fade_area(p, r), (Rect{120, 120, 130, 300}));
}

TEST_F(shell_fade, TheLineIsABareNumberUpToAHundred) {
    bool ok = false;
    test_support::compile_script_text("fade 101\n", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(parse_error(), 16);
    // The number has to stand alone: a word before it is refused even though 5 is in range.
    test_support::compile_script_text("fade percent 5\n", &ok);
    EXPECT_FALSE(ok);
    unsigned char text[32];
    // The readouts are Pascal strings, with the length in the first byte and the characters after
    // it. FixRatio(1, 2) is 0x8000, a half, and reads as 50%.
    percent_readout(FixRatio(1, 2), text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "50%");
    // The value is 127 + 0x9000 / 0x10000 = 127.5625 and reads as 128, so this readout rounds and
    // does not cut.
    integer_slider_readout(0x10000 * 127 + 0x9000, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "128");
    // 0x14000 is 1.25 in 16.16 fixed point.
    decimal_readout(0x14000, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "1.25");
}

}  // namespace
