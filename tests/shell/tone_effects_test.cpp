// Negative and posterize through the effect frame: the menus of the Tonal Control items, the
// played scripts on real pictures (areas, mask view, floaters, groups), the posterize dialog,
// cancelling the pass, the records and the repeat items.
#include <cstring>
#include <string>
#include <vector>

#include "tone_effects_fixture.h"
#include "effects/colour/posterize.h"
#include "effects/texture/negative.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "script/playback.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "selection/frisket.h"
#include "shape/shape_buffers.h"
#include "shape/shape_creation.h"
#include "shape/shape_node.h"
#include "ui/alerts.h"
#include "effects/effect_preview.h"
#include "ui/stand_in_log.h"
#include "support/picture_pixels.h"
#include "support/script_text.h"
#include "support/selection_builders.h"

namespace {

// Runs negative and posterize from the Tonal Control menu, from script text and from binary
// records, and compares the whole canvas before and after, one 32-bit pixel at a time. The top
// byte of a pixel is its mask and the lower three are its colour, so most expected values are
// built by masking and shifting. Most tests read the canvas, run the effect and then look at the
// undo record, the recorded bytes or the alerts as well. Keys for a dialog have to be queued
// before the menu command, because the command does not return until its dialog has closed.
class shell_tone_effects : public tone_effects_fixture {};

// Computes the expected table entry independently of the code under test. The first integer
// division picks a band from 0 to n - 1 and the second spreads the bands over 0 to 255. With n =
// 3, 85 * 3 / 256 is band 0 and gives 0, 86 falls in band 1 and gives 255 / 2 = 127, and 171 falls
// in band 2 and gives 255. n must be at least 2, or the last division is by zero.
uint8_t band_value(int v, int n) { return uint8_t((v * n / 256) * 255 / (n - 1)); }

// Pins a few thresholds as plain numbers first, so the table is not judged by the band_value
// formula alone, then sweeps the counts from 2 to 255.
TEST(posterize_table, BandsThresholdsAndEnds) {
    uint8_t t[256];
    build_posterize_table(t, 2);
    EXPECT_EQ(t[127], 0);
    EXPECT_EQ(t[128], 255);
    build_posterize_table(t, 3);
    EXPECT_EQ(t[85], 0);
    EXPECT_EQ(t[86], 127);
    EXPECT_EQ(t[171], 255);
    for (int n = 2; n <= 255; ++n) {
        build_posterize_table(t, int16_t(n));
        EXPECT_EQ(t[0], 0) << n;
        EXPECT_EQ(t[255], 255) << n;
        // Starts at 1 for the value in t[0]. The table may not fall, so each step up is a value
        // not met before and counting the steps counts the distinct outputs. With n = 255, inputs
        // 0 and 1 share output 0 and the other 254 inputs each add one.
        int distinct = 1;
        for (int v = 1; v < 256; ++v) {
            ASSERT_GE(t[v], t[v - 1]) << n << " " << v;
            distinct += t[v] != t[v - 1];
            ASSERT_EQ(t[v], band_value(v, n)) << n << " " << v;
        }
        EXPECT_EQ(distinct, n) << n;
    }
}

TEST_F(shell_tone_effects, TheTonalItemsAreEnabledWithAPicture) {
    open(20, 10);
    adjust_menus();
    // Items 6 and 7 of this menu are negative and posterize, which the tests below choose by these
    // numbers.
    for (int16_t item : {1, 2, 3, 4, 5, 6, 7, 10, 11}) EXPECT_TRUE(menus::item_enabled(169, item)) << item;
    EXPECT_TRUE(menus::item_enabled(171, 1));
}

// Separates the menu from the script. A selected filled shape disables both items, yet a played
// command still runs by converting the shape first. Mask view with nothing selected enables them
// again.
TEST_F(shell_tone_effects, TheTonalItemsFollowWhatIsSelectedAndTheMaskView) {
    picture* p = open(40, 20);
    shape_node* filled = select_filled_shape(p);
    ASSERT_NE(filled, nullptr);
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(169, 6));
    EXPECT_FALSE(menus::item_enabled(169, 7));
    // From a script: a filled shape becomes its floater and the effect works on that, never on
    // the canvas.
    const std::vector<uint32_t> before = canvas_of(p);
    play("negative\n");
    EXPECT_EQ(canvas_of(p), before);
    ASSERT_NE(p->current_cruiser, nullptr);
    EXPECT_EQ(p->current_cruiser->type, cruiser_picture);
    // The effect on the converted shape is recorded like any other, although the canvas did not
    // change.
    EXPECT_FALSE(recorded(negative_command_id).empty());
    // A shape neither filled nor stroked is not converted and nothing happens.
    const Rect box{2, 2, 12, 12};
    shape_node* bare = make_shape_node(&box, shape_type_rectangle, 4, 0);
    ASSERT_NE(bare, nullptr);
    compute_shape_bounds(bare);
    list_insert(p->node.children.prev, &bare->node.links);
    bare->node.selected = 1;
    set_current_cruiser(p, &bare->node);
    play("posterize levels 4\n");
    // The same shape is still current. A conversion would have put a picture floater in its place,
    // as it did for the filled shape above.
    EXPECT_EQ(p->current_cruiser, &bare->node);
    EXPECT_TRUE(recorded(posterize_command_id).empty());
    // Clears the current item, the selected mark and the floating selection, so the items are
    // judged by mask view alone.
    set_current_cruiser(p, nullptr);
    p->node.selected = 0;
    p->selection_floating = 0;
    p->mask_view = 1;
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(169, 6));
    EXPECT_TRUE(menus::item_enabled(169, 7));
    reset_shape_buffers();
}

