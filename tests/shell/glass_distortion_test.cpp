// Glass distortion headless: menu 171 item 1 with dialog 90, the displacement modes on real
// pictures (flat, direction, samples, grain, the top row, mask view), the smoothing rounds and
// the angle index, the record in both lengths, alert 249 and a cancel in every pass.
#include <cstdlib>
#include <string>
#include <vector>

#include "colour_effects_fixture.h"
#include "effects/colour/colour_effect_kit.h"
#include "effects/texture/glass_distortion.h"
#include "palette/dialog_slider.h"
#include "materials/paper_texture.h"
#include "platform/core/memory.h"
#include "shell/commands/menu_dispatch.h"
#include "ui/dialog_drawing.h"

namespace {

// Runs the glass distortion through its dialog, through script lines and by direct call, and
// compares the canvas pixel by pixel before and after. The settings and the paper grain are
// global, so they are reset around each test. Dialog answers are queued before the menu command,
// which is modal; script lines carry all settings in the text and need no dialog. Pixels hold the
// mask in the top byte and the colour in the lower three, and most checks ask which of the two
// moved. Later tests make allocations fail or cancel a run and expect an untouched picture.
class shell_glass_distortion : public colour_effects_fixture {
protected:
    void SetUp() override {
        colour_effects_fixture::SetUp();
        reset_glass_distortion();
    }
    void TearDown() override {
        reset_glass_distortion();
        reset_current_paper();
        colour_effects_fixture::TearDown();
    }
    static std::string line(const std::string& rest) { return "glass_distortion " + rest + "\n"; }
    // Fills a repeatable 32 x 32 grain with values 0 to 31, or their complement to 255. Entry 33
    // is (33 * 13 + 7) & 31 = 20, or 235 inverted. The assertion leaves just this helper when it
    // fails, not the calling test.
    static void grain(bool inverted) {
        std::vector<uint8_t> g(32 * 32);
        for (size_t i = 0; i < g.size(); ++i) {
            const auto v = uint8_t((i * 13 + (i / 32) * 7) & 0x1F);
            g[i] = inverted ? uint8_t(255 - v) : v;
        }
        ASSERT_TRUE(set_paper_grain(g.data(), 32, 32));
    }
    // Drops the mask byte so that colours can be compared alone.
    static uint32_t rgb(uint32_t v) { return v & 0x00FFFFFFu; }
};

TEST_F(shell_glass_distortion, TheMenuItemOpensDialog90AndOkDistortsRecordsAndReplays) {
    picture* p = open(40, 30);
    grain(false);
    const std::vector<uint32_t> before = canvas_of(p);
    std::string seen;
    // Must come before the menu command, which does not return while the dialog is up.
    answer_next_dialog(&seen, true);
    do_menu_command(pack_menu_choice(171, 1), 0);
    EXPECT_EQ(seen, "Glass Distortion");
    const std::vector<uint32_t> after = canvas_of(p);
    EXPECT_NE(after, before);
    // Outside mask view the distortion moves colour only, so the mask byte must come through
    // unchanged.
    for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i] >> 24, before[i] >> 24) << i;
    const auto records = recorded(glass_command_id);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].size(), 34u);
    EXPECT_NE(glass_state().normalize, 0.0f);  // the preview's mean
    // The text form is stable once printed; the record plays back to the command's pixels.
    const std::string text = test_support::print_script_records(records[0]);
    bool ok = false;
    const auto compiled = test_support::compile_script_text(text, &ok);
    EXPECT_TRUE(ok) << text;
    EXPECT_EQ(test_support::print_script_records(compiled), text);
    // Undo has to restore the picture exactly, which also gives the replay below the same starting
    // pixels.
    do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(canvas_of(p), before);
    // Clears the settings the dialog left behind, so the replay can match only if the record
    // itself carries them.
    reset_glass_distortion();
    test_support::play_script_bytes(records[0]);
    EXPECT_EQ(canvas_of(p), after);
}

