// The focus filters headless: the neighbourhoods, the menu items and their dialogs, the text
// lines on real pictures against a plain per-pixel mean, mask view, the records' forms and a
// cancel in the pass.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "colour_effects_fixture.h"
#include "effects/texture/focus_filters.h"
#include "picture/pixelops/colour_math.h"
#include "platform/menus/menus.h"
#include "script/text_args.h"
#include "selection/frisket.h"
#include "shape/shape_buffers.h"
#include "shape/shape_creation.h"
#include "shape/shape_node.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/commands/menu_enabling.h"

namespace {

// Runs the soften, highpass, sharpen and motion blur filters through script lines, menu choices
// and dialogs, then compares canvas snapshots with expected pixels. Filter settings are shared
// state that outlives a command, so they are reset around each test. The expected means come from
// a slow per-pixel sum over the spans of focus_neighbourhood, whose shapes have their own test.
// Canvas pixels hold the mask byte on top and the colour below; the HLS form holds hue,
// saturation, lightness and mask from the top byte down.
class shell_focus_filters : public colour_effects_fixture {
protected:
    void SetUp() override {
        colour_effects_fixture::SetUp();
        // Runs after the base set-up, and TearDown undoes the two in reverse order, so settings
        // changed by one test cannot alter the next one's dialogs.
        reset_focus_filters();
    }
    void TearDown() override {
        reset_focus_filters();
        colour_effects_fixture::TearDown();
    }
    // The snapshot must come from a picture of p's present width, since rows are found by y *
    // width. Coordinates are not checked, so callers clamp them first.
    static uint32_t at(const std::vector<uint32_t>& v, picture* p, int x, int y) {
        return v[size_t(y) * size_t(p->width) + size_t(x)];
    }
    // What the kernel must give at (x, y): the rounded mean over the neighbourhood of the
    // edge-replicated picture, of the colour or of the lightness.
    static int32_t plain_mean(const std::vector<uint32_t>& v, picture* p, const std::vector<focus_span_shape>& spans,
                              int x, int y, int shift, bool lightness) {
        int32_t sum = 0, n = 0;
        for (const auto& s : spans)
            for (int dx = s.first; dx < s.first + s.count; ++dx) {
                // Clamping repeats the border pixel instead of skipping it, so n is the full
                // neighbourhood size even in a corner. At x = 0 a dx of -3 reads column 0 again.
                const int yy = std::clamp(y + s.dy, 0, p->height - 1), xx = std::clamp(x + dx, 0, p->width - 1);
                uint32_t q = at(v, p, xx, yy);
                // Lightness sits in bits 8 to 15 of the HLS form, so callers that pass true here
                // also pass a shift of 8.
                if (lightness) q = rgb_to_hls(q);
                sum += int32_t((q >> shift) & 0xFF);
                ++n;
            }
        // Adding half the divisor rounds to nearest: a sum of 120 over 33 pixels gives (120 + 16)
        // / 33 = 4, where plain division gives 3. The spans must hold at least one pixel, or this
        // divides by zero.
        return (sum + n / 2) / n;
    }
};

TEST_F(shell_focus_filters, TheNeighbourhoodsHoldTheirRowsAndColumns) {
    auto counts = [](const std::vector<focus_span_shape>& s) {
        std::vector<int> c;
        for (const auto& r : s) c.push_back(r.count);
        return c;
    };
    auto total = [](const std::vector<focus_span_shape>& s) {
        int n = 0;
        for (const auto& r : s) n += r.count;
        return n;
    };
    const auto r3 = focus_neighbourhood(3.0f, 0.0f, 1.0f);
    // The counts fit a disc whose two ends are both rounded down. At dy = 1 the half width is the
    // root of 8, about 2.83, so the row runs from -3 to 2 and holds 6 pixels; at dy = 0 it runs
    // from -3 to 3 and holds 7.
    EXPECT_EQ(counts(r3), (std::vector<int>{1, 6, 6, 7, 6, 6, 1}));
    for (size_t i : {1u, 2u, 4u, 5u}) {
        EXPECT_EQ(r3[i].first, -3) << i;
        EXPECT_EQ(r3[i].first + r3[i].count - 1, 2) << i;
    }
    EXPECT_EQ(total(focus_neighbourhood(1.0f, 0.0f, 1.0f)), 5);
    // Even a radius far below one pixel keeps two columns, -1 and 0, by the same rounding down, so
    // the neighbourhood is not empty and the mean has a divisor.
    const auto small = focus_neighbourhood(0.0999f, 0.0f, 1.0f);
    ASSERT_EQ(small.size(), 1u);
    EXPECT_EQ(small[0].dy, 0);
    EXPECT_EQ(small[0].first, -1);
    EXPECT_EQ(small[0].count, 2);
    // With thinness 0.1 the half axes are 10 and 1: 21 pixels in the middle row and one each above
    // and below make 23.
    EXPECT_EQ(total(focus_neighbourhood(10.0f, 0.0f, 0.1f)), 23);
    const auto upright = focus_neighbourhood(10.0f, float(M_PI / 2), 0.1f);
    ASSERT_EQ(upright.size(), 21u);
    for (const auto& s : upright) {
        // Turned a quarter, the middle row reaches the full half width of 1 and spans -1 to 1. The
        // rows between it and the tips are narrower, so their right end rounds down to 0 and two
        // columns remain. The tip rows at -10 and 10 are left unchecked.
        if (s.dy == 0) {
            EXPECT_EQ(s.count, 3);
        } else if (std::abs(s.dy) < 10) {
            EXPECT_EQ(s.first, -1) << s.dy;
            EXPECT_EQ(s.count, 2) << s.dy;
        }
    }
    // This total does not fit in 16 bits, so it also shows that a large neighbourhood is not cut
    // short.
    EXPECT_EQ(total(focus_neighbourhood(200.0f, 0.0f, 1.0f)), 126019);
}

TEST_F(shell_focus_filters, EachItemOpensItsDialogOkAppliesRecordsUndoesAndTheRecordReplays) {
    struct item_case {
        int16_t menu, item;
        const char* title;
        uint16_t command_id;
    } items[] = {
        {171, 2, "Motion Blur", motion_blur_command_id},
        {171, 3, "Sharpen", sharpen_command_id},
        {171, 4, "Soften", soften_command_id},
        {172, 7, "Highpass", highpass_command_id},
    };
    for (const auto& c : items) {
        SCOPED_TRACE(c.title);
        picture* p = open(40, 20);
        const std::vector<uint32_t> before = canvas_of(p);
        std::string seen;
        // The answer has to be in place before the menu command, because the dialog opens and
        // closes inside that call. False cancels, true presses OK.
        answer_next_dialog(&seen, false);
        do_menu_command(pack_menu_choice(c.menu, c.item), 0);
        EXPECT_EQ(seen, c.title);
        // Cancel must leave the pixels, the undo list and the recording as they were. An entry
        // left here would also upset the count of one record after OK.
        EXPECT_EQ(canvas_of(p), before);
        EXPECT_TRUE(undo_empty(p));
        EXPECT_TRUE(recorded(c.command_id).empty());
        answer_next_dialog(&seen, true);
        do_menu_command(pack_menu_choice(c.menu, c.item), 0);
        const std::vector<uint32_t> after = canvas_of(p);
        EXPECT_NE(after, before);
        const auto records = recorded(c.command_id);
        ASSERT_EQ(records.size(), 1u);
        ASSERT_NE(newest_undo_record(p), nullptr);
        EXPECT_EQ(newest_undo_record(p)->command_id, c.command_id);
        // Outside mask view the filters change colour only, so the top byte of each pixel must
        // match.
        for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i] >> 24, before[i] >> 24) << i;
        do_menu_command(pack_menu_choice(187, 1), 0);
        EXPECT_EQ(canvas_of(p), before);
        const std::string line = test_support::print_script_records(records[0]);
        // Clears the settings that OK left behind, so the replay can match only if the record
        // itself carries the values.
        reset_focus_filters();
        play(line);
        EXPECT_EQ(canvas_of(p), after) << line;
        // Each case opens its own picture, so the undo and canvas checks of the next one start
        // afresh.
        ASSERT_TRUE(close_document_window());
    }
}

