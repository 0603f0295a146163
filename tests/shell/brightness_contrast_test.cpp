// Brightness and contrast: its tables, the dialog of Tonal Control > Brightness/Contrast with
// the live view in the document window, the apply pass, the record and the tracing alert.
#include <cmath>
#include <cstring>

#include "brush/stores/clone_source.h"
#include "effects/colour/brightness_contrast.h"
#include "platform/core/fixmath.h"
#include "selection/frisket.h"
#include "shell/commands/clone_source_commands.h"
#include "ui/display_flags.h"
#include "shell/windows/document_icons.h"
#include "tone_effects_fixture.h"

namespace {

// The helpers feed a modal dialog from outside: a test queues clicks, checks and a closing key
// first, then issues the menu command, and the queued actions run while the dialog holds control.
class shell_brightness_contrast : public tone_effects_fixture {
protected:
    // The clone source and the tracing view are global state that a test may leave set, so they
    // are cleared for each test before the base fixture tears down its own.
    void TearDown() override {
        reset_clone_source();
        set_tracing_view(false);
        tone_effects_fixture::TearDown();
    }
    // A click at a point local to the front dialog, on its next idle pass.
    static void click_in_dialog(Point local) {
        // The point is captured by value because the action runs after this function has returned.
        dialogs::queue_modal_idle_action([local] {
            // The front window is looked up when the action runs, since the dialog does not exist
            // yet at queuing time. LocalToGlobal converts from the current port, so SetPort has to
            // come first.
            SetPort(FrontWindow());
            Point g = local;
            LocalToGlobal(&g);
            ui_test::click(g);
        });
    }
    // Actions may capture the test's locals by reference as long as the command that runs the
    // dialog is issued while those locals are still in scope.
    static void then(std::function<void()> f) { dialogs::queue_modal_idle_action(std::move(f)); }
    // The picture's pixel (x, y) as its window shows it.
    static uint32_t shown(picture* p, int16_t x, int16_t y) {
        // Only the offset of the visible rectangle is added, so the result is right for a picture
        // shown unscrolled at one screen pixel per picture pixel. Point takes the vertical
        // coordinate first.
        const Rect& vis = document_record(p->port)->view.visible_rect;
        return ui_test::window_pixel(p->port, Point{int16_t(vis.top + y), int16_t(vis.left + x)});
    }
    // A copy is needed because closing the dialog sets the live tables back to identity, while the
    // checks run after that.
    static std::vector<uint8_t> table_copy() { return {preview_mask_table, preview_mask_table + 256}; }
    // Sends the three colour bytes through the same table and keeps the top byte: if t[0x80] is
    // 0x90 and t[0] is 0, 0xFF800000 becomes 0xFF900000.
    static uint32_t mapped(const std::vector<uint8_t>& t, uint32_t v) {
        return (v & 0xFF000000u) | uint32_t(t[(v >> 16) & 0xFF]) << 16 | uint32_t(t[(v >> 8) & 0xFF]) << 8 |
               t[v & 0xFF];
    }
    // Builds the expected record: an eight-byte header with the id 67 and the total length 16,
    // then both values as big-endian 16.16 numbers. A contrast of -2.5 is -163840, or 0xFFFD8000,
    // and gives the bytes FF FD 80 00.
    static std::vector<uint8_t> record_of(Fixed b, Fixed c) {
        std::vector<uint8_t> r = {0, 67, 0, 0, 0, 0, 0, 16};
        for (Fixed v : {b, c})
            for (int s = 24; s >= 0; s -= 8) r.push_back(uint8_t(uint32_t(v) >> s));
        return r;
    }
};

// Contrast 3 steps up of the dialog: the right step box of the contrast slider (item 3).
constexpr Point contrast_up{25, 308};

// The two cases that set both values have no closed formula here; they are held to the fixed ends,
// equal tables and a curve that never falls.
TEST_F(shell_brightness_contrast, TheTablesFollowTheCurveOfEachSetting) {
    auto& s = brightness_contrast_state();
    struct setting {
        double brightness, contrast;
    } cases[] = {{0, 0}, {0.5, 0}, {-1.2, 0}, {1.386, 0}, {0, 0.7}, {0, -1.0}, {0, 1.386}, {0.8, -0.6}, {-1.386, 1.386}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.brightness << " " << c.contrast);
        // The cast to Fixed truncates toward zero, so half a unit is added away from zero to
        // round: -1.2 gives -78643.2, then -78643.7, and is stored as -78643.
        s.brightness = Fixed(c.brightness * 65536.0 + (c.brightness < 0 ? -0.5 : 0.5));
        s.contrast = Fixed(c.contrast * 65536.0 + (c.contrast < 0 ? -0.5 : 0.5));
        build_brightness_contrast_tables();
        const uint8_t* t = preview_mask_table;
        EXPECT_EQ(preview_identity, c.brightness == 0 && c.contrast == 0);
        EXPECT_EQ(t[0], 0);
        EXPECT_EQ(t[255], 255);
        for (const uint8_t* other : {preview_red_table, preview_green_table, preview_blue_table})
            EXPECT_EQ(std::memcmp(other, t, 256), 0);
        for (int i = 1; i < 255; ++i) {
            if (c.brightness == 0 && c.contrast == 0) {
                ASSERT_EQ(t[i], i);
            } else if (c.contrast == 0) {
                // Brightness alone is a power curve with the exponent e^-brightness. At 1.386 the
                // exponent is about 0.25, so entry 16 comes to about 127.6 and the table may hold
                // 127 to 129.
                const double want = 255.0 * std::pow(i / 255.0, std::exp(-s.brightness / 65536.0));
                ASSERT_NEAR(t[i], std::round(want), 1.0) << i;
            } else if (c.brightness == 0) {
                // Contrast alone is symmetric about the middle: if entry 64 is 50, entry 191 must
                // be 205, give or take one for rounding.
                ASSERT_NEAR(int(t[255 - i]), 255 - int(t[i]), 1) << i;
            }
            // Entry 1 needs no comparison, because entry 0 was already found to be 0 and the
            // entries are unsigned.
            if (i > 1) {
                ASSERT_GE(t[i], t[i - 1]) << i;
            }
        }
    }
    // The settings and tables are globals that outlive the test, so they are returned to identity
    // here.
    s = {};
    build_brightness_contrast_tables();
    EXPECT_TRUE(preview_identity);
}