// The scale slider moves over log2(scale); its read-out, drawn as the dialog opens, shows the
// scale the preview uses.
TEST_F(shell_glass_distortion, TheScaleReadOutShowsTheScaleFromTheStart) {
    open(40, 30);
    // On the slider these scales are 0, 2 and -1, the logarithms to base 2 of 1, 4 and 0.5.
    for (auto [scale, want] : {std::pair<float, const char*>{1.0f, "1.00"}, {4.0f, "4.00"}, {0.5f, "0.50"}}) {
        glass_state().scale = scale;
        std::string shown;
        bool drawn = false;
        then([&] {
            // A failed assertion leaves only this action; Escape is queued separately and still
            // closes the dialog.
            effect_dialog_kit* kit = open_effect_dialog();
            ASSERT_NE(kit, nullptr);
            dialog_slider* s = effect_slider_of(kit, 3);
            ASSERT_NE(s, nullptr);
            // The slider notes the value it last drew. If that equals the bound value, the
            // read-out was drawn on opening and not left for the first drag.
            drawn = s->last_shown == *s->bound;
            Str255 text{};
            s->readout(*s->bound, text);
            shown = std::string(reinterpret_cast<const char*>(text + 1), text[0]);
        });
        then([] { ui_test::special_key(host::kQtKeyEscape); });
        do_menu_command(pack_menu_choice(171, 1), 0);
        EXPECT_TRUE(drawn) << scale;
        EXPECT_EQ(shown, want) << scale;
    }
}

TEST_F(shell_glass_distortion, CancelInTheDialogKeepsOnlyTheMeanOfThePreview) {
    open(40, 30);
    glass_state().scale = 3.0f;
    glass_state().using_value = 4;
    std::string seen;
    answer_next_dialog(&seen, false);
    do_menu_command(pack_menu_choice(171, 1), 0);
    EXPECT_EQ(seen, "Glass Distortion");
    EXPECT_EQ(glass_state().scale, 3.0f);
    EXPECT_EQ(glass_state().using_value, 4);
    // The preview measures the mean and stores it even though the user cancels; the user's own
    // settings above stay as they were.
    EXPECT_NE(glass_state().normalize, 0.0f);
    EXPECT_TRUE(recorded(glass_command_id).empty());
}