TEST_F(shell_focus_filters, APlayedSoftenSetsWhatTheDialogAppliesNext) {
    picture* p = open(30, 16);
    const std::vector<uint32_t> before = canvas_of(p);
    play("soften radius 5\n");
    EXPECT_FLOAT_EQ(focus_state().soften_radius, 5.0f);
    const std::vector<uint32_t> played = canvas_of(p);
    // Undo takes back the pixels but not the radius: the dialog below, accepted as it opens, must
    // still apply 5.
    do_menu_command(pack_menu_choice(187, 1), 0);
    ASSERT_EQ(canvas_of(p), before);
    std::string seen;
    answer_next_dialog(&seen, true);
    do_menu_command(pack_menu_choice(171, 4), 0);
    EXPECT_EQ(canvas_of(p), played);
}

TEST_F(shell_focus_filters, TextLinesOnPicturesGiveThePlainMeans) {
    picture* p = open(40, 24);
    // One white pixel on black: 51 there and at its four neighbours, 0 on the diagonals.
    fill(p, [](int x, int y) { return x == 10 && y == 10 ? 0x00FFFFFFu : 0u; });
    play("soften radius 1\n");
    auto v = canvas_of(p);
    for (auto [x, y] : {std::pair{10, 10}, {9, 10}, {11, 10}, {10, 9}, {10, 11}}) EXPECT_EQ(at(v, p, x, y), 0x333333u);
    for (auto [x, y] : {std::pair{9, 9}, {11, 11}, {9, 11}, {11, 9}}) EXPECT_EQ(at(v, p, x, y), 0u);
    // A flat picture stays flat to its edges.
    fill(p, [](int, int) { return 0x40806020u; });
    // Uneven radii and a slanted, thin ellipse give lopsided rows. A flat result needs the divisor
    // to equal the number of pixels summed, also where rows hang over the border.
    play("soften radius 7.5\nmotion_blur radius 12 angle 0.7 thinness 0.3\n");
    for (uint32_t q : canvas_of(p)) ASSERT_EQ(q, 0x40806020u);
    // Highpass of a flat area: lightness 128, the hue and saturation kept.
    play("highpass radius 4\n");
    for (uint32_t q : canvas_of(p)) {
        // Source lightness minus its mean is 0 on a flat area, which leaves only the offset of
        // 128. The hue check below allows 1 for the round trip through RGB.
        ASSERT_EQ((rgb_to_hls(q) >> 8) & 0xFF, 128u);
        ASSERT_NEAR(double((rgb_to_hls(q) >> 24) & 0xFF), double(rgb_to_hls(0x40806020u) >> 24), 1.0);
        ASSERT_EQ(q >> 24, 0x40u);
    }
    // A varied picture against the plain mean, soften colour and highpass lightness.
    fill(p, pattern);
    const auto source = canvas_of(p);
    play("soften radius 2.5\n");
    v = canvas_of(p);
    // Angle 0 with thinness 1 gives the round shape, so the same function that describes motion
    // blur ellipses serves for soften and highpass.
    const auto disc = focus_neighbourhood(2.5f, 0.0f, 1.0f);
    for (int y = 0; y < p->height; ++y)
        for (int x = 0; x < p->width; ++x) {
            const uint32_t q = at(v, p, x, y);
            ASSERT_EQ(int32_t((q >> 16) & 0xFF), plain_mean(source, p, disc, x, y, 16, false)) << x << "," << y;
            ASSERT_EQ(int32_t(q & 0xFF), plain_mean(source, p, disc, x, y, 0, false)) << x << "," << y;
            ASSERT_EQ(q >> 24, at(source, p, x, y) >> 24);
        }
    // Restores the pattern that the soften changed, so that source is again the true input of the
    // highpass.
    fill(p, pattern);
    play("highpass radius 3\n");
    v = canvas_of(p);
    const auto r3 = focus_neighbourhood(3.0f, 0.0f, 1.0f);
    for (int y = 0; y < p->height; ++y)
        for (int x = 0; x < p->width; ++x) {
            const uint32_t s = rgb_to_hls(at(source, p, x, y));
            // A lightness of 200 over a mean of 150 gives 178; 250 over 100 gives 278 and is
            // clamped to 255.
            const int32_t want = std::clamp(int32_t((s >> 8) & 0xFF) - plain_mean(source, p, r3, x, y, 8, true) + 128, 0, 255);
            // The mask 0xFFFF00FF clears only the lightness byte, so hue, saturation and mask byte
            // go back unchanged through hls_to_rgb.
            ASSERT_EQ(at(v, p, x, y), hls_to_rgb((s & 0xFFFF00FFu) | uint32_t(want) << 8)) << x << "," << y;
        }
}

