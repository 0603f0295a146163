// The floater states of the controls palette as the program builds them from its own
// resources: the controls registered at their numbers, the list drawing and selecting the
// current picture's layers, and presses on the buttons, boxes, radio groups and the method
// pop-up reaching the floater commands.
#include <gtest/gtest.h>

#include <string>

#include "floater/floater_commands.h"
#include "floater/floater_list.h"
#include "floater/layer_walks.h"
#include "palette/model/palette_records.h"
#include "palette/palette_table.h"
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
#include "shell/windows/current_document.h"
#include "shell/windows/document_window.h"
#include "support/script_text.h"

namespace {

class floater_palette_interface : public startup_test::startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
        controls = palette_table_entry(tool_palette_entry);
        ASSERT_NE(controls, nullptr);
    }
    void TearDown() override {
        menus::set_popup_handler(nullptr);
        startup_fixture::TearDown();
    }
    void show_state(int16_t state) {
        set_palette_state(controls, state, true);
        ShowWindow(controls->window);
        SelectWindow(controls->window);
    }
    Point global(Point local) const {
        GrafPtr saved;
        GetPort(&saved);
        SetPort(controls->window);
        LocalToGlobal(&local);
        SetPort(saved);
        return local;
    }
    void click(Point local) {
        const Point at = global(local);
        ui_test::press(at);
        ui_test::release(at);
        for (int i = 0; i < 5; ++i) event_loop_pass();
    }
    static Point centre(const palette_object* o) {
        return Point{int16_t((o->rect.top + o->rect.bottom) / 2), int16_t((o->rect.left + o->rect.right) / 2)};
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
    EXPECT_EQ(r.quickdraw_rects[1]->state_number, 7);
    EXPECT_EQ(r.sliders[53]->state_number, 20);
}

TEST_F(floater_palette_interface, TheListSelectsAndTheControlsActOnTheCurrentFloater) {
    show_state(7);
    ASSERT_TRUE(create_new_picture(80, 60, 72.0, 1, 1, 1, 0x00FFFFFF));
    picture* a = add_floater(0, "A");
    picture* b = add_floater(30, "B");
    update_floater_list_metrics();
    palette_registries& r = registries();
    const palette_object* list = r.quickdraw_rects[1];
    const Point row0{int16_t(list->rect.top + 7), int16_t(list->rect.left + 60)};
    const Point row1{int16_t(list->rect.top + 22), int16_t(list->rect.left + 60)};
    EXPECT_EQ(ui_test::window_pixel(controls->window, row0) & 0xFFFFFF, 0xC0C0C0u);

    // A press on row 1 (A, behind B) selects it: its row turns blue, it is the current item.
    click(row1);
    EXPECT_TRUE(a->node.selected);
    EXPECT_FALSE(b->node.selected);
    EXPECT_EQ(current_picture->current_cruiser, &a->node);
    EXPECT_EQ(controls->current_state, 7);
    EXPECT_EQ(ui_test::window_pixel(controls->window, row1) & 0xFFFFFF, 0xB0B0FFu);

    // Bring to front (28) puts it before B.
    click(centre(r.push_buttons[28]));
    EXPECT_EQ(names(), "B A ");

    // The third item-mask button: masking on, sense clear; recorded.
    {
        test_support::recorded_script script;
        click(Point{309, 160});  // "Outside" of radio group 23
        EXPECT_EQ(a->item_masking_on, 1);
        EXPECT_EQ(a->item_masking_sense, 0);
        EXPECT_NE(test_support::print_script_records(script.take()).find("floating_item_masking 3"), std::string::npos);
    }

    // Drop with mask (check box 15) records its setting.
    {
        test_support::recorded_script script;
        click(centre(r.check_boxes[15]));
        EXPECT_EQ(floater_commands().drop_with_mask_value, 1);
        EXPECT_NE(test_support::print_script_records(script.take()).find("drop_with_mask checked"), std::string::npos);
    }

    // The method pop-up shows menu 132 and applies the choice.
    int16_t asked = 0;
    menus::set_popup_handler([&asked](int16_t menu, Point, int16_t) {
        asked = menu;
        return int32_t((int32_t(menu) << 16) | 4);
    });
    click(centre(r.popups[3]));
    EXPECT_EQ(asked, 132) << current_picture->current_cruiser << " " << &a->node;
    EXPECT_EQ(a->composite_method, 3) << floater_commands().composite_method_choice << " " << (current_picture->current_cruiser == &a->node) << " " << int(a->node.type);
}

}  // namespace
