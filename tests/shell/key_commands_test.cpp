// The key dispatcher: escape and the maintenance keys, arrow nudges, digits, tool letters and
// the command+shift keys.
#include <gtest/gtest.h>

#include "support/script_text.h"

#include <vector>

#include "brush/variant/brush_variant.h"
#include "palette/palette_table.h"
#include "picture/tiles/picture.h"
#include "platform/events/events.h"
#include "platform/resources/resources.h"
#include "script/playback.h"
#include "script/recording.h"
#include "script/session.h"
#include "shell/commands/key_commands.h"
#include "shell/commands/painting_modes.h"
#include "shell/commands/tool_selection.h"
#include "shell/services/alerts.h"
#include "shell/startup/event_loop.h"
#include "shell/startup/window_procs.h"
#include "shell/windows/current_document.h"
#include "startup_fixture.h"

namespace {

using bytes = std::vector<uint8_t>;

EventRecord key_event(uint8_t ch, uint16_t modifiers = 0, uint8_t code = 0) {
    EventRecord e{};
    e.what = keyDown;
    e.message = uint32_t(ch) | (uint32_t(code) << 8);
    e.modifiers = modifiers;
    return e;
}

// The method block is a packed byte image: read its field by value.
Fixed concentration() { return current_method().concentration; }

void press(uint8_t ch, uint16_t modifiers = 0) {
    EventRecord e = key_event(ch, modifiers);
    handle_key_down(&e);
}

class shell_keys : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourceManager();
        alerts_reset();
        reset_playback();
        reset_session_list();
        recording().recording_suppressed = 0;
        reset_key_commands();
        reset_tool_selection();
        reset_palette_table();
        set_palette_entry(tool_palette_entry, &tool_palette);
        current_picture = nullptr;
        clear_mask_on_save = false;
        saved_concentration = concentration();
    }

    void TearDown() override {
        if (recorder) dispose_script_session(recorder);
        reset_session_list();
        reset_palette_table();
        reset_tool_selection();
        current_picture = nullptr;
        clear_mask_on_save = false;
        current_method().concentration = saved_concentration;
    }

    void start_recording() {
        recorder = new_script_session(session_kind_memory, 1);
        ASSERT_NE(recorder, nullptr);
        recorder->flags |= session_recording;
    }

    bytes recorded() {
        session_finish(recorder);
        return test_support::session_bytes(recorder);
    }

    palette_record tool_palette;
    script_session* recorder = nullptr;
    Fixed saved_concentration = 0;
};

TEST_F(shell_keys, EscapeTogglesTheMaintenanceKeys) {
    press(27);
    EXPECT_EQ(key_commands().maintenance_keys, 1);
    press(27);
    EXPECT_EQ(key_commands().maintenance_keys, 0);
}

TEST_F(shell_keys, LettersChooseTools) {
    struct {
        char letter;
        int16_t tool;
    } cases[] = {{'a', 10}, {'b', 4}, {'c', 8}, {'d', 5}, {'f', 7}, {'l', 13},
                 {'m', 1},  {'o', 11}, {'p', 9}, {'r', 6}, {'t', 12}, {'v', 4}};
    for (const auto& c : cases) {
        set_current_tool(2);
        press(uint8_t(c.letter));
        EXPECT_EQ(current_tool(), c.tool) << c.letter;
        EXPECT_EQ(tool_palette.current_state, c.tool) << c.letter;
    }
    // Letters without a tool change nothing.
    set_current_tool(2);
    for (char ch : {'e', 'g', 'z', 'B', 'q'}) press(uint8_t(ch));
    EXPECT_EQ(current_tool(), 2);
}

TEST_F(shell_keys, TheLetterOfTheCurrentToolRecordsNothing) {
    set_current_tool(9);
    start_recording();
    press('p');
    press('m');
    EXPECT_EQ(recorded(), (bytes{0, 42, 0, 0, 0, 0, 0, 10, 0, 1}));
}

TEST_F(shell_keys, DigitsSetTheBrushConcentration) {
    set_current_tool(tool_brush);
    struct {
        char digit;
        Fixed want;
    } cases[] = {  // n / 10 rounded to the nearest 1/65536; 0 is 1.0
        {'0', 0x10000}, {'5', 0x8000}, {'1', 0x199A}, {'9', 0xE666}};
    for (const auto& c : cases) {
        press(uint8_t(c.digit));
        EXPECT_EQ(concentration(), c.want) << c.digit;
    }
    // Recorded as setting 2, a 32-bit value.
    start_recording();
    press('5');
    EXPECT_EQ(recorded(), (bytes{0, 5, 0, 2, 0, 0, 0, 12, 0, 0, 0x80, 0}));
}

TEST_F(shell_keys, DigitsLeaveTheConcentrationAloneForOtherTools) {
    set_current_tool(1);
    current_method().concentration = 0x4000;
    press('7');
    EXPECT_EQ(concentration(), 0x4000);
}

TEST_F(shell_keys, ArrowsNudgeByOneWindowPixel) {
    picture p;
    current_picture = &p;
    struct {
        int16_t zoom;
        uint8_t key;
        Fixed h, v;
    } cases[] = {
        {0, 28, -0x10000, 0}, {0, 29, 0x10000, 0}, {0, 30, 0, -0x10000}, {0, 31, 0, 0x10000},
        {1, 29, 0x8000, 0},   {-2, 31, 0, 0x30000}, {-1, 28, -0x20000, 0},
    };
    for (const auto& c : cases) {
        p.zoom = c.zoom;
        press(c.key);
        EXPECT_EQ(key_commands().nudge_h, c.h) << int(c.zoom) << " " << int(c.key);
        EXPECT_EQ(key_commands().nudge_v, c.v) << int(c.zoom) << " " << int(c.key);
    }
    current_picture = nullptr;
    press(29);
    EXPECT_EQ(key_commands().nudge_h, -0x20000);  // without a picture nothing changes
}

TEST_F(shell_keys, CommandShiftKeysHaveTheirOwnMeaning) {
    set_current_tool(2);
    press('J', cmdKey | shiftKey);
    EXPECT_TRUE(clear_mask_on_save);
    press('j', cmdKey | shiftKey);
    EXPECT_FALSE(clear_mask_on_save);
    // A tool letter or a digit with command+shift is not the plain key.
    press('b', cmdKey | shiftKey);
    press('5', cmdKey | shiftKey);
    press(27, cmdKey | shiftKey);
    EXPECT_EQ(current_tool(), 2);
    EXPECT_EQ(key_commands().maintenance_keys, 0);
}

// Through the running program: plain keys reach the dispatcher, command keys the menus.
class shell_keys_event_loop : public startup_test::startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
        install_window_procs();
        reset_tool_selection();
        set_palette_entry(tool_palette_entry, &tool_palette);
        set_current_tool(2);
    }
    void TearDown() override {
        reset_palette_table();
        reset_tool_selection();
        startup_fixture::TearDown();
    }
    void passes(int n) {
        for (int i = 0; i < n; ++i) event_loop_pass();
    }
    palette_record tool_palette;
};

TEST_F(shell_keys_event_loop, APlainLetterChoosesItsTool) {
    ui_test::key('p');
    passes(10);
    EXPECT_EQ(current_tool(), 9);
    // With command alone the letter is a menu key, not a tool.
    ui_test::key('m', cmdKey);
    passes(10);
    EXPECT_EQ(current_tool(), 9);
}

}  // namespace