// A ring row holds the width and the spread: past 32,767 pixels it still reads whole rows.
TEST_F(shell_focus_filters, APictureWiderThanAShortCountStaysFlat) {
    // A radius of 7.5 reaches 8 columns left and 7 right, so a row with its spread takes 32760 +
    // 15 = 32775 entries, just past the signed 16-bit limit. With three rows, most of the vertical
    // reach is replicated border too.
    picture* p = open(32760, 3);
    fill(p, [](int, int) { return 0x40806020u; });
    play("soften radius 7.5\n");
    const auto v = canvas_of(p);
    EXPECT_EQ(std::count(v.begin(), v.end(), 0x40806020u), std::ptrdiff_t(v.size()));
}

TEST_F(shell_focus_filters, SharpenWithoutHighlightDarkensOnlyTheDarkSideAndMaskViewBlursTheMask) {
    picture* p = open(40, 10);
    fill(p, [](int x, int) { return x < 20 ? 0x00404040u : 0x00C0C0C0u; });
    const auto before = canvas_of(p);
    play("sharpen radius 3 highlight 0 shadow 1\n");
    auto v = canvas_of(p);
    bool darkened = false;
    for (size_t i = 0; i < v.size(); ++i) {
        // The picture is grey, so the low byte stands for all three channels. With highlight 0 the
        // light side must be untouched, even next to the step at x = 20.
        if ((before[i] & 0xFF) == 0xC0) ASSERT_EQ(v[i], before[i]) << i;
        else {
            ASSERT_LE(v[i] & 0xFF, 0x40u) << i;
            // Notes that at least one pixel really got darker; without it a filter that did
            // nothing would pass.
            darkened |= (v[i] & 0xFF) < 0x40;
        }
    }
    EXPECT_TRUE(darkened);
    // Mask view: the mask byte blurs, the colours stay.
    fill(p, [](int x, int y) { return (x < 20 ? 0u : 0xFF000000u) | uint32_t(x * 5 + y) * 0x010101u; });
    // The grey ramp peaks at 39 * 5 + 9 = 204, so multiplying it by 0x010101 never carries into
    // the mask byte.
    const auto masked = canvas_of(p);
    p->mask_view = 1;
    play("soften radius 2\n");
    p->mask_view = 0;
    v = canvas_of(p);
    bool blurred = false;
    for (size_t i = 0; i < v.size(); ++i) {
        ASSERT_EQ(v[i] & 0xFFFFFF, masked[i] & 0xFFFFFF) << i;
        // The mask started as pure 0 and 0xFF, so any value between them can only come from
        // averaging across the step at x = 20.
        blurred |= (v[i] >> 24) != 0 && (v[i] >> 24) != 0xFF;
    }
    EXPECT_TRUE(blurred);
    EXPECT_EQ(newest_undo_record(p)->option, 1);
}

