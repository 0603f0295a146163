// Super soften by command-shift S and its script command: the stages the radius gives, edges
// repeated or wrapped, colours or (mask view) the mask, the record, undo and cancel.
#include <gtest/gtest.h>

#include "floater/layer_walks.h"
#include "selection/floating.h"
#include "selection/selection_document_fixture.h"
#include "selection/super_soften.h"
#include "shell/commands/key_commands.h"

namespace {

using namespace selection_test;
void press_command_shift_s() {
    EventRecord e{};
    e.what = keyDown;
    e.message = 'S';
    e.modifiers = cmdKey | shiftKey;
    handle_key_down(&e);
}

// The dialog answered: the radius typed, the wraps box clicked when asked, then OK.
void answer_dialog(const char* radius, bool click_wraps) {
    // The answer is queued before the key is pressed, because the dialog is modal and holds the
    // caller until it closes. Eight backspaces clear the field first, enough for a text of up to
    // eight characters. The radius is captured as a pointer, so it has to outlive the dialog, as a
    // literal does.
    dialogs::queue_modal_idle_action([=] {
        for (int i = 0; i < 8; ++i) ui_test::special_key(host::kQtKeyBackspace);
        ui_test::type(radius);
        if (click_wraps) click_dialog_item(4);
        ui_test::special_key(host::kQtKeyReturn);
    });
}

class super_softening : public selection_document_fixture {
protected:
    // A black picture, mask 255, with one pixel of red `v`.
    picture* black_with_dot(int16_t side, int16_t x, int16_t y, uint32_t v) {
        // With mask byte 255 everywhere there is no selection, and the softening still has to work
        // on the picture; the dot alone has colour, so red shows how far it spread.
        picture* p = open(side, side);
        for (int16_t j = 0; j < side; ++j)
            for (int16_t i = 0; i < side; ++i) put(p, i, j, 0xFF000000u);
        put(p, x, y, 0xFF000000u | (v << 16));
        return p;
    }
    static uint32_t red(picture* p, int16_t x, int16_t y) { return (at(p, x, y) >> 16) & 0xFF; }
};

TEST_F(super_softening, TheRadiusGivesOneStageOfFiveOrTwo) {
    // 2.5 runs one stage of width 5 (a 5 by 5 square of 250 / 25); 3.0 two of width 5.
    struct {
        const char* radius;
        int16_t reach;
    } cases[] = {{"2.5", 2}, {"3.0", 4}};
    for (const auto& c : cases) {
        picture* p = black_with_dot(30, 15, 15, 250);
        answer_dialog(c.radius, false);
        start_recording();
        press_command_shift_s();
        // The centre is 10 for either radius: one stage gives 250 / 25, and a second averages 25
        // tens.
        EXPECT_EQ(red(p, 15, 15), 10u) << c.radius;
        // Each stage of width 5 carries the dot 2 pixels further, so two reach 4. At 4 away the
        // window still covers one column of five tens, 50 / 25 = 2.
        EXPECT_GT(red(p, int16_t(15 + c.reach), 15), 0u) << c.radius;
        EXPECT_GT(red(p, 15, int16_t(15 - c.reach)), 0u) << c.radius;
        EXPECT_EQ(red(p, int16_t(15 + c.reach + 1), 15), 0u) << c.radius;
        EXPECT_EQ(at(p, 15, 15) >> 24, 255u) << "the mask byte stays";
        ASSERT_NE(newest_undo_record(p), nullptr);
        EXPECT_EQ(newest_undo_record(p)->command_id, 127);
        EXPECT_NE(recorded_text().find("super_soften radius"), std::string::npos);
    }
}

TEST_F(super_softening, WrapsMixesTheFarEdgeInElseTheEdgeRepeats) {
    for (bool wraps : {false, true}) {
        picture* p = open(20, 6);
        // The rows are all alike, so softening down the columns changes nothing and each value
        // comes from its row alone.
        for (int16_t y = 0; y < 6; ++y)
            for (int16_t x = 0; x < 20; ++x) put(p, x, y, x == 19 ? 0xFFFF0000u : 0xFF000000u);
        answer_dialog("1.0", wraps);
        start_recording();
        press_command_shift_s();
        // Column 0 sees red only if its left neighbour is column 19. With wraps, column 19
        // likewise has column 0 on its right: (0 + 255 + 0) / 3 = 85.
        EXPECT_EQ(red(p, 0, 3) > 0, wraps);
        EXPECT_EQ(red(p, 19, 3), wraps ? 85u : 170u) << "the right edge repeated: (255 + 255 + 0) / 3";
        EXPECT_EQ(recorded_text(), wraps ? "super_soften radius    1.000 wraps 1\n" : "super_soften radius    1.000 wraps 0\n");
    }
}

TEST_F(super_softening, InMaskViewOnlyTheMaskChanges) {
    picture* p = open(16, 16);
    for (int16_t y = 0; y < 16; ++y)
        for (int16_t x = 0; x < 16; ++x) put(p, x, y, (x < 8 ? 0u : 0xFF000000u) | 0x123456u);
    p->mask_view = 1;
    play("super_soften radius 2.0 wraps 0\n");
    EXPECT_EQ(at(p, 8, 8) & 0xFFFFFFu, 0x123456u);
    EXPECT_EQ(at(p, 7, 8) >> 24, 102u);  // (0 + 0 + 0 + 255 + 255) / 5
    // The window covers columns 6 to 10: (0 + 0 + 255 + 255 + 255) / 5 = 153. Columns 0 and 15
    // keep 0 and 255 because the edge is repeated, not wrapped.
    EXPECT_EQ(at(p, 8, 8) >> 24, 153u);
    EXPECT_EQ(at(p, 0, 8) >> 24, 0u);
    EXPECT_EQ(at(p, 15, 8) >> 24, 255u);
}

TEST_F(super_softening, TheRecordIsFourteenBytesAndReplaysAlike) {
    bool ok = false;
    bytes b = test_support::compile_script_text("super_soften radius 2.5 wraps 1\n", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(b.size(), 14u);
    // After the 8 header bytes come wraps as a word and then the radius as 16.16 fixed point, 2.5
    // being 163840; the text names the radius first.
    EXPECT_EQ(be::get16(&b[8]), 1u);
    EXPECT_EQ(be::get32(&b[10]), uint32_t(2.5 * 65536));
    EXPECT_EQ(test_support::print_script_records(b), "super_soften radius    2.500 wraps 1\n");
    // Refused are a radius of 10000.5, a wraps value too big for a byte, the fields in the wrong
    // order, and a missing wraps.
    for (const char* bad : {"super_soften radius 10000.5 wraps 0\n", "super_soften radius 2 wraps 256\n",
                            "super_soften wraps 1 radius 2\n", "super_soften radius 2\n"}) {
        test_support::compile_script_text(bad, &ok);
        EXPECT_FALSE(ok) << bad;
    }

    // The dot is in column 1, so a width of 5 reaches over the left edge and wraps makes a
    // difference to the pixels.
    picture* by_key = black_with_dot(24, 1, 12, 200);
    answer_dialog("2.5", true);
    start_recording();
    press_command_shift_s();
    const bytes recorded = recorded_bytes();
    EXPECT_EQ(recorded, b);
    const pixels softened = canvas_of(by_key);

    picture* played = black_with_dot(24, 1, 12, 200);
    start_recording();
    play_bytes(b);
    EXPECT_EQ(canvas_of(played), softened);
    EXPECT_EQ(recorded_bytes(), b) << "played, it records again";
}

TEST_F(super_softening, AFloatingImageIsSoftenedInItself) {
    picture* p = open(16, 12);
    test_support::select_rect(p, Rect{2, 2, 10, 10});
    ASSERT_TRUE(float_selection_pixels(p, true, true));
    ASSERT_NE(p->current_cruiser, nullptr);
    picture* f = as_picture(p->current_cruiser);
    const pixels document = canvas_of(p), floater = canvas_of(f);
    play("super_soften radius 1.0 wraps 0\n");
    EXPECT_EQ(canvas_of(p), document);
    EXPECT_NE(canvas_of(f), floater);
    EXPECT_EQ(at(f, 4, 4) >> 24, floater[4 * size_t(f->width) + 4] >> 24) << "colours only";
    // The undo record belongs to the document, although the floater's pixels are the ones that
    // changed.
    ASSERT_NE(newest_undo_record(p), nullptr);
    EXPECT_EQ(newest_undo_record(p)->command_id, 127);
}

TEST_F(super_softening, CancelChangesNothingAndUndoRestores) {
    picture* p = open(12, 12);
    const pixels before = canvas_of(p);
    test_support::select_rect(p, Rect{2, 2, 10, 10});
    start_recording();
    // Escape must leave neither changed pixels nor a record; the recorder is already running when
    // the dialog opens.
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyEscape); });
    press_command_shift_s();
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_EQ(recorded_text(), "");
    answer_dialog("3", false);
    press_command_shift_s();
    EXPECT_NE(canvas_of(p), before);
    apply_undo(false);
    EXPECT_EQ(canvas_of(p), before);
}

}  // namespace
