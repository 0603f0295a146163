// Menu choices made through the native menu bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/qt/qt_host.h"
#include "platform/testing/test_interface.h"
#include "platform/text/strings.h"

namespace {

MenuHandle add_menu(int16_t id, const char* title, const char* items, int16_t before = 0) {
    Str255 t, d;
    c_to_pstring(title, t);
    MenuHandle m = NewMenu(id, t);
    c_to_pstring(items, d);
    AppendMenu(m, d);
    InsertMenu(m, before);
    return m;
}

class platform_menus_bar : public ::testing::Test {
protected:
    void SetUp() override {
        InitMenus();
        ASSERT_TRUE(ui_test::start());
        file = add_menu(186, "File", "New/N;Open.../O;Close/W;Quit/Q");
        edit = add_menu(187, "Edit", "Undo/Z;-;Effects");
        sub = add_menu(169, "Effects", "Soften;Sharpen", hierMenu);
        SetItemCmd(edit, 3, hMenuCmd);
        SetItemMark(edit, 3, 169);
        DrawMenuBar();
    }
    void TearDown() override { ui_test::stop(); }

    // What the program's event loop does with a press in the menu bar.
    static int32_t next_menu_choice() {
        EventRecord e;
        if (!GetNextEvent(everyEvent, &e)) return -1;
        if (e.what != mouseDown || e.where.v >= GetMBarHeight()) return -2;
        return MenuSelect(e.where);
    }

    MenuHandle file = nullptr, edit = nullptr, sub = nullptr;
};

TEST_F(platform_menus_bar, ChoiceArrivesAsPackedChoice) {
    ASSERT_TRUE(ui_test::choose_menu(186, 4));
    EXPECT_EQ(next_menu_choice(), 0x00BA0004);  // menu 186 high, item 4 low
    EXPECT_EQ(HilitedMenu(), 186);
    HiliteMenu(0);
    ASSERT_TRUE(ui_test::choose_menu(169, 2));  // through Edit's hierarchical item
    EXPECT_EQ(next_menu_choice(), pack_menu_choice(169, 2));
    EXPECT_EQ(events::queue_length(), 0u);
}

// Whatever took the keyboard while a menu was up, the screen has it again once the menu
// closes, so the next key reaches the program without a click first.
TEST_F(platform_menus_bar, AClosingMenuGivesTheKeyboardBackToTheScreen) {
    ui_test::step();
    for (int16_t menu : {int16_t(186), int16_t(169)}) {
        SCOPED_TRACE(menu);
        host::take_keyboard_focus_away();
        ui_test::step();
        ASSERT_FALSE(host::screen_has_keyboard_focus());
        ASSERT_TRUE(ui_test::choose_menu(menu, 1));
        ui_test::step();
        EXPECT_TRUE(host::screen_has_keyboard_focus());
        EXPECT_GT(next_menu_choice(), 0);
    }
}

TEST_F(platform_menus_bar, DisabledItemOrMenuDeliversNothing) {
    DisableItem(file, 2);
    EXPECT_FALSE(ui_test::choose_menu(186, 2));
    EXPECT_FALSE(ui_test::choose_menu(187, 2));  // the separator
    DisableItem(edit, 0);
    EXPECT_FALSE(ui_test::choose_menu(187, 1));
    EXPECT_FALSE(ui_test::choose_menu(999, 1));
    EXPECT_EQ(events::queue_length(), 0u);
    EXPECT_EQ(MenuSelect(Point{5, 5}), 0);
}

TEST_F(platform_menus_bar, SetUpCallRunsBeforeTheMenuOpens) {
    std::vector<std::string> log;
    // The program's set-up disables Close; the choice must see that state.
    menus::set_setup_hook([&] {
        log.push_back("setup");
        DisableItem(file, 3);
        EnableItem(file, 2);
    });
    DisableItem(file, 2);
    EXPECT_FALSE(ui_test::choose_menu(186, 3));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(ui_test::choose_menu(186, 2));  // enabled by the set-up call itself
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(next_menu_choice(), pack_menu_choice(186, 2));
}

TEST_F(platform_menus_bar, BarFollowsInsertAndDelete) {
    DeleteMenu(186);
    EXPECT_FALSE(ui_test::choose_menu(186, 1));
    add_menu(190, "Extra", "One;Two");
    EXPECT_TRUE(ui_test::choose_menu(190, 2));
    EXPECT_EQ(next_menu_choice(), pack_menu_choice(190, 2));
}

TEST_F(platform_menus_bar, PopUpGetsItsAnswerFromTheHandler) {
    menus::set_popup_handler([](int16_t id, Point where, int16_t marked) {
        EXPECT_EQ(where.v, 40);
        EXPECT_EQ(where.h, 60);
        EXPECT_EQ(marked, 1);
        return pack_menu_choice(id, 2);
    });
    EXPECT_EQ(PopUpMenuSelect(sub, 40, 60, 1), pack_menu_choice(169, 2));
    DisableItem(sub, 2);
    EXPECT_EQ(PopUpMenuSelect(sub, 40, 60, 1), 0);
}

}  // namespace