// Through a half-strength mask highpass mixes in the lightness form: saturation stays the
// source's, the mask byte is kept and the lightness lies between the source's and the result's.
TEST_F(shell_focus_filters, HighpassThroughTheMaskMixesTheLightnessOnly) {
    picture* p = open(40, 12);
    fill(p, [](int x, int y) { return hls_to_rgb(uint32_t(20) << 24 | 255u << 16 | uint32_t(40 + x * 4 + y * 3) << 8 | 128u); });
    frisket* f = new_frisket();
    f->flags |= 0x2000;
    list_insert(&p->frisket_list, &f->links);
    p->frisket_display_mode = 2;
    p->node.selected = 0;
    // Static because the captureless lambda in the second fill reads it; a local vector would need
    // a capture. It is assigned anew on each run.
    static std::vector<uint32_t> source;
    source = canvas_of(p);
    play("highpass radius 3\n");
    const auto v = canvas_of(p);
    // Fully selected, the same pixels take the whole result.
    fill(p, [](int x, int y) { return source[size_t(y * 40 + x)] & 0x00FFFFFFu; });
    play("highpass radius 3\n");
    // The reference for full strength: the same colours with a mask byte of 0, which selects them
    // fully. Each pixel of v should lie between source and this.
    const auto full = canvas_of(p);
    int between = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const uint32_t s = rgb_to_hls(source[i]), r = rgb_to_hls(v[i]), w = rgb_to_hls(full[i]);
        ASSERT_EQ(v[i] >> 24, 128u) << i;
        const int sl = int((s >> 8) & 0xFF), rl = int((r >> 8) & 0xFF), wl = int((w >> 8) & 0xFF);
        // The HLS values are read back from 8-bit RGB, so saturation gets a tolerance of 3 and the
        // lightness bounds below a tolerance of 1.
        ASSERT_NEAR(double((r >> 16) & 0xFF), double((s >> 16) & 0xFF), 3.0) << i;
        ASSERT_GE(rl, std::min(sl, wl) - 1) << i;
        ASSERT_LE(rl, std::max(sl, wl) + 1) << i;
        // Counts real mixes only. Source 100 and full result 140 with 120 between them counts;
        // where the two differ by 8 or less, rounding could hide the mix.
        between += std::abs(sl - wl) > 8 && rl != sl && rl != wl;
    }
    EXPECT_GT(between, 0);
}

