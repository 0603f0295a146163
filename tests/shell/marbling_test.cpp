// Apply marbling headless: text scripts on real pictures (the identity band, the pull beside
// the tine lines, its sign, the mask byte), the record, menu 172 item 1 with dialog 80, and the
// recipe library.
#include <string>
#include <vector>

#include "colour_effects_fixture.h"
#include "effects/texture/marbling.h"
#include "effects/texture/marbling_recipes.h"
#include "effects/texture/named_effect_settings.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "script/script_setup.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/commands/menu_enabling.h"
#include "ui/dialog_drawing.h"

namespace {

constexpr Fixed one = 0x10000;

// Pixel (x, y) tells where it came from: red x, green y, blue 0x55, the mask byte x + y.
uint32_t coordinates(int x, int y) { return uint32_t((x + y) & 0xFF) << 24 | uint32_t(x) << 16 | uint32_t(y) << 8 | 0x55u; }

std::string line(double spacing, double offset, double pull, double waviness, double wavelength, double phase,
                 int quality, bool horizontal) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "apply_marbling spacing %g offset %g pull %g waviness %g wavelength %g phase %g quality %d %s\n",
                  spacing, offset, pull, waviness, wavelength, phase, quality, horizontal ? "horizontal" : "vertical");
    return text;
}

class shell_marbling : public colour_effects_fixture {
protected:
    void SetUp() override {
        colour_effects_fixture::SetUp();
        reset_marbling();
        settings_path = dir.file("settings.rsr");
        ASSERT_EQ(CreateResFileAtPath(settings_path), noErr);
        settings_file = OpenResFileAtPath(settings_path, fsRdWrPerm);
        ASSERT_GT(settings_file, 0);
        saved_support = script_setup().main_support_file;
        script_setup().main_support_file = settings_file;
    }
    void TearDown() override {
        set_alert_dialogs(false);
        script_setup().main_support_file = saved_support;
        reset_marbling();
        colour_effects_fixture::TearDown();
    }
    picture* open_coordinates(int16_t w, int16_t h) {
        picture* p = open(w, h);
        fill(p, coordinates);
        return p;
    }
    static Point item_point(int16_t item) {
        DialogPtr d = FrontWindow();
        const Rect box = dialog_item_box(d, item);
        Point g{int16_t((box.top + box.bottom) / 2), int16_t(box.left + 4)};
        SetPort(d);
        LocalToGlobal(&g);
        return g;
    }
    std::string settings_path;
    int16_t settings_file = 0, saved_support = 0;
};

TEST_F(shell_marbling, NoPullNoWaveKeepsAllButTheLastThirtySecondWhereTheEdgeStretches) {
    picture* p = open_coordinates(256, 8);
    const auto before = canvas_of(p);
    play(line(0.25, 0, 0, 0, 0.25, 0, 1, true));
    const auto v = canvas_of(p);
    for (int y = 0; y < 8; ++y) {
        int previous = -1;
        for (int x = 0; x < 256; ++x) {
            const uint32_t px = v[size_t(y * 256 + x)];
            ASSERT_EQ(px >> 24, before[size_t(y * 256 + x)] >> 24) << x;  // the mask byte stays
            const int from = int(px >> 16 & 0xFF);
            ASSERT_EQ(int(px >> 8 & 0xFF), y);
            if (x <= 248) {
                ASSERT_EQ(from, x) << x << "," << y;  // up to 31/32 of the range: in place
            }
            ASSERT_LE(from, x);
            ASSERT_GE(from, previous);  // stretched, never folded
            previous = from;
        }
        // The far edge (256) samples half a margin of 8 before it: 252.
        EXPECT_EQ(int(v[size_t(y * 256 + 255)] >> 16 & 0xFF), 252) << y;
    }
    ASSERT_EQ(recorded(marbling_command_id).size(), 1u);
    EXPECT_EQ(newest_undo_record(p)->command_id, marbling_command_id);
}

