// Image warp headless: the fields and the warp frame worked by hand, dialog 148 through
// injected drags, text scripts on pictures and floaters, the record and its refusals, and a
// cancel during the mapping.
#include <cmath>
#include <string>
#include <vector>

#include "colour_effects_fixture.h"
#include "effects/texture/image_warp.h"
#include "platform/testing/test_interface.h"
#include "platform/core/memory.h"
#include "shell/commands/menu_dispatch.h"
#include "ui/dialog_drawing.h"

namespace {

// Every test starts and ends with the warp state reset, because the tests change shared settings
// such as the strength and append fields by hand. The reset comes after the base set-up and before
// the base tear-down, so it runs while the base fixture is in place.
class shell_image_warp : public colour_effects_fixture {
protected:
    void SetUp() override {
        colour_effects_fixture::SetUp();
        reset_image_warp();
    }
    void TearDown() override {
        reset_image_warp();
        colour_effects_fixture::TearDown();
    }
    // Red the column, green the row, the mask byte a pattern.
    picture* ramp(int16_t w, int16_t h) {
        picture* p = open(w, h);
        // Red and green hold the pixel's own column and row, so after a warp a pixel tells where
        // its content came from. The mask byte keeps the low 8 bits of x * 7 + y: at (50, 50) that
        // is 400 - 256 = 144. From column 256 on, x spills into the mask byte, so red names the
        // column only up to 255.
        fill(p, [](int x, int y) { return uint32_t(x * 7 + y) << 24 | uint32_t(x) << 16 | uint32_t(y) << 8; });
        return p;
    }
    static uint32_t at(picture* p, int x, int y) { return canvas_of(p)[size_t(y) * size_t(p->width) + size_t(x)]; }
    // Works only while the dialog is the front window: item 3 is its preview, and LocalToGlobal
    // converts from the current port, hence SetPort first. Point takes the vertical value first,
    // so the row precedes the column.
    static Point preview_global(int16_t col, int16_t row) {
        WindowPtr w = FrontWindow();
        SetPort(w);
        const Rect r = dialog_item_box(reinterpret_cast<DialogPtr>(w), 3);
        Point g{int16_t(r.top + row), int16_t(r.left + col)};
        LocalToGlobal(&g);
        return g;
    }
    // A drag in dialog 148 from preview pixel `from` to `to` (columns, row 100), then OK.
    void warp_by_drag(int16_t from, int16_t to) {
        // The drag and the Return key are handed over before the menu command that opens the
        // dialog, since preview_global needs that dialog in front when they run.
        then([=] {
            ui_test::press(preview_global(from, 100));
            ui_test::move(preview_global(int16_t((from + to) / 2), 100));
            ui_test::move(preview_global(to, 100));
            ui_test::release(preview_global(to, 100));
        });
        then([] { ui_test::special_key(host::kQtKeyReturn); });
        do_menu_command(pack_menu_choice(170, 8), 0);
    }
    static uint32_t red(uint32_t p) { return (p >> 16) & 0xFF; }
};

TEST_F(shell_image_warp, FieldsAndTheFrameByHand) {
    // Arguments are centre x, y, displacement dx, dy and radius, with 1 << 30 standing for 1.0.
    // The point tested at 0.25 is half way to the radius, where types 0 and 1 give half of dx and
    // type 2 gives sqrt(1 - 0.5 * 0.5), about 0.866.
    warp_field* f = new_warp_field(0, 0, 1 << 30, 0, 1 << 29);  // radius 0.5
    ASSERT_NE(f, nullptr);
    const double want[3] = {0.5, 0.5, std::sqrt(0.75)};
    for (int16_t type = 0; type < 3; ++type) {
        f->type = type;
        double dx = 0, dy = 0;
        ASSERT_TRUE(field_displacement(*f, 0.25, 0, &dx, &dy)) << type;
        EXPECT_NEAR(dx, want[type], 1e-12) << type;
        EXPECT_EQ(dy, 0.0);
        EXPECT_FALSE(field_displacement(*f, 0.5, 0, &dx, &dy)) << type;  // on the radius: outside
    }
    f->type = 7;  // no profile: nothing moves
    double dx = 0, dy = 0;
    EXPECT_FALSE(field_displacement(*f, 0.1, 0, &dx, &dy));
    // This field was never appended to the list, so the test still owns it and deletes it.
    delete f;

    // The longer side spans 1.0 and the shorter one its share: 100 / 200 gives 0.5, which is 0.75
    // to 1.25 in y for the wide picture and 0.25 to 0.75 in x for the tall one.
    const warp_frame wide = warp_frame_of(200, 100), tall = warp_frame_of(100, 200);
    EXPECT_DOUBLE_EQ(wide.y_low, 0.75);
    EXPECT_DOUBLE_EQ(wide.y_high, 1.25);
    EXPECT_DOUBLE_EQ(wide.x0, 0.0);
    EXPECT_DOUBLE_EQ(tall.x0, 0.25);
    EXPECT_DOUBLE_EQ(tall.x1, 0.75);
    EXPECT_DOUBLE_EQ(tall.y_high, 1.0);
}

TEST_F(shell_image_warp, OverlappingFieldsActInTheOrderMade) {
    // In units of 2^30, a is centred at (0.5, 0.5) and shifts x by up to 0.125; b is centred at
    // (0.5625, 0.5) and shifts y by up to 0.125. Both radii are 0.375, so the two circles overlap.
    warp_field* a = new_warp_field(0x20000000, 0x20000000, 0x08000000, 0, 0x18000000);
    warp_field* b = new_warp_field(0x24000000, 0x20000000, 0, 0x08000000, 0x18000000);
    a->type = b->type = 0;
    append_warp_field(a);
    append_warp_field(b);
    double x = 0, y = 0;
    ASSERT_TRUE(warp_point(0.5, 0.5, &x, &y));
    double ax = 0, ay = 0, bx = 0, by = 0;
    ASSERT_TRUE(field_displacement(*a, 0.5, 0.5, &ax, &ay));
    // The second field is evaluated at the point the first has already moved, not at the original
    // one. That makes the order of the list part of the result.
    ASSERT_TRUE(field_displacement(*b, 0.5 + ax, 0.5 + ay, &bx, &by));
    EXPECT_DOUBLE_EQ(x, 0.5 + ax + bx);
    EXPECT_DOUBLE_EQ(y, 0.5 + ay + by);
    // This point is about 0.64 from a's centre and 0.59 from b's, outside both radii. The call
    // returns false but still hands back the unmoved x.
    EXPECT_FALSE(warp_point(0.95, 0.05, &x, &y));
    EXPECT_DOUBLE_EQ(x, 0.95);
}

TEST_F(shell_image_warp, ADragMovesContentToItsEndAndStrengthHalvesItOverTwiceTheCircle) {
    picture* p = ramp(200, 200);
    const std::vector<uint32_t> before = canvas_of(p);
    image_warp_state().strength = 1.0;
    warp_by_drag(60, 100);
    const uint32_t moved = at(p, 100, 100);
    // Red names the source column: the content dragged from 60 now lies at 100. The tolerance of 2
    // leaves room for resampling.
    EXPECT_NEAR(int(red(moved)), 60, 2);
    EXPECT_NEAR(int((moved >> 8) & 0xFF), 100, 2);
    EXPECT_EQ(moved >> 24, before[100 * 200 + 100] >> 24);  // a picture keeps its mask byte
    // Outside every field, the exact pixels.
    for (auto [x, y] : {std::pair{10, 10}, {100, 20}, {190, 190}, {40, 100}})
        EXPECT_EQ(at(p, x, y), before[size_t(y) * 200 + size_t(x)]) << x << "," << y;
    const auto records = recorded(image_warp_command_id);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].size(), 10u + 22u);

    // The played record gives the dialog's pixels.
    const std::vector<uint32_t> dialog = canvas_of(p);
    // Undo first, so that the record is played on the original pixels; otherwise the warp would be
    // applied twice.
    do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(canvas_of(p), before);
    test_support::play_script_bytes(records[0]);
    EXPECT_EQ(canvas_of(p), dialog);
    do_menu_command(pack_menu_choice(187, 1), 0);

    image_warp_state().strength = 0.5;
    warp_by_drag(60, 100);
    // Half of the 40 pixel drag is 20, so column 100 shows content from column 80.
    EXPECT_NEAR(int(red(at(p, 100, 100))), 80, 2);
    // Twice as large: 60 pixels off the end still moves, 80 and more does not.
    EXPECT_NE(at(p, 150, 100), before[100 * 200 + 150]);
    EXPECT_EQ(at(p, 181, 100), before[100 * 200 + 181]);
    EXPECT_EQ(first_field(), nullptr);
}