TEST_F(shell_focus_filters, TheMenusFollowWhatIsSelected) {
    picture* p = open(30, 20);
    const std::pair<int16_t, int16_t> focus[] = {{171, 2}, {171, 3}, {171, 4}, {172, 7}};
    // The enabled states are worked out by adjust_menus, so each change of selection or view below
    // is followed by a new call before the items are read.
    adjust_menus();
    for (auto [m, i] : focus) EXPECT_TRUE(menus::item_enabled(m, i)) << m << " " << i;
    EXPECT_TRUE(menus::item_enabled(168, 3));  // distort
    p->mask_view = 1;
    adjust_menus();
    for (auto [m, i] : focus) EXPECT_TRUE(menus::item_enabled(m, i)) << "mask view " << m << " " << i;
    EXPECT_FALSE(menus::item_enabled(168, 3));
    p->mask_view = 0;
    shape_node* filled = select_filled_shape(p);
    ASSERT_NE(filled, nullptr);
    adjust_menus();
    for (int16_t i = 2; i <= 4; ++i) EXPECT_FALSE(menus::item_enabled(171, i)) << "shape " << i;
    EXPECT_TRUE(menus::item_enabled(168, 3));
    // The shape must be both dropped as current and deselected, or it would still count in the
    // group case that follows.
    set_current_cruiser(p, nullptr);
    filled->node.selected = 0;
    group_cruiser* g = new_group_cruiser();
    list_insert(p->node.children.prev, &g->links);
    g->selected = 1;
    set_current_cruiser(p, g);
    test_support::float_rect(p, Rect{0, 0, 10, 10});
    adjust_menus();
    for (auto [m, i] : focus) EXPECT_FALSE(menus::item_enabled(m, i)) << "group " << m << " " << i;
    EXPECT_FALSE(menus::item_enabled(168, 3));
    // The shape buffers are shared rather than owned by this picture, so they are cleared before
    // the next test.
    reset_shape_buffers();
}

