// The effect frame working through the undo record's tiles: rows sample the unchanged area,
// the area is swapped at the end, another command's record gives alert 249, and a cancel
// leaves nothing.
#include <vector>

#include "colour_effects_fixture.h"
#include "effects/effect_frame.h"

namespace {

// The record and the pass are matched by this id; the alert test begins its record with 64, so
// that a newest record exists but belongs to another command.
constexpr uint16_t command_id = 63;

// Each pixel takes the colour of the pixel above it, read from the target's canvas.
struct shift_down {
    picture* target = nullptr;
    std::vector<uint32_t> above;
};

// Runs before the colour rule of each row. The row's own pixels are copied first, so row 0, which
// has nothing above it, is left as it was.
void read_above(int16_t y, int16_t left, int16_t count, const uint32_t* row, const void* context) {
    // Writing through the cast is allowed because the context points at the fixture's own
    // non-const member.
    auto* s = const_cast<shift_down*>(static_cast<const shift_down*>(context));
    s->above.assign(row, row + count);
    if (y > 0) read_tile_row(&s->target->canvas, int16_t(y - 1), left, count, s->above.data());
}

void take_above(uint32_t* row, int32_t count, const void* context) {
    const auto* s = static_cast<const shift_down*>(context);
    // The top byte stays the pixel's own and only the low 24 bits come from above: 0x40112233
    // under 0x80AABBCC becomes 0x40AABBCC.
    for (int32_t i = 0; i < count; ++i) row[i] = (row[i] & 0xFF000000u) | (s->above[size_t(i)] & 0x00FFFFFFu);
}

class shell_effect_frame_undo : public colour_effects_fixture {
protected:
    effect_pass_result run(const effect_area& a, uint16_t undo_command, bool into_undo) {
        // The pass keeps a pointer to this member, so it is a fixture field that is started afresh
        // for each run.
        shift = shift_down{a.target, {}};
        effect_pass pass;
        pass.target = a.target;
        pass.rect = a.rect;
        pass.undo_command = undo_command;
        pass.undo_owner = a.document;
        pass.into_undo = into_undo;
        pass.rule = take_above;
        pass.row_start = read_above;
        pass.context = &shift;
        return run_effect_pass(pass);
    }
    // Builds the expected canvas by reading from v and not from the copy being written, so colours
    // move down exactly one row. Starting at index width leaves the top row alone.
    static std::vector<uint32_t> shifted(const std::vector<uint32_t>& v, int width) {
        std::vector<uint32_t> out = v;
        for (size_t i = size_t(width); i < v.size(); ++i)
            out[i] = (v[i] & 0xFF000000u) | (v[i - size_t(width)] & 0x00FFFFFFu);
        return out;
    }
    shift_down shift;
};

TEST_F(shell_effect_frame_undo, RowsSampleTheUnchangedAreaAndTheRecordKeepsThePixelsFromBefore) {
    for (bool floating : {false, true}) {
        SCOPED_TRACE(floating);
        picture* doc = open(20, 12);
        picture* target = floating ? floater(2, 3, 9, 7) : doc;
        const std::vector<uint32_t> before = canvas_of(target);
        effect_area a;
        ASSERT_TRUE(choose_effect_area(&a));
        ASSERT_EQ(a.target, target);
        ASSERT_TRUE(begin_effect_undo(a, command_id, false));
        ASSERT_EQ(run(a, command_id, true), effect_pass_result::done);
        EXPECT_EQ(canvas_of(target), shifted(before, target->width));
        EXPECT_FALSE(target->third_layer_present);
        apply_undo(false);
        EXPECT_EQ(canvas_of(target), before);
        apply_redo();
        EXPECT_EQ(canvas_of(target), shifted(before, target->width));
        ASSERT_TRUE(close_document_window());
    }
    // Without the option each row reads the row just written: the top row runs down.
    picture* p = open(20, 12);
    const std::vector<uint32_t> before = canvas_of(p);
    effect_area a;
    ASSERT_TRUE(choose_effect_area(&a));
    ASSERT_TRUE(begin_effect_undo(a, command_id, false));
    ASSERT_EQ(run(a, command_id, false), effect_pass_result::done);
    const std::vector<uint32_t> after = canvas_of(p);
    // Index 11 * 20 + 5 is column 5 of the last of 12 rows. Row 1 takes row 0, row 2 takes the
    // changed row 1, and so on, so the top row's colour arrives here.
    EXPECT_EQ(after[11 * 20 + 5] & 0x00FFFFFFu, before[5] & 0x00FFFFFFu);
}

TEST_F(shell_effect_frame_undo, WithoutThisCommandsNewestRecordAlert249AndNothingChanges) {
    picture* p = open(16, 10);
    const std::vector<uint32_t> before = canvas_of(p);
    effect_area a;
    ASSERT_TRUE(choose_effect_area(&a));
    // The first round has no record at all, the second has a newest record of command 64. Both
    // settings of into_undo must fail, which makes two alerts a round.
    for (bool begun : {false, true}) {
        SCOPED_TRACE(begun);
        alert_log_clear();
        if (begun) {
            ASSERT_TRUE(begin_effect_undo(a, command_id + 1, false));
        }
        for (bool into : {false, true}) {
            EXPECT_EQ(run(a, command_id, into), effect_pass_result::failed);
            EXPECT_EQ(canvas_of(p), before);
        }
        ASSERT_EQ(alert_log().size(), 2u);
        EXPECT_EQ(alert_log()[0].number, 249);
        EXPECT_EQ(alert_log()[1].number, 249);
        EXPECT_EQ(effect_undo_tiles(p, command_id), nullptr);
    }
}

TEST_F(shell_effect_frame_undo, ACancelPutsTheWrittenRowsBackAndLeavesNoRecord) {
    picture* p = open(300, 200);
    const std::vector<uint32_t> before = canvas_of(p);
    effect_area a;
    ASSERT_TRUE(choose_effect_area(&a));
    ASSERT_TRUE(begin_effect_undo(a, command_id, false));
    // Static, so the probe can count without capturing anything; it is set to zero here in case
    // the test runs more than once in a process.
    static int calls;
    calls = 0;
    // The first three calls answer no and the fourth answers yes, so the cancel comes after the
    // pass has begun.
    set_command_period_probe([] { return ++calls > 3; });
    EXPECT_EQ(run(a, command_id, true), effect_pass_result::cancelled);
    // The probe is taken away before the checks, so that the user_abort call below does not ask
    // it.
    set_command_period_probe(nullptr);
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_TRUE(undo_empty(p));
    EXPECT_EQ(user_abort(), 0);
}

}  // namespace