TEST_F(shell_glass_distortion, DisplacementsOnPictures) {
    // A flat colour under the slope stays byte for byte.
    picture* p = open(24, 16);
    // The mask differs from pixel to pixel while the colour is the same everywhere, so a copy of
    // the colour from any place leaves no trace, but a moved mask would show.
    fill(p, [](int x, int y) { return (uint32_t(x * 9 + y) << 24) | 0x336699u; });
    std::vector<uint32_t> before = canvas_of(p);
    play(line("scale 2 using 4 normalize 0 nsamples 1 inv 0 direc 0 quality 2 soften 0 map 1"));
    EXPECT_EQ(canvas_of(p), before);
    // The direction 0 with mask byte 2 and mean 1: each pixel from 2 pixels to its right.
    fill(p, [](int x, int y) { return 0x02000000u | uint32_t(x * 10 + y * 3) * 0x010101u; });
    before = canvas_of(p);
    play(line("scale 1 using 3 normalize 1 nsamples 1 inv 0 direc 0 quality 1 soften 0 map 2"));
    std::vector<uint32_t> after = canvas_of(p);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x + 2 < 24; ++x) {
            const size_t i = size_t(y) * 24 + size_t(x);
            // The pixel keeps its own mask byte and takes the colour from two columns on. The loop
            // ends at column 21 because the last two columns have no such source inside the
            // picture.
            ASSERT_EQ(after[i], (before[i] & 0xFF000000u) | rgb(before[i + 2])) << x << "," << y;
        }
    // A played normalize of 0 measures over the whole area: the mean of mask byte 2 from the
    // second row on is 2 x 15 / 16, so each pixel comes from one pixel to its right.
    fill(p, [](int x, int y) { return 0x02000000u | uint32_t(x * 10 + y * 3) * 0x010101u; });
    // The mask is divided by the mean: 2 / 1.875 is about 1.07, which lands one pixel away.
    play(line("scale 1 using 3 normalize 0 nsamples 1 inv 0 direc 0 quality 1 soften 0 map 2"));
    after = canvas_of(p);
    // The fill repeated the earlier pattern, so the pixels kept in before still describe the
    // picture ahead of this run.
    for (int x = 0; x + 1 < 24; ++x)
        ASSERT_EQ(rgb(after[size_t(7 * 24 + x)]), rgb(before[size_t(7 * 24 + x + 1)])) << x;
    // Four samples at 1 to 4 times a displacement of one pixel: their rounded mean.
    fill(p, [](int x, int y) { return 0x01000000u | uint32_t((x * x + y) & 0xFF) * 0x010101u; });
    before = canvas_of(p);
    play(line("scale 1 using 3 normalize 1 nsamples 4 inv 0 direc 0 quality 1 soften 0 map 2"));
    after = canvas_of(p);
    for (int x = 0; x + 4 < 24; ++x) {
        uint32_t sum = 0;
        for (int k = 1; k <= 4; ++k) sum += before[size_t(5 * 24 + x + k)] & 0xFF;
        // Adding 2 before dividing by 4 rounds to the nearest. At x = 0 the samples are 6, 9, 14
        // and 21, their sum is 50, and (50 + 2) / 4 = 13.
        EXPECT_EQ(after[size_t(5 * 24 + x)] & 0xFF, (sum + 2) / 4) << x;
    }
    // An area on the top row has no vertical slope there: a map that only changes down the
    // picture leaves the top row and moves the others.
    fill(p, [](int x, int y) { return uint32_t(y * 12) * 0x010101u + uint32_t(x & 1); });
    before = canvas_of(p);
    play(line("scale 1 using 4 normalize 1 nsamples 1 inv 0 direc 0 quality 1 soften 0 map 1"));
    after = canvas_of(p);
    for (int x = 0; x < 24; ++x) EXPECT_EQ(after[size_t(x)], before[size_t(x)]) << x;
    // The rows below are compared as a whole, since it is enough that something in them moved.
    EXPECT_NE(std::vector<uint32_t>(after.begin() + 24, after.end()),
              std::vector<uint32_t>(before.begin() + 24, before.end()));
}

TEST_F(shell_glass_distortion, InvertedGrainIsTheGrainItselfAndMaskViewMovesOnlyTheMask) {
    std::vector<uint32_t> results[2];
    // The first round inverts through the setting, the second feeds a grain already inverted with
    // the setting off. Equal results show that the setting means 255 minus the grain value.
    for (int k = 0; k < 2; ++k) {
        picture* p = open(32, 24);
        grain(k == 1);
        play(line(std::string("scale 1 using 1 normalize 0 nsamples 1 inv ") + (k == 0 ? "1" : "0") +
                  " direc 0 quality 2 soften 0 map 1"));
        results[k] = canvas_of(p);
    }
    EXPECT_EQ(results[0], results[1]);
    picture* p = open(32, 24);
    // Set after opening and before the play, because the command looks at the picture's view to
    // choose between colour and mask.
    p->mask_view = 1;
    const std::vector<uint32_t> before = canvas_of(p);
    play(line("scale 2 using 4 normalize 0 nsamples 1 inv 0 direc 0 quality 1 soften 0 map 1"));
    const std::vector<uint32_t> after = canvas_of(p);
    EXPECT_NE(after, before);
    for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(rgb(after[i]), rgb(before[i])) << i;
}

