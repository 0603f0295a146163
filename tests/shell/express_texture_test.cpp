// Express texture headless: the factors and the pixel rule, its menu item and dialog, the
// text line on real pictures over paper grain, mask view, the clone choice without a clone
// source, and its record.
#include <string>
#include <vector>

#include "colour_effects_fixture.h"
#include "effects/texture/express_texture.h"
#include "materials/paper_texture.h"
#include "platform/menus/menus.h"
#include "shell/commands/menu_dispatch.h"

namespace {

// Express texture settings and the current paper are state shared by the whole program, not part
// of a picture. Both have to be put back around each test, or the remembered source or a custom
// grain would carry over into the next one.
class shell_express_texture : public colour_effects_fixture {
protected:
    void SetUp() override {
        colour_effects_fixture::SetUp();
        reset_express_texture();
    }
    void TearDown() override {
        reset_express_texture();
        reset_current_paper();
        colour_effects_fixture::TearDown();
    }
};

TEST_F(shell_express_texture, TheDefaultsGiveTheirFactorsAndTheRuleClamps) {
    const express_factors k = express_texture_factors(express_texture_settings{});
    // These match the default settings: 1.1 x 256 = 281.6 cut to 281, 0.8 x 65536 = 52428.8
    // rounded to 52429, and contrast 3 as 9 in 16.16 fixed point.
    EXPECT_EQ(k.k1, 281);
    EXPECT_EQ(k.k2, 52429);
    EXPECT_EQ(k.k3, 9 * 65536);
    // White stays white over a source value of 255 and goes to black over 0. The top byte, 0x7F,
    // is kept both times.
    EXPECT_EQ(express_texture_pixel(0x7FFFFFFFu, 255, k, false), 0x7FFFFFFFu);
    EXPECT_EQ(express_texture_pixel(0x7FFFFFFFu, 0, k, false), 0x7F000000u);
    express_texture_settings flat;
    flat.contrast = 0;
    // Contrast 0 leaves the middle value 0x80 whatever the pixel and source are. With false it
    // goes into the three colour bytes and 0x12 stays; with true it goes into the top byte and
    // 0x345678 stays.
    EXPECT_EQ(express_texture_pixel(0x12345678u, 200, express_texture_factors(flat), false), 0x12808080u);
    EXPECT_EQ(express_texture_pixel(0x12345678u, 200, express_texture_factors(flat), true), 0x80345678u);
}

TEST_F(shell_express_texture, TheItemOpensDialog22AndOkAppliesRecordsUndoesAndReplays) {
    picture* p = open(40, 20);
    const std::vector<uint32_t> before = canvas_of(p);
    express_texture_state().using_source = 3;
    std::string seen;
    // The answer has to be queued before the menu command, because that command does not return
    // until the dialog is closed. This first round cancels, so canvas and recording must stay as
    // they were.
    answer_next_dialog(&seen, false);
    do_menu_command(pack_menu_choice(170, 6), 0);
    EXPECT_EQ(seen, "Express Texture");
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_TRUE(recorded(express_texture_command_id).empty());
    answer_next_dialog(&seen, true);
    do_menu_command(pack_menu_choice(170, 6), 0);
    const std::vector<uint32_t> after = canvas_of(p);
    EXPECT_NE(after, before);
    for (size_t i = 0; i < after.size(); ++i) {
        ASSERT_EQ(after[i] >> 24, before[i] >> 24) << i;
        ASSERT_EQ(after[i] & 0xFF, (after[i] >> 8) & 0xFF) << i;  // grey
    }
    const auto records = recorded(express_texture_command_id);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].size(), 46u);
    do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(canvas_of(p), before);
    const std::string line = test_support::print_script_records(records[0]);
    EXPECT_EQ(line, "express_texture using 3 thresh1  1.10000 thresh2  0.80000 contrast  3.00000\n");
    // The settings go back to their defaults first, so that the replay works from the line and not
    // from what the dialog left behind.
    reset_express_texture();
    play(line);
    EXPECT_EQ(canvas_of(p), after);
    EXPECT_EQ(express_texture_state().using_source, 3);
}

