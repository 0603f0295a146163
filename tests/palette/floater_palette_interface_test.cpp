// The floater controls as the program builds them from its own resources: the list in the
// objects palette's floater state, drawing and selecting the current picture's layers and
// staying there whatever kind of item is selected, and presses on the controls palette's
// buttons, boxes, radio groups and method pop-up reaching the floater commands.
#include <gtest/gtest.h>

#include <string>

#include "floater/floater_commands.h"
#include "floater/floater_list.h"
#include "floater/layer_walks.h"
#include "shape/shape_creation.h"
#include "palette/model/palette_records.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_tables.h"
#include "picture/tiles/picture.h"
#include "platform/draw/ports.h"
#include "platform/menus/menus.h"
#include "platform/testing/test_interface.h"
#include "platform/text/strings.h"
#include "platform/windows/windows.h"
#include "shell/commands/tool_selection.h"
#include "shell/startup/event_loop.h"
#include "shell/startup_fixture.h"
#include "ui/current_document.h"
#include "shell/windows/document_window.h"
#include "support/picture_points.h"
#include "support/script_text.h"

namespace {

class floater_palette_interface : public startup_test::startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
        controls = palette_table_entry(tool_palette_entry);
        objects = palette_table_entry(6);
        ASSERT_NE(controls, nullptr);
        ASSERT_NE(objects, nullptr);
        // Side by side, so that the screen shows each palette's own pixels.
        const Point at = global(controls, Point{0, 0});
        MoveWindow(objects->window, int16_t(at.h + 220), at.v, false);
    }
    void TearDown() override {
        menus::set_popup_handler(nullptr);
        startup_fixture::TearDown();
    }
    static void show_state(palette_record* p, int16_t state) {
        set_palette_state(p, state, true);
        ShowWindow(p->window);
        SelectWindow(p->window);
    }
    static Point global(const palette_record* p, Point local) {
        GrafPtr saved;
        GetPort(&saved);
        SetPort(p->window);
        LocalToGlobal(&local);
        SetPort(saved);
        return local;
    }
    static void click(const palette_record* p, Point local) {
        const Point at = global(p, local);
        ui_test::press(at);
        ui_test::release(at);
        for (int i = 0; i < 5; ++i) event_loop_pass();
    }
    static Point centre(const palette_object* o) {
        return Point{int16_t((o->rect.top + o->rect.bottom) / 2), int16_t((o->rect.left + o->rect.right) / 2)};
    }
    static void press(const palette_object* o) { click(o->palette, centre(o)); }
    // The list's row `n` (15 pixels a row), right of the row's boxes and name.
    static Point list_row(int16_t n) {
        const palette_object* list = registries().quickdraw_rects[1];
        return Point{int16_t(list->rect.top + 7 + 15 * n), int16_t(list->rect.left + 150)};
    }
    picture* add_floater(int16_t x, const char* name) {
        picture* f = new_picture(20, 20);
        EXPECT_NE(f, nullptr);
        f->node.bounds = Rect{10, x, 30, int16_t(x + 20)};
        f->opacity = 0xFFFF;
        c_to_pstring(name, f->node.name);
        list_insert(current_picture->node.children.prev, &f->node.links);
        return f;
    }
    std::string names() const {
        std::string s;
        for (list_node* n = current_picture->node.children.next; n != &current_picture->node.children; n = n->next) {
            const auto* m = reinterpret_cast<const cruiser*>(n);
            s += std::string(reinterpret_cast<const char*>(m->name + 1), m->name[0]) + ' ';
        }
        return s;
    }
    palette_record* controls = nullptr;
    palette_record* objects = nullptr;
};

