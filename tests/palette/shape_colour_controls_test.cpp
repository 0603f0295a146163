// The shape tool's state of the controls palette as the program builds it from its own
// resources: its fill and stroke squares show the current and background colours, and a double
// press on a square gives the selected shapes the current colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "colour/colour_editing.h"
#include "colour/current_colors.h"
#include "palette/model/palette_records.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_tables.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/draw/ports.h"
#include "platform/testing/test_interface.h"
#include "platform/time/ticks.h"
#include "platform/windows/windows.h"
#include "shape/average_points.h"
#include "shape/palette_colour.h"
#include "shape/shape_node.h"
#include "shell/commands/tool_selection.h"
#include "shell/startup/event_loop.h"
#include "shell/startup_fixture.h"
#include "ui/current_document.h"
#include "shell/windows/document_window.h"
#include "shell/windows/document_zoom.h"
#include "shell/windows/tool_readouts.h"
#include "picture/display/view_geometry.h"
#include "support/picture_points.h"
#include "support/script_text.h"

namespace {

class shape_colour_controls : public startup_test::startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
        reset_palette_colour();
    }
    static shape_node* last_shape(picture* p) {
        shape_node* s = nullptr;
        for (list_node* n = p->node.children.next; n != &p->node.children; n = n->next)
            if (reinterpret_cast<cruiser*>(n)->type == cruiser_shape) s = as_shape(reinterpret_cast<cruiser*>(n));
        return s;
    }
    static Point local_centre(const palette_object* o) {
        return Point{int16_t((o->rect.top + o->rect.bottom) / 2), int16_t((o->rect.left + o->rect.right) / 2)};
    }
    // Presses on the objects, queued together so that they come within the double-click
    // interval, then the event loop takes them.
    static void press(std::initializer_list<const palette_object*> objects) {
        for (const palette_object* o : objects) {
            GrafPtr saved;
            GetPort(&saved);
            SetPort(o->palette->window);
            Point at = local_centre(o);
            LocalToGlobal(&at);
            SetPort(saved);
            ui_test::press(at);
            ui_test::release(at);
        }
        for (int i = 0; i < 5; ++i) event_loop_pass();
    }
};

TEST_F(shape_colour_controls, TheSquaresShowTheColoursAndADoublePressColoursTheSelectedShapes) {
    palette_record* controls = palette_table_entry(5);
    ASSERT_NE(controls, nullptr);
    set_current_tool(11);  // the controls show the current tool's state
    set_palette_state(controls, 11, true);
    ShowWindow(controls->window);
    SelectWindow(controls->window);
    palette_registries& r = registries();
    for (int16_t n : {24, 25, 26, 27}) ASSERT_NE(r.rect_programs[n], nullptr) << n;

    ASSERT_TRUE(create_new_picture(80, 60, 72.0, 1, 1, 1, 0x00FFFFFF));
    picture* p = current_picture;
    ASSERT_NE(p, nullptr);
    test_support::play_script_text("make_shape type 101 top 10 left 10 bottom 40 right 50 flags 0\n");
    shape_node* s = last_shape(p);
    ASSERT_NE(s, nullptr);
    s->node.selected = 1;
    s->fill_colour = s->stroke_colour = 0x0000FF;

    current_colors().current_color = 0x123456;
    current_colors().current_background_color = 0xABCDEF;
    refresh_color_controls(0, 0);
    for (int i = 0; i < 5; ++i) event_loop_pass();
    SelectWindow(controls->window);
    for (int i = 0; i < 5; ++i) event_loop_pass();
    EXPECT_EQ(ui_test::window_pixel(controls->window, local_centre(r.rect_programs[24])) & 0xFFFFFF, 0x123456u);
    EXPECT_EQ(ui_test::window_pixel(controls->window, local_centre(r.rect_programs[25])) & 0xFFFFFF, 0xABCDEFu);
    EXPECT_EQ(ui_test::window_pixel(controls->window, local_centre(r.rect_programs[26])) & 0xFFFFFF, 0x123456u);

    test_support::recorded_script script;
    press({r.rect_programs[24]});
    EXPECT_EQ(s->fill_colour, 0x0000FFu);  // one press changes nothing
    ui_test::advance_clock(GetDblTime() + 1);
    press({r.rect_programs[24], r.rect_programs[25]});  // the pair's second square is the same control
    EXPECT_EQ(s->fill_colour, 0x123456u);
    EXPECT_EQ(s->stroke_colour, 0x0000FFu);
    EXPECT_EQ(newest_undo_record(p)->command_id, 207);
    ui_test::advance_clock(GetDblTime() + 1);
    press({r.rect_programs[26]});
    ui_test::advance_clock(GetDblTime() + 1);
    press({r.rect_programs[27], r.rect_programs[26]});  // the first too late, the second in time
    EXPECT_EQ(s->stroke_colour, 0x123456u);
    EXPECT_EQ(newest_undo_record(p)->command_id, 208);
    const auto recorded = script.take();
    EXPECT_EQ(test_support::records_with_id(recorded, 207).size(), 1u);
    EXPECT_EQ(test_support::records_with_id(recorded, 208).size(), 1u);
}

// The averages of the last averaging, through their bound read-outs.
TEST_F(shape_colour_controls, TheAverageReadoutsShowTheLastAverages) {
    ASSERT_TRUE(create_new_picture(80, 60, 72.0, 1, 1, 1, 0x00FFFFFF));
    average_state().average_x = Fixed(70 * 65536 / 3);
    average_state().average_y = Fixed(12.25 * 65536);
    Str255 x{}, y{};
    text_format_proc fx = binding_tables().text_format[average_x_text];
    text_format_proc fy = binding_tables().text_format[average_y_text];
    ASSERT_NE(fx, nullptr);
    ASSERT_NE(fy, nullptr);
    fx(x);
    fy(y);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(x + 1), x[0]).find("23.3"), std::string::npos);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(y + 1), y[0]).find("12.2"), std::string::npos);
}