TEST_F(shell_brightness_contrast, TheDialogShowsTheCurveInTheWindowAndOkAppliesItAsOneStep) {
    picture* p = open(40, 30);
    const std::vector<uint32_t> before = canvas_of(p);
    run_updates();
    ASSERT_EQ(shown(p, 7, 5), before[5 * 40 + 7] & 0xFFFFFF);
    // Starting at -1 makes the later comparison with 0 fail if the first queued action never ran.
    Fixed opened_at[2] = {-1, -1};
    std::vector<uint8_t> table;
    std::vector<uint32_t> in_window, canvas_while_open;
    then([&] {
        opened_at[0] = brightness_contrast_state().brightness;
        opened_at[1] = brightness_contrast_state().contrast;
    });
    for (int i = 0; i < 3; ++i) click_in_dialog(contrast_up);
    then([&] {
        table = table_copy();
        // The canvas is read while the dialog is still open, to prove that the live view maps only
        // what the window shows and leaves the stored pixels alone.
        canvas_while_open = canvas_of(p);
        for (int16_t y = 0; y < 30; ++y)
            for (int16_t x = 0; x < 40; ++x) in_window.push_back(shown(p, x, y));
        ui_test::special_key(host::kQtKeyReturn);
    });
    // This call returns only after the queued Return has closed the dialog, so the captured values
    // below are complete.
    do_menu_command(pack_menu_choice(169, 4), 0);
    EXPECT_EQ(opened_at[0], 0);
    EXPECT_EQ(opened_at[1], 0);
    ASSERT_EQ(table.size(), 256u);
    EXPECT_EQ(canvas_while_open, before);
    ASSERT_EQ(in_window.size(), before.size());
    int differ = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        ASSERT_EQ(in_window[i], mapped(table, before[i]) & 0xFFFFFF) << i;
        differ += in_window[i] != (before[i] & 0xFFFFFF);
    }
    // Without this check an identity table would satisfy the pixel comparison above even if the
    // clicks had done nothing.
    EXPECT_GT(differ, 0);
    const std::vector<uint32_t> after = canvas_of(p);
    for (size_t i = 0; i < before.size(); ++i) ASSERT_EQ(after[i], mapped(table, before[i])) << i;
    EXPECT_TRUE(preview_identity);
    EXPECT_EQ(brightness_contrast_state().contrast, 0);
    auto records = recorded(brightness_contrast_command_id);
    ASSERT_EQ(records.size(), 1u);
    // Each click adds a rounded fiftieth, 1311 units of 1/65536, so three make 3933. That prints
    // as 0.06001, where a directly rounded 0.06 would be 3932 and print as 0.06000.
    EXPECT_EQ(records[0], record_of(0, 3 * FixRatio(1, 50)));
    const std::string printed = test_support::print_script_records(records[0]);
    EXPECT_NE(printed.find("brightness_contrast brightness 0.00000 contrast 0.06001\n"), std::string::npos)
        << printed;
    run_updates();
    // The tables are identity again by now, so the window must show the applied pixels as they
    // are; a table left behind would map them a second time.
    EXPECT_EQ(shown(p, 7, 5), after[5 * 40 + 7] & 0xFFFFFF);
    // One undo step brings the picture back.
    ASSERT_NE(newest_undo_record(p), nullptr);
    EXPECT_EQ(newest_undo_record(p)->command_id, brightness_contrast_command_id);
    do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_TRUE(undo_empty(p));

    // Reopened at 0 and 0; OK so leaves the pixels and still records.
    then([&] {
        opened_at[1] = brightness_contrast_state().contrast;
        ui_test::special_key(host::kQtKeyReturn);
    });
    do_menu_command(pack_menu_choice(169, 4), 0);
    EXPECT_EQ(opened_at[1], 0);
    EXPECT_EQ(canvas_of(p), before);
    records = recorded(brightness_contrast_command_id);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1], record_of(0, 0));
}

