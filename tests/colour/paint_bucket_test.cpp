// The paint bucket in the running program: a press with tool 8 fills the connected area of
// the colour under it and nothing else, by the tolerance, through a frisket selection, inside
// a rectangle selection, by the mask; one undo step; the recording plays to the same pixels;
// the options dialog of a double click and the controls of the tool record what they set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "colour/current_colors.h"
#include "colour/fill_kernels.h"
#include "colour/paint_bucket.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_tables.h"
#include "selection/floating.h"
#include "selection/selection_fixture.h"
#include "shell/commands/tool_selection.h"
#include "ui/dialog_drawing.h"
#include "shell/windows/document_clicks.h"
#include "shell/startup_fixture.h"
#include "shell/startup_painter.h"
#include "support/script_text.h"
#include "support/selection_builders.h"

namespace {

using namespace startup_test;
using test_support::script_bytes;

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kGrey = 0x808080, kRed = 0xFF0000;
constexpr Fixed kOne = 0x10000;

class paint_bucket_tool : public startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
        install_window_procs();
        p = file_new();  // 200 x 120
        ASSERT_NE(p, nullptr);
        set_current_tool(8);
        current_colors().current_color = kRed;
        take_current_colors();
        fill_settings().fill_source = fill_with_colour;
        fill_settings().fill_opacity = 1.0;
        alerts_reset();
    }
    // Grey paper with a black ring (2 pixels wide) round a white square (40..79, 30..69).
    void paint_ring() {
        std::vector<uint32_t> row(size_t(p->width));
        for (int16_t y = 0; y < p->height; ++y) {
            for (int x = 0; x < p->width; ++x) {
                const bool in_outer = x >= 38 && x < 82 && y >= 28 && y < 72;
                const bool in_inner = x >= 40 && x < 80 && y >= 30 && y < 70;
                row[size_t(x)] = 0xFF000000u | (in_inner ? kWhite : in_outer ? kBlack : kGrey);
            }
            write_tile_row(&p->canvas, y, 0, p->width, row.data());
        }
    }
    void press_at(int x, int y, uint16_t modifiers = 0) {
        painter at{p};
        ui_test::press(at.global_of(x, y), modifiers);
        at.deliver(mDownMask);
        at.idle();
        ui_test::release(at.global_of(x, y), modifiers);
        at.deliver(mUpMask);
    }
    std::vector<uint32_t> canvas() const { return painter{p}.canvas(); }
    picture* p = nullptr;
};

TEST_F(paint_bucket_tool, a_press_fills_the_white_inside_a_black_ring_and_nothing_outside) {
    paint_ring();
    const std::vector<uint32_t> before = canvas();
    for (Fixed tolerance : {Fixed(0), Fixed(kOne / 10)}) {
        paint_bucket().tolerance = tolerance;
        test_support::recorded_script rec;
        press_at(60, 50);
        const std::vector<uint32_t> after = canvas();
        for (int y = 0; y < p->height; ++y)
            for (int x = 0; x < p->width; ++x) {
                const size_t i = size_t(y) * size_t(p->width) + size_t(x);
                const bool inside = x >= 40 && x < 80 && y >= 30 && y < 70;
                ASSERT_EQ(after[i], inside ? (0xFF000000u | kRed) : before[i]) << x << "," << y;
            }
        EXPECT_FALSE(drag_in_progress());
        ASSERT_NE(newest_undo_record(p), nullptr);
        EXPECT_EQ(newest_undo_record(p)->command_id, 117);
        const std::string text = test_support::print_script_records(rec.take());
        EXPECT_NE(text.find("paint_bucket_click_3 h 60 v 50 with 0 region 0 opacity  1.00000\n"), std::string::npos)
            << text;
        apply_undo(false);
        EXPECT_EQ(canvas(), before);
    }
}

TEST_F(paint_bucket_tool, the_tolerance_decides_how_many_levels_of_a_ramp_fill) {
    // Four bands of grey, 8 steps of lightness apart.
    std::vector<uint32_t> row(size_t(p->width));
    for (int x = 0; x < p->width; ++x) row[size_t(x)] = 0xFF000000u | (0x010101u * uint32_t(100 + 8 * (x / 50)));
    for (int16_t y = 0; y < p->height; ++y) write_tile_row(&p->canvas, y, 0, p->width, row.data());
    const struct {
        Fixed tolerance;
        int last_filled;  // the last column that takes the colour
    } cases[] = {{0, 49}, {Fixed(kOne * 8 / 255), 99}, {Fixed(kOne * 16 / 255), 149}, {kOne, 199}};
    for (const auto& c : cases) {
        paint_bucket().tolerance = c.tolerance;
        press_at(10, 60);
        const std::vector<uint32_t> after = canvas();
        for (int x = 0; x < p->width; ++x)
            ASSERT_EQ(after[size_t(60) * size_t(p->width) + size_t(x)] & 0xFFFFFF, x <= c.last_filled ? kRed : row[size_t(x)] & 0xFFFFFF)
                << c.tolerance << " at " << x;
        apply_undo(false);
    }
}