TEST_F(shell_marbling, ThePullIsStrongestBesideTheTinesNeverFromOutsideAndItsSignGivesTheWay) {
    for (double pull : {2.0, -2.0}) {
        SCOPED_TRACE(pull);
        picture* p = open_coordinates(200, 64);
        const auto before = canvas_of(p);
        // Lines every 16 rows (spacing 1/4 of 64), at rows 16, 32, 48 and 0.
        play(line(0.25, 0, pull, 0, 0.25, 0, 1, true));
        const auto v = canvas_of(p);
        auto shift = [&](int x, int y) { return int(v[size_t(y * 200 + x)] >> 16 & 0xFF) - x; };
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 200; ++x) {
                const uint32_t px = v[size_t(y * 200 + x)];
                ASSERT_EQ(px >> 24, before[size_t(y * 200 + x)] >> 24);
                ASSERT_EQ(int(px >> 8 & 0xFF), y);  // along the lines only
                const int from = int(px >> 16 & 0xFF);
                ASSERT_TRUE(from >= 0 && from < 200);
                if (x > 60 && x < 140) {
                    ASSERT_TRUE(pull > 0 ? shift(x, y) <= 0 : shift(x, y) >= 0) << x << "," << y;
                }
            }
        // Beside a line (row 16) further than midway between two (row 24), where it is least.
        EXPECT_GT(std::abs(shift(100, 16)), std::abs(shift(100, 20)));
        EXPECT_GT(std::abs(shift(100, 20)), std::abs(shift(100, 24)));
        EXPECT_LE(std::abs(shift(100, 24)), 1);
        EXPECT_GT(std::abs(shift(100, 16)), 20);
        ASSERT_TRUE(close_document_window());
    }
}

TEST_F(shell_marbling, BlendingThroughTheMaskKeepsEveryMaskByte) {
    picture* p = open_half_masked();
    const auto before = canvas_of(p);
    play(line(0.5, 0.25, 3, 1, 0.5, 0.25, 2, false));
    const auto v = canvas_of(p);
    bool changed = false;
    for (size_t i = 0; i < v.size(); ++i) {
        ASSERT_EQ(v[i] >> 24, before[i] >> 24) << i;
        if ((before[i] >> 24) == 0xFF) {
            ASSERT_EQ(v[i], before[i]) << i;  // masked out: untouched
        }
        changed |= v[i] != before[i];
    }
    EXPECT_TRUE(changed);
}

TEST_F(shell_marbling, TheRecordSurvivesCompilePrintCompileAndBadLinesAreRefused) {
    for (bool horizontal : {true, false}) {
        bool ok = false;
        const auto bytes = test_support::compile_script_text(line(0.25, 0.5, -1.5, 0.75, 0.25, 0.125, 3, horizontal), &ok);
        ASSERT_TRUE(ok);
        const auto records = test_support::records_with_id(bytes, marbling_command_id);
        ASSERT_EQ(records.size(), 1u);
        ASSERT_EQ(records[0].size(), 36u);
        EXPECT_EQ(records[0][7], 36);
        EXPECT_EQ(records[0][17], horizontal ? 1 : 0);
        const std::string printed = test_support::print_script_records(bytes);
        EXPECT_NE(printed.find(horizontal ? " horizontal\n" : " vertical\n"), std::string::npos) << printed;
        EXPECT_EQ(test_support::compile_script_text(printed, &ok), bytes) << printed;
    }
    expect_refused({{"apply_marbling spacing 0 offset 0 pull 0 waviness 0 wavelength 0 phase 0 quality 1 horizontal", 15},
                    {"apply_marbling spacing 0.5 offset 0 pull 0 waviness 0 wavelength 0 phase 0 quality 5 horizontal", 16}});
    bool ok = true;
    test_support::compile_script_text("apply_marbling spacing 0.5 offset 0 pull 0 waviness 0 wavelength 0 phase 0 quality 1 diagonal\n", &ok);
    EXPECT_FALSE(ok);
}

