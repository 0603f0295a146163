// The command registry: registration rules and their messages.
#include <gtest/gtest.h>

#include <string>

#include "script/command_list.h"
#include "script/registry.h"
#include "ui/alerts.h"

namespace {

// Both handlers do nothing but succeed. They exist so that a slot's handler pointer shows which of
// two competing registrations was kept.
bool h1(int16_t, script_session*, script_record_header*, void*, uint8_t) { return true; }
bool h2(int16_t, script_session*, script_record_header*, void*, uint8_t) { return true; }

// Keeps the numbers of message alerts in the order they were raised, so each expected list checks
// the order of the refusals as well as their numbers.
std::vector<int16_t> messages() {
    std::vector<int16_t> out;
    for (const auto& a : alert_log())
        if (a.kind == alert_kind::message) out.push_back(a.number);
    return out;
}

class script_registry : public ::testing::Test {
protected:
    // The alert log and the registration tables outlive a single test, so both are emptied before
    // each one.
    void SetUp() override {
        alerts_reset();
        reset_script_registry();
    }
};

}  // namespace

TEST_F(script_registry, command_ids_and_their_messages) {
    register_command(21, h1, 2);
    // Id 21 is taken, so this raises 461 and leaves the first handler and its requirements in
    // place. The ids 257 and -1, and the flags for 300, are out of range and raise 460 each.
    register_command(21, h2, 6);
    register_command(257, h1, 2);
    register_command(-1, h1, 2);
    set_command_flags(300, 1);
    EXPECT_EQ(messages(), (std::vector<int16_t>{461, 460, 460, 460}));
    EXPECT_EQ(command_slot_of(21)->handler, &h1);
    EXPECT_EQ(command_slot_of(21)->requirements, 2);
    EXPECT_EQ(command_slot_of(22)->handler, nullptr);
    // A slot without a handler still reports requirements of 1, so the handler pointer is what
    // tells whether a command is registered.
    EXPECT_EQ(command_slot_of(22)->requirements, 1);
    set_command_flags(22, 2);
    // Flags accumulate: 2 followed by 4 leaves 6.
    set_command_flags(22, 4);
    EXPECT_EQ(command_slot_of(22)->flags, 6);
}

TEST_F(script_registry, settings_and_their_messages) {
    register_setting(25, h1, 1);
    register_setting(3, h1, 0);
    register_setting(25, h2, 0);
    register_setting(78, h1, 1);
    register_setting(-1, h1, 1);
    EXPECT_EQ(messages(), (std::vector<int16_t>{463, 462, 462}));
    EXPECT_EQ(setting_slot_of(25)->value_kind, 1);
    EXPECT_EQ(setting_slot_of(3)->value_kind, 0);
    // Setting 77 still has a slot while 78 was refused, which puts the upper edge of the range
    // between them.
    EXPECT_EQ(setting_slot_of(77)->handler, nullptr);

    // A setting record finds its handler only when its width agrees with the slot.
    bool mismatch = false;
    script_record_header h{5, 25, 12};
    EXPECT_EQ(handler_for_record(h, &mismatch), &h1);
    h = {6, 25, 10};
    // Slot 25 was registered with value kind 1, which goes with record id 5. Id 6 with the same
    // sub-id gets no handler, and the mismatch flag gives the reason.
    EXPECT_EQ(handler_for_record(h, &mismatch), nullptr);
    EXPECT_TRUE(mismatch);
}

TEST_F(script_registry, keywords_unique_and_full) {
    register_keyword_unique("color", h1, 1);
    register_keyword_unique("color", h2, 0);
    EXPECT_EQ(messages(), std::vector<int16_t>{459});
    register_keyword("color", h2);  // not checked: a second entry
    EXPECT_EQ(keyword_count(), 2);
    EXPECT_EQ(keyword_at(0)->variant, 1);
    // With two entries for one word the search answers with the earlier one, at index 0.
    EXPECT_EQ(find_keyword("color"), 0);
    while (keyword_count() < 300) register_keyword(("k" + std::to_string(keyword_count())).c_str(), h1);
    alerts_reset();
    register_keyword("one_more", h1);
    register_keyword_unique("one_more", h1, 0);
    // The table takes 300 entries. A further keyword is refused with 458 by either way of
    // registering, and the count stays as it was.
    EXPECT_EQ(messages(), (std::vector<int16_t>{458, 458}));
    EXPECT_EQ(keyword_count(), 300);
    EXPECT_STREQ(keyword_text(299), "k299");
}

TEST_F(script_registry, start_up_registers_every_handler) {
    register_script_commands();
    EXPECT_TRUE(alert_log().empty());
    const int first_count = keyword_count();
    for (const char* k : {"color", "background_color", "start_time", "end_time", "artist_name", "playback_session",
                          "playback_reference_rectangle", "view_rot_angle", "instruction_string", "start_random",
                          "is_tessaro_3", "undo", "redo", "change_file"})
        EXPECT_GE(find_keyword(k), 0) << k;
    EXPECT_EQ(command_slot_of(47)->requirements, 513);
    EXPECT_EQ(command_slot_of(54)->requirements, 258);
    EXPECT_EQ(command_slot_of(11)->requirements, 257);
    EXPECT_EQ(command_slot_of(81)->requirements, 1);
    EXPECT_EQ(command_slot_of(80)->requirements, 2);
    EXPECT_EQ(command_slot_of(7)->requirements, 1);
    EXPECT_EQ(keyword_at(find_keyword("background_color"))->variant, 0);
    // Registering again starts from empty tables.
    register_script_commands();
    // If the second call did not clear the tables first, the ids it registers would already be
    // taken and would raise 461.
    EXPECT_EQ(keyword_count(), first_count);
    EXPECT_TRUE(alert_log().empty());
}
