// The colour sets page of the art materials palette as the program builds it from its own
// resources: mini buttons 1 to 16 choose the set's first sixteen entries, push button 11 adds
// the current colour, and toggle 6 shows and hides the colour-set window, driven by presses.
#include <gtest/gtest.h>

#include <string>

#include "colour/colour_editing.h"
#include "colour/colour_set.h"
#include "colour/colour_set_window.h"
#include "colour/current_colors.h"
#include "palette/model/palette_records.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_windows.h"
#include "platform/menus/menus.h"
#include "platform/windows/windows.h"
#include "shell/startup_fixture.h"
#include "support/script_text.h"
#include "palette_presses.h"

namespace {

constexpr int16_t colour_sets_page = 4;

class colour_set_page : public startup_test::startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        without_default_file("Tessaro Colors");  // the page starts from no colour set file
        ASSERT_TRUE(start_program());
        reset_colour_editing();
        reset_current_colors();
        materials = palette_test::show_palette_page(3, colour_sets_page);
        ASSERT_NE(materials, nullptr);
    }
    void TearDown() override {
        reset_colour_editing();
        reset_current_colors();
        startup_fixture::TearDown();
    }
    // The page's mini button n (they are not registered).
    palette_object* mini_button(int16_t n) const {
        for (palette_object* o : materials->current->objects)
            if (o->kind == 17 && o->instance == n) return o;
        return nullptr;
    }
    static bool checked(int16_t item) {
        int16_t mark = 0;
        GetItemMark(GetMHandle(185), item, &mark);
        return mark != 0;
    }
    palette_record* materials = nullptr;
};

// Push button 11 adds the current colour; each mini button then chooses its entry and records
// the colour, and a button past the end of the set does nothing.
TEST_F(colour_set_page, the_buttons_add_and_choose_the_set_entries) {
    ASSERT_EQ(materials->current_state, colour_sets_page);
    palette_object* add = registered_object(12, 11);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->palette, materials);
    ASSERT_TRUE(color_set().entries.empty());
    for (int n = 0; n < 17; ++n) {
        current_colors().current_color = uint32_t(0x0A0000 + n * 0x0B03);
        palette_test::press(add);
    }
    ASSERT_EQ(color_set().entries.size(), 17u);
    EXPECT_EQ(color_set().entries[16].rgb, uint32_t(0x0A0000 + 16 * 0x0B03));
    EXPECT_TRUE(color_set().changed);

    for (int16_t n : {1, 2, 9, 16}) {
        palette_object* b = mini_button(n);
        ASSERT_NE(b, nullptr) << n;
        ASSERT_NE(b->pictures[0], nullptr) << n;
        current_colors().current_color = 0;
        test_support::recorded_script script;
        palette_test::press(b);
        const uint32_t rgb = color_set().entries[size_t(n - 1)].rgb;
        EXPECT_EQ(current_colors().current_color, rgb) << n;
        EXPECT_EQ(test_support::print_script_records(script.take()),
                  "color red " + std::to_string(rgb >> 16) + " green " + std::to_string((rgb >> 8) & 0xFF) + " blue " +
                      std::to_string(rgb & 0xFF) + "\n")
            << n;
    }
    EXPECT_EQ(mini_button(17), nullptr);

    // A set of two: button 3 has no entry to choose.
    color_set().entries.resize(2);
    current_colors().current_color = 0x123456;
    test_support::recorded_script script;
    palette_test::press(mini_button(3));
    EXPECT_EQ(current_colors().current_color, 0x123456u);
    EXPECT_EQ(test_support::print_script_records(script.take()), "");
}

// Toggle 6 shows the colour-set window and hides it again; Window item 13 is checked while it
// shows.
TEST_F(colour_set_page, the_toggle_shows_and_hides_the_colour_set_window) {
    palette_object* toggle = registered_object(6, 6);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->palette, materials);
    WindowPtr w = colour_set_window();
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(peek(w)->visible);
    for (const bool on : {true, false}) {
        toggle = registered_object(6, 6);
        palette_test::press(toggle);
        EXPECT_EQ(peek(w)->visible, on);
        EXPECT_EQ(checked(colour_set_window_item), on);
    }
}

}  // namespace
