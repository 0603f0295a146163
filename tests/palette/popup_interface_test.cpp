// The pop-ups of the palettes as the program builds them from its own resources: the variant
// pop-up of the brushes palette, the method pop-ups of the advanced controls and the titled
// brush drawer's pop-up, each drawn with its chosen item and answering a press.
#include <gtest/gtest.h>

#include <string>

#include "brush/commands/method_popups.h"
#include "brush/library/variant_library.h"
#include "brush/variant/brush_variant.h"
#include "palette/model/palette_builder.h"
#include "palette/model/palette_records.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_popups.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_tables.h"
#include "palette/runtime/palette_windows.h"
#include "picture/tiles/picture.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "platform/testing/test_interface.h"
#include "platform/windows/windows.h"
#include "shell/commands/tool_selection.h"
#include "ui/dialog_popups.h"
#include "platform/events/events.h"
#include "platform/time/ticks.h"
#include <memory>
#include "shell/startup/event_loop.h"
#include "shell/startup/startup.h"
#include "shell/startup_fixture.h"
#include "shell/startup_painter.h"
#include "brush/library/brush_slots.h"
#include "shell/windows/floating_windows.h"
#include "support/script_text.h"
#include "palette_presses.h"

namespace {

std::string p2s(ConstStr255Param p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

class palette_popups : public startup_test::startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
    }
    void TearDown() override {
        menus::set_popup_handler(nullptr);
        startup_fixture::TearDown();
    }
    // The pop-up menu answers `item` and remembers which menu it was asked about.
    void answer(int16_t item) {
        asked = 0;
        menus::set_popup_handler([this, item](int16_t id, Point, int16_t) {
            asked = id;
            return pack_menu_choice(id, item);
        });
    }
    static palette_object* shown(int16_t n) {
        palette_object* o = registered_object(9, n);
        if (!o) return nullptr;
        select_app_window(o->palette->window);
        redraw_palette_rect(o->palette, &o->palette->window->portRect);
        return o;
    }
    // Dark pixels inside a pop-up's box (its frame left out): the chosen item's text.
    static int dark_pixels(const palette_object* o) {
        int n = 0;
        for (int16_t v = int16_t(o->rect.top + 2); v < o->rect.bottom - 3; ++v)
            for (int16_t h = int16_t(o->rect.left + 2); h < o->rect.right - 3; ++h)
                if ((ui_test::window_pixel(o->palette->window, Point{v, h}) & 0xFF) < 0x80) ++n;
        return n;
    }
    int16_t asked = 0;
};

TEST_F(palette_popups, every_popup_of_the_interface_is_bound) {
    EXPECT_EQ(palette_build_counts_now().unbound_popups, 0);
    for (int16_t n : {2, 8, 9}) {
        palette_object* o = registered_object(9, n);
        ASSERT_NE(o, nullptr) << n;
        ASSERT_NE(o->menu_popup, nullptr) << n;
        EXPECT_NE(o->menu_popup->menu, nullptr) << n;
    }
    EXPECT_EQ(registered_object(9, 2)->palette, palette_table_entry(2));
    EXPECT_EQ(registered_object(9, 9)->palette, palette_table_entry(7));
}

// The variant pop-up shows the current variant's name; choosing it through the pop-up takes the
// variant over and records `variant`.
TEST_F(palette_popups, the_variant_popup_shows_and_chooses_the_current_variant) {
    ASSERT_FALSE(variant_library().variant_ids.empty());
    palette_object* o = shown(2);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->menu_popup->menu_id, 110);
    EXPECT_GT(dark_pixels(o), 10);
    Str255 text{};
    GetItem(o->menu_popup->menu, variant_library().current_variant_item, text);
    EXPECT_FALSE(p2s(text).empty());

    answer(1);
    test_support::recorded_script script;
    palette_test::press(o);
    EXPECT_EQ(asked, 110);
    EXPECT_EQ(variant_library().current_variant_item, 1);
    EXPECT_EQ(test_support::records_with_id(script.take(), 4).size(), 1u);
}

// Another brush chosen in the drawer: the variant pop-up shows its variant, not the last brush's.
TEST_F(palette_popups, the_variant_popup_follows_the_brush_chosen_in_the_drawer) {
    palette_object* o = shown(2);
    ASSERT_NE(o, nullptr);
    auto box = [o] {
        std::vector<uint32_t> out;
        for (int16_t v = int16_t(o->rect.top + 2); v < o->rect.bottom - 3; ++v)
            for (int16_t h = int16_t(o->rect.left + 2); h < o->rect.right - 3; ++h)
                out.push_back(ui_test::window_pixel(o->palette->window, Point{v, h}));
        return out;
    };
    const std::vector<uint32_t> first = box();
    const std::string first_variant = p2s(variant_library().current_variant_name);
    ASSERT_GE(palette_table_entry(2)->drawer->items.size(), 2u);
    ASSERT_NE(startup_test::file_new(), nullptr);  // a picture in front, as when painting
    for (int i = 0; i < 5; ++i) event_loop_pass();
    ASSERT_EQ(box(), first);
    choose_brush_by_slot(1);
    ASSERT_NE(p2s(variant_library().current_variant_name), first_variant);
    for (int i = 0; i < 5; ++i) event_loop_pass();
    EXPECT_NE(box(), first);  // drawn again with the new name
}

