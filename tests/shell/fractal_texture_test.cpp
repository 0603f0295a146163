// Make Fractal Pattern headless: the record through the text harness, plays that make a
// document or refuse, menu 181 item 3 through dialog 64 with OK, Cancel and a cancelled render,
// the edge buttons under a small memory budget, and the command without a floating-point unit.
#include <string>
#include <vector>

#include "base/random.h"
#include "brush/dabs/bristle_dabs.h"
#include "colour_effects_fixture.h"
#include "effects/texture/fractal_texture_command.h"
#include "effects/texture/spectral_fft.h"
#include "picture/tiles/tile_manager.h"
#include "platform/controls/controls.h"
#include "platform/core/memory.h"
#include "platform/menus/menus.h"
#include "platform/testing/test_interface.h"
#include "script/command_list.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/commands/menu_enabling.h"
#include "shell/prefs/new_picture_dialog.h"
#include "ui/dialog_drawing.h"
#include "shell/windows/document_window.h"

namespace {

// Makes fractal pattern documents through script records and through the menu dialog, and checks
// the documents, records, alerts and menu states that result. Dialog steps are queued before the
// menu choice, since that call returns only once the dialog has closed. The tests change
// program-wide state: the memory budget, the spectral settings, the random generator and the
// floating-point flags. The fixture puts back all of these but the generator, whose state the
// tests that depend on it set themselves.
class shell_fractal_texture : public colour_effects_fixture {
protected:
    void SetUp() override {
        colour_effects_fixture::SetUp();
        // The menu has to be in the menu bar before its item can be enabled or chosen; a position
        // of 0 puts it after the others.
        InsertMenu(GetMenu(181), 0);
        reset_spectral_settings();
        budget = GetMemoryBudget();
    }
    void TearDown() override {
        SetMemoryBudget(budget);
        reset_spectral_settings();
        reset_fft_tables();
        bristle_dabs().fpu_present = 1;
        set_script_fpu_present(true);
        // Registration looks at the floating-point flag, so it has to follow the two lines that
        // set it; otherwise the command would stay missing for later tests.
        register_script_commands();
        // Closes the documents the test made. The loop also ends when a close reports failure, so
        // a window that stays open cannot hang the run.
        while (current_picture && close_document_window(false)) {
        }
        colour_effects_fixture::TearDown();
    }
    static void choose() { do_menu_command(pack_menu_choice(181, 3), 0); }
    // Works only while the dialog is the front window, so it has to be called from a queued step
    // and not after choose returns.
    static ControlHandle control(int16_t item) {
        return reinterpret_cast<ControlHandle>(dialog_item_handle(reinterpret_cast<DialogPtr>(FrontWindow()), item));
    }
    size_t documents() const { return document_windows().open_documents.size(); }
    size_t budget = 0;
};

TEST_F(shell_fractal_texture, TheRecordCompilesPrintsDescribesAndRefusesWhatTheParserCannotTake) {
    const std::string line = "make_fractal_texture edge 64 power -1.50000 feature_size 1.00000 softness 0.00000\n";
    bool ok = false;
    const auto bytes = test_support::compile_script_text(line, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(bytes.size(), 46u);  // header, edge and three 12-byte extended values
    // Numbers are stored big-endian, so these are the low bytes: the command id ends at byte 1,
    // and the two-byte edge fills bytes 8 and 9.
    EXPECT_EQ(bytes[1], 146);
    EXPECT_EQ(bytes[9], 64);
    const std::string printed = test_support::print_script_records(bytes);
    EXPECT_EQ(printed, "make_fractal_texture edge 64 power -1.50000 feature_size  1.00000 softness  0.00000\n");
    EXPECT_EQ(test_support::compile_script_text(printed, &ok), bytes);

    const auto fields = test_support::describe_script_records(bytes, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(fields.size(), 4u);
    // The offsets follow from the sizes: the edge starts after the 8-byte header, power 2 bytes
    // later at 10, then 12 bytes each to 22 and 34, ending at 46.
    const uint32_t addresses[4] = {8, 10, 22, 34};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(fields[i].label.empty()) << i;
        EXPECT_EQ(fields[i].address, addresses[i]) << i;
    }
    EXPECT_DOUBLE_EQ(fields[1].lower_double, -3.0);
    EXPECT_DOUBLE_EQ(fields[2].lower_double, 0.001);

    // Each line has just one value out of range, so a refusal can be put down to that value: the
    // edge, then the power, then the feature size.
    for (const char* bad : {"make_fractal_texture edge 4096 power -1.5 feature_size 1 softness 0\n",
                            "make_fractal_texture edge 64 power 0.5 feature_size 1 softness 0\n",
                            "make_fractal_texture edge 64 power -1.5 feature_size 1.5 softness 0\n"}) {
        // Set back to true each time, so a false left by the previous line cannot pass for a
        // refusal of this one.
        ok = true;
        test_support::compile_script_text(bad, &ok);
        EXPECT_FALSE(ok) << bad;
    }
}

TEST_F(shell_fractal_texture, APlayedEdgeOfNoPowerOfTwoMakesNothingAndIsRecorded) {
    // 100 is within the range the parser takes, so the line compiles and the refusal comes only
    // when it is played, as an alert and no document.
    play("make_fractal_texture edge 100 power -1.5 feature_size 1 softness 0\n");
    EXPECT_EQ(documents(), 0u);
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().number, 11);
    const auto records = recorded(make_fractal_texture_command_id);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][9], 100);

    // A played 64 makes its document, the recorded settings in force.
    play("make_fractal_texture edge 64 power -1.0 feature_size 0.5 softness 0.25\n");
    ASSERT_EQ(documents(), 1u);
    EXPECT_EQ(current_picture->width, 64);
    EXPECT_DOUBLE_EQ(spectral_state().softness, 0.25);
    // Both plays are recorded, the refused one and the successful one.
    EXPECT_EQ(recorded(make_fractal_texture_command_id).size(), 2u);
}