TEST_F(shell_focus_filters, RecordsSurviveCompilePrintCompileAndBadLinesAreRefused) {
    const std::string text =
        "soften radius 2.5\n"
        "highpass radius 4\n"
        "sharpen radius 3 highlight 0.25 shadow 0.75\n"
        "motion_blur radius 10 angle 1.5 thinness 0.1\n";
    bool ok = false;
    const auto bytes = test_support::compile_script_text(text, &ok);
    ASSERT_TRUE(ok);
    // The lengths are an 8-byte header plus 4 bytes for each float: 8 + 4 = 12 for one radius, 8 +
    // 3 * 4 = 20 for three values.
    for (auto [id, length] : {std::pair<uint16_t, size_t>{21, 12}, {22, 12}, {20, 20}, {9, 20}}) {
        const auto r = test_support::records_with_id(bytes, id);
        ASSERT_EQ(r.size(), 1u) << id;
        EXPECT_EQ(r[0].size(), length) << id;
    }
    const std::string printed = test_support::print_script_records(bytes);
    EXPECT_NE(printed.find("sharpen radius    3.00000 highlight    0.25000 shadow    0.75000\n"), std::string::npos)
        << printed;
    // Printing gives five decimals, and the values chosen here survive that, so the second compile
    // must match byte for byte.
    EXPECT_EQ(test_support::compile_script_text(printed, &ok), bytes) << printed;
    // The number beside each line follows the cause: 15 for a value too small, 16 for one too
    // large, 12 for a word left over.
    expect_refused({{"soften radius 0.05", 15},
                    {"highpass radius 101", 16},
                    {"motion_blur radius 10 angle 3.2 thinness 0.1", 16},
                    {"soften radius 3 more", 12}});
}

TEST_F(shell_focus_filters, APlayedRecordOutsideTheTextRangeIsRefused) {
    picture* p = open(20, 10);
    const auto before = canvas_of(p);
    bool ok = false;
    auto bytes = test_support::compile_script_text("soften radius 3\n", &ok);
    ASSERT_TRUE(ok);
    // The radius field, just after the header {21, 0, 12}, made 1e6, then NaN.
    const uint8_t header[] = {0, 21, 0, 0, 0, 0, 0, 12};
    const auto found = std::search(bytes.begin(), bytes.end(), std::begin(header), std::end(header));
    ASSERT_NE(found, bytes.end());
    const size_t field = size_t(found - bytes.begin()) + 8;
    // Patching the bytes gets past the text parser, so the play itself must check the range. NaN
    // needs its own case because every ordered comparison with it is false, and a test for too
    // small or too large would let it through.
    for (uint32_t bits : {0x49742400u, 0x7FC00000u}) {
        // Record fields are big-endian, so the top byte goes first: 0x49742400 is stored as 49 74
        // 24 00. The second round overwrites all four bytes.
        for (int i = 0; i < 4; ++i) bytes[field + size_t(i)] = uint8_t(bits >> (24 - 8 * i));
        test_support::play_script_bytes(bytes);
        EXPECT_EQ(canvas_of(p), before);
        // A refused record must not reach the setting either, or the next dialog would start from
        // the bad radius.
        EXPECT_FLOAT_EQ(focus_state().soften_radius, 3.0f);
    }
}

TEST_F(shell_focus_filters, CommandPeriodDuringThePassLeavesNoTrace) {
    cancelled_play_leaves_no_trace("soften radius 3\nsharpen radius 2 highlight 1 shadow 0.5\n");
}

}  // namespace
