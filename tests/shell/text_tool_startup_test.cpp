// The text tool's controls after start-up: the font pop-up of the controls palette chooses a
// font, and the size slider is bound to the text size.
#include <gtest/gtest.h>

#include "startup_fixture.h"

#include "palette/dialog_slider.h"
#include "palette/model/palette_records.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_windows.h"
#include "platform/draw/ports.h"
#include "platform/menus/menus.h"
#include "platform/windows/windows.h"
#include "picture/tiles/picture.h"
#include "selection/frisket.h"
#include "shape/quick_curve.h"
#include "shape/shape_creation.h"
#include "shape/shape_glyphs.h"
#include "shape/shape_node.h"
#include "ui/current_document.h"
#include "shell/startup/event_loop.h"
#include "platform/testing/test_interface.h"
#include "platform/qt/qt_host.h"
#include "shell/windows/document_window.h"
#include "shape/text_fonts.h"
#include "shape/text_typing.h"
#include "shell/commands/tool_selection.h"
#include "ui/dialog_drawing.h"

namespace {

using namespace startup_test;
using shell_text_tool_startup = startup_fixture;

TEST_F(shell_text_tool_startup, the_font_popup_chooses_the_font) {
    ASSERT_TRUE(start_program());
    dialogs::set_modal_idle_limit(200);
    ASSERT_GT(text_fonts().count, 0);
    EXPECT_TRUE(text_typing().font_ready);  // start-up chose the pop-up's font
    select_tool(tool_text);
    palette_object* popup = registered_object(9, font_popup);
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->flags & object_clickable);
    // The last font of the menu, from the whole menu or (recent form) from the list dialog.
    const int16_t last = text_fonts().count;
    menus::set_popup_handler([](int16_t id, Point, int16_t) {
        return pack_menu_choice(id, id == recent_font_menu_id ? int16_t(recent_font_count + 2) : text_fonts().count);
    });
    if (font_popup_recent_form()) {
        // The font list opens on the newest font; a press on its first row and Return take that
        // (Return as the Return key: a typed carriage return is no key of the keyboard).
        dialogs::queue_modal_idle_action([] {
            DialogPtr d = FrontWindow();
            const Rect box = dialog_item_box(d, 20);
            Point at{int16_t(box.top + 8), int16_t(box.left + 20)};
            SetPort(d);
            LocalToGlobal(&at);
            ui_test::click(at);
        });
        dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    }
    EventRecord e{};
    e.what = mouseDown;
    e.where = Point{int16_t(popup->rect.top + 3), int16_t(popup->rect.left + 5)};
    palette_hit_objects(popup->palette, &e);
    menus::set_popup_handler(nullptr);
    // Chosen, the font leads the recent fonts.
    if (font_popup_recent_form()) {
        EXPECT_EQ(text_fonts().recent[0], 1);
    } else {
        EXPECT_EQ(text_fonts().recent[0], uint16_t(last));
    }
    EXPECT_EQ(text_typing().font, int16_t(text_fonts().table[text_fonts().recent[0] - 1].font_reference));
    EXPECT_TRUE(text_typing().font_ready);
    // The size slider is bound to the text size.
    palette_object* size = registered_object(8, text_size_slider);
    ASSERT_NE(size, nullptr);
    ASSERT_NE(size->slider, nullptr);
    EXPECT_EQ(size->slider->bound, &text_typing().size_value);
    dialogs::set_modal_idle_limit(0);
}

// The freehand-frisket tool's controls: its option buttons set the option the tool reads, and
// its push button turns the selected shapes into friskets.
TEST_F(shell_text_tool_startup, the_tool_13_controls_set_the_option_and_make_friskets) {
    ASSERT_TRUE(start_program());
    select_tool(13);
    radio_group* options = registries().groups[frisket_option_group];
    ASSERT_NE(options, nullptr);
    palette_object* subtract = nullptr;
    palette_record* controls = palette_table_entry(5);
    ASSERT_NE(controls, nullptr);
    ASSERT_NE(controls->current, nullptr);
    for (palette_object* o : controls->current->objects)
        if (o->group == options && o->choice == 2) subtract = o;
    ASSERT_NE(subtract, nullptr);
    ShowWindow(controls->window);
    SelectWindow(controls->window);
    // A press and release at the control's centre, through the event loop.
    const auto press = [](palette_object* o) {
        GrafPtr saved;
        GetPort(&saved);
        SetPort(o->palette->window);
        Point at{int16_t((o->rect.top + o->rect.bottom) / 2), int16_t((o->rect.left + o->rect.right) / 2)};
        LocalToGlobal(&at);
        SetPort(saved);
        ui_test::press(at);
        ui_test::release(at);
        for (int i = 0; i < 5; ++i) event_loop_pass();
    };
    press(subtract);
    EXPECT_EQ(quick_curve_settings().frisket_option, 2);
    EXPECT_EQ(freehand_frisket_option(), 2);

    ASSERT_TRUE(create_new_picture(120, 90, 72.0, 1, 1, 1, 0x00FFFFFF));
    picture* p = current_picture;
    ASSERT_NE(p, nullptr);
    shape_node* s = shape_node_new(cruiser_shape);
    s->shape_type = shape_type_path;
    begin_path(s);
    add_moveto({10 << 16, 10 << 16});
    add_lineto({60 << 16, 10 << 16});
    add_lineto({60 << 16, 50 << 16});
    closepath(s);
    begin_path(nullptr);
    s->node.visible = 1;
    s->node.selected = 1;
    compute_shape_bounds(s);
    list_insert(p->node.children.prev, &s->node.links);
    palette_object* button = registered_object(12, shapes_to_friskets_button);
    ASSERT_NE(button, nullptr);
    press(button);
    EXPECT_EQ(list_count(&p->frisket_list), 1);
    EXPECT_TRUE(close_document_window(false));
}

}  // namespace