TEST_F(floater_palette_interface, TheFloaterStatesRegisterTheirControls) {
    palette_registries& r = registries();
    for (int16_t b : {13, 14, 15, 16, 17, 18, 19, 20, 28, 29, 30, 31, 44, 45, 46, 47})
        EXPECT_NE(r.push_buttons[b], nullptr) << b;
    EXPECT_NE(r.quickdraw_rects[1], nullptr);
    EXPECT_NE(r.scroll_bars[1], nullptr);
    for (int16_t s : {19, 20, 52, 53}) EXPECT_NE(r.sliders[s], nullptr) << s;
    for (int16_t p : {3, 22}) {
        ASSERT_NE(r.popups[p], nullptr) << p;
        EXPECT_TRUE(r.popups[p]->flags & object_clickable) << p;  // bound when compiled
    }
    for (int16_t g : {23, 24}) EXPECT_NE(r.groups[g], nullptr) << g;
    for (int16_t c : {14, 15, 20}) EXPECT_NE(r.check_boxes[c], nullptr) << c;
    // The list and its stacking buttons in the objects palette's floater state; the current
    // item's attributes in the controls palette's states.
    for (const palette_object* o : {r.quickdraw_rects[1], r.scroll_bars[1], r.push_buttons[28], r.push_buttons[31]}) {
        EXPECT_EQ(o->palette, objects);
        EXPECT_EQ(o->state_number, 2);
    }
    for (const palette_object* o : {r.push_buttons[13], r.push_buttons[18], r.sliders[20], r.popups[3], r.check_boxes[15]}) {
        EXPECT_EQ(o->palette, controls);
        EXPECT_EQ(o->state_number, 7);
    }
    EXPECT_EQ(r.sliders[53]->state_number, 20);
}

TEST_F(floater_palette_interface, TheListSelectsAndTheControlsActOnTheCurrentFloater) {
    show_state(controls, 7);
    show_state(objects, 2);
    ASSERT_TRUE(create_new_picture(80, 60, 72.0, 1, 1, 1, 0x00FFFFFF));
    picture* a = add_floater(0, "A");
    picture* b = add_floater(30, "B");
    update_floater_list_metrics();
    palette_registries& r = registries();
    EXPECT_EQ(ui_test::window_pixel(objects->window, list_row(0)) & 0xFFFFFF, 0xC0C0C0u);

    // A press on row 1 (A, behind B) selects it: its row turns blue, it is the current item.
    click(objects, list_row(1));
    EXPECT_TRUE(a->node.selected);
    EXPECT_FALSE(b->node.selected);
    EXPECT_EQ(current_picture->current_cruiser, &a->node);
    EXPECT_EQ(controls->current_state, 7);
    EXPECT_EQ(ui_test::window_pixel(objects->window, list_row(1)) & 0xFFFFFF, 0xB0B0FFu);

    // Bring to front (28) puts it before B.
    press(r.push_buttons[28]);
    EXPECT_EQ(names(), "B A ");

    // The third item-mask button: masking on, sense clear; recorded.
    {
        test_support::recorded_script script;
        click(controls, Point{187, 164});  // "Outside" of radio group 23
        EXPECT_EQ(a->item_masking_on, 1);
        EXPECT_EQ(a->item_masking_sense, 0);
        EXPECT_NE(test_support::print_script_records(script.take()).find("floating_item_masking 3"), std::string::npos);
    }

    // Drop with mask (check box 15) records its setting.
    {
        test_support::recorded_script script;
        press(r.check_boxes[15]);
        EXPECT_EQ(floater_commands().drop_with_mask_value, 1);
        EXPECT_NE(test_support::print_script_records(script.take()).find("drop_with_mask checked"), std::string::npos);
    }

    // The method pop-up shows menu 132 and applies the choice.
    int16_t asked = 0;
    menus::set_popup_handler([&asked](int16_t menu, Point, int16_t) {
        asked = menu;
        return int32_t((int32_t(menu) << 16) | 4);
    });
    press(r.popups[3]);
    EXPECT_EQ(asked, 132);
    EXPECT_EQ(a->composite_method, 3);
}

