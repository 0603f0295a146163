// Pattern shift played from scripts on a wrapping picture: the rotations of each tiling mode,
// the range the played steps are brought into, the record and the undo it keeps.
#include <gtest/gtest.h>

#include "selection/pattern_shift.h"
#include "selection/selection_document_fixture.h"
#include "selection/window_presses.h"
#include "shell/commands/tool_selection.h"

namespace {

using namespace selection_test;
using pattern_shift = selection_document_fixture;

TEST_F(pattern_shift, PlayedShiftsRotateThePictureAndAReverseShiftRestoresIt) {
    picture* p = open(8, 6);
    p->wrap = 1;
    p->wrap_mode = 1;
    const pixels before = canvas_of(p);
    start_recording();
    // A shift by the full width of 8 brings every pixel back to its place, and the record holds
    // the reduced step, 0.
    play("shift_pattern dx 8 dy 0\n");
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_EQ(recorded_text(), "shift_pattern dx 0 dy 0\n");

    play("shift_pattern dx 5 dy 2\n");  // 5 = W/2 + 1: applied as -3
    // Each pixel comes from 5 columns left and 2 rows up, wrapped: (0, 0) shows what was at (3,
    // 4). Adding 8 and 6 before the remainder keeps the index from going negative.
    const pixels moved = canvas_of(p);
    for (int16_t y = 0; y < 6; ++y)
        for (int16_t x = 0; x < 8; ++x)
            EXPECT_EQ(moved[size_t(y) * 8 + size_t(x)], before[size_t((y + 6 - 2) % 6) * 8 + size_t((x + 8 - 5) % 8)]);
    ASSERT_NE(newest_undo_record(p), nullptr);
    EXPECT_EQ(newest_undo_record(p)->command_id, 144);
    play("shift_pattern dx -5 dy -2\n");
    EXPECT_EQ(canvas_of(p), before);
    // One undo takes back the reverse shift alone, so the picture returns to its once-shifted
    // state.
    apply_undo(false);
    EXPECT_EQ(canvas_of(p), moved);
}

TEST_F(pattern_shift, BrickRowsCrossingTheEdgeMoveSidewaysByTheOffset) {
    picture* p = open(8, 6);
    p->wrap = 1;
    p->wrap_mode = 2;
    p->wrap_offset = 4;
    const pixels before = canvas_of(p);
    ASSERT_TRUE(offset_pattern(p, 0, 1));
    const pixels after = canvas_of(p);
    // Row 5 crosses the bottom edge: it moves by -4 sideways, then every column down by 1.
    for (int16_t x = 0; x < 8; ++x) {
        // Row 5 arrives in row 0 with its columns turned by 4, so column 0 shows old column 4. Row
        // 2 moves to row 3 without crossing the edge and keeps its columns.
        EXPECT_EQ(after[size_t(x)], before[size_t(5) * 8 + size_t((x + 4) % 8)]) << x;
        EXPECT_EQ(after[size_t(3) * 8 + size_t(x)], before[size_t(2) * 8 + size_t(x)]) << x;
    }
}

TEST_F(pattern_shift, AShiftDragWithTheGrabberShiftsAndRecordsItsTotals) {
    picture* p = open(40, 30);
    p->wrap = 1;
    p->wrap_mode = 1;
    const pixels before = canvas_of(p);
    set_current_tool(2);
    start_recording();
    // The moves are (2, 1) and then (1, 2), recorded once as their sum (3, 3), so the pixel
    // pressed at (10, 10) ends at (13, 13).
    drag_in(p->port, at_pixel(10, 10), {at_pixel(12, 11), at_pixel(13, 13)}, shiftKey);
    EXPECT_EQ(recorded_text(), "shift_pattern dx 3 dy 3\n");
    set_current_tool(6);
    const pixels after = canvas_of(p);
    EXPECT_EQ(after[size_t(13) * 40 + 13], before[size_t(10) * 40 + 10]);
    EXPECT_EQ(newest_undo_record(p)->command_id, 144);
    apply_undo(false);
    EXPECT_EQ(canvas_of(p), before);
}

TEST_F(pattern_shift, TheReaderTakesBothStepsInRange) {
    bool ok = false;
    // Both steps are required, and 32768 is one past the largest 16-bit signed value.
    test_support::compile_script_text("shift_pattern dx 1\n", &ok);
    EXPECT_FALSE(ok);
    test_support::compile_script_text("shift_pattern dx 32768 dy 0\n", &ok);
    EXPECT_FALSE(ok);
    bytes b = test_support::compile_script_text("shift_pattern dx -32767 dy 12\n", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(b.size(), 12u);
}

}  // namespace