TEST_F(paint_bucket_tool, selections_limit_the_fill_and_the_mask_can_be_the_region) {
    paint_ring();
    const std::vector<uint32_t> before = canvas();
    // A rectangle selection: only its part of the white square, recorded as the limit.
    test_support::select_rect(p, Rect{30, 40, 50, 60});
    {
        test_support::recorded_script rec;
        press_at(45, 35);
        const std::string text = test_support::print_script_records(rec.take());
        EXPECT_NE(text.find("paint_bucket_limit_rect top 30 left 40 bottom 50 right 60\n"), std::string::npos) << text;
    }
    std::vector<uint32_t> after = canvas();
    for (int y = 28; y < 72; ++y)
        for (int x = 38; x < 82; ++x) {
            const size_t i = size_t(y) * size_t(p->width) + size_t(x);
            const bool filled = x >= 40 && x < 60 && y >= 30 && y < 50;
            ASSERT_EQ(after[i], filled ? (0xFF000000u | kRed) : before[i]) << x << "," << y;
        }
    apply_undo(false);
    p->node.selected = 0;

    // A frisket selection: the mask weighs the fill, so only its inside (mask 0) fills.
    selection_test::append(&p->frisket_list, selection_test::rectangle(40, 30, 60, 70));
    p->frisket_display_mode = 2;
    for (int16_t y = 0; y < p->height; ++y) {
        std::vector<uint32_t> r(size_t(p->width));
        read_tile_row(&p->canvas, y, 0, p->width, r.data());
        for (int x = 0; x < p->width; ++x) r[size_t(x)] = (r[size_t(x)] & 0xFFFFFF) | (x >= 40 && x < 60 ? 0u : 0xFF000000u);
        write_tile_row(&p->canvas, y, 0, p->width, r.data());
    }
    const std::vector<uint32_t> masked = canvas();
    press_at(70, 50);
    after = canvas();
    for (int y = 30; y < 70; ++y)
        for (int x = 40; x < 80; ++x) {
            const size_t i = size_t(y) * size_t(p->width) + size_t(x);
            ASSERT_EQ(after[i] & 0xFFFFFF, x < 60 ? kRed : kWhite) << x << "," << y;
            ASSERT_EQ(after[i] >> 24, masked[i] >> 24);
        }
    apply_undo(false);

    // The mask as the region: the connected pixels of the pressed mask byte.
    paint_bucket().region = bucket_region_mask;
    paint_bucket().tolerance = 0;
    p->frisket_display_mode = 0;
    press_at(10, 10);  // mask 255, left of the band of mask 0
    after = canvas();
    for (int x = 0; x < p->width; ++x) {
        const size_t i = size_t(100) * size_t(p->width) + size_t(x);
        ASSERT_EQ(after[i] & 0xFFFFFF, x < 40 ? kRed : masked[i] & 0xFFFFFF) << x;
    }
}

TEST_F(paint_bucket_tool, the_recorded_press_plays_to_the_same_pixels) {
    paint_ring();
    current_colors().current_color = 0x3366CC;
    take_current_colors();
    fill_settings().fill_opacity = 0.5;
    paint_bucket().tolerance = kOne / 20;
    // A press on the white, dragged over the grey outside the ring: both are in the range
    // (and the greys between them), the ring's black is not.
    test_support::recorded_script rec;
    painter at{p};
    ui_test::press(at.global_of(60, 50));
    at.deliver(mDownMask);
    ui_test::move(at.global_of(10, 50));
    at.idle();
    ui_test::release(at.global_of(10, 50));
    at.deliver(mUpMask);
    const std::vector<uint32_t> live = canvas();
    const script_bytes recorded = rec.take();
    apply_undo(false);
    ASSERT_NE(canvas(), live);
    // The range is the recording's, whatever the settings are now.
    paint_bucket().tolerance = 0;
    fill_settings().fill_opacity = 1.0;
    alerts_reset();
    test_support::play_script_bytes(recorded);
    EXPECT_TRUE(alert_log().empty());
    EXPECT_EQ(canvas(), live);
    // The square filled, the ring kept it from the grey outside.
    EXPECT_NE(live[size_t(50) * size_t(p->width) + 60] & 0xFFFFFF, kWhite);
    EXPECT_EQ(live[size_t(29) * size_t(p->width) + 60] & 0xFFFFFF, kBlack);
    EXPECT_EQ(live[size_t(10) * size_t(p->width) + 10] & 0xFFFFFF, kGrey);
    // The older record samples at its point as a press does.
    apply_undo(false);
    paint_bucket().tolerance = 0;
    fill_settings().fill_opacity = 1.0;
    test_support::play_script_text("paint_bucket_click h 60 v 50\n");
    EXPECT_EQ(canvas()[size_t(50) * size_t(p->width) + 60] & 0xFFFFFF, 0x3366CCu);
    EXPECT_EQ(canvas()[size_t(29) * size_t(p->width) + 60] & 0xFFFFFF, kBlack);
}