TEST_F(shell_tone_effects, NegativeFromTheMenuInvertsTheColourRecordsAndUndoes) {
    picture* p = open(70, 40);
    const std::vector<uint32_t> before = canvas_of(p);
    do_menu_command(pack_menu_choice(169, 6), 0);
    const std::vector<uint32_t> after = canvas_of(p);
    for (size_t i = 0; i < before.size(); ++i) ASSERT_EQ(after[i], inverted(before[i])) << i;
    EXPECT_EQ(p->modified, 1);
    auto records = recorded(negative_command_id);
    ASSERT_EQ(records.size(), 1u);
    // The record is a bare header: command 24 in the first two bytes and the length, 8, in the
    // last two. Negative has no arguments, so the length covers just the header.
    EXPECT_EQ(records[0], (std::vector<uint8_t>{0, 24, 0, 0, 0, 0, 0, 8}));
    ASSERT_NE(newest_undo_record(p), nullptr);
    EXPECT_EQ(newest_undo_record(p)->command_id, negative_command_id);
    // Menu 187 item 1 undoes the effect. The full comparison shows that the undo record held every
    // changed pixel.
    do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(canvas_of(p), before);
}

// Each allocation the menu item makes fails in turn: either the whole picture is inverted and
// recorded, or it is left as it was, nothing recorded and the user told.
TEST_F(shell_tone_effects, AnAllocationThatFailsAnywhereLeavesThePictureOrTellsTheUser) {
    bool finished = false;
    int failures = 0;
    // Round k makes the k-th allocation fail, so the failure moves one step further through the
    // command each time. The limit of 400 keeps the loop finite, and the check on finished after
    // it demands that the end of the command was really reached.
    for (int64_t k = 1; k < 400 && !finished; ++k) {
        SCOPED_TRACE(k);
        picture* p = open(70, 40);
        const std::vector<uint32_t> before = canvas_of(p);
        // The recording carries over from round to round, so the count before the command is
        // needed to tell whether this round added a record.
        const size_t recorded_before = recorded(negative_command_id).size();
        alert_log_clear();
        memory_test::fail_allocation_at(k);
        do_menu_command(pack_menu_choice(169, 6), 0);
        // This has to be read before the next line disarms the failure. If it is still pending,
        // the command ended without reaching the k-th allocation and a higher k would test nothing
        // new.
        finished = memory_test::allocation_failure_pending();  // the effect needed fewer
        memory_test::fail_allocation_at(0);
        const std::vector<uint32_t> after = canvas_of(p);
        // A new record decides which outcome is demanded. With one, every pixel must be inverted;
        // without one, the canvas must be untouched and an alert logged. A half-inverted picture
        // fails either way.
        if (recorded(negative_command_id).size() > recorded_before) {
            for (size_t i = 0; i < before.size(); ++i) ASSERT_EQ(after[i], inverted(before[i])) << i;
        } else {
            ASSERT_EQ(after, before);
            ASSERT_FALSE(alert_log().empty());
            ++failures;
        }
        // Closes every window left open, so the next round starts with a fresh picture and none of
        // this round's state.
        while (close_document_window()) {
        }
    }
    EXPECT_TRUE(finished);
    EXPECT_GE(failures, 2);  // the undo record's and the row buffer's at least
}

