// Pop-up menus drawn and tracked in the Toolbox screen, and the dialog pop-up control.
#include "platform/menus/screen_popup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/dialogs/popup_controls.h"
#include "platform/draw/quickdraw.h"
#include "platform/events/events.h"
#include "platform/testing/test_interface.h"
#include "platform/text/strings.h"
#include "platform/windows/windows.h"

namespace {

constexpr int16_t kMenu = 300;

class platform_screen_popup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui_test::start(640, 480));
        InitMenus();
        Str255 t;
        c_to_pstring("Colours", t);
        menu = NewMenu(kMenu, t);
        c_to_pstring("Red;Green;-;(Blue;Yellow", t);
        AppendMenu(menu, t);
        InsertMenu(menu, hierMenu);
    }
    void TearDown() override { ui_test::stop(); }

    // A press at `from`, the button released at `to`, then the pop-up run at (top, left).
    int32_t choose(Point from, Point to, int16_t top, int16_t left, int16_t marked) {
        ui_test::press(from);
        ui_test::move(to);
        ui_test::release(to);
        return PopUpMenuSelect(menu, top, left, marked);
    }

    MenuHandle menu = nullptr;
};

// The marked item's row starts at the given point: with item 1 marked at (100, 100) the rows
// are 100..116, 116..132, ... (the frame's line at 99).
TEST_F(platform_screen_popup, ReleaseOverAnItemChoosesIt) {
    struct Case {
        Point release;
        int16_t marked;
        int32_t choice;
    };
    const Case cases[] = {
        {{105, 120}, 1, pack_menu_choice(kMenu, 1)},
        {{130, 120}, 1, pack_menu_choice(kMenu, 2)},
        {{170, 120}, 1, pack_menu_choice(kMenu, 5)},
        {{140, 120}, 1, 0},  // the separator
        {{155, 120}, 1, 0},  // disabled
        {{105, 90}, 1, 0},   // left of the menu
        {{300, 120}, 1, 0},  // below it
        // Item 2 marked: its row at 100, item 1 above it.
        {{90, 120}, 2, pack_menu_choice(kMenu, 1)},
        {{110, 120}, 2, pack_menu_choice(kMenu, 2)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose(Point{100, 100}, c.release, 100, 100, c.marked), c.choice)
            << c.release.v << "," << c.release.h << " marked " << c.marked;
    }
    DisableItem(menu, 0);  // the whole menu
    EXPECT_EQ(choose(Point{100, 100}, Point{105, 120}, 100, 100, 1), 0);
}

TEST_F(platform_screen_popup, MenuStaysOnTheScreenAndSizesToItsItems) {
    // Item 5 marked at v 30 would start the menu above the bar: it starts below it instead.
    Rect r = menus::screen_popup_rect(kMenu, Point{30, 620}, 5);
    EXPECT_EQ(r.top, kMenuBarHeight);
    EXPECT_EQ(r.bottom - r.top, 5 * kPopUpItemHeight + 3);
    EXPECT_LE(r.right, 640);
    CalcMenuSize(menu);
    EXPECT_EQ((**menu).menuHeight, 5 * kPopUpItemHeight);
    EXPECT_EQ(r.right - r.left, (**menu).menuWidth + 3);
    Str255 t;
    c_to_pstring("Yellow", t);
    GrafPtr screen = nullptr;
    GetWMgrPort(&screen);
    SetPort(screen);
    TextFont(0);
    TextSize(12);
    EXPECT_EQ((**menu).menuWidth, StringWidth(t) + kPopUpTextInset + kPopUpRightMargin);
    // Row 1 of the clamped menu is 21..37: a release there chooses item 1.
    EXPECT_EQ(choose(Point{30, 630}, Point{25, int16_t(r.left + 20)}, 30, 620, 5), pack_menu_choice(kMenu, 1));
}

// The menu is drawn over the screen while it is down and the screen is whole again after.
uint32_t g_seen_frame = 0, g_seen_text_row = 0;
int g_ticks_seen = 0;

void watch_menu(VBLTask* task) {
    task->vblCount = 1;
    if (++g_ticks_seen == 2) {
        g_seen_frame = screen::pixel(Point{150, 100});  // the frame's left line
        // Somewhere along "Green" some ink shows.
        g_seen_text_row = 0;
        for (int16_t h = 114; h < 150 && !g_seen_text_row; ++h)
            for (int16_t v = 118; v < 130; ++v)
                if (screen::pixel(Point{v, h}) != 0xFFFFFF) g_seen_text_row = screen::pixel(Point{v, h});
        ui_test::release(Point{130, 120});
    }
}