// A category chosen in pop-up 9 takes its first method, records setting 3 and gives the entry
// pop-up that category's menu; an entry chosen in pop-up 8 takes that method.
TEST_F(palette_popups, the_method_popups_choose_a_category_and_an_entry) {
    palette_record* advanced = palette_table_entry(7);
    set_palette_state(advanced, 2, true);
    ShowWindow(advanced->window);
    palette_object* category = shown(9);
    palette_object* entry = shown(8);
    ASSERT_NE(category, nullptr);
    ASSERT_NE(entry, nullptr);
    EXPECT_GT(dark_pixels(category), 10);
    EXPECT_GT(dark_pixels(entry), 10);

    answer(3);
    test_support::recorded_script script;
    palette_test::press(category);
    EXPECT_EQ(asked, 191);
    EXPECT_EQ(method_popups().category, 3);
    EXPECT_EQ(int(current_method().method), 15);
    EXPECT_EQ(entry->menu_popup->menu_id, 153);
    const auto settings = test_support::records_with_id(script.take(), 6);
    ASSERT_FALSE(settings.empty());
    EXPECT_EQ(be::get16(&settings.back()[2]), 3);
    EXPECT_EQ(be::get16(&settings.back()[8]), 15);

    answer(2);
    palette_test::press(entry);
    EXPECT_EQ(asked, 153);
    EXPECT_EQ(method_popups().in_category, 2);
    EXPECT_EQ(int(current_method().method), 19);
    // The entry menu's second item names the method now shown.
    Str255 text{};
    GetItem(GetMHandle(153), 2, text);
    EXPECT_EQ(p2s(text), "Soft Bleach");  // method 19 bleaches
}

// The open brush drawer has its pop-up (10) listing the brushes by name; choosing the second
// makes it the brush.
TEST_F(palette_popups, the_brush_drawer_popup_lists_and_chooses_its_brushes) {
    palette_record* brushes = palette_table_entry(2);
    ASSERT_GE(brushes->drawer->items.size(), 2u);
    const std::string second = p2s(brushes->drawer->items[1]->text);
    ASSERT_NE(registered_object(6, 11), nullptr);
    set_two_state_button(11, true, true);
    toggle_drawer(11, 1);
    ASSERT_TRUE(brushes->drawer->open);
    palette_object* o = shown(10);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->menu_popup->menu, nullptr);
    EXPECT_EQ(o->menu_popup->menu_id, 1002);
    ASSERT_EQ(CountMItems(o->menu_popup->menu), int16_t(brushes->drawer->items.size()));
    Str255 text{};
    GetItem(o->menu_popup->menu, 2, text);
    EXPECT_EQ(p2s(text), second);
    EXPECT_GT(dark_pixels(o), 10);

    answer(2);
    palette_test::press(o);
    EXPECT_EQ(asked, 1002);
    EXPECT_EQ(p2s(variant_library().current_brush_name), second);
    EXPECT_EQ(binding_tables().drawer_choice[2], 2);

    // Closing the drawer takes its pop-up and menu away.
    toggle_drawer(11, 0);
    EXPECT_EQ(registered_object(9, 10), nullptr);
    EXPECT_EQ(GetMHandle(1002), nullptr);
}

// Holding the layer tool's button opens its variant strip beside it; releasing over the
// second cell makes the frisket tool the layer tool's variant and records it.
TEST_F(palette_popups, a_held_tool_button_opens_the_variant_strip) {
    palette_record* tools = palette_table_entry(1);
    // Beside the button: at its right, or at its left with the toolbox at the screen's right edge
    // (where the palettes stand from the first start).
    for (bool at_right_edge : {true, false}) {
        SCOPED_TRACE(at_right_edge ? "toolbox at the right edge" : "toolbox in the middle");
        if (!at_right_edge) MoveWindow(tools->window, 300, 100, false);
        select_app_window(tools->window);
        palette_object* button = radio_group_button(registered_group(22), 6);
        ASSERT_NE(button, nullptr);
        const Point at = palette_test::global_centre(button);
        GrafPtr saved;
        GetPort(&saved);
        SetPort(tools->window);
        Point strip = at_right_edge ? Point{button->rect.top, int16_t(button->rect.left - 2 - 2 * 28)}
                                    : Point{button->rect.top, int16_t(button->rect.right + 2)};
        LocalToGlobal(&strip);
        SetPort(saved);
        const Point second_cell{int16_t(strip.v + 14), int16_t(strip.h + 28 + 14)};
        auto polls = std::make_shared<int>(0);
        events::set_still_down_hook([polls, second_cell] {
            const int n = (*polls)++;
            if (n < 3) AdvanceTicks(10);  // the hold that opens the strip
            if (n == 8) ui_test::move(second_cell);
            if (n == 12) {
                events::set_still_down_hook(nullptr);
                ui_test::release(second_cell);
            }
        });
        test_support::recorded_script script;
        ui_test::press(at);
        for (int i = 0; i < 5; ++i) event_loop_pass();
        events::set_still_down_hook(nullptr);
        EXPECT_GT(*polls, 12);
        EXPECT_EQ(current_tool(), 7);
        EXPECT_EQ(tool7_variant(), 1);
        EXPECT_EQ(test_support::records_with_id(script.take(), 237).size(), 1u);
        set_tool7_variant(0);
    }
}

}  // namespace