TEST_F(shell_brightness_contrast, CancelAndResetLeaveThePictureTheUndoListAndTheWindow) {
    picture* p = open(40, 30);
    const std::vector<uint32_t> before = canvas_of(p);
    bool mapped_then = false, reset_then = false;
    click_in_dialog(contrast_up);
    // The preview state is sampled inside the dialog, before Reset and again after it, because
    // Escape clears it as well and a check afterwards could not tell the two apart.
    then([&] { mapped_then = !preview_identity; });
    click_in_dialog(Point{96, 49});  // Reset
    then([&] {
        reset_then = preview_identity && brightness_contrast_state().contrast == 0;
        ui_test::special_key(host::kQtKeyEscape);
    });
    click_in_dialog(contrast_up);
    do_menu_command(pack_menu_choice(169, 4), 0);
    EXPECT_TRUE(mapped_then);
    EXPECT_TRUE(reset_then);
    EXPECT_TRUE(preview_identity);
    EXPECT_EQ(brightness_contrast_state().contrast, 0);
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_TRUE(undo_empty(p));
    EXPECT_TRUE(recorded(brightness_contrast_command_id).empty());
    run_updates();
    EXPECT_EQ(shown(p, 9, 3), before[3 * 40 + 9] & 0xFFFFFF);
}

TEST_F(shell_brightness_contrast, TheTracingViewOfACloneSourceIsLeftOnlyWhenTheUserAgrees) {
    picture* p = open(40, 30);
    set_aligned_clone_source(p);
    set_tracing_view(true);
    set_alert_dialogs(true);
    ui_test::answer_alert(2);
    bool dialog_up = false;
    // The refused command never opens the dialog, so this action stays queued and first runs
    // during the second command. That is why dialog_up is false after one and true after the
    // other.
    then([&] {
        dialog_up = true;
        ui_test::special_key(host::kQtKeyEscape);
    });
    do_menu_command(pack_menu_choice(169, 4), 0);
    ASSERT_FALSE(ui_test::alerts_shown().empty());
    EXPECT_EQ(ui_test::alerts_shown().back().id, 81);
    EXPECT_FALSE(dialog_up);
    EXPECT_TRUE(display_flags().tracing_view);
    ui_test::answer_alert(1);
    do_menu_command(pack_menu_choice(169, 4), 0);
    set_alert_dialogs(false);
    EXPECT_TRUE(dialog_up);
    EXPECT_FALSE(display_flags().tracing_view);
}

