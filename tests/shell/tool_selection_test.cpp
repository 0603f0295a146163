// Tool selection: the current tool and the variants, their records, and the new_tool and
// sub_tool script commands.
#include <gtest/gtest.h>

#include "support/script_text.h"

#include <string>
#include <vector>

#include "palette/palette_table.h"
#include "support/palette_builders.h"
#include "platform/resources/resources.h"
#include "script/playback.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "script/text_reader.h"
#include "shell/commands/tool_commands.h"
#include "shell/commands/tool_selection.h"
#include "ui/alerts.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes block_bytes(script_session* s) { return test_support::session_bytes(s); }

// Records by hand, big-endian.
const bytes new_tool_5 = {0, 42, 0, 0, 0, 0, 0, 10, 0, 5};
// Command 237 with a length of 12, then tool 6 and variant 1, each as two bytes.
const bytes sub_tool_6_1 = {0, 237, 0, 0, 0, 0, 0, 12, 0, 6, 0, 1};

// Tests the tool state both directly, through its setters, and through the two script commands, as
// text and as binary records. SetUp clears the shared state and registers just these two commands,
// so each test starts from variant 0 with an empty palette table. A test that checks recording
// calls start_recording first, changes tools or variants, and compares the bytes from recorded()
// at the end.
class shell_tools : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourceManager();
        alerts_reset();
        reset_playback();
        reset_session_list();
        recording().recording_suppressed = 0;
        init_parsing();
        reset_script_registry();
        // Registering has to come after the registry reset above, which would otherwise remove
        // both commands again. It needs no session or header, hence the null arguments.
        new_tool_command(op_register, nullptr, nullptr, nullptr, 0);
        sub_tool_command(op_register, nullptr, nullptr, nullptr, 0);
        reset_tool_selection();
        reset_palette_table();
    }

    void TearDown() override {
        // The recorder is disposed before the session list is reset, while the list it was created
        // under still stands.
        stop_recording();
        reset_session_list();
        reset_script_registry();
        reset_palette_table();
        reset_tool_selection();
    }

    void start_recording() {
        recorder = new_script_session(session_kind_memory, 1);
        ASSERT_NE(recorder, nullptr);
        // This flag marks the session as the one that receives what the tool setters record.
        recorder->flags |= session_recording;
    }

    // Finishes the session before copying its bytes, so call it once, after the last change that
    // should be recorded.
    bytes recorded() {
        session_finish(recorder);
        bytes out = block_bytes(recorder);
        return out;
    }

    void stop_recording() {
        // TearDown calls this after every test, including those that did not record. Clearing the
        // pointer below makes a second call do nothing.
        if (!recorder) return;
        dispose_script_session(recorder);
        recorder = nullptr;
    }

    // Compiles text; `ok` false when the reader refused it.
    bytes compile(const std::string& text, bool* ok = nullptr) {
        return test_support::compile_script_text(text, ok);
    }

    std::string print(const bytes& data) { return test_support::print_script_records(data); }

    // Plays one record through its handler, as the playback engine does.
    bool play(const bytes& data) {
        script_session* s = open_memory_session(data.data(), uint32_t(data.size()));
        script_record_header h;
        // The header is read first because it selects the handler, which then takes the arguments
        // from the same session.
        EXPECT_EQ(session_get_header(s, &h), 0);
        script_handler handler = handler_for_record(h);
        // A command without a handler gives false instead of a call through null. The result is
        // kept so that the session is closed and disposed on either outcome.
        bool ok = handler && handler(op_play, s, &h, nullptr, 0);
        session_close(s);
        dispose_script_session(s);
        return ok;
    }

    void install_tool_palette() {
        test_support::give_states(tool_palette, 1, 40);
        // The table gets the address of a fixture member, so the entry has to be gone before the
        // fixture is destroyed. The palette table reset in TearDown sees to that.
        set_palette_entry(tool_palette_entry, &tool_palette);
    }

    script_session* recorder = nullptr;
    palette_record tool_palette;
};