TEST_F(shell_glass_distortion, SmoothingRoundsAndTheAngleIndex) {
    int16_t radii[2] = {};
    // Soften is 16.16 pixels. 10 gives two rounds with radii 10 and 7, so widths 21 and 15, while
    // 2 needs one round of radius 2. The array must have room for two radii.
    EXPECT_EQ(glass_rounds(10 << 16, radii), 2);
    EXPECT_EQ(2 * radii[0] + 1, 21);
    EXPECT_EQ(2 * radii[1] + 1, 15);
    EXPECT_EQ(glass_rounds(2 << 16, radii), 1);
    EXPECT_EQ(2 * radii[0] + 1, 5);
    // With the flag set the first argument counts in 64ths of the other scale: 640 / 64 = 10.
    for (int32_t t : {0, 17, 255}) EXPECT_EQ(glass_angle_index(640, t, true), glass_angle_index(10, t, false)) << t;
    // Softened and plain runs both work on pictures (the softened one with a blur).
    picture* p = open(40, 30);
    const std::vector<uint32_t> before = canvas_of(p);
    play(line("scale 2 using 4 normalize 0 nsamples 1 inv 0 direc 0 quality 2 soften 10 map 3"));
    EXPECT_NE(canvas_of(p), before);
    // The softened run must not leave a third layer behind in the picture.
    EXPECT_FALSE(p->third_layer_present);
}