TEST_F(shell_brightness_contrast, PlayedLinesMapTheAreaTheMaskOrThroughTheMask) {
    // Each case prepares a fresh picture, then judges every pixel from its position and its values
    // before and after. The rectangle is top, left, bottom, right with exclusive ends: rows 5 to
    // 19 and columns 10 to 29.
    struct area_case {
        const char* name;
        void (*select)(picture*);
        bool (*check)(int x, int y, uint32_t before, uint32_t after, const std::vector<uint8_t>& t);
    } cases[] = {
        {"a rectangle", [](picture* p) { test_support::select_rect(p, Rect{5, 10, 20, 30}); },
         [](int x, int y, uint32_t b, uint32_t a, const std::vector<uint8_t>& t) {
             return a == (y >= 5 && y < 20 && x >= 10 && x < 30 ? mapped(t, b) : b);
         }},
        {"mask view", [](picture* p) { p->mask_view = 1; },
         [](int, int, uint32_t b, uint32_t a, const std::vector<uint8_t>& t) {
             return a == ((uint32_t(t[b >> 24]) << 24) | (b & 0xFFFFFF));
         }},
    };
    auto& s = brightness_contrast_state();
    s.brightness = Fixed(0.75 * 65536 + 0.5);
    s.contrast = Fixed(-0.3 * 65536 - 0.5);
    build_brightness_contrast_tables();
    const std::vector<uint8_t> t = table_copy();
    // The expected table has been copied, so the preview is reset before playing; the mapping
    // found afterwards must then come from the played line.
    reset_tone_preview();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        picture* p = open(64, 30);
        c.select(p);
        const std::vector<uint32_t> before = canvas_of(p);
        play("brightness_contrast brightness 0.75000 contrast -0.30000\n");
        const std::vector<uint32_t> after = canvas_of(p);
        for (int y = 0; y < p->height; ++y)
            for (int x = 0; x < p->width; ++x) {
                const size_t i = size_t(y) * size_t(p->width) + size_t(x);
                ASSERT_TRUE(c.check(x, y, before[i], after[i], t)) << x << "," << y;
            }
        EXPECT_TRUE(preview_identity);
        ASSERT_TRUE(close_document_window());
    }
    // Through the mask: mask byte 0 takes the mapped colour, 255 keeps its own.
    picture* p = open_half_masked();
    const std::vector<uint32_t> before = canvas_of(p);
    play("brightness_contrast brightness 0.75000 contrast -0.30000\n");
    const std::vector<uint32_t> after = canvas_of(p);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 40; ++x) {
            const size_t i = size_t(y) * 40 + size_t(x);
            EXPECT_EQ(after[i], x < 20 ? mapped(t, before[i]) : before[i]) << x << "," << y;
        }
}

TEST_F(shell_brightness_contrast, ACancelledPassLeavesNoTraceAndAnUnmappedWindow) {
    cancelled_play_leaves_no_trace("brightness_contrast brightness 0.50000 contrast 0.20000\n");
    EXPECT_TRUE(recorded(brightness_contrast_command_id).empty());
}

TEST_F(shell_brightness_contrast, TheLineTakesAnyValueAndKeepsItsFields) {
    bool ok = false;
    const auto bytes = test_support::compile_script_text("brightness_contrast brightness 3.00000 contrast -2.50000\n", &ok);
    ASSERT_TRUE(ok);
    const auto records = test_support::records_with_id(bytes, brightness_contrast_command_id);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], record_of(3 * 65536, -163840));
    // A negative value prints as it was written.
    EXPECT_NE(test_support::print_script_records(bytes).find("brightness 3.00000 contrast -2.50000\n"), std::string::npos);
    // The bad lines have the fields in the wrong order, a field missing, and a word left over. The
    // flag is still true from the good line, so the compiler has to clear it itself.
    for (const char* bad : {"brightness_contrast contrast 1 brightness 1", "brightness_contrast brightness 1",
                            "brightness_contrast brightness 1 contrast 1 more"}) {
        test_support::compile_script_text(std::string(bad) + "\n", &ok);
        EXPECT_FALSE(ok) << bad;
    }
}

}  // namespace
