// The labels the script list shows for the values of every registered command and setting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "base/resource_byte_order.h"
#include "platform/core/bytes.h"
#include "platform/resources/resources.h"
#include "script/command_list.h"
#include "script/registry.h"
#include "ui/alerts.h"
#include "support/script_text.h"

namespace {

class script_labels : public ::testing::Test {
protected:
    void SetUp() override {
        const char* env = std::getenv("TESSARO_RESOURCE_DIR");
        const std::string folder = env ? env : TESSARO_BUILD_DIR;
        install_resource_byte_order_hook();
        alerts_reset();
        app = OpenResFileAtPath(folder + "/TESSARO4.RSR", fsRdPerm);
        ASSERT_GT(app, 0);
        UseResFile(app);
        register_script_commands();
    }
    void TearDown() override {
        reset_script_registry();
        ResetResourceManager();
        alerts_reset();
    }
    int16_t app = 0;
};

// A record of the id and sub-id whose fields are all zero.
test_support::script_bytes zero_record(uint16_t id, uint16_t sub, uint32_t length) {
    test_support::script_bytes b(length, 0);
    be::put16(b.data(), id);
    be::put16(b.data() + 2, sub);
    be::put32(b.data() + 4, length);
    return b;
}

}  // namespace

// Every record a handler describes, at any length it takes, names each of its values: a
// blank label is a blank row in the script list.
TEST_F(script_labels, EveryDescribedValueHasItsLabel) {
    std::set<std::string> blank;
    auto sweep = [&](uint16_t id, uint16_t sub, const std::string& what) {
        for (uint32_t length = 8; length <= 320; length += 2) {
            bool ok = false;
            const auto fields = test_support::describe_script_records(zero_record(id, sub, length), &ok);
            for (size_t i = 0; i < fields.size(); ++i)
                if (fields[i].label.empty()) blank.insert(what + " field " + std::to_string(i + 1));
        }
    };
    for (int id = 0; id < script_command_count; ++id) {
        const command_slot* slot = command_slot_of(id);
        if (id == 5 || id == 6 || !slot || !slot->handler) continue;
        sweep(uint16_t(id), 0, "command " + std::to_string(id));
    }
    for (int id = 0; id < script_setting_count; ++id) {
        const setting_slot* slot = setting_slot_of(id);
        if (!slot || !slot->handler) continue;
        sweep(slot->value_kind == 1 ? 5 : 6, uint16_t(id), "setting " + std::to_string(id));
    }
    std::string list;
    for (const std::string& b : blank) list += b + "\n";
    EXPECT_TRUE(blank.empty()) << list;
}