TEST_F(shell_glass_distortion, RecordsInBothLengthsAndTheDirectionInWholeDegrees) {
    bool ok = false;
    // The line stops after nsamples; the settings left out take the defaults that the printed text
    // shows.
    auto bytes = test_support::compile_script_text(line("scale 2 using 1 normalize 0 nsamples 3"), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(test_support::print_script_records(bytes),
              "glass_distortion scale    2.00000 using 1 normalize    0.00000 nsamples 3 inv 0 direc 0 quality 1 "
              "soften  0.0 map 1\n");
    bytes = test_support::compile_script_text(
        line("scale 2 using 5 normalize 1.5 nsamples 3 inv 1 direc 90 quality 2 soften 4.5 map 3"), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(bytes.size(), 34u);
    const std::string printed = test_support::print_script_records(bytes);
    EXPECT_NE(printed.find("direc 90 "), std::string::npos) << printed;
    // Direction and fractions must survive printing and compiling again to the byte, or saved
    // scripts would drift with each pass.
    EXPECT_EQ(test_support::compile_script_text(printed, &ok), bytes);
    // The lines go one past a limit in turn: source 7, map 4 and 21 samples.
    expect_refused({{"glass_distortion scale 2 using 7 normalize 0 nsamples 3", 16},
                    {"glass_distortion scale 2 using 1 normalize 0 nsamples 3 inv 0 direc 0 quality 1 soften 0 map 4", 16},
                    {"glass_distortion scale 2 using 1 normalize 0 nsamples 21", 16}});
    // A 20-byte record: inv 0, quality 1, soften 0, map 2 at 20 samples.
    std::vector<uint8_t> old(bytes.begin(), bytes.begin() + 20);
    // The length in the header has to agree with the shortened copy.
    old[7] = 20;
    // Bytes 18 and 19 are the sample count, high byte first.
    old[18] = 0;
    old[19] = 20;
    EXPECT_EQ(test_support::print_script_records(old),
              "glass_distortion scale    2.00000 using 5 normalize    1.50000 nsamples 20 inv 0 direc 0 quality 1 "
              "soften  0.0 map 2\n");
    // A short record has no map field, so the map follows from the sample count: 20 samples gave
    // map 2 above, 4 give map 1.
    old[19] = 4;
    EXPECT_NE(test_support::print_script_records(old).find("map 1"), std::string::npos);
    // A scale that is no number is refused.
    std::vector<uint8_t> nan = bytes;
    // The scale is a float at offset 8, high byte first. 2.0 is 40 00 00 00, and these two bytes
    // turn it into 7F C0 00 00, a NaN.
    nan[8] = 0x7F;
    nan[9] = 0xC0;
    picture* p = open(20, 10);
    const std::vector<uint32_t> before = canvas_of(p);
    test_support::play_script_bytes(nan);
    EXPECT_EQ(canvas_of(p), before);
}

TEST_F(shell_glass_distortion, TheScriptListDescribesEachFieldUnderItsLabel) {
    bool ok = false;
    const auto bytes = test_support::compile_script_text(
        line("scale 2 using 5 normalize 1.5 nsamples 3 inv 1 direc 90 quality 2 soften 4.5 map 2"), &ok);
    ASSERT_TRUE(ok);
    const auto fields = test_support::describe_script_records(bytes, &ok);
    ASSERT_TRUE(ok);
    // Normalize (offset 14) is not offered.
    const std::vector<std::pair<uint32_t, std::string>> want = {
        {8, "Scale"}, {12, ""}, {18, "Samples"}, {20, "Invert"}, {22, "Direction"}, {26, ""}, {28, "Soften"}, {32, ""}};
    ASSERT_EQ(fields.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(fields[i].address, want[i].first) << i;
        if (!want[i].second.empty()) {
            EXPECT_EQ(fields[i].label, want[i].second) << i;
        }
    }
    // The scale's limits are logarithms in 16.16: -1 to 4 stands for scales from 0.5 to 16.
    EXPECT_EQ(fields[0].lower, uint32_t(-65536));
    EXPECT_EQ(fields[0].upper, uint32_t(4 * 65536));
    EXPECT_EQ(fields[4].upper, 411776u);
    EXPECT_EQ(fields[6].upper, uint32_t(50 * 65536));
    // The older 20-byte record: scale, source and samples only.
    std::vector<uint8_t> old(bytes.begin(), bytes.begin() + 20);
    old[7] = 20;
    EXPECT_EQ(test_support::describe_script_records(old, &ok).size(), 3u);
    EXPECT_TRUE(ok);
}

// Soften in pixels: a one-column line of mask 255 smoothed across widths 21 and 15 (soften
// 10) reaches 17 columns to each side, across width 5 (soften 2) two; where the map stays 0
// no pixel moves.
TEST_F(shell_glass_distortion, SoftenSpreadsTheMapOverItsWidthsInPixels) {
    // The reach is the sum of the radii: 10 + 7 = 17 for soften 10, and 2 for soften 2.
    for (auto [soften, reach] : {std::pair{10, 17}, {2, 2}}) {
        SCOPED_TRACE(soften);
        picture* p = open(120, 12);
        // Every column has its own grey, at most 119 * 2 = 238, so a sideways move always changes
        // the pixel and no carry reaches the mask byte.
        fill(p, [](int x, int) { return (x == 50 ? 0xFF000000u : 0u) | uint32_t(x * 2) * 0x010101u; });
        const std::vector<uint32_t> before = canvas_of(p);
        play(line("scale 1 using 3 normalize 1 nsamples 1 inv 0 direc 0 quality 1 soften " + std::to_string(soften) +
                  " map 2"));
        const std::vector<uint32_t> after = canvas_of(p);
        for (int y : {0, 6, 11})
            for (int x = 0; x < 100; ++x) {
                const size_t i = size_t(y) * 120 + size_t(x);
                // Compares two truths, so it fails both for a pixel that moved beyond the reach
                // and for one inside it that stayed. For soften 10 columns 33 to 67 must change.
                EXPECT_EQ(after[i] != before[i], std::abs(x - 50) <= reach) << x << "," << y;
            }
        ASSERT_TRUE(close_document_window());
    }
}

TEST_F(shell_glass_distortion, ThePreviewInMaskViewShowsTheMaskInGrey) {
    picture* p = open(300, 200);
    // The mask is 0x40 throughout while the colours vary, so the grey expected below cannot come
    // from the colour.
    fill(p, [](int x, int y) { return 0x40000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y); });
    p->mask_view = 1;
    glass_state().using_value = 4;
    glass_state().soften = 0;
    uint32_t shown = 0;
    then([&shown] {
        DialogPtr d = FrontWindow();
        const Rect r = dialog_item_box(d, 6);
        // Reads the middle of the preview while the dialog is still open; Escape follows as a
        // separate action.
        shown = ui_test::window_pixel(d, Point{int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2)});
    });
    then([] { ui_test::special_key(host::kQtKeyEscape); });
    do_menu_command(pack_menu_choice(171, 1), 0);
    EXPECT_EQ(shown & 0xFFFFFFu, 0x404040u);
}