TEST_F(shell_tools, ChoosingAToolRecordsItOnceAndAgainNothing) {
    start_recording();
    set_current_tool(5);
    set_current_tool(5);
    EXPECT_EQ(current_tool(), 5);
    // The index counts from 0 and the tool from 1, so tool 5 has index 4.
    EXPECT_EQ(current_tool_index(), 4);
    EXPECT_EQ(recorded(), new_tool_5);
}

TEST_F(shell_tools, SelectToolChoosesWithOrWithoutTheToolPalette) {
    select_tool(9);
    EXPECT_EQ(current_tool(), 9);  // no palette built: the tool is still chosen

    install_tool_palette();
    select_tool(6);
    EXPECT_EQ(current_tool(), 6);
    EXPECT_EQ(tool_palette.current_state, 6);
}

TEST_F(shell_tools, AVariantRecordsOnlyWhenItChanges) {
    start_recording();
    set_tool14_variant(3);
    set_tool14_variant(3);
    set_tool6_variant(1);
    // Going back to 0 is a change from 1 and is recorded, unlike the repeated 3 above. That makes
    // three records in all.
    set_tool6_variant(0);
    EXPECT_EQ(tool14_variant(), 3);
    EXPECT_EQ(tool6_variant(), 0);
    bytes want = {0, 237, 0, 0, 0, 0, 0, 12, 0, 14, 0, 3};
    want.insert(want.end(), sub_tool_6_1.begin(), sub_tool_6_1.end());
    const bytes back = {0, 237, 0, 0, 0, 0, 0, 12, 0, 6, 0, 0};
    want.insert(want.end(), back.begin(), back.end());
    EXPECT_EQ(recorded(), want);
}

TEST_F(shell_tools, VariantsOutsideTheToolsRangeAreIgnored) {
    start_recording();
    // One past the highest variant of tool 14, which is 3. The value is dropped and not clamped,
    // so the variant stays 0 and nothing is recorded.
    set_tool14_variant(4);
    set_tool9_variant(-1);
    set_tool7_variant(2);
    EXPECT_EQ(tool14_variant(), 0);
    EXPECT_EQ(tool9_variant(), 0);
    EXPECT_EQ(tool7_variant(), 0);
    EXPECT_TRUE(recorded().empty());
}

// The first row of cases holds tools without variants: setting one is ignored and reads back as 0.
// The second row holds the tools that keep what was set.
TEST_F(shell_tools, SubToolFollowsTheCurrentTool) {
    struct {
        int16_t tool;
        int16_t k;
        int16_t want;  // get_sub_tool afterwards
    } cases[] = {
        {1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0}, {5, 1, 0}, {8, 1, 0}, {12, 1, 0}, {13, 1, 0},
        {6, 1, 1}, {7, 1, 1}, {9, 1, 1}, {10, 1, 1}, {11, 1, 1}, {14, 2, 2},
    };
    for (const auto& c : cases) {
        // Without this reset, a variant set by one case would still be there for the next.
        reset_tool_selection();
        set_current_tool(c.tool);
        set_sub_tool(c.k);
        EXPECT_EQ(get_sub_tool(), c.want) << "tool " << c.tool;
    }
    // The last case was tool 14 with variant 2, so its own variant must hold the value that was
    // set through the current tool.
    EXPECT_EQ(tool14_variant(), 2);
}

TEST_F(shell_tools, ShapeToolsAre9_10_13And14) {
    // Tries 0 and 15 as well, the values just outside tools 1 to 14.
    for (int16_t t = 0; t <= 15; ++t)
        EXPECT_EQ(is_shape_tool(t), t == 9 || t == 10 || t == 13 || t == 14) << t;
}