TEST_F(shell_marbling, WithoutItsUndoRecordAlert249AndNothingChanges) {
    picture* p = open_coordinates(40, 20);
    p->no_undo = 1;
    const auto before = canvas_of(p);
    alert_log_clear();
    play(line(0.25, 0, 1, 0, 0.25, 0, 1, true));
    EXPECT_EQ(canvas_of(p), before);
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().number, 249);
    EXPECT_TRUE(recorded(marbling_command_id).empty());
    p->no_undo = 0;
}

TEST_F(shell_marbling, CommandPeriodInTheFirstPassLeavesNoTrace) {
    cancelled_play_leaves_no_trace(line(0.25, 0, 1, 0.5, 0.25, 0, 1, true));
}

TEST_F(shell_marbling, OkOnAnEmptyRecipeRendersTheSlidersPassAndItsReplayMatches) {
    picture* p = open_coordinates(60, 40);
    const auto before = canvas_of(p);
    std::string seen;
    answer_next_dialog(&seen, true);
    do_menu_command(pack_menu_choice(172, 1), 0);
    EXPECT_EQ(seen, "Apply Marbling");
    const auto after = canvas_of(p);
    EXPECT_NE(after, before);
    const auto records = recorded(marbling_command_id);
    ASSERT_EQ(records.size(), 1u);
    const std::string printed = test_support::print_script_records(records[0]);
    EXPECT_EQ(printed, "apply_marbling spacing    0.16667 offset    0.00000 pull    0.50000 waviness    0.50000 "
                       "wavelength    0.25000 phase    0.00000 quality 1 horizontal\n");
    ASSERT_EQ(marbling_state().recipe.size(), 1u);
    // Played into a fresh start, the record gives the run's pixels.
    ASSERT_TRUE(close_document_window());
    reset_marbling();
    picture* q = open_coordinates(60, 40);
    play(printed);
    EXPECT_EQ(canvas_of(q), after);
    // In mask view the item is off.
    q->mask_view = 1;
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(172, 1));
    q->mask_view = 0;
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(172, 1));
}

TEST_F(shell_marbling, ARecipeOfTwoPassesRendersTheSecondOverTheFirst) {
    picture* p = open_coordinates(64, 48);
    const auto before = canvas_of(p);
    // One click a pass of the dialog: the controls read the mouse where it was released.
    for (int16_t item : {3, 15, 5, 15}) then([item] { ui_test::click(item_point(item)); });  // H fwd, add, V fwd, add
    then([] { ui_test::special_key(host::kQtKeyReturn); });
    do_menu_command(pack_menu_choice(172, 1), 0);
    const std::vector<rake_pass>& recipe = marbling_state().recipe;
    ASSERT_EQ(recipe.size(), 2u);
    EXPECT_EQ(recipe[0].horizontal, 1);
    EXPECT_EQ(recipe[1].horizontal, 0);
    // Each destination pixel goes back through the vertical pass, then the horizontal one.
    const Rect r{0, 0, 48, 64};
    rake_work first, second;
    ASSERT_TRUE(prepare_rake_work(recipe[0], r, &first));
    ASSERT_TRUE(prepare_rake_work(recipe[1], r, &second));
    const auto v = canvas_of(p);
    int moved = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            Fixed a = Fixed(y) << 16, c = Fixed(x) << 16;
            rake_inverse_map(a, c, &a, &c, second);  // vertical: along y
            Fixed fx = c, fy = a;
            rake_inverse_map(fx, fy, &fx, &fy, first);
            const int sx = std::clamp((fx + 0x8000) >> 16, 0, 63), sy = std::clamp((fy + 0x8000) >> 16, 0, 47);
            ASSERT_EQ(v[size_t(y * 64 + x)], (before[size_t(y * 64 + x)] & 0xFF000000u) | (coordinates(sx, sy) & 0xFFFFFFu))
                << x << "," << y;
            moved += sx != x && sy != y;
        }
    EXPECT_GT(moved, 0);
    // The record carries both passes, the first where a one-pass record has it; played into a
    // fresh start, and through its text, it gives the run's pixels.
    const auto records = recorded(marbling_command_id);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].size(), 36u + 26u);
    EXPECT_EQ(records[0][17], 1);
    EXPECT_EQ(records[0][36 + 9], 0);  // the second pass is vertical
    const std::string printed = test_support::print_script_records(records[0]);
    EXPECT_NE(printed.find(" horizontal passes 2\n  rake spacing "), std::string::npos) << printed;
    EXPECT_EQ(test_support::compile_script_text(printed), records[0]);
    ASSERT_TRUE(close_document_window());
    reset_marbling();
    picture* q = open_coordinates(64, 48);
    test_support::play_script_bytes(records[0]);
    EXPECT_EQ(canvas_of(q), v);
    ASSERT_TRUE(close_document_window());
    reset_marbling();
    picture* t = open_coordinates(64, 48);
    play(printed);
    EXPECT_EQ(canvas_of(t), v);
}