TEST_F(shell_image_warp, AClickAddsNoField) {
    picture* p = ramp(200, 200);
    const std::vector<uint32_t> before = canvas_of(p);
    warp_by_drag(80, 80);
    EXPECT_EQ(canvas_of(p), before);
    const auto records = recorded(image_warp_command_id);
    // OK without a field still records the command: the 10 bytes before the fields, and no 22-byte
    // field after them.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].size(), 10u);
}

TEST_F(shell_image_warp, ContentFromOutsideIsWhiteAndOnAFloaterFullyMasked) {
    // The displacement leads from a pixel to its source: near x 0.02 the source is about 0.02 -
    // 0.3 = -0.28, left of the picture. The radius of 0.1 covers 10 pixels of a 100 pixel width,
    // so (50, 50) stays as it was.
    const std::string line =
        "image_warp fields 1\n  vector_field type 2 x 0.02 y 0.5 dx -0.3 dy 0 radius 0.1\nend_image_warp\n";
    picture* p = ramp(100, 100);
    const uint32_t mask = at(p, 2, 50) >> 24;
    play(line);
    EXPECT_EQ(at(p, 2, 50), mask << 24 | 0xFFFFFFu);
    EXPECT_EQ(at(p, 50, 50) , uint32_t(50 * 7 + 50) << 24 | 50u << 16 | 50u << 8);

    open(200, 200);
    picture* f = floater(10, 10, 100, 100);
    // Cleared beforehand so that the checks below prove the warp set them.
    f->mask_changed = 0;
    f->whole_rect = Rect{};
    play(line);
    EXPECT_EQ(at(f, 2, 50), 0xFFFFFFFFu);
    // The floater's mask moved: its outline is to be traced again over the whole floater.
    EXPECT_EQ(f->mask_changed, 1);
    EXPECT_EQ(f->whole_rect, (Rect{0, 0, 100, 100}));
}

