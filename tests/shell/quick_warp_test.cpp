// Quick warp headless: the mappings, its menu item and key with dialog 207, the text lines
// on real pictures (the identity byte for byte, the corners kept, the mask byte kept), the
// refused targets, its record and a cancel in either pass.
#include <string>
#include <vector>

#include "colour_effects_fixture.h"
#include "effects/texture/quick_warp.h"
#include "shell/commands/key_commands.h"
#include "shell/commands/menu_dispatch.h"
#include "effects/effect_preview.h"

namespace {

// Reaches the warp in three ways: the mapping called directly, the dialog opened by key or menu,
// and lines of script text. The dialog test joins them: the record left by OK is printed as a
// line, and that line played on the undone picture must give the same pixels. The effect remembers
// its last settings, and a played line sets them too, so the fixture resets them around each test.
class shell_quick_warp : public colour_effects_fixture {
protected:
    void SetUp() override {
        colour_effects_fixture::SetUp();
        reset_quick_warp();
    }
    void TearDown() override {
        reset_quick_warp();
        colour_effects_fixture::TearDown();
    }
};

TEST_F(shell_quick_warp, TheMappingsKeepWhatTheyMust) {
    // With type 0, power 2 and angle factor 1 the mapping must return each point inside the circle
    // unchanged.
    quick_warp_settings lens{0, 2.0, 1.0};
    for (double u : {0.1, 0.3, 0.5, 0.62, 0.8})
        for (double v : {0.2, 0.5, 0.7}) {
            // Coordinates run from 0 to 1, and 2u - 1 centres them, so this keeps only points
            // strictly inside the inscribed circle. For (0.1, 0.7) the sum is 0.64 + 0.16 = 0.8,
            // and the point is checked.
            if ((2 * u - 1) * (2 * u - 1) + (2 * v - 1) * (2 * v - 1) >= 1) continue;
            double su = 0, sv = 0;
            quick_warp_map(lens, u, v, &su, &sv);
            EXPECT_NEAR(su, u, 1e-9);
            EXPECT_NEAR(sv, v, 1e-9);
        }
    for (int16_t type : {1, 2, 3}) {
        const quick_warp_settings s{type, 0.5, 0.9};
        double su = 0, sv = 0;
        // This point is near a corner: 0.96 squared plus 0.94 squared is about 1.81, outside the
        // circle, where these types must leave it in place.
        quick_warp_map(s, 0.02, 0.97, &su, &sv);
        EXPECT_NEAR(su, 0.02, 1e-12) << type;
        EXPECT_NEAR(sv, 0.97, 1e-12) << type;
    }
}

TEST_F(shell_quick_warp, TheItemAndCommandShiftFOpenDialog207AndOkWarpsRecordsAndUndoes) {
    picture* p = open(40, 30);
    const std::vector<uint32_t> before = canvas_of(p);
    std::string seen;
    // The answer is set up before the key event because the dialog runs and closes inside
    // handle_key_down; false cancels it.
    answer_next_dialog(&seen, false);
    EventRecord key{};
    key.what = keyDown;
    key.message = 'F';
    key.modifiers = cmdKey | shiftKey;
    handle_key_down(&key);
    EXPECT_EQ(seen, "Quick Warp");
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_TRUE(undo_empty(p));
    answer_next_dialog(&seen, true);
    do_menu_command(pack_menu_choice(170, 9), 0);
    EXPECT_EQ(seen, "Quick Warp");
    const std::vector<uint32_t> after = canvas_of(p);
    EXPECT_NE(after, before);
    // The top byte of a pixel is its mask, so only the low 24 bits may differ. ASSERT stops at the
    // first bad pixel instead of reporting up to 1,200.
    for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i] >> 24, before[i] >> 24) << i;
    EXPECT_FALSE(p->third_layer_present);
    const auto records = recorded(quick_warp_command_id);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].size(), 18u);
    do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(canvas_of(p), before);
    const std::string line = test_support::print_script_records(records[0]);
    EXPECT_EQ(line, "quick_warp type 0 power    2.00000 angle_factor    2.00000\n");
    // Undo has put back the pixels the dialog started from, so a setting lost or rounded in the
    // record would show as a different canvas.
    play(line);
    EXPECT_EQ(canvas_of(p), after);
}

