// Command-key item mode: the controls palette switches once while command is held and comes
// back when it is released.
#include <gtest/gtest.h>

#include <cstring>

#include "palette/palette_table.h"
#include "support/palette_builders.h"
#include "platform/cursors/cursors.h"
#include "platform/events/events.h"
#include "shell/prefs/item_mode.h"

namespace {

// Feeds hand-built null events to item_mode_cursor and reads the outcome from the item mode
// record, the palette's current_state and the current cursor. The fixture puts a palette in state
// 3 at table entry 5, so a press of command moves it to 20 and the release brings 3 back. Item
// mode, the palette table and the cursor are shared by the whole program, so the fixture resets
// them around each test.
EventRecord with_modifiers(uint16_t modifiers) {
    EventRecord e{};
    e.what = nullEvent;
    e.modifiers = modifiers;
    return e;
}

bool cursor_is_arrow() {
    return std::memcmp(&cursors::current().bw, &kArrowCursor, sizeof(Cursor)) == 0;
}

class shell_item_mode : public ::testing::Test {
protected:
    void SetUp() override {
        reset_item_mode();
        reset_palette_table();
        cursors::reset();
        // 3 differs from the mode's 20 and from the 11 set by hand below, so a restored state
        // cannot be mistaken for either.
        controls.current_state = 3;
        test_support::give_states(controls, 1, 40);
        set_palette_entry(5, &controls);
    }
    void TearDown() override {
        // The table points at the fixture's own controls member, so the entry must go before that
        // member is destroyed.
        reset_palette_table();
        reset_item_mode();
        cursors::reset();
    }

    palette_record controls;
};

TEST_F(shell_item_mode, CommandShowsTheShapesStateAndReleaseRestoresIt) {
    EventRecord down = with_modifiers(cmdKey);
    item_mode_cursor(&down);
    EXPECT_EQ(item_mode().item_mode_on, 1);
    EXPECT_EQ(controls.current_state, 20);
    EXPECT_TRUE(cursor_is_arrow());

    EventRecord up = with_modifiers(0);
    item_mode_cursor(&up);
    EXPECT_EQ(item_mode().item_mode_on, 0);
    EXPECT_EQ(controls.current_state, 3);
}

TEST_F(shell_item_mode, HoldingTheKeySwitchesThePaletteOnce) {
    EventRecord down = with_modifiers(cmdKey);
    item_mode_cursor(&down);
    controls.current_state = 11;  // the user changes the palette while holding the key
    // The mode is already on, so a second switch here would write 20 over the 11.
    item_mode_cursor(&down);
    item_mode_cursor(&down);
    EXPECT_EQ(controls.current_state, 11);
    EventRecord up = with_modifiers(0);
    item_mode_cursor(&up);
    // The state saved at the first press comes back, not the 11 set while the key was down.
    EXPECT_EQ(controls.current_state, 3);
}

TEST_F(shell_item_mode, CommandWithShiftOrAloneOptionIsNotTheMode) {
    for (uint16_t m : {uint16_t(cmdKey | shiftKey), uint16_t(shiftKey), uint16_t(optionKey), uint16_t(0)}) {
        EventRecord e = with_modifiers(m);
        item_mode_cursor(&e);
        EXPECT_EQ(item_mode().item_mode_on, 0) << m;
        EXPECT_EQ(controls.current_state, 3) << m;
    }
    // Command with option is still the mode: only command and shift are read.
    EventRecord e = with_modifiers(cmdKey | optionKey);
    item_mode_cursor(&e);
    EXPECT_EQ(item_mode().item_mode_on, 1);
}

TEST_F(shell_item_mode, WithoutTheControlsPaletteOnlyTheModeChanges) {
    // SetUp has already installed the palette, so the table is emptied again; with no state to
    // save, saved_palette_state stays 0.
    reset_palette_table();
    EventRecord down = with_modifiers(cmdKey);
    item_mode_cursor(&down);
    EXPECT_EQ(item_mode().item_mode_on, 1);
    EXPECT_EQ(item_mode().saved_palette_state, 0);
    EventRecord up = with_modifiers(0);
    item_mode_cursor(&up);
    EXPECT_EQ(item_mode().item_mode_on, 0);
}

}  // namespace