// The read-outs stand in the controls state of the tool they belong to, and show what the idle
// pass and the averaging give them, drawn in the palette.
TEST_F(shape_colour_controls, TheReadoutsStandInTheirToolsStatesAndFollowTheMouseAndTheAverages) {
    palette_record* controls = palette_table_entry(5);
    ASSERT_NE(controls, nullptr);
    const struct {
        int16_t tool, x, y;
    } placed[] = {{9, 43, 44}, {10, 26, 27}, {10, average_x_text, average_y_text}, {13, 45, 46}, {14, 28, 29}};
    for (const auto& r : placed)
        for (int16_t n : {r.x, r.y}) {
            SCOPED_TRACE(n);
            const palette_object* o = registered_object(11, n);
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(o->palette, controls);
            EXPECT_EQ(o->state_number, r.tool);
            EXPECT_GE(o->rect.right - o->rect.left, 50);  // "x: 1234.5" is not cut short
        }

    reset_tool_readouts();
    ASSERT_TRUE(create_new_picture(80, 60, 72.0, 1, 1, 1, 0x00FFFFFF));
    picture* p = current_picture;
    set_current_tool(10);
    set_palette_state(controls, 10, true);
    ShowWindow(controls->window);
    auto label = [](int16_t n) {
        const palette_object* o = registered_object(11, n);
        return std::string(reinterpret_cast<const char*>(o->label + 1), o->label[0]);
    };
    auto shown = [&](int16_t n) {
        const palette_object* o = registered_object(11, n);
        std::vector<uint32_t> pixels;
        for (int16_t v = o->rect.top; v < o->rect.bottom; ++v)
            for (int16_t h = o->rect.left; h < o->rect.right; ++h)
                pixels.push_back(ui_test::window_pixel(controls->window, Point{v, h}) & 0xFFFFFF);
        return pixels;
    };
    auto hover = [&](int16_t x, int16_t y) {
        ui_test::move(test_support::global_of_pixel(p, x, y));
        for (int i = 0; i < 10; ++i) {
            ui_test::advance_clock(31);  // the idle pass runs once the loop's sleep is over
            event_loop_pass();
        }
    };
    hover(12, 7);
    EXPECT_EQ(label(26), "x: 12.0");
    EXPECT_EQ(label(27), "y: 7.0");
    const std::vector<uint32_t> first = shown(26);
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](uint32_t c) { return c == 0; }));  // black text
    hover(30, 20);
    EXPECT_EQ(label(26), "x: 30.0");
    EXPECT_NE(shown(26), first);
    EXPECT_EQ(label(43), "");  // the pen's read-outs wait for the pen

    const std::vector<uint32_t> before = shown(average_x_text);
    test_support::play_script_text("make_shape type 101 top 10 left 10 bottom 40 right 50 flags 0\n");
    shape_node* s = last_shape(p);
    ASSERT_NE(s, nullptr);
    s->node.selected = 1;
    shape_points(s)[0].flags |= point_selected;  // (10, 10) and (10, 40)
    shape_points(s)[1].flags |= point_selected;
    test_support::play_script_text("average_points x 1 y 1\n");
    for (int i = 0; i < 5; ++i) event_loop_pass();
    EXPECT_EQ(label(average_x_text), "x: 10.0");
    EXPECT_EQ(label(average_y_text), "y: 25.0");
    EXPECT_NE(shown(average_x_text), before);
}

// With the read-outs drawn in the controls palette while a point is dragged, the point still
// follows the mouse: a corner of a rectangle dragged 40 pixels left and 20 up, with nothing
// selected first, lands 40 left and 20 up of where it was.
TEST_F(shape_colour_controls, ADraggedCornerFollowsTheMouseWhileItsReadOutsRedraw) {
    palette_record* controls = palette_table_entry(5);
    ASSERT_NE(controls, nullptr);
    set_current_tool(10);
    set_palette_state(controls, 10, true);
    ShowWindow(controls->window);
    for (int16_t zoom : {0, 1}) {
        SCOPED_TRACE(zoom);
        ASSERT_TRUE(create_new_picture(120, 100, 72.0, 1, 1, 1, 0x00FFFFFF));
        picture* p = current_picture;
        set_document_zoom(zoom, nullptr);
        for (int i = 0; i < 5; ++i) event_loop_pass();
        test_support::play_script_text("make_shape type 101 top 30 left 50 bottom 70 right 90 flags 2\n");
        shape_node* s = last_shape(p);
        ASSERT_NE(s, nullptr);
        s->node.selected = 0;
        auto global = [p](int16_t x, int16_t y) { return test_support::global_of_pixel(p, x, y); };
        // The bottom-left corner, anchor 1. The loop sees the first step, redraws the
        // read-outs, then sees the rest.
        ui_test::press(global(50, 70));
        ui_test::move(global(40, 65));
        ui_test::release_after_polls(global(10, 50), 5);
        for (int i = 0; i < 5; ++i) event_loop_pass();
        EXPECT_EQ(shape_points(s)[1].x, 10 << 16);
        EXPECT_EQ(shape_points(s)[1].y, 50 << 16);
        const palette_object* x = registered_object(11, 26);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(x->label + 1), x->label[0]), "x: 10.0");
    }
}

}  // namespace