TEST_F(shell_tools, RegistersBothCommands) {
    for (auto [id, handler] : {std::pair{42, &new_tool_command}, std::pair{237, &sub_tool_command}}) {
        const command_slot* slot = command_slot_of(id);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->handler, handler);
        EXPECT_EQ(slot->requirements, 1);
    }
    // find_keyword gives a position, so 0 counts as found.
    EXPECT_GE(find_keyword("new_tool"), 0);
    EXPECT_GE(find_keyword("sub_tool"), 0);
}

TEST_F(shell_tools, CommandsCompileToTheirRecordsAndPrintBack) {
    bytes b = compile("new_tool 5\n");
    EXPECT_EQ(b, new_tool_5);
    EXPECT_EQ(print(b), "new_tool 5\n");
    b = compile("sub_tool tool 6 subindex 1\n");
    EXPECT_EQ(b, sub_tool_6_1);
    EXPECT_EQ(print(b), "sub_tool tool 6 subindex 1\n");
}

// The highest subindex depends on the tool named before it: 1 for tool 6, 3 for tool 14 and 0 for
// tool 3, which has no variants.
TEST_F(shell_tools, OutOfRangeValuesAreRefusedWithTheirCodes) {
    struct {
        const char* text;
        uint16_t code;
    } cases[] = {
        {"new_tool 15\n", parse_above_maximum},
        {"new_tool -1\n", parse_below_minimum},
        {"new_tool 5 6\n", parse_extra_text},
        {"sub_tool tool 6 subindex 2\n", parse_above_maximum},
        {"sub_tool tool 14 subindex 4\n", parse_above_maximum},
        {"sub_tool tool 3 subindex 1\n", parse_above_maximum},
        {"sub_tool tool 15 subindex 0\n", parse_above_maximum},
        {"sub_tool tool 6\n", parse_keyword_missing},
    };
    for (const auto& c : cases) {
        // Starts as true, so the check fails unless the compile really reports a refusal. The
        // accepted lines below start from false for the same reason.
        bool ok = true;
        compile(c.text, &ok);
        EXPECT_FALSE(ok) << c.text;
        EXPECT_EQ(parse_error(), c.code) << c.text;
    }
    bool ok = false;
    compile("sub_tool tool 14 subindex 3\nsub_tool tool 0 subindex 0\n", &ok);
    EXPECT_TRUE(ok);
}

TEST_F(shell_tools, PlayingChoosesTheToolAndTheVariantOfTheCurrentTool) {
    install_tool_palette();
    start_recording();
    ASSERT_TRUE(play(new_tool_5));
    EXPECT_EQ(current_tool(), 5);
    EXPECT_EQ(tool_palette.current_state, 5);

    // The recorded tool (6) is not used: the variant goes to the current tool.
    set_current_tool(7);
    ASSERT_TRUE(play(sub_tool_6_1));
    EXPECT_EQ(tool7_variant(), 1);
    EXPECT_EQ(tool6_variant(), 0);

    bytes want = new_tool_5;
    // Playing is recorded too, and with the tool that was really used: new_tool 7, then sub_tool
    // with tool 7 and variant 1, although the played record named tool 6.
    const bytes rest = {0, 42, 0, 0, 0, 0, 0, 10, 0, 7, 0, 237, 0, 0, 0, 0, 0, 12, 0, 7, 0, 1};
    want.insert(want.end(), rest.begin(), rest.end());
    EXPECT_EQ(recorded(), want);
}

TEST_F(shell_tools, ADamagedVariantRecordChangesNothing) {
    set_current_tool(14);
    // The variant is 0x7FFF, or 32767, far above the limit of 3. The text parser would refuse it,
    // but a binary record reaches the handler directly.
    const bytes bad = {0, 237, 0, 0, 0, 0, 0, 12, 0, 14, 0x7F, 0xFF};
    play(bad);
    EXPECT_EQ(tool14_variant(), 0);
    // A header with no arguments after it. The handler has to report failure instead of using
    // values it could not read.
    const bytes short_record = {0, 237, 0, 0, 0, 0, 0, 8};
    EXPECT_FALSE(play(short_record));
    EXPECT_EQ(tool14_variant(), 0);
}

}  // namespace