TEST_F(shell_express_texture, WhiteOverGrainAndTheMaskViewChangeOnlyTheirBytes) {
    const uint8_t grain[2] = {255, 0};
    ASSERT_TRUE(set_paper_grain(grain, 2, 1));
    picture* p = open(20, 6);
    uint8_t row[20];
    // The grain is read back through the paper, so the expected picture does not rest on which of
    // the two grain values falls on x 0.
    read_grain_row(0, 0, 20, row);
    // The top byte holds x, a different value in each column, so a pass that touched or moved it
    // would show.
    fill(p, [](int x, int) { return uint32_t(x) << 24 | 0x00FFFFFFu; });
    play("express_texture using 1 thresh1 1.1 thresh2 0.8 contrast 3\n");
    auto v = canvas_of(p);
    for (int x = 0; x < 20; ++x) {
        ASSERT_TRUE(row[x] == 255 || row[x] == 0);
        EXPECT_EQ(v[size_t(x)], uint32_t(x) << 24 | (row[x] == 255 ? 0x00FFFFFFu : 0u)) << x;
    }
    // Mask view: using 2 adds the mask byte to itself; the colours stay.
    fill(p, [](int x, int) { return uint32_t(x * 12) << 24 | 0x00336699u; });
    // Mask view is on only while the line plays; it decides that the result goes to the top byte
    // instead of the colours.
    p->mask_view = 1;
    play("express_texture using 2 thresh1 0.5 thresh2 1 contrast 1\n");
    p->mask_view = 0;
    v = canvas_of(p);
    for (int x = 0; x < 20; ++x) {
        // The two 128s cancel, which leaves twice the mask byte, clamped: x 5 has 60 and gives
        // 120, x 11 has 132 and gives 264, cut to 255.
        const int m = x * 12, want = std::clamp(128 + (2 * m - 128), 0, 255);
        EXPECT_EQ(v[size_t(x)], uint32_t(want) << 24 | 0x00336699u) << x;
    }
    EXPECT_EQ(newest_undo_record(p)->option, 1);
}

TEST_F(shell_express_texture, WithoutACloneSourceItemFourIsDimmedAndARememberedFourRunsAsOne) {
    open(20, 10);
    express_texture_state().using_source = 4;
    // Both start as the opposite of what is expected, so the test fails if the queued step never
    // runs.
    bool clone_on = true, other_on = false;
    then([&] {
        clone_on = menus::item_enabled(123, 4);
        other_on = menus::item_enabled(123, 1);
        ui_test::special_key(host::kQtKeyEscape);
    });
    do_menu_command(pack_menu_choice(170, 6), 0);
    EXPECT_FALSE(clone_on);
    EXPECT_TRUE(other_on);
    // The fallback from 4 to 1 stays in the settings although the dialog was left with Escape.
    EXPECT_EQ(express_texture_state().using_source, 1);
}

TEST_F(shell_express_texture, TheRecordSurvivesCompilePrintCompileAndBadFieldsAreRefused) {
    bool ok = false;
    const auto bytes = test_support::compile_script_text("express_texture using 7 thresh1 0.5 thresh2 4 contrast 0\n", &ok);
    ASSERT_TRUE(ok);
    const std::string printed = test_support::print_script_records(bytes);
    // The bytes are compared and not the text, since printing may write the numbers differently
    // from the line typed here.
    EXPECT_EQ(test_support::compile_script_text(printed, &ok), bytes) << printed;
    // The number beside each line is the error expected: 16 for the two values that are too large,
    // 15 for the negative one. The line compiled above shows that using 7, thresh2 4 and contrast
    // 0 are still accepted.
    expect_refused({{"express_texture using 8 thresh1 1 thresh2 1 contrast 1", 16},
                    {"express_texture using 1 thresh1 -1 thresh2 1 contrast 1", 15},
                    {"express_texture using 1 thresh1 1 thresh2 1 contrast 4.5", 16}});
    // Using 5 reads zeros: the result is a threshold of the luminance alone.
    picture* p = open(10, 4);
    fill(p, [](int x, int) { return uint32_t(x * 25) * 0x010101u; });
    play("express_texture using 5 thresh1 0.5 thresh2 4 contrast 1\n");
    const auto v = canvas_of(p);
    // With zeros as the source and contrast 1 the luminance comes through unchanged: x 4 has 100
    // and gives 100 - 128 + 128 = 100. The largest value is 225, so the clamp never acts here.
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(v[size_t(x)] & 0xFF, uint32_t(std::clamp(x * 25 - 128 + 128, 0, 255))) << x;
}

TEST_F(shell_express_texture, CommandPeriodDuringThePassLeavesNoTrace) {
    cancelled_play_leaves_no_trace("express_texture using 3 thresh1 1.1 thresh2 0.8 contrast 3\n");
}

}  // namespace