TEST_F(shell_glass_distortion, WithoutItsUndoRecordAlert249AndNothingChanges) {
    picture* p = open(30, 20);
    glass_state().using_value = 4;
    glass_state().soften = 0;
    const std::vector<uint32_t> before = canvas_of(p);
    alert_log_clear();
    memory_test::fail_allocation_at(1);  // the undo record's
    do_glass_distortion(1);
    // Switched off before the checks, so that nothing later can meet the failure.
    memory_test::fail_allocation_at(0);
    EXPECT_EQ(canvas_of(p), before);
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().number, 249);
    EXPECT_TRUE(recorded(glass_command_id).empty());
}

// Out of memory anywhere: either the whole distortion, recorded, or the picture as it was,
// nothing recorded and the user told.
TEST_F(shell_glass_distortion, AnAllocationThatFailsAnywhereLeavesThePictureOrTellsTheUser) {
    open(40, 30);
    glass_state().using_value = 4;
    glass_state().scale = 3.0f;
    // One undisturbed run gives the pixels that a successful run must reproduce.
    do_glass_distortion(1);
    const std::vector<uint32_t> whole = canvas_of(current_picture);
    ASSERT_TRUE(close_document_window());
    bool finished = false;
    int failures = 0;
    // Moves the failing allocation one further each round until a run ends without reaching it.
    // The bound of 400 keeps the loop finite, and the check on finished reports if it was hit.
    for (int64_t k = 1; k < 400 && !finished; ++k) {
        SCOPED_TRACE(k);
        picture* p = open(40, 30);
        const std::vector<uint32_t> before = canvas_of(p);
        // Records can pile up over the rounds, so success is judged by growth and not by the
        // total.
        const size_t recorded_before = recorded(glass_command_id).size();
        alert_log_clear();
        memory_test::fail_allocation_at(k);
        do_glass_distortion(1);
        // Still pending means the run made fewer than k allocations. It must be read before the
        // next call disarms the failure.
        finished = memory_test::allocation_failure_pending();
        memory_test::fail_allocation_at(0);
        if (recorded(glass_command_id).size() > recorded_before) {
            ASSERT_EQ(canvas_of(p), whole);
        } else {
            ASSERT_EQ(canvas_of(p), before);
            ASSERT_FALSE(alert_log().empty());
            ++failures;
        }
        // Closes windows until none is left, so the next round starts with its own picture alone.
        while (close_document_window()) {
        }
    }
    EXPECT_TRUE(finished);
    // At least two different allocations must have led to the refused outcome, or the loop would
    // have proved little.
    EXPECT_GE(failures, 2);
}

TEST_F(shell_glass_distortion, CommandPeriodInAnyPassLeavesNoTrace) {
    // Two samples without softening exercise the displacement alone; the second line adds the two
    // smoothing rounds of soften 10, so a cancel can fall in those as well.
    cancelled_play_leaves_no_trace(line("scale 2 using 4 normalize 0 nsamples 2 inv 0 direc 0 quality 2 soften 0 map 1"));
    cancelled_play_leaves_no_trace(line("scale 2 using 4 normalize 0 nsamples 1 inv 0 direc 0 quality 2 soften 10 map 1"));
    EXPECT_TRUE(recorded(glass_command_id).empty());
}

}  // namespace
