// Blobs and the branching pattern: the blob geometry, seeded repeats, the fills and their
// stand-ins, the dialog's checks, the records; figures dragged out in the document while the
// branching dialog is open, their shared undo and Cancel.
#include <cmath>
#include <string>
#include <vector>

#include "base/random.h"
#include "colour_effects_fixture.h"
#include "effects/colour/blobs.h"
#include "effects/colour/branching_pattern.h"
#include "picture/display/document_pictures.h"
#include "picture/pixelops/sampler.h"
#include "platform/core/fixmath.h"
#include "shell/commands/menu_dispatch.h"
#include "picture/display/view_geometry.h"
#include "shell/windows/document_zoom.h"

namespace {

class shell_colour_figures : public colour_effects_fixture {
protected:
    void SetUp() override {
        colour_effects_fixture::SetUp();
        reset_blobs();
        reset_branching_pattern();
    }
    void TearDown() override {
        reset_blobs();
        reset_branching_pattern();
        colour_effects_fixture::TearDown();
    }
};

TEST(blob_geometry, InsideTheColourOutsideThePictureMovedTowardTheCentre) {
    const blob_record b{50.0f, 40.0f, 0.5f / 10.0f, 100.0f, 0x123456};
    blob_hit h = locate_blob(&b, 1, 53.0, 44.0, 100.0f * 65536.0f, 80.0f * 65536.0f);
    EXPECT_EQ(h.index, 0);
    // The source fitted to the blob's square: (0.05 x 3 + 0.5) of the width.
    EXPECT_EQ(h.fx, Fixed((double(b.q) * 3 + 0.5) * double(100.0f * 65536.0f)));
    // Outside at distance 20: moved toward the centre by r^2 / 20 = 5, to distance 15.
    h = locate_blob(&b, 1, 70.0, 40.0, 0, 0);
    EXPECT_EQ(h.index, -1);
    EXPECT_EQ(h.fx, Fixed(65.0 * 65536.0 + 0.5));
    EXPECT_EQ(h.fy, Fixed(40.0 * 65536.0 + 0.5));
    h = locate_blob(&b, 1, 50.0, 10.0, 0, 0);
    EXPECT_NEAR(h.fy / 65536.0, 40.0 - (30.0 - 100.0 / 30.0), 1e-4);
}

TEST_F(shell_colour_figures, OneSeedGivesTheSamePixelsAndAMissingClipboardFillsWithColour) {
    std::vector<std::vector<uint32_t>> runs;
    for (int run = 0; run < 2; ++run) {
        picture* p = open(60, 40);
        random_set_state(777);
        play("blobs n 6 min_size 8 max_size 20 subsample 2 method 1\n");
        runs.push_back(canvas_of(p));
        EXPECT_EQ(blobs_state().method, 2);
        ASSERT_TRUE(close_document_window());
    }
    EXPECT_EQ(runs[0], runs[1]);
    const auto records = recorded(blobs_command_id);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].size(), 22u);
    EXPECT_EQ(records[0][21], 2);  // the method that stays set
}

TEST_F(shell_colour_figures, WithSubsampleOneEveryPixelInsideABlobIsItsColour) {
    picture* p = open(50, 30);
    const std::vector<uint32_t> before = canvas_of(p);
    random_set_state(4242);
    play("blobs n 4 min_size 10 max_size 16 subsample 1 method 2\n");
    const std::vector<uint32_t> after = canvas_of(p);
    std::vector<blob_record> b(4);
    const Rect whole{0, 0, 30, 50};
    make_blobs(b.data(), 4, whole, 10.0f, 16.0f, blobs_seed());
    int inside = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x) {
            const blob_hit h = locate_blob(b.data(), 4, x, y, 0, 0);
            const size_t i = size_t(y) * 50 + size_t(x);
            ASSERT_EQ(after[i] >> 24, before[i] >> 24);
            if (h.index < 0) continue;
            ++inside;
            ASSERT_EQ(after[i] & 0xFFFFFF, b[size_t(h.index)].colour) << x << "," << y;
        }
    EXPECT_GT(inside, 0);
    // Undo takes it all back.
    do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(canvas_of(p), before);
}

