// The selection read-outs as the program builds them from its own resources: three sets of
// six text objects in the controls palette's selection, floater and shape tool states, which
// follow a rectangle while it is dragged and show what was selected.
#include <gtest/gtest.h>

#include <string>

#include "palette/model/palette_records.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_tables.h"
#include "picture/tiles/picture.h"
#include "platform/draw/ports.h"
#include "platform/testing/test_interface.h"
#include "platform/windows/windows.h"
#include "shell/commands/tool_selection.h"
#include "picture/display/view_geometry.h"
#include "shell/startup/event_loop.h"
#include "shell/startup_fixture.h"
#include "ui/current_document.h"
#include "shell/windows/document_window.h"
#include "support/picture_points.h"

namespace {

class selection_readouts_interface : public startup_test::startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
    }
    static std::string label(int16_t n) {
        const palette_object* o = registered_object(11, n);
        return o ? std::string(reinterpret_cast<const char*>(o->label + 1), o->label[0]) : "(none)";
    }
    static Point global(picture* p, int16_t x, int16_t y) { return test_support::global_of_pixel(p, x, y); }
};

TEST_F(selection_readouts_interface, EachToolStateShowsTheRectangleItsDragGave) {
    palette_record* controls = palette_table_entry(tool_palette_entry);
    ASSERT_NE(controls, nullptr);
    const struct {
        int16_t first, state;
    } sets[] = {{20, 6}, {56, 7}, {62, 11}};
    for (const auto& set : sets)
        for (int16_t i = 0; i < 6; ++i) {
            const palette_object* o = registered_object(11, int16_t(set.first + i));
            ASSERT_NE(o, nullptr) << set.first + i;
            EXPECT_EQ(o->palette, controls);
            EXPECT_EQ(o->state_number, set.state) << set.first + i;
        }

    ASSERT_TRUE(create_new_picture(120, 100, 72.0, 1, 1, 1, 0x00FFFFFF));
    picture* p = current_picture;
    select_tool(6);
    ShowWindow(controls->window);
    for (int i = 0; i < 5; ++i) event_loop_pass();
    // A selection drag: the read-outs follow it, drawn at once, and the drag keeps its port.
    ui_test::press(global(p, 10, 20));
    ui_test::move(global(p, 30, 40));
    ui_test::move(global(p, 50, 60));
    ui_test::release_after_polls(global(p, 50, 60), 5);
    for (int i = 0; i < 5; ++i) event_loop_pass();
    EXPECT_EQ(p->node.bounds, (Rect{20, 10, 61, 51}));
    const char* expected[6] = {"W 41", "H 41", "T 20", "L 10", "B 61", "R 51"};
    for (int16_t i = 0; i < 6; ++i) EXPECT_EQ(label(int16_t(20 + i)), expected[i]) << i;
    // Drawn: the width's text object holds dark pixels where its digits are.
    SelectWindow(controls->window);
    for (int i = 0; i < 5; ++i) event_loop_pass();
    EXPECT_EQ(controls->current_state, 6);
    const palette_object* width = registered_object(11, 20);
    int dark = 0;
    for (int16_t v = width->rect.top; v < width->rect.bottom; ++v)
        for (int16_t h = width->rect.left; h < width->rect.right; ++h)
            dark += (ui_test::window_pixel(controls->window, Point{v, h}) & 0xFFFFFF) < 0x404040;
    EXPECT_GT(dark, 0);
    // A click deselects: the read-outs go to 0.
    ui_test::click(global(p, 80, 80));
    for (int i = 0; i < 5; ++i) event_loop_pass();
    EXPECT_EQ(label(20), "W 0");
}

}  // namespace