// Each case pairs a way to select with a predicate that says, for one pixel, whether the new value
// is right for that area.
TEST_F(shell_tone_effects, PlayedNegativeOverTheAreasOfTheSelection) {
    struct area_case {
        const char* name;
        void (*select)(picture*);
        bool (*changes)(int x, int y, uint32_t before, uint32_t after);
    } cases[] = {
        {"nothing selected", [](picture*) {},
         [](int, int, uint32_t b, uint32_t a) { return a == (b ^ 0x00FFFFFFu); }},
        {"a rectangle", [](picture* p) { test_support::select_rect(p, Rect{5, 10, 20, 30}); },
         [](int x, int y, uint32_t b, uint32_t a) {
             // Rect is top, left, bottom, right, with the last two exclusive. Rect{5, 10, 20, 30}
             // therefore covers rows 5 to 19 and columns 10 to 29.
             const bool in = y >= 5 && y < 20 && x >= 10 && x < 30;
             return a == (in ? b ^ 0x00FFFFFFu : b);
         }},
        {"mask view", [](picture* p) { p->mask_view = 1; },
         [](int, int, uint32_t b, uint32_t a) { return a == (b ^ 0xFF000000u); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        picture* p = open(64, 30);
        c.select(p);
        // Read after the selection is made, so that any difference found later comes from the
        // effect.
        const std::vector<uint32_t> before = canvas_of(p);
        play("negative\n");
        const std::vector<uint32_t> after = canvas_of(p);
        for (int y = 0; y < p->height; ++y)
            for (int x = 0; x < p->width; ++x) {
                const size_t i = size_t(y) * size_t(p->width) + size_t(x);
                ASSERT_TRUE(c.changes(x, y, before[i], after[i])) << x << "," << y;
            }
        // Inverting twice gives the start again, since the same bits are flipped back: 0x80
        // becomes 0x7F and then 0x80. A pixel left out of one of the two passes would show here.
        play("negative\n");
        EXPECT_EQ(canvas_of(p), before);
        ASSERT_TRUE(close_document_window());
    }
}

TEST_F(shell_tone_effects, NegativeThroughTheMaskWeightsEachPixelByItsMaskByte) {
    picture* p = open_half_masked();
    const std::vector<uint32_t> before = canvas_of(p);
    play("negative\n");
    const std::vector<uint32_t> after = canvas_of(p);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 40; ++x) {
            const size_t i = size_t(y) * 40 + size_t(x);
            // Expects full inversion in columns 0 to 19 and no change in columns 20 to 39, the two
            // ends of the weighting.
            EXPECT_EQ(after[i], x < 20 ? inverted(before[i]) : before[i]) << x << "," << y;
        }
    // Height 8 and width 40 as before: painting through the mask must not resize the picture or
    // move its bounds.
    EXPECT_EQ(p->node.bounds, (Rect{0, 0, 8, 40}));
}

TEST_F(shell_tone_effects, AFloaterTargetChangesOnlyTheFloaterAndAGroupNothing) {
    picture* p = open(50, 30);
    const std::vector<uint32_t> canvas = canvas_of(p);
    picture* f = floater(4, 6, 10, 12);
    const std::vector<uint32_t> floater_before = canvas_of(f);
    play("negative\n");
    EXPECT_EQ(canvas_of(p), canvas);
    const std::vector<uint32_t> floater_after = canvas_of(f);
    for (size_t i = 0; i < floater_before.size(); ++i) ASSERT_EQ(floater_after[i], inverted(floater_before[i]));
    undo_record* r = newest_undo_record(p);
    ASSERT_NE(r, nullptr);
    // The undo record sits in the list of the document p but names the floater as its target. That
    // is how the undo below restores f while the document's own canvas stays out of it.
    EXPECT_EQ(r->target, f);
    apply_undo(false);
    EXPECT_EQ(canvas_of(f), floater_before);

    group_cruiser* g = new_group_cruiser();
    list_insert(p->node.children.prev, &g->links);
    set_current_cruiser(p, g);
    // Remembers the first node of the undo list. A record added by the commands below would take
    // that place, so comparing pointers is enough to show that none was added.
    list_node* newest = p->undo_list.next;
    // Negative was already recorded once for the floater, so its count is compared. Posterize has
    // not run yet in this test, so its list can simply be empty.
    const size_t records = recorded(negative_command_id).size();
    play("negative\nposterize levels 2\n");
    EXPECT_EQ(canvas_of(f), floater_before);
    EXPECT_EQ(canvas_of(p), canvas);
    EXPECT_EQ(p->undo_list.next, newest);
    EXPECT_EQ(recorded(negative_command_id).size(), records);
    EXPECT_TRUE(recorded(posterize_command_id).empty());
}

TEST_F(shell_tone_effects, PlayedPosterizeMapsColoursOrTheMaskAndKeepsTheOtherByte) {
    for (bool mask_view : {false, true}) {
        SCOPED_TRACE(mask_view ? "mask view" : "colour");
        picture* p = open(33, 17);
        p->mask_view = mask_view ? 1 : 0;
        const std::vector<uint32_t> before = canvas_of(p);
        play("posterize levels 3\n");
        const std::vector<uint32_t> after = canvas_of(p);
        // Masks off the low byte itself, so callers can pass a shifted pixel without cleaning it
        // first.
        auto t = [](uint32_t v) { return uint32_t(band_value(int(v & 0xFF), 3)); };
        for (size_t i = 0; i < before.size(); ++i) {
            const uint32_t b = before[i];
            // Mask view maps the top byte and keeps the colour; otherwise the three colour bytes
            // are mapped and the mask is kept. With 3 levels, 0x80FF5600 becomes 0x7FFF5600 in
            // mask view and 0x80FF7F00 in colour.
            const uint32_t want = mask_view ? (t(b >> 24) << 24) | (b & 0xFFFFFF)
                                            : (b & 0xFF000000u) | (t(b >> 16) << 16) | (t(b >> 8) << 8) | t(b);
            ASSERT_EQ(after[i], want) << i;
        }
        EXPECT_EQ(posterize_state().levels, 3);
        ASSERT_NE(newest_undo_record(p), nullptr);
        EXPECT_EQ(newest_undo_record(p)->command_id, posterize_command_id);
        // The undo record's option notes whether the pass worked on the mask (1) or on the colour
        // (0).
        EXPECT_EQ(newest_undo_record(p)->option, mask_view ? 1 : 0);
        ASSERT_TRUE(close_document_window());
    }
    auto records = recorded(posterize_command_id);
    ASSERT_EQ(records.size(), 2u);
    // Command 23 with a length of 10: the eight header bytes and a two-byte count, high byte
    // first, here 3.
    EXPECT_EQ(records[0], (std::vector<uint8_t>{0, 23, 0, 0, 0, 0, 0, 10, 0, 3}));
}

// An effect in mask view changes the mask: the picture notes where, for its outline.
TEST_F(shell_tone_effects, AnEffectInMaskViewMarksTheMaskChanged) {
    picture* p = open(40, 30);
    for (const char* effect : {"negative\n", "posterize levels 4\n"}) {
        SCOPED_TRACE(effect);
        // Both effects share one picture, so the mark and its bounds are cleared before each run.
        // Otherwise the second effect could pass on what the first one left.
        p->mask_changed = 0;
        p->mask_bounds = Rect{};
        test_support::select_rect(p, Rect{5, 6, 15, 26});
        p->mask_view = 1;
        play(effect);
        EXPECT_TRUE(p->mask_changed);
        // The noted area is exactly the selected rectangle and not the whole picture.
        EXPECT_EQ(p->mask_bounds, (Rect{5, 6, 15, 26}));
        p->mask_view = 0;
        p->mask_changed = 0;
        play(effect);
        EXPECT_FALSE(p->mask_changed);  // colours only
    }
}

TEST_F(shell_tone_effects, RecordsSurviveCompilePrintCompileAndBadLinesAreRefused) {
    bool ok = false;
    const auto bytes = test_support::compile_script_text("posterize levels 8\nnegative\n", &ok);
    ASSERT_TRUE(ok);
    const std::string printed = test_support::print_script_records(bytes);
    // Searches for the two lines instead of comparing the whole text, so other printed text around
    // them is allowed. Compiling the full printout on the next line must still give the same
    // bytes.
    EXPECT_NE(printed.find("posterize levels 8\nnegative\n"), std::string::npos) << printed;
    EXPECT_EQ(test_support::compile_script_text(printed, &ok), bytes);
    // Each line goes wrong in its own way: no count, a word for the count, a count too high, a
    // count too low, and text after a command that takes none. Each has to report its own code.
    struct {
        const char* line;
        uint16_t code;
    } bad[] = {{"posterize levels", 6}, {"posterize levels x", 7}, {"posterize levels 300", 16},
               {"posterize levels 1", 15}, {"negative now", 12}};
    for (const auto& c : bad) {
        test_support::compile_script_text(std::string(c.line) + "\n", &ok);
        EXPECT_FALSE(ok) << c.line;
        EXPECT_EQ(parse_error(), c.code) << c.line;
    }
}

// A binary record does not pass through the text parser, which refuses bad counts at compile time,
// so playing has to check the range itself.
TEST_F(shell_tone_effects, ADamagedBinaryCountIsNotPlayed) {
    picture* p = open(16, 4);
    const std::vector<uint32_t> before = canvas_of(p);
    for (int16_t levels : {int16_t(1), int16_t(0), int16_t(-3), int16_t(256)}) {
        // Writes the count as two bytes, high byte first: -3 is stored as 0xFF 0xFD and 256 as 1,
        // 0.
        std::vector<uint8_t> b = {0, 23, 0, 0, 0, 0, 0, 10, uint8_t(uint16_t(levels) >> 8), uint8_t(levels)};
        script_session* s = open_memory_session(b.data(), uint32_t(b.size()));
        ASSERT_TRUE(start_playback_session(s, playback_from_library, nullptr));
        // At most 20 steps, so a playback that does not finish cannot hang the test.
        for (int i = 0; i < 20 && playback().active; ++i) playback_idle_step();
        EXPECT_EQ(canvas_of(p), before) << levels;
        // The bad count must not be kept either: the setting still has its starting value, 8.
        EXPECT_EQ(posterize_state().levels, 8);
    }
    EXPECT_TRUE(undo_empty(p));
}

TEST_F(shell_tone_effects, TheDialogTakesOnlyCountsItAcceptsAndCancelLeavesEverything) {
    picture* p = open(40, 20);
    const std::vector<uint32_t> before = canvas_of(p);
    // 1, 0, 129 and a word: OK keeps the dialog open with the count back in the field (12 was
    // taken on the way to 129); then Escape puts 8 back.
    struct {
        const char* typed;
        const char* shown;
    } cases[] = {{"1", "8"}, {"0", "8"}, {"129", "12"}, {"ab", "8"}};
    for (const auto& c : cases) {
        const char* typed = c.typed;
        SCOPED_TRACE(typed);
        // The typing and the Return are queued here, before the menu command opens the dialog that
        // will take them.
        replace_field(typed);
        ui_test::special_key(host::kQtKeyReturn);
        std::string shown;
        // Runs while the dialog is up. It reads the count field, item 4, and then sends Escape,
        // without which the menu command below would not return.
        dialogs::queue_modal_idle_action([&shown] {
            if (DialogPtr d = FrontWindow()) shown = dialogs::item_text(d, 4);
            ui_test::special_key(host::kQtKeyEscape);
        });
        do_menu_command(pack_menu_choice(169, 7), 0);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(posterize_state().levels, 8);
        EXPECT_EQ(canvas_of(p), before);
        EXPECT_TRUE(undo_empty(p));
        EXPECT_TRUE(recorded(posterize_command_id).empty());
    }
    // A good count runs the effect with it.
    replace_field("2");
    ui_test::special_key(host::kQtKeyReturn);
    do_menu_command(pack_menu_choice(169, 7), 0);
    EXPECT_EQ(posterize_state().levels, 2);
    uint8_t t[256];
    build_posterize_table(t, 2);
    const std::vector<uint32_t> after = canvas_of(p);
    for (size_t i = 0; i < before.size(); ++i) {
        const uint32_t b = before[i];
        ASSERT_EQ(after[i], (b & 0xFF000000u) | uint32_t(t[(b >> 16) & 0xFF]) << 16 |
                                uint32_t(t[(b >> 8) & 0xFF]) << 8 | t[b & 0xFF]);
    }
    // Just one record, from the accepted count. None of the four cancelled rounds above left any.
    ASSERT_EQ(recorded(posterize_command_id).size(), 1u);
}

TEST_F(shell_tone_effects, ThePreviewShowsThePassAndTheMaskAsGrey) {
    for (bool mask_view : {false, true}) {
        SCOPED_TRACE(mask_view ? "mask view" : "colour");
        picture* p = open(30, 20);
        p->mask_view = mask_view ? 1 : 0;
        std::vector<uint32_t> shown;
        Rect area{};
        // Copies the preview's pixels while the dialog is still open and then cancels, so the
        // canvas itself stays unposterized and can serve as the source for the expected values.
        dialogs::queue_modal_idle_action([&] {
            // The frame has been drawn once: its display buffer holds the result.
            const preview_state& s = preview();
            ASSERT_NE(s.display, nullptr);
            area = s.area;
            // Walks the display buffer by its own row length, which may be larger than 30 pixels.
            // The top two bits of rowBytes are flags in a PixMap and have to be masked off before
            // it is used as a distance.
            for (int16_t y = 0; y < 20; ++y)
                for (int16_t x = 0; x < 30; ++x)
                    shown.push_back(reinterpret_cast<const uint32_t*>(
                        (*s.display)->baseAddr + y * ((*s.display)->rowBytes & 0x3FFF))[x]);
            ui_test::special_key(host::kQtKeyEscape);
        });
        do_menu_command(pack_menu_choice(169, 7), 0);
        // 20 rows of 30 pixels. If the idle action had not run, the vector would be empty and the
        // loop below would index past its end.
        ASSERT_EQ(shown.size(), 600u);
        uint8_t t[256];
        build_posterize_table(t, 8);
        const std::vector<uint32_t> c = canvas_of(p);
        for (size_t i = 0; i < c.size(); ++i) {
            const uint32_t b = c[i];
            // In mask view the posterized mask byte is copied into red, green and blue. With 8
            // levels, a mask of 128 falls in band 4, which gives 4 * 255 / 7 = 145, or 0x91, shown
            // as 0x919191.
            const uint32_t want = mask_view ? uint32_t(t[b >> 24]) * 0x010101u
                                            : (b & 0xFF000000u) | uint32_t(t[(b >> 16) & 0xFF]) << 16 |
                                                  uint32_t(t[(b >> 8) & 0xFF]) << 8 | t[b & 0xFF];
            ASSERT_EQ(shown[i] & 0xFFFFFF, want & 0xFFFFFF) << i;
        }
        ASSERT_TRUE(close_document_window());
    }
}

TEST_F(shell_tone_effects, CommandPeriodDuringThePassOrTheUndoSavingLeavesNoTrace) {
    cancelled_play_leaves_no_trace("negative\nposterize levels 4\n");
    EXPECT_TRUE(recorded(negative_command_id).empty());
    EXPECT_TRUE(recorded(posterize_command_id).empty());
}

TEST_F(shell_tone_effects, TheRepeatItemsFollowTheLastTwoEffects) {
    picture* p = open(24, 12);
    const std::vector<uint32_t> before = canvas_of(p);
    do_menu_command(pack_menu_choice(169, 6), 0);
    // Queued ahead so that the posterize dialog is cancelled. Choosing the item is enough to make
    // it the latest effect, as the menu texts below show.
    ui_test::special_key(host::kQtKeyEscape);
    do_menu_command(pack_menu_choice(169, 7), 0);
    // Str255 keeps its length in byte 0 and its characters from byte 1.
    auto text = [](int16_t menu, int16_t item) {
        Str255 s;
        GetItem(GetMHandle(menu), item, s);
        return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
    };
    // The newest effect comes first: item 1 repeats posterize and item 2 the negative chosen
    // before it.
    EXPECT_EQ(text(167, 1), text(169, 7));
    EXPECT_EQ(text(167, 2), text(169, 6));
    // Item 1 opens the posterize dialog again.
    bool dialog_up = false;
    dialogs::queue_modal_idle_action([&] {
        dialog_up = preview().dialog != nullptr;
        ui_test::special_key(host::kQtKeyEscape);
    });
    do_menu_command(pack_menu_choice(167, 1), 0);
    EXPECT_TRUE(dialog_up);
    // Item 2 inverts once more: back to the start.
    do_menu_command(pack_menu_choice(167, 2), 0);
    EXPECT_EQ(canvas_of(p), before);
}

}  // namespace