TEST_F(shell_marbling, RecipesSaveLoadReplaceAndDeleteByName) {
    set_alert_dialogs(true);
    rake_pass a, b;
    b.horizontal = 0;
    b.pull = -3 * one;
    b.spacing = one / 8;
    const std::vector<rake_pass> recipe{a, b};
    ASSERT_TRUE(save_named_setting(four_cc("T4RE"), "Combed", marbling_recipe_bytes(recipe, 3), 202));
    std::vector<rake_pass> got;
    int16_t quality = 0;
    ASSERT_TRUE(load_marbling_recipe("Combed", &got, &quality));
    EXPECT_EQ(got, recipe);
    EXPECT_EQ(quality, 3);
    // Little-endian, field by field: the count, the value, a step's pull at 26.
    const auto bytes = marbling_recipe_bytes(recipe, 3);
    ASSERT_EQ(bytes.size(), 4u + 2 * 66);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[2], 3);
    EXPECT_EQ(bytes[4 + 66 + 8], 0);
    EXPECT_EQ(bytes[4 + 66 + 26 + 3], 0xFF);  // -3.0 = 0xFFFD0000
    EXPECT_EQ(bytes[4 + 66 + 26 + 2], 0xFD);
    // Replacing asks alert 202; its second answer keeps the old.
    ui_test::answer_alert(2);
    EXPECT_FALSE(save_named_setting(four_cc("T4RE"), "Combed", marbling_recipe_bytes({a}, 1), 202));
    EXPECT_EQ(ui_test::alerts_shown().back().id, 202);
    ASSERT_TRUE(load_marbling_recipe("Combed", &got, &quality));
    EXPECT_EQ(got.size(), 2u);
    // Deleting asks alert 206: Cancel keeps it, Delete removes it.
    ui_test::answer_alert(2);
    EXPECT_FALSE(delete_marbling_recipe("Combed"));
    EXPECT_EQ(ui_test::alerts_shown().back().id, 206);
    ui_test::answer_alert(1);
    EXPECT_TRUE(delete_marbling_recipe("Combed"));
    EXPECT_TRUE(named_setting_names(four_cc("T4RE")).empty());
}

// Through dialog 80: Save names the recipe in dialog 204; Load picks it in dialog 203 and
// puts its passes and quality back in place of the dialog's.
TEST_F(shell_marbling, Dialog80SavesARecipeThroughDialog204AndLoadsItThroughDialog203) {
    open_coordinates(40, 30);
    auto click_item = [](int16_t item) { then([item] { ui_test::click(item_global(item, 6)); }); };
    then([] { ui_test::click(item_point(5)); });  // vertical
    click_item(15);                               // add: one pass
    click_item(23);                               // Save: dialog 204
    std::string name_dialog;
    then([&] {
        name_dialog = front_title();
        for (int i = 0; i < 40; ++i) ui_test::special_key(host::kQtKeyBackspace);
        ui_test::type("Combed");
        ui_test::special_key(host::kQtKeyReturn);
    });
    click_item(15);  // a second pass, not saved
    size_t before_load = 0;
    then([&] { before_load = named_setting_names(four_cc("T4RE")).size(); });
    click_item(22);  // Load: dialog 203
    click_item(4);   // its first name
    then([] { ui_test::special_key(host::kQtKeyReturn); });
    then([] { ui_test::special_key(host::kQtKeyReturn); });  // OK in dialog 80
    do_menu_command(pack_menu_choice(172, 1), 0);
    EXPECT_EQ(before_load, 1u);
    EXPECT_EQ(named_setting_names(four_cc("T4RE")), std::vector<std::string>{"Combed"});
    std::vector<rake_pass> saved;
    int16_t quality = 0;
    ASSERT_TRUE(load_marbling_recipe("Combed", &saved, &quality));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].horizontal, 0);
    EXPECT_EQ(quality, marbling_state().quality);
    // The loaded recipe, one pass, is what OK rendered.
    EXPECT_EQ(marbling_state().recipe, saved);
    EXPECT_EQ(recorded(marbling_command_id).size(), 1u);
}