// On a floater the samples keep within the floater's own size: an edge sample past its last
// column takes that column, never the tile beyond it.
TEST_F(shell_colour_figures, OnAFloaterTheSamplesKeepWithinTheFloater) {
    open(60, 40);
    picture* f = floater(4, 6, 10, 12);
    fill(f, [](int, int) { return 0x000000FFu; });
    // A seed whose one blob (radius 1.5) stands between the floater's last column and its
    // edge: the pixels beside it are pushed toward it, past column 11.
    int32_t state = 1;
    blob_record b{};
    for (; state < 100000; ++state) {
        random_set_state(state);
        int32_t seed = random_next();
        if (seed == 0) seed = 0x1234567;
        make_blobs(&b, 1, Rect{0, 0, 10, 12}, 3.0f, 3.0f, seed);
        if (b.cx > 11.6f && b.cy > 3.0f && b.cy < 7.0f) break;
    }
    ASSERT_LT(state, 100000);
    random_set_state(state);
    play("blobs n 1 min_size 3 max_size 3 subsample 1 method 2\n");
    ASSERT_EQ(recorded(blobs_command_id).size(), 1u);
    // Blue all through outside the blob: a sample of what lies beyond the floater would bring
    // another colour in.
    const std::vector<uint32_t> after = canvas_of(f);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            const double dx = x - b.cx, dy = y - b.cy;
            if (dx * dx + dy * dy <= b.r2) continue;
            ASSERT_EQ(after[size_t(y * 12 + x)] & 0xFFFFFF, 0x0000FFu) << x << "," << y;
        }
    EXPECT_EQ(get_undo_pixel_clamped(current_picture, f, 12, 3) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(sample_undo_bilinear(current_picture, f, Fixed(11.75 * 65536), 9 << 16) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(shell_colour_figures, TheDialogRefusesAMaximumBelowTheMinimumAndKeepsOpen) {
    picture* p = open(40, 20);
    const std::vector<uint32_t> before = canvas_of(p);
    std::string title_after_alert;
    bool alerted = false;
    then([] {
        ui_test::special_key(host::kQtKeyTab);
        ui_test::special_key(host::kQtKeyTab);
        ui_test::type("10");
        ui_test::special_key(host::kQtKeyReturn);
    });
    then([&] {
        for (const auto& a : alert_log()) alerted |= a.number == 13;
        title_after_alert = front_title();
        ui_test::special_key(host::kQtKeyEscape);
    });
    do_menu_command(pack_menu_choice(172, 4), 0);
    EXPECT_TRUE(alerted);
    EXPECT_EQ(title_after_alert, "Blobs");
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_TRUE(recorded(blobs_command_id).empty());
    // OK with good values applies and records.
    std::string seen;
    answer_next_dialog(&seen, true);
    do_menu_command(pack_menu_choice(172, 4), 0);
    EXPECT_EQ(seen, "Blobs");
    EXPECT_EQ(recorded(blobs_command_id).size(), 1u);
    EXPECT_NE(canvas_of(p), before);
}

TEST_F(shell_colour_figures, ShortRecordsPlayWithTheClipboardMethodAndTheLineRoundTrips) {
    bool ok = false;
    const auto bytes = test_support::compile_script_text("blobs n 3 min_size 5 max_size 9 subsample 2\n", &ok);
    ASSERT_TRUE(ok);
    const std::string printed = test_support::print_script_records(bytes);
    EXPECT_NE(printed.find("method 1"), std::string::npos) << printed;
    EXPECT_EQ(test_support::compile_script_text(printed, &ok), bytes);
    // A 20-byte record, without the method.
    std::vector<uint8_t> r = {0, 60, 0, 0, 0, 0, 0, 20, 0, 3, 0x40, 0xA0, 0, 0, 0x41, 0x10, 0, 0, 0, 2};
    const std::string line = test_support::print_script_records(r);
    EXPECT_NE(line.find("blobs n 3 min_size    5.00000 max_size    9.00000 subsample 2 method 1"), std::string::npos)
        << line;
}

TEST_F(shell_colour_figures, BranchingFiguresAreDraggedOutShareOneUndoAndCancelTakesThemBack) {
    picture* p = open(200, 160);
    fill(p, [](int, int) { return 0x7FFFFFFFu; });
    current_colors().current_color = 0x000000;
    const std::vector<uint32_t> before = canvas_of(p);
    const size_t recorded_before = test_support::session_bytes(recorder).size();
    auto drag = [p](int16_t x, int16_t y, int16_t dx) {
        then([=] {
            ui_test::press(global_of(p, x, y));
            ui_test::move(global_of(p, int16_t(x + dx / 2), y));
            ui_test::move(global_of(p, int16_t(x + dx), y));
            ui_test::release(global_of(p, int16_t(x + dx), y));
        });
    };
    // A click paints nothing; a drag of 30 paints a figure of radius 30 round the press.
    drag(40, 40, 0);
    std::vector<uint32_t> after_click;
    then([&] { after_click = canvas_of(p); });
    drag(40, 40, 30);
    std::vector<uint32_t> after_one;
    int undo_id = -1;
    then([&] {
        after_one = canvas_of(p);
        if (undo_record* r = newest_undo_record(p)) undo_id = r->command_id;
    });
    drag(40, 120, 20);
    std::vector<uint32_t> after_two;
    then([&] {
        after_two = canvas_of(p);
        ui_test::special_key(host::kQtKeyEscape);
    });
    do_menu_command(pack_menu_choice(172, 6), 0);
    EXPECT_EQ(after_click, before);
    EXPECT_EQ(undo_id, int(branching_undo_id));
    ASSERT_FALSE(after_one.empty());
    int painted = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 200; ++x) {
            const size_t i = size_t(y) * 200 + size_t(x);
            ASSERT_EQ(after_two[i] >> 24, 0x7Fu);  // the mask bytes stay
            if (after_one[i] == before[i]) continue;
            ++painted;
            // Within the radius of the figure round (40, 40), with the strokes' width.
            ASSERT_LE(std::hypot(x - 40, y - 40), 30 + 8) << x << "," << y;
        }
    EXPECT_GT(painted, 20);
    EXPECT_NE(after_two, after_one);
    // Cancel took both figures back, and nothing was recorded.
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_TRUE(undo_empty(p));
    // OK keeps them, under one undo record.
    drag(40, 40, 30);
    drag(40, 120, 20);
    then([] { ui_test::special_key(host::kQtKeyReturn); });
    do_menu_command(pack_menu_choice(172, 6), 0);
    EXPECT_NE(canvas_of(p), before);
    ASSERT_NE(newest_undo_record(p), nullptr);
    EXPECT_EQ(newest_undo_record(p)->command_id, branching_undo_id);
    EXPECT_EQ(test_support::session_bytes(recorder).size(), recorded_before);
    do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(canvas_of(p), before);
}

// Zoomed out to a quarter, a drag of 250 window pixels would be 1,000 image pixels: the radius
// stops at 750.
TEST_F(shell_colour_figures, ALongDragIsHeldTo750ImagePixels) {
    picture* p = open(400, 300);
    set_document_zoom(-3, nullptr);
    ASSERT_EQ(view_image_scale(p), 4 << 16);
    MoveWindow(p->port, -120, 60, false);  // the picture clear of the dialog
    Point start{};
    image_to_window_pt(p, Point{20, 20}, &start);
    SetPort(p->port);
    LocalToGlobal(&start);
    then([start] {
        ui_test::press(start);
        ui_test::move(Point{start.v, int16_t(start.h + 250)});
        ui_test::release(Point{start.v, int16_t(start.h + 250)});
    });
    then([] { ui_test::special_key(host::kQtKeyReturn); });
    do_menu_command(pack_menu_choice(172, 6), 0);
    EXPECT_EQ(branching_state().size, Fixed(750) << 16);
    ASSERT_NE(newest_undo_record(p), nullptr);
    EXPECT_EQ(newest_undo_record(p)->command_id, branching_undo_id);
}

TEST(branching_walk, DepthOneDrawsOnlyTheFirstLevelStraightFromTheCentre) {
    branching_settings s;
    s.depth = 1;
    s.size = 100 << 16;
    s.jitter = 0;
    struct seen {
        std::vector<branching_segment> segments;
    } out;
    walk_branching_figure(s, FixedPoint{500 << 16, 500 << 16},
                          [](const branching_segment& seg, void* c) { static_cast<seen*>(c)->segments.push_back(seg); },
                          &out);
    ASSERT_EQ(out.segments.size(), 3u);
    for (const auto& seg : out.segments) {
        EXPECT_EQ(seg.from.x, 500 << 16);
        EXPECT_EQ(seg.from.y, 500 << 16);
        // At depth 1 the first level is the whole size long.
        EXPECT_NEAR(std::hypot(seg.to.x - seg.from.x, seg.to.y - seg.from.y) / 65536.0, 100.0, 0.01);
    }
    // Jitter 0: each branch in the middle of its third of the turn.
    EXPECT_NEAR(std::atan2(out.segments[0].to.y - (500 << 16), out.segments[0].to.x - (500 << 16)), M_PI / 3, 1e-3);
    EXPECT_EQ(branching_base_length(s), 100 << 16);
    EXPECT_EQ(branching_base_width(s), FixMul(100 << 16, 4096));
}

}  // namespace
