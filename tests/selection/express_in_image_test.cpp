// Express in image through menu 19 and its script command: the ramp entries the bias picks,
// mask bytes kept, the record, undo, and a group doing nothing.
#include <gtest/gtest.h>

#include "selection/express_in_image.h"
#include "selection/selection_document_fixture.h"

namespace {

using namespace selection_test;
using express_in_image = selection_document_fixture;

TEST_F(express_in_image, TheBiasPicksRampEntriesByLuminance) {
    current_colors().current_color = 0x102030;
    current_colors().current_background_color = 0xF0E0D0;
    ensure_current_gradation();
    update_gradation_ramp();
    const auto& ramp = gradation().gradation_ramp;
    // Luminance is scaled to 4096 ramp steps and the bias shifts it, wrapping at the end. Grey
    // 0x80 lies at about 2056; a bias of 0.5 adds 2048, which makes 4104, and less 4096 that is
    // entry 8.
    struct express_case {
        uint32_t pixel;
        double bias;
        size_t entry;
    } cases[] = {
        {0x7F000000, 0.0, 0}, {0x01FFFFFF, 0.0, 4096}, {0x00FFFFFF, 1.0, 0}, {0x00808080, 0.5, 8},
    };
    for (const auto& c : cases) {
        // The bias is passed in 16.16 fixed point and rounded to the nearest unit, so 0.5 becomes
        // 32768.
        const int32_t add = int32_t(c.bias * 65536.0 + 0.5);
        EXPECT_EQ(express_pixel(c.pixel, add), (ramp[c.entry] & 0xFFFFFFu) | (c.pixel & 0xFF000000u)) << c.bias;
    }
}

TEST_F(express_in_image, TheMenuAndThePlayedCommandRecolourAndRecord) {
    picture* p = open(6, 4);
    current_colors().current_color = 0x000000;
    current_colors().current_background_color = 0xFFFFFF;
    const pixels before = canvas_of(p);
    express_settings().bias = 0.0;
    // The Return key is queued before the menu command, because the dialog runs inside that
    // command and would otherwise wait for an answer.
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    start_recording();
    do_menu_command(pack_menu_choice(19, 2), 0);
    const bytes b = recorded_bytes();
    ASSERT_EQ(b.size(), 20u);
    EXPECT_EQ(test_support::print_script_records(b), "new_express_in_image bias  0.00000\n");
    const pixels after = canvas_of(p);
    for (size_t i = 0; i < after.size(); ++i) {
        // The top byte is the mask and has to survive; the next line checks the whole pixel
        // against the single-pixel function with the bias of 0 set above.
        EXPECT_EQ(after[i] >> 24, before[i] >> 24);
        EXPECT_EQ(after[i], express_pixel(before[i], 0));
    }
    EXPECT_EQ(newest_undo_record(p)->command_id, 148);
    apply_undo(false);
    EXPECT_EQ(canvas_of(p), before);

    // The undo has put the first pixels back, so they are the input again. The command brings its
    // own bias, 0.5 or 32768 in fixed point, in place of the 0 left in the settings.
    play("new_express_in_image bias 0.5\n");
    EXPECT_EQ(canvas_of(p)[7], express_pixel(before[7], 32768));
}

TEST_F(express_in_image, AGroupDoesNothing) {
    picture* p = open(6, 4);
    const pixels before = canvas_of(p);
    group_cruiser* g = new_group_cruiser();
    ASSERT_NE(g, nullptr);
    list_insert(p->node.children.prev, &g->links);
    set_current_cruiser(p, g);
    // The selection is marked as floating while the current item is a group, which has no pixels
    // of its own to recolour, so the command must change nothing and leave no undo record.
    test_support::float_rect(p, Rect{0, 0, 2, 2});
    play("new_express_in_image bias 0.25\n");
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_EQ(newest_undo_record(p), nullptr);
}

}  // namespace