TEST_F(shell_fractal_texture, Menu181Item3MakesAWrappingGreyDocumentFromTheNextUntitledNumber) {
    // A colour that is not grey, so the check on the document's paper colour cannot pass by
    // chance.
    new_picture_session_values().paper_colour = 0x336699;
    // Read before the command, which uses this number for the title and then advances the counter.
    const int16_t number = document_windows().untitled_counter;
    adjust_menus();
    ASSERT_TRUE(menus::item_enabled(181, 3));
    std::string title;
    answer_next_dialog(&title, true);
    choose();
    EXPECT_EQ(title, "Make Fractal Texture");
    ASSERT_EQ(documents(), 1u);
    picture* p = current_picture;
    ASSERT_EQ(p->width, 512);
    ASSERT_EQ(p->height, 512);
    // Searching backwards from position 0 tests for a prefix. The space after the number keeps
    // Untitled-1 from matching Untitled-12.
    EXPECT_EQ(front_title().rfind("Untitled-" + std::to_string(number) + " ", 0), 0u) << front_title();
    EXPECT_EQ(document_windows().untitled_counter, number + 1);
    EXPECT_EQ(p->wrap, 1);
    EXPECT_EQ(p->wrap_mode, 1);
    EXPECT_EQ(p->mask_changed, 1);
    EXPECT_EQ(p->mask_rendered, 0);
    EXPECT_EQ(p->paper_colour, 0x336699u);
    EXPECT_TRUE(undo_empty(p));
    EXPECT_NE(last_commands[0].menu, 181);  // not offered for repeating
    bool spread = false;
    for (uint32_t v : canvas_of(p)) {
        // All four bytes must be equal, the mask byte included: a low byte of 0x5A must come as
        // 0x5A5A5A5A.
        ASSERT_EQ(v, (v & 0xFF) * 0x01010101u);
        spread |= (v & 0xFF) == 255;
    }
    EXPECT_TRUE(spread);
    ASSERT_EQ(recorded(make_fractal_texture_command_id).size(), 1u);
    EXPECT_EQ(recorded(make_fractal_texture_command_id)[0].size(), 46u);
}