TEST_F(shell_image_warp, RecordsCompilePrintAndAreRefusedWhenDamaged) {
    // The fractions are exact in binary, so text, record and printed text can be compared without
    // rounding. A radius of 2.5 times 2^30 is above the signed 32-bit limit and must be read as
    // unsigned.
    const std::string text =
        "image_warp fields 2\n"
        "  vector_field type 1 x 0.5 y 0.25 dx -0.125 dy 0.0625 radius 2.5\n"
        "  vector_field type 255 x -1 y 2 dx 2 dy -2 radius 0\n"
        "end_image_warp\n";
    bool ok = false;
    const auto bytes = test_support::compile_script_text(text, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(bytes.size(), 10u + 44u);
    const std::string printed = test_support::print_script_records(bytes);
    // Each value times 2^30, truncated; a radius of 2.5 keeps its value.
    EXPECT_NE(printed.find("radius 2.50000"), std::string::npos) << printed;
    EXPECT_EQ(test_support::compile_script_text(printed, &ok), bytes) << printed;
    expect_refused({{"image_warp fields 256", 16}});
    for (const char* bad : {"image_warp fields 1\n  vector_field type 0 x 0 y 0 dx 0 dy 0 radius 3.5\nend_image_warp\n",
                            "image_warp fields 1\n  vector_field type 0 x 0 y 0 dx 0 dy 0 radius 1\n"
                            "  vector_field type 0 x 0 y 0 dx 0 dy 0 radius 1\n"}) {
        // Starts true, so the check shows that the compiler itself cleared it.
        ok = true;
        test_support::compile_script_text(bad, &ok);
        EXPECT_FALSE(ok) << bad;
    }
    // Each bad text is compiled again by itself, so the error code read next belongs to it: 16 for
    // the radius of 3.5, 20 for more fields than declared.
    ok = true;
    test_support::compile_script_text("image_warp fields 1\n  vector_field type 0 x 0 y 0 dx 0 dy 0 radius 3.5\nend_image_warp\n", &ok);
    EXPECT_EQ(parse_error(), 16);
    test_support::compile_script_text("image_warp fields 1\n  vector_field type 0 x 0 y 0 dx 0 dy 0 radius 1\n"
                                      "  vector_field type 0 x 0 y 0 dx 0 dy 0 radius 1\n", &ok);
    EXPECT_EQ(parse_error(), 20);

    picture* p = ramp(40, 40);
    const std::vector<uint32_t> before = canvas_of(p);
    auto damaged = test_support::compile_script_text(
        "image_warp fields 1\n  vector_field type 0 x 0.5 y 0.5 dx 0.2 dy 0 radius 0.3\nend_image_warp\n", &ok);
    // Byte 7 is the low byte of the record's length: 32 becomes 54, though only one field's 22
    // bytes follow the first 10.
    damaged[7] = uint8_t(damaged[7] + 22);  // a length that claims a second field
    test_support::play_script_bytes(damaged);
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_TRUE(recorded(image_warp_command_id).empty());
    EXPECT_EQ(first_field(), nullptr);
}

TEST_F(shell_image_warp, AGroupOrShapeFloaterIsNotWarped) {
    picture* p = ramp(40, 40);
    ASSERT_NE(select_filled_shape(p), nullptr);
    const std::vector<uint32_t> before = canvas_of(p);
    play("image_warp fields 1\n  vector_field type 0 x 0.5 y 0.5 dx 0.2 dy 0 radius 0.3\nend_image_warp\n");
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_TRUE(recorded(image_warp_command_id).empty());
}

TEST_F(shell_image_warp, WithoutItsUndoRecordAlert249AndNothingChanges) {
    picture* p = ramp(60, 40);
    warp_field* f = new_warp_field(1 << 29, 1 << 29, 1 << 28, 0, 1 << 29);
    ASSERT_NE(f, nullptr);
    f->type = 1;
    // do_image_warp takes its fields from the list, so appending one stands in for the dialog's
    // drag.
    append_warp_field(f);
    const std::vector<uint32_t> before = canvas_of(p);
    alert_log_clear();
    p->no_undo = 1;  // no record is begun
    do_image_warp(1);
    p->no_undo = 0;
    EXPECT_EQ(canvas_of(p), before);
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().number, 249);
    EXPECT_TRUE(recorded(image_warp_command_id).empty());
}