// The preview shows the whole picture scaled into the frame, however small the picture.
TEST_F(shell_quick_warp, ThePreviewShowsTheWholePictureScaledIntoTheFrame) {
    picture* p = open(30, 40);
    // Red fills columns 0 to 19 of 30. With the whole picture scaled to the frame, a quarter
    // across falls near column 7, red, and three quarters near column 22, blue.
    fill(p, [](int x, int) { return x < 20 ? 0x00FF0000u : 0x000000FFu; });
    play("quick_warp type 1 power 0.5 angle_factor 0\n");  // the identity, remembered
    uint32_t left = 0, right = 0, corner = 0;
    // This runs while the dialog is open, when the preview exists, so the pixels are copied out
    // and checked after Escape has closed it.
    then([&] {
        const preview_state& s = preview();
        const int16_t w = int16_t(s.frame.right - s.frame.left), h = int16_t(s.frame.bottom - s.frame.top);
        auto shown = [&](int x, int y) {
            // Rows are stepped in bytes by the pixel map's own row length, which need not be four
            // times the width; the mask then drops the top byte.
            return reinterpret_cast<uint32_t*>((*s.display)->baseAddr + y * row_bytes_of(**s.display))[x] & 0xFFFFFF;
        };
        left = shown(w / 4, h / 2);
        right = shown(w * 3 / 4, h / 2);
        corner = shown(w - 1, h - 1);
        ui_test::special_key(host::kQtKeyEscape);
    });
    do_menu_command(pack_menu_choice(170, 9), 0);
    EXPECT_EQ(left, 0xFF0000u);
    EXPECT_EQ(right, 0x0000FFu);
    EXPECT_EQ(corner, 0x0000FFu);
}

TEST_F(shell_quick_warp, TextLinesOnPicturesKeepTheIdentityTheCornersAndTheMaskByte) {
    picture* p = open(32, 24);
    const std::vector<uint32_t> before = canvas_of(p);
    play("quick_warp type 1 power 0.5 angle_factor 0\n");
    EXPECT_EQ(canvas_of(p), before);
    play("quick_warp type 3 power 0 angle_factor 4\n");
    const std::vector<uint32_t> twirled = canvas_of(p);
    EXPECT_NE(twirled, before);
    // The corners lie outside the warp's circle, so they must match exactly, with no tolerance for
    // resampling.
    for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 23}, {31, 23}}) {
        const size_t i = size_t(y) * 32 + size_t(x);
        EXPECT_EQ(twirled[i], before[i]) << x << "," << y;
    }
    for (size_t i = 0; i < twirled.size(); ++i) ASSERT_EQ(twirled[i] >> 24, before[i] >> 24) << i;
}

TEST_F(shell_quick_warp, AGroupOrASelectionThatIsNoRectangleChangesAndRecordsNothing) {
    picture* p = open_half_masked();
    const std::vector<uint32_t> before = canvas_of(p);
    play("quick_warp type 3 power 1 angle_factor 2\n");
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_TRUE(undo_empty(p));
    EXPECT_TRUE(recorded(quick_warp_command_id).empty());
}

TEST_F(shell_quick_warp, TheParserTakesTheDialogsRangeForTheType) {
    bool ok = false;
    const auto bytes = test_support::compile_script_text(
        "quick_warp type 0 power 2 angle_factor 2\nquick_warp type 3 power -4.5 angle_factor -10\n", &ok);
    // Comparing compiled bytes instead of text keeps the round trip independent of how the printer
    // spaces and pads numbers.
    ASSERT_TRUE(ok);
    const std::string printed = test_support::print_script_records(bytes);
    EXPECT_EQ(test_support::compile_script_text(printed, &ok), bytes) << printed;
    // The limits depend on the type: type 0 takes power 2 above but not 0, which type 3 accepts in
    // the test before, and type 5 is refused altogether.
    expect_refused({{"quick_warp type 0 power 0 angle_factor 1", 15},
                    {"quick_warp type 1 power 1.5 angle_factor 1", 16},
                    {"quick_warp type 5 power 0.5 angle_factor 0.5", 16}});
}

TEST_F(shell_quick_warp, CommandPeriodInEitherPassLeavesNoTrace) {
    cancelled_play_leaves_no_trace("quick_warp type 2 power 0.5 angle_factor 0.7\n");
}

}  // namespace