// Qualities 3 and 4 sample several points where the map stretches; 1 and 2 one. Columns of
// black and white sheared by a strong pull: one sample gives black or white alone, several a
// mean between; where nothing moves every quality keeps the pixel.
TEST_F(shell_marbling, TheSupersamplingQualitiesMeanTheStretchedSamples) {
    for (int quality = 1; quality <= 4; ++quality) {
        SCOPED_TRACE(quality);
        picture* p = open(64, 48);
        fill(p, [](int x, int y) { return uint32_t((x + y) & 0xFF) << 24 | (x & 1 ? 0xFFFFFFu : 0u); });
        const auto before = canvas_of(p);
        play(line(0.25, 0, 4, 0, 0.25, 0, quality, true));
        const auto after = canvas_of(p);
        int between = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            ASSERT_EQ(after[i] >> 24, before[i] >> 24) << i;
            const uint32_t red = (after[i] >> 16) & 0xFF;
            between += red != 0 && red != 255;
        }
        if (quality == 1) {
            EXPECT_EQ(between, 0);
        }
        if (quality >= 3) {
            EXPECT_GT(between, 0);
        }
        ASSERT_TRUE(close_document_window());
        // No pull and no wave: every quality keeps the pixels away from the far edge (and the
        // last row, which the bilinear sampler reads a hair above its centre).
        p = open_coordinates(64, 48);
        const auto kept = canvas_of(p);
        play(line(0.25, 0, 0, 0, 0.25, 0, quality, true));
        const auto same = canvas_of(p);
        for (int y = 0; y < 47; ++y)
            for (int x = 0; x < 60; ++x) ASSERT_EQ(same[size_t(y * 64 + x)], kept[size_t(y * 64 + x)]) << x << "," << y;
        ASSERT_TRUE(close_document_window());
    }
}

// Out of memory anywhere in the renderer: the whole marbling, recorded, or the picture as it
// was and nothing recorded.
TEST_F(shell_marbling, AnAllocationThatFailsAnywhereMarblesAllOrChangesNothing) {
    const int failures = play_with_each_allocation_failing(line(0.25, 0, 1, 0.5, 0.25, 0, 3, true), marbling_command_id,
                                                           [this] { return open_coordinates(60, 40); });
    EXPECT_GE(failures, 1);
}

TEST_F(shell_marbling, DamagedRecipesAreRefused) {
    rake_pass a;
    std::vector<uint8_t> good = marbling_recipe_bytes({a}, 2);
    std::vector<rake_pass> got;
    int16_t quality = 0;
    ASSERT_TRUE(marbling_recipe_from_bytes(good, &got, &quality));
    std::vector<uint8_t> short_one(good.begin(), good.end() - 1), wide_pull = good, zero_spacing = good, bad_value = good;
    wide_pull[4 + 26 + 2] = 0x0B;  // pull 11.5
    zero_spacing[4 + 10] = zero_spacing[4 + 11] = zero_spacing[4 + 12] = zero_spacing[4 + 13] = 0;
    bad_value[2] = 9;
    for (const auto* b : {&short_one, &wide_pull, &zero_spacing, &bad_value}) {
        got.clear();
        EXPECT_FALSE(marbling_recipe_from_bytes(*b, &got, &quality));
        EXPECT_TRUE(got.empty());
    }
}

}  // namespace