// Memory short anywhere while dialog 148 opens (its preview grid among it): the user is told
// or nothing shows, and nothing changes.
TEST_F(shell_image_warp, MemoryShortWhileDialog148OpensChangesNothing) {
    picture* p = ramp(300, 200);
    const std::vector<uint32_t> before = canvas_of(p);
    int told = 0;
    bool finished = false;
    // Fails the first allocation, then the second, and so on. Once the failure is still pending
    // after the command, there was no k-th allocation, and every earlier one has been tried; 400
    // only bounds the loop.
    for (int64_t k = 1; k < 400 && !finished; ++k) {
        SCOPED_TRACE(k);
        alert_log_clear();
        memory_test::fail_allocation_at(k);
        do_menu_command(pack_menu_choice(170, 8), 0);  // the dialog, when it comes, ends as Cancel
        // Must be read before the next line disarms the failure.
        finished = memory_test::allocation_failure_pending();
        memory_test::fail_allocation_at(0);
        ASSERT_EQ(canvas_of(p), before);
        ASSERT_TRUE(undo_empty(p));
        for (const alert_record& a : alert_log()) told += a.number == 11;
    }
    EXPECT_TRUE(finished);
    EXPECT_GE(told, 2);
    EXPECT_TRUE(recorded(image_warp_command_id).empty());
    EXPECT_EQ(first_field(), nullptr);
}

TEST_F(shell_image_warp, CommandPeriodLeavesNoTrace) {
    cancelled_play_leaves_no_trace(
        "image_warp fields 1\n  vector_field type 1 x 0.5 y 0.5 dx 0.2 dy 0.1 radius 0.6\nend_image_warp\n");
}

TEST_F(shell_image_warp, AnAllocationThatFailsAnywhereWarpsAllOrChangesNothing) {
    const std::string line =
        "image_warp fields 1\n  vector_field type 1 x 0.4 y 0.5 dx 0.2 dy 0.1 radius 0.4\nend_image_warp\n";
    // A new ramp is supplied as the picture for the runs, and the second callback checks that no
    // field is left in the list.
    const int failures = play_with_each_allocation_failing(line, image_warp_command_id, [this] { return ramp(60, 40); },
                                                           [] { EXPECT_EQ(first_field(), nullptr); });
    // Guards against an empty pass in which no allocation failure was met.
    EXPECT_GE(failures, 1);
}

}  // namespace
