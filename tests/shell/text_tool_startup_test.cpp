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
#include "shape/shape_glyphs.h"
#include "shape/text_fonts.h"
#include "shape/text_typing.h"
#include "shell/commands/tool_selection.h"
#include "shell/services/dialog_drawing.h"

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
        // The font list opens on the newest font; Return takes it.
        dialogs::queue_modal_idle_action([] { ui_test::key('\r'); });
    }
    const uint16_t newest = text_fonts().recent[0];
    EventRecord e{};
    e.what = mouseDown;
    e.where = Point{int16_t(popup->rect.top + 3), int16_t(popup->rect.left + 5)};
    palette_hit_objects(popup->palette, &e);
    menus::set_popup_handler(nullptr);
    // Chosen, the font leads the recent fonts.
    if (font_popup_recent_form()) {
        EXPECT_EQ(text_fonts().recent[0], newest);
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

}  // namespace