TEST_F(shell_fractal_texture, TheEdgeButtonIsRecordedAndOneGeneratorStateGivesOneTexture) {
    // The queued steps run in order while the dialog is open: the click picks the edge, then
    // Return accepts it.
    then([] { ui_test::click(item_global(7)); });  // 128
    then([] { ui_test::special_key(host::kQtKeyReturn); });
    choose();
    ASSERT_NE(current_picture, nullptr);
    EXPECT_EQ(current_picture->width, 128);
    const auto records = recorded(make_fractal_texture_command_id);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][8] << 8 | records[0][9], 128);
    // The record played from one state twice gives one texture, from another another.
    std::vector<uint32_t> made[3];
    const int32_t states[3] = {4242, 4242, 77};
    for (int i = 0; i < 3; ++i) {
        // The record holds the settings but no generator state, so the state is set before each
        // play to make the texture repeatable.
        random_set_state(states[i]);
        test_support::play_script_bytes(records[0]);
        ASSERT_EQ(current_picture->width, 128);
        made[i] = canvas_of(current_picture);
    }
    EXPECT_EQ(made[0], made[1]);
    EXPECT_NE(made[0], made[2]);
    // One document from the dialog and three from the plays; playing a record opens a new document
    // and does not redraw the current one.
    EXPECT_EQ(documents(), 4u);
}

TEST_F(shell_fractal_texture, CancelInTheDialogMakesAndRecordsNothingACancelledRenderRecords) {
    spectral_state().edge = 128;
    std::string title;
    answer_next_dialog(&title, false);
    choose();
    EXPECT_EQ(documents(), 0u);
    EXPECT_TRUE(recorded(make_fractal_texture_command_id).empty());
    EXPECT_TRUE(menus::item_enabled(181, 3));  // the menus the dialog disabled are back

    // Command-period during the render: no document, the command recorded all the same.
    set_command_period_probe([] { return true; });
    answer_next_dialog(&title, true);
    choose();
    set_command_period_probe(nullptr);
    EXPECT_EQ(documents(), 0u);
    EXPECT_EQ(recorded(make_fractal_texture_command_id).size(), 1u);
    // The cancel must not linger, or the next command would see itself as aborted.
    EXPECT_EQ(user_abort(), 0);
    EXPECT_TRUE(menus::item_enabled(181, 3));
}

TEST_F(shell_fractal_texture, TheEdgeButtonsFollowTheMemoryAndThePreviewKeepsAFeatureSize) {
    // About 20 MB free: 2048 is withheld (shown as 256), 1024 is not.
    SetMemoryBudget(MemoryInUse() + size_t(20000000) + 150000 - size_t(std::max(0, tile_memory_releasable())));
    spectral_state().edge = 2048;
    spectral_state().feature_size = 0.001;  // f = 1000: only the clamp to 1/64 lets the preview draw
    random_set_state(31);
    int hilite[5] = {}, value[5] = {};
    // The controls exist only while the dialog is open, so their states are copied out here and
    // checked after Escape has closed it.
    then([&] {
        for (int16_t i = 0; i < 5; ++i) {
            hilite[i] = (*control(int16_t(7 + i)))->contrlHilite;
            value[i] = GetCtlValue(control(int16_t(7 + i)));
        }
        ui_test::special_key(host::kQtKeyEscape);
    });
    choose();
    // A highlight of 255 marks a control as inactive. Items 7 to 11 are the edges 128 to 2048, so
    // index 4 is 2048 and index 1 is 256.
    EXPECT_EQ(hilite[4], 255);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(hilite[i], 0) << i;
    EXPECT_EQ(value[1], 1);  // 256
    EXPECT_EQ(value[4], 0);
    // The generator moves on only if numbers were drawn, which proves that the preview got as far
    // as its coefficients.
    EXPECT_NE(random_get_seed(), 31);  // the preview drew its coefficients
    EXPECT_EQ(documents(), 0u);
}

TEST_F(shell_fractal_texture, WithoutAFloatingPointUnitTheCommandIsNotThere) {
    set_script_fpu_present(false);
    bristle_dabs().fpu_present = 0;
    // Changing the flags alone does not alter the command table; registering again does, here and
    // after they are set back.
    register_script_commands();
    EXPECT_EQ(command_slot_of(146)->handler, nullptr);
    EXPECT_EQ(command_slot_of(146)->flags, 6);
    bool ok = true;
    test_support::compile_script_text("make_fractal_texture edge 64 power -1.5 feature_size 1 softness 0\n", &ok);
    // With no handler in the slot, a line that is otherwise valid must fail to compile.
    EXPECT_FALSE(ok);
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(181, 3));
    set_script_fpu_present(true);
    bristle_dabs().fpu_present = 1;
    register_script_commands();
    EXPECT_EQ(command_slot_of(146)->flags, 15);
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(181, 3));
}

}  // namespace
