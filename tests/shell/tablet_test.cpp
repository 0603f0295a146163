// The tablet driver found at start-up, its tool-choice record, and each pen end keeping its
// own tool and sub-tool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/resource_byte_order.h"
#include "brush/library/variant_library.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/events/tablet.h"
#include "platform/resources/resources.h"
#include "platform/testing/test_interface.h"
#include "shell/commands/tool_choice.h"
#include "shell/commands/tool_selection.h"
#include "shell/startup/event_loop.h"
#include "shell/startup/tablet_detection.h"

namespace {

// Checks tablet detection and per-end tool choices by editing the emulated driver block and then
// calling the shell code that reads it. The fixture opens the application's resources and resets
// detection, tool selection and event loop state around a test, because these are shared by the
// whole process. Tests write the block through tablet::info(), run detect_tablet() or
// switch_pen_end(), then read the resulting state. Tool choices are big-endian records: the tool
// word, the sub-tool word, then length-prefixed names.
class shell_tablet : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui_test::start(320, 240));
        // The application's resources, for the names of the tablet record.
        const char* env = std::getenv("TESSARO_RESOURCE_DIR");
        ResetResourceManager();
        install_resource_byte_order_hook();
        ASSERT_GT(OpenResFileAtPath(std::string(env ? env : TESSARO_BUILD_DIR) + "/TESSARO4.RSR", fsRdPerm), 0);
        reset_tablet_detection();
        reset_tool_selection();
        reset_event_loop();
    }
    void TearDown() override {
        close_tablet();
        reset_event_loop();
        reset_tool_selection();
        ResetResourceManager();
        ui_test::stop();
    }
    static void set_end(bool eraser) {
        uint8_t* b = tablet::info();
        // Both bits of 0x30 are set or cleared together and the rest of the byte is kept: 0x41
        // becomes 0x71 for the eraser and goes back to 0x41 for the pen. Nothing switches until
        // switch_pen_end() is called.
        b[40] = uint8_t(eraser ? (b[40] | 0x30) : (b[40] & ~0x30));
    }
};

TEST_F(shell_tablet, the_driver_block_decides_presence_capabilities_and_the_record) {
    struct row {
        const char* what;
        bool stylus;
        uint32_t signature;
        uint8_t flags;
        uint8_t present, first, second;
    };
    // The second capability needs both flag bits: 0x22 gives both capabilities, 0x02 only the
    // first, and 0x20 alone neither, though the tablet still counts as present.
    const row rows[] = {
        {"both flags", true, four_cc("TBLT"), 0x22, 1, 1, 1},
        {"tilt only", true, four_cc("TBLT"), 0x02, 1, 1, 0},
        {"angles without tilt", true, four_cc("TBLT"), 0x20, 1, 0, 0},
        {"another signature", true, four_cc("TBLX"), 0x22, 0, 0, 0},
        {"no stylus", false, four_cc("TBLT"), 0x22, 0, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        ui_test::set_stylus_present(r.stylus);
        uint8_t* b = tablet::info();
        // The signature must be stored big-endian at offset 36, and the block filled before
        // detect_tablet() runs.
        be::put32(b + 36, r.signature);
        b[41] = r.flags;
        detect_tablet();
        const tablet_detection_state& s = tablet_detection();
        EXPECT_EQ(s.tablet_present, r.present);
        EXPECT_EQ(s.capability_a, r.first);
        EXPECT_EQ(s.capability_b, r.second);
        if (r.present) {
            ASSERT_NE(s.tablet_record, nullptr);
            EXPECT_EQ(be::get16(s.tablet_record), 4u);  // the brush tool
            EXPECT_EQ(be::get16(s.tablet_record + 2), 0u);
            const auto* name = reinterpret_cast<const char*>(s.tablet_record + tool_choice_names);
            // Names sit in 64-byte slots with a length byte first, so the slot at 64 has its
            // length there and its text from 65.
            EXPECT_EQ(std::string(name + 65, size_t(name[64])), "Round Brush");  // string list 29
            EXPECT_EQ(std::string(name + 129, size_t(name[128])), "Soft Round");
        } else {
            EXPECT_EQ(s.tablet_record, nullptr);
        }
        // Closing here keeps one row's record from reaching the next, where an absent tablet must
        // leave a null pointer.
        close_tablet();
        EXPECT_EQ(tablet_detection().tablet_record, nullptr);
    }
}

TEST_F(shell_tablet, each_pen_end_keeps_its_own_tool_and_sub_tool) {
    set_current_tool(tool_brush);
    set_end(false);
    switch_pen_end();  // the pen comes into use
    EXPECT_EQ(event_loop_state().tablet_end_flag, 1);
    set_current_tool(7);
    set_sub_tool(1);
    set_end(true);
    switch_pen_end();  // the eraser: back to what the pen found
    EXPECT_EQ(event_loop_state().tablet_end_flag, 0);
    EXPECT_EQ(current_tool(), tool_brush);
    // The eraser's choice now differs from the pen's 7, so the next two switches show that neither
    // end overwrites the other's.
    set_current_tool(6);
    set_sub_tool(1);
    set_end(false);
    switch_pen_end();
    EXPECT_EQ(current_tool(), 7);
    EXPECT_EQ(get_sub_tool(), 1);
    switch_pen_end();  // the same end again changes nothing
    EXPECT_EQ(current_tool(), 7);
    set_end(true);
    switch_pen_end();
    EXPECT_EQ(current_tool(), 6);
    EXPECT_EQ(get_sub_tool(), 1);
}

TEST_F(shell_tablet, without_memory_for_the_record_the_switch_is_skipped_but_the_flag_flips) {
    set_current_tool(7);
    const size_t budget = GetMemoryBudget();
    // Budget less free memory is what is in use, so this leaves 16 bytes free: with a budget of
    // 1000 and 600 free, it becomes 416. A tool choice record is larger than that.
    SetMemoryBudget(budget - size_t(FreeMem()) + 16);
    set_end(false);
    switch_pen_end();
    SetMemoryBudget(budget);
    EXPECT_EQ(event_loop_state().tablet_end_flag, 1);
    EXPECT_EQ(event_loop_state().tool_choice_b, nullptr);
    EXPECT_EQ(current_tool(), 7);
}

TEST_F(shell_tablet, a_tool_choice_round_trips_and_a_damaged_one_changes_nothing) {
    set_current_tool(14);
    set_sub_tool(3);
    uint8_t record[tool_choice_size];
    const unsigned char brush[] = "\x07Pencils";
    // The 9 bytes copied are the length 7, the seven letters and the literal's closing zero.
    std::memcpy(variant_library().current_brush_name, brush, sizeof brush);
    save_tool_choice(record);
    EXPECT_EQ(be::get16(record), 14u);
    EXPECT_EQ(be::get16(record + 2), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record + tool_choice_names + 65), record[tool_choice_names + 64]),
              "Pencils");
    // Moving to another tool first makes the restore visible.
    set_current_tool(tool_brush);
    restore_tool_choice(record);
    EXPECT_EQ(current_tool(), 14);
    EXPECT_EQ(get_sub_tool(), 3);
    // Only the tool word changes, from 14 to 15, which restore_tool_choice() refuses, leaving tool
    // 14 current.
    be::put16(record, 15);
    restore_tool_choice(record);
    EXPECT_EQ(current_tool(), 14);
    // The brush name was written into the shared library, which TearDown does not reset.
    reset_variant_library();
}

}  // namespace
