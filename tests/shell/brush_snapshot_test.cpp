// The brush snapshot a recording starts with, on the default brush library the program opens
// at start-up: only what differs from the stored variant is written, and a replay after the
// variant gives the same brush.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "startup_fixture.h"
#include "brush/commands/brush_commands.h"
#include "brush/library/variant_library.h"
#include "brush/variant/brush_variant.h"
#include "platform/core/bytes.h"
#include "script/recording_sessions.h"
#include "support/script_text.h"

namespace {

using namespace startup_test;
using test_support::script_bytes;
constexpr Fixed kOne = 0x10000;

class shell_brush_snapshot : public startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
        ASSERT_GT(open_variant_library_file(), 0);
    }
    // The snapshot written into a memory script.
    static script_bytes snapshot() {
        script_session* s = new_script_session(session_kind_memory, 1);
        EXPECT_NE(s, nullptr);
        if (!s) return {};
        write_brush_state(s);
        session_finish(s);
        script_bytes b = test_support::session_bytes(s);
        dispose_script_session(s);
        return b;
    }
    // The settings (id 5 or 6 with the setting number) in order, other records as (id, 0).
    static std::vector<std::pair<uint16_t, uint16_t>> records(const script_bytes& b) {
        std::vector<std::pair<uint16_t, uint16_t>> out;
        for (size_t at = 0; at + 8 <= b.size();) {
            uint16_t id = be::get16(&b[at]);
            out.emplace_back(id, id == 5 || id == 6 ? be::get16(&b[at + 2]) : 0);
            uint32_t length = be::get32(&b[at + 4]);
            if (length < 8) break;
            at += length;
        }
        return out;
    }
    static bool has_setting(const std::vector<std::pair<uint16_t, uint16_t>>& r, uint16_t setting) {
        for (const auto& [id, sub] : r)
            if ((id == 5 || id == 6) && sub == setting) return true;
        return false;
    }
};

}  // namespace

TEST_F(shell_brush_snapshot, an_unchanged_variant_writes_no_brush_setting) {
    auto r = records(snapshot());
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.front().first, 4);  // the variant
    for (uint16_t setting : {1, 2, 3, 25, 26, 27, 33, 37})
        EXPECT_FALSE(has_setting(r, setting)) << setting;
}

TEST_F(shell_brush_snapshot, changed_values_follow_the_variant_in_order_and_play_back_to_the_same_brush) {
    pen_block& pen = current_pen();
    method_block& method = current_method();
    set_size_value(brush_sizes().size_value + kOne / 2);
    pen.thinness = pen.thinness == kOne / 3 ? kOne / 2 : kOne / 3;
    method.penetration = method.penetration == kOne / 5 ? kOne / 4 : kOne / 5;
    method.method_flags ^= method_random_grain;
    method.clone_jitter_amount = int16_t(method.clone_jitter_amount + 7);
    method.resaturation_complement = uint16_t(method.resaturation_complement ^ 0x1234);
    const pen_block changed_pen = pen;
    const method_block changed_method = method;

    script_bytes bytes = snapshot();
    auto r = records(bytes);
    std::vector<std::pair<uint16_t, uint16_t>> settings;
    for (const auto& each : r)
        if (each.first == 5 || each.first == 6) settings.push_back(each);
    // The shape and its build, then the method's values in the snapshot's order; the paper's
    // settings of the tail come after.
    std::vector<std::pair<uint16_t, uint16_t>> expected{{5, 25}, {5, 26}, {5, 31}, {6, 33},
                                                        {6, 45}, {5, 1},  {5, 14}, {5, 12}};
    ASSERT_GE(settings.size(), expected.size());
    settings.resize(expected.size());
    EXPECT_EQ(settings, expected);
    EXPECT_EQ(r.front().first, 4);

    // The stored variant back, then the snapshot played: the changed brush again.
    ASSERT_TRUE(take_stored_variant(open_variant_library_file()));
    take_sizes_from_pen();
    ASSERT_NE(Fixed(current_method().penetration), Fixed(changed_method.penetration));
    test_support::play_script_bytes(bytes);
    EXPECT_EQ(int64_t(current_pen().min_size), int64_t(changed_pen.min_size));
    EXPECT_EQ(int64_t(current_pen().max_size), int64_t(changed_pen.max_size));
    EXPECT_EQ(int64_t(current_pen().thinness), int64_t(changed_pen.thinness));
    EXPECT_EQ(int64_t(current_method().penetration), int64_t(changed_method.penetration));
    EXPECT_EQ(int64_t(current_method().method_flags), int64_t(changed_method.method_flags));
    EXPECT_EQ(int64_t(current_method().clone_jitter_amount), int64_t(changed_method.clone_jitter_amount));
    EXPECT_EQ(int64_t(current_method().resaturation_complement), int64_t(changed_method.resaturation_complement));
}

// The snapshot's tail names the path library after the pattern, as a replay expects it.
TEST_F(shell_brush_snapshot, the_tail_names_the_path_library_after_the_pattern) {
    auto r = records(snapshot());
    auto at = [&](uint16_t id) {
        for (size_t i = 0; i < r.size(); ++i)
            if (r[i].first == id) return long(i);
        return -1L;
    };
    ASSERT_GE(at(238), 0);
    EXPECT_GT(at(238), at(163));
    EXPECT_LT(at(238), at(42));
    EXPECT_EQ(std::count_if(r.begin(), r.end(), [](const auto& e) { return e.first == 238; }), 1);
}