// Selecting a shape, a group or a floater by its row turns the controls palette to that kind's
// attributes; the list stays shown and takes the next press.
TEST_F(floater_palette_interface, TheListStaysWhateverKindOfItemIsSelected) {
    show_state(controls, 7);
    show_state(objects, 2);
    ASSERT_TRUE(create_new_picture(80, 60, 72.0, 1, 1, 1, 0x00FFFFFF));
    picture* a = add_floater(0, "A");
    const Rect box{5, 5, 25, 35};
    shape_node* s = make_shape_node(&box, shape_type_rectangle, 4, shape_stroked);
    ASSERT_NE(s, nullptr);
    list_insert(current_picture->node.children.prev, &s->node.links);
    update_floater_list_metrics();
    palette_registries& r = registries();

    struct step {
        int16_t row;
        const cruiser* item;
        int16_t controls_state;
    };
    for (const step& t : {step{0, &s->node, 20}, step{1, &a->node, 7}, step{0, &s->node, 20}}) {
        click(objects, list_row(t.row));
        EXPECT_EQ(current_picture->current_cruiser, t.item) << t.row;
        EXPECT_EQ(controls->current_state, t.controls_state) << t.row;
        EXPECT_EQ(objects->current_state, 2) << t.row;
        EXPECT_TRUE(reinterpret_cast<WindowPeek>(objects->window)->visible);
        EXPECT_EQ(ui_test::window_pixel(objects->window, list_row(t.row)) & 0xFFFFFF, 0xB0B0FFu) << t.row;
    }
    // The shape's stacking buttons act on it from state 20.
    press(r.push_buttons[47]);
    EXPECT_EQ(reinterpret_cast<cruiser*>(current_picture->node.children.next), &s->node);
}

// A press of the floater tool in the document picks as the list does: the controls show the
// picked item's kind, a shape's line width with it, and the list scrolls to the pick.
TEST_F(floater_palette_interface, AFloaterToolPressSwitchesTheControlsToThePickedKind) {
    show_state(controls, 7);
    show_state(objects, 2);
    ASSERT_TRUE(create_new_picture(80, 60, 72.0, 1, 1, 1, 0x00FFFFFF));
    picture* doc = current_picture;
    set_current_tool(7);
    picture* a = add_floater(0, "A");
    const Rect box{35, 40, 55, 75};
    shape_node* s = make_shape_node(&box, shape_type_rectangle, 4, shape_filled);
    ASSERT_NE(s, nullptr);
    s->stroke_width = 3 << 16;
    compute_shape_bounds(s);
    list_insert(doc->node.children.prev, &s->node.links);
    update_floater_list_metrics();
    auto press_document = [doc](int16_t x, int16_t y) {
        ui_test::click(test_support::global_of_pixel(doc, x, y));
        for (int i = 0; i < 5; ++i) event_loop_pass();
    };
    press_document(50, 45);
    EXPECT_EQ(doc->current_cruiser, &s->node);
    EXPECT_EQ(controls->current_state, 20);
    EXPECT_EQ(floater_commands().shape_linewidth, 3 << 16);
    EXPECT_EQ(floater_commands().shape_fill_value, 1);
    press_document(5, 15);
    EXPECT_EQ(doc->current_cruiser, &a->node);
    EXPECT_EQ(controls->current_state, 7);
    // A drag that picks the shape moves it by the mouse's way, the palette switched on the way.
    ui_test::press(test_support::global_of_pixel(doc, 50, 45));
    ui_test::move(test_support::global_of_pixel(doc, 58, 45));
    ui_test::move(test_support::global_of_pixel(doc, 60, 50));
    ui_test::release_after_polls(test_support::global_of_pixel(doc, 60, 50), 5);
    for (int i = 0; i < 5; ++i) event_loop_pass();
    EXPECT_EQ(controls->current_state, 20);
    EXPECT_EQ(shape_points(s)[0].x, Fixed(box.left + 10) << 16);
    EXPECT_EQ(shape_points(s)[0].y, Fixed(box.top + 5) << 16);
}

// A slider of the shape state refreshed while the floater state shows leaves its pixels alone.
TEST_F(floater_palette_interface, AHiddenStatesSliderDrawsNothing) {
    show_state(controls, 7);
    const palette_object* shape_opacity = registries().sliders[52];
    ASSERT_NE(shape_opacity, nullptr);
    auto band = [&] {
        std::string s;
        for (int16_t v = shape_opacity->extent.top; v < shape_opacity->extent.bottom; ++v)
            for (int16_t h = shape_opacity->extent.left; h < shape_opacity->extent.right; ++h)
                s += std::to_string(ui_test::window_pixel(controls->window, Point{v, h})) + ',';
        return s;
    };
    const std::string before = band();
    floater_commands().floater_opacity = 0x8000;
    refresh_slider(52, true);
    EXPECT_EQ(band(), before);
}

}  // namespace