// With an image floater as the selection the press samples and fills the floater's own pixels
// at the point under it, as the fill command fills the floater; the canvas under it stays; one
// undo step; the recorded press plays into the floater again.
TEST_F(paint_bucket_tool, a_press_on_a_selected_floater_fills_the_floater_not_the_canvas) {
    paint_ring();
    test_support::select_rect(p, Rect{20, 30, 80, 90});
    ASSERT_TRUE(float_selection_pixels(p, true, true));
    ASSERT_NE(p->current_cruiser, nullptr);
    picture* f = as_picture(p->current_cruiser);
    ASSERT_EQ(f->node.bounds.left, 30);
    ASSERT_EQ(f->node.bounds.top, 20);
    auto floater_pixels = [f] {
        std::vector<uint32_t> out(size_t(f->width) * size_t(f->height));
        for (int16_t y = 0; y < f->height; ++y)
            read_tile_row(&f->canvas, y, 0, f->width, out.data() + size_t(y) * f->width);
        return out;
    };
    const std::vector<uint32_t> canvas_before = canvas(), floater_before = floater_pixels();
    paint_bucket().tolerance = 0;
    test_support::recorded_script rec;
    press_at(60, 50);  // the white inside, 30 and 30 into the floater
    const std::vector<uint32_t> filled = floater_pixels();
    for (int y = 0; y < f->height; ++y)
        for (int x = 0; x < f->width; ++x) {
            const size_t i = size_t(y) * size_t(f->width) + size_t(x);
            const bool inside = x >= 10 && x < 50 && y >= 10 && y < 50;  // the square, in the floater
            ASSERT_EQ(filled[i] & 0xFFFFFF, inside ? kRed : floater_before[i] & 0xFFFFFF) << x << "," << y;
        }
    EXPECT_EQ(canvas(), canvas_before);
    const script_bytes recorded = rec.take();
    apply_undo(false);
    EXPECT_EQ(floater_pixels(), floater_before);
    EXPECT_EQ(canvas(), canvas_before);
    test_support::play_script_bytes(recorded);
    EXPECT_EQ(floater_pixels(), filled);
    EXPECT_EQ(canvas(), canvas_before);
    // A press beside the floater fills nothing.
    apply_undo(false);
    press_at(10, 10);
    EXPECT_EQ(floater_pixels(), floater_before);
    EXPECT_EQ(canvas(), canvas_before);
    EXPECT_TRUE(alert_log().empty());
}

TEST_F(paint_bucket_tool, the_options_of_a_double_click_and_the_controls_record_what_they_set) {
    ASSERT_NE(binding_tables().group_double_click[22], nullptr);
    for (int16_t item : {4, 8}) {  // gradation, by the mask
        dialogs::queue_modal_idle_action([item] {
            DialogPtr d = FrontWindow();
            SetPort(d);
            const Rect box = dialog_item_box(d, item);
            Point at{int16_t(box.top + 5), int16_t(box.left + 5)};
            LocalToGlobal(&at);
            ui_test::click(at);
        });
    }
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    test_support::recorded_script rec;
    binding_tables().group_double_click[22](7);
    EXPECT_EQ(fill_settings().fill_source, fill_with_gradation);
    EXPECT_EQ(paint_bucket().region, bucket_region_mask);
    // The controls of tool 8: the weave as the source.
    ASSERT_NE(binding_tables().group_change[13], nullptr);
    binding_tables().group_change[13](fill_with_weave);
    EXPECT_EQ(fill_settings().fill_source, fill_with_weave);
    EXPECT_EQ(test_support::print_script_records(rec.take()),
              "paint_bucket_options_3 with 1 region 1 opacity  1.00000\n"
              "paint_bucket_options_3 with 3 region 1 opacity  1.00000\n");
    // Played, the options and the tolerance are set.
    test_support::play_script_text("paint_bucket_options with 0 region 0\nmask_threshold_slider    0.25000\n");
    EXPECT_EQ(fill_settings().fill_source, fill_with_colour);
    EXPECT_EQ(paint_bucket().region, bucket_region_canvas);
    EXPECT_EQ(paint_bucket().tolerance, kOne / 4);
}

}  // namespace