TEST_F(platform_screen_popup, DrawnWhileDownAndTheScreenRestored) {
    GrafPtr screen = nullptr;
    GetWMgrPort(&screen);
    SetPort(screen);
    RGBColor teal{0, 0x8080, 0x8080};
    RGBForeColor(&teal);
    Rect all{kMenuBarHeight, 0, 480, 640};
    PaintRect(&all);
    uint32_t before = screen::pixel(Point{150, 100});
    ASSERT_EQ(before, 0x008080u);
    g_ticks_seen = 0;
    g_seen_frame = g_seen_text_row = 0;
    VBLTask task;
    task.vblAddr = watch_menu;
    ASSERT_EQ(VInstall(&task), noErr);
    ui_test::press(Point{100, 100});
    int32_t choice = PopUpMenuSelect(menu, 100, 100, 1);
    VRemove(&task);
    EXPECT_EQ(choice, pack_menu_choice(kMenu, 2));
    EXPECT_EQ(g_seen_frame, 0u);          // black frame
    EXPECT_NE(g_seen_text_row, 0u);       // the highlighted row is inverted: text shows light
    for (Point p : {Point{150, 100}, Point{120, 130}, Point{181, 150}})
        EXPECT_EQ(screen::pixel(p), 0x008080u) << p.v << "," << p.h;
    EXPECT_EQ(screen->rgbFgColor.red, teal.red);  // the port's colours are left as they were
}

// A menu of more rows than the screen holds: cut off at the screen's bottom, each row drawn
// at its own place (rows past 4096 used to wrap round onto the first ones).
uint32_t g_ink_in_row_one = 0;

void watch_row_one(VBLTask* task) {
    task->vblCount = 1;
    if (++g_ticks_seen == 2) {
        for (int16_t v = 23; v < 36; ++v)
            for (int16_t h = 110; h < 200; ++h)
                if (screen::pixel(Point{v, h}) == 0) ++g_ink_in_row_one;
        ui_test::release(Point{130, 120});
    }
}

TEST_F(platform_screen_popup, MenuTallerThanTheScreenIsCutOffAtItsEdge) {
    Str255 t;
    c_to_pstring("Long", t);
    MenuHandle tall = NewMenu(kMenu + 1, t);
    std::string seps;
    for (int i = 0; i < 127; ++i) seps += i ? ";-" : "-";
    c_to_pstring(seps.c_str(), t);
    while (CountMItems(tall) < 4096) AppendMenu(tall, t);
    while (CountMItems(tall) > 4096) DeleteMenuItem(tall, CountMItems(tall));
    c_to_pstring("WWWWWWWW", t);
    AppendMenu(tall, t);  // item 4097
    InsertMenu(tall, hierMenu);
    ASSERT_EQ(CountMItems(tall), 4097);

    Rect r = menus::screen_popup_rect(kMenu + 1, Point{100, 100}, 1);
    EXPECT_EQ(r.top, kMenuBarHeight);
    EXPECT_EQ(r.bottom, 480);
    EXPECT_LE(r.right, 640);

    uint32_t desktop = screen::pixel(Point{470, 110});
    g_ticks_seen = 0;
    g_ink_in_row_one = 0;
    VBLTask task;
    task.vblAddr = watch_row_one;
    ASSERT_EQ(VInstall(&task), noErr);
    ui_test::press(Point{100, 120});
    EXPECT_EQ(PopUpMenuSelect(tall, 100, 100, 1), 0);  // released on a separator
    VRemove(&task);
    EXPECT_GE(g_ticks_seen, 2);
    EXPECT_EQ(g_ink_in_row_one, 0u);  // row 1 is a separator: no black text on it
    EXPECT_EQ(screen::pixel(Point{470, 110}), desktop);  // the screen is whole again
}

std::vector<uint8_t> one_user_item(Rect box) {
    std::vector<uint8_t> out;
    be::Appender a(out);
    a.i16(0);
    a.u32(0);
    a.i16(box.top);
    a.i16(box.left);
    a.i16(box.bottom);
    a.i16(box.right);
    a.u8(uint8_t(userItem));
    a.u8(0);
    return out;
}

TEST_F(platform_screen_popup, DialogControlShowsAndTakesTheChoice) {
    std::vector<uint8_t> bytes = one_user_item(Rect{20, 20, 40, 140});
    Handle items = NewHandle(Size(bytes.size()));
    std::memcpy(*items, bytes.data(), bytes.size());
    Rect bounds{100, 100, 200, 300};
    DialogPtr d = NewDialog(nullptr, &bounds, nullptr, true, dBoxProc, reinterpret_cast<WindowPtr>(-1), false, 0, items);
    DisposeHandle(items);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(NewPopUpControl(d, 2, menu, 1));  // no such item
    ASSERT_TRUE(NewPopUpControl(d, 1, menu, 1));
    DrawPopUpControl(d, 1);
    EXPECT_EQ(ui_test::window_pixel(d, Point{30, 20}), 0u);        // the frame
    EXPECT_EQ(ui_test::window_pixel(d, Point{29, 129}), 0u);       // the triangle's top row
    EXPECT_EQ(ui_test::window_pixel(d, Point{33, 129}), 0xFFFFFFu);  // below its point
    // The box's top-left is (120, 120) on the screen: item 2's row is 136..152 there.
    ui_test::press(Point{125, 130});
    ui_test::release(Point{140, 130});
    EXPECT_EQ(TrackPopUpControl(d, 1), 2);
    EXPECT_EQ(GetPopUpControlValue(d, 1), 2);
    SetPopUpControlEnabled(d, 1, false);
    ui_test::press(Point{125, 130});
    ui_test::release(Point{170, 130});
    EXPECT_EQ(TrackPopUpControl(d, 1), 0);
    EXPECT_EQ(GetPopUpControlValue(d, 1), 2);
    DisposeDialog(d);
    EXPECT_FALSE(HasPopUpControl(d, 1));
}

}  // namespace
