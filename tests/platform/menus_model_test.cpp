/*
 * Checks the menu records and the menu list without a native menu bar or screen. Menus come either
 * from an item string through NewMenu and AppendMenu, or from resource bytes built here, installed
 * in a temporary file and read by GetMenu. Tests then read the items back through the handle, or
 * insert the menu in the list and ask by menu id. Items count from 1; item 0 stands for the whole
 * menu when enabling or disabling.
 */
#include "platform/menus/menus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "support/temp_dir.h"

namespace {

std::string item_text(MenuHandle m, int16_t item) {
    Str255 s;
    GetItem(m, item, s);
    return pstring_to_std(s);
}

// Builds a menu but does not insert it: the caller must call InsertMenu before looking it up by id
// or by command key.
MenuHandle menu_from(int16_t id, const char* title, const char* items) {
    Str255 t, d;
    c_to_pstring(title, t);
    MenuHandle m = NewMenu(id, t);
    c_to_pstring(items, d);
    AppendMenu(m, d);
    return m;
}

class platform_menus : public ::testing::Test {
protected:
    void SetUp() override { InitMenus(); }
    void TearDown() override {
        // Several tests reuse ids such as 186, so the list is emptied after each test as well as
        // before it.
        InitMenus();
        ResetResourceManager();
    }
};

// A 'MENU' resource as the resource compiler lays it out.
std::vector<uint8_t> menu_resource(uint32_t enable_flags, bool cut_short) {
    // The appender writes big-endian values into this vector, so the order of the calls below is
    // the layout of the resource.
    std::vector<uint8_t> out;
    be::Appender a(out);
    a.i16(186);
    a.i16(0);
    a.i16(0);
    a.u32(0);
    a.u32(enable_flags);
    // Writes a Pascal string: one length byte, then the characters with no ending zero.
    auto pstr = [&](const char* s) {
        a.u8(uint8_t(std::strlen(s)));
        a.bytes(s, std::strlen(s));
    };
    pstr("File");
    struct { const char* text; uint8_t cmd, mark; } items[] = {
        {"Open...", 'O', 0}, {"Close", 'W', 0}, {"-", 0, 0}, {"Quit", 'Q', checkMark}};
    for (auto& it : items) {
        pstr(it.text);
        a.u8(0);
        a.u8(it.cmd);
        a.u8(it.mark);
        a.u8(0);
    }
    if (cut_short) {
        out.resize(out.size() - 2);  // the last item loses its mark and style
    } else {
        // A zero length byte where the next item's text would start ends the item list.
        a.u8(0);
    }
    return out;
}

// Files the bytes as 'MENU' 186 whatever id they hold inside. The checks are EXPECT because the
// ASSERT macros need a function returning void. The handle belongs to the resource file after
// AddResource, so callers do not dispose it.
Handle install_menu_resource(const test_support::TempDir& dir, const std::vector<uint8_t>& bytes) {
    std::string path = dir.file("menus.rsr");
    EXPECT_EQ(CreateResFileAtPath(path), noErr);
    int16_t ref = OpenResFileAtPath(path, fsRdWrPerm);
    EXPECT_GT(ref, 0);
    Handle h = NewHandle(Size(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    AddResource(h, four_cc("MENU"), 186, nullptr);
    EXPECT_EQ(ResError(), noErr);
    return h;
}

TEST_F(platform_menus, GetMenuReadsTitleItemsKeysMarksAndEnableFlags) {
    test_support::TempDir dir;
    // Whole menu on, items 1, 2 and 4 on, the separator (3) off.
    install_menu_resource(dir, menu_resource(0x17, false));
    MenuHandle m = GetMenu(186);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ((**m).menuID, 186);
    EXPECT_EQ(pstring_to_std((**m).menuData), "File");
    ASSERT_EQ(CountMItems(m), 4);
    EXPECT_EQ(item_text(m, 1), "Open...");
    EXPECT_EQ(item_text(m, 4), "Quit");
    int16_t cmd = 0, mark = 0;
    GetItemCmd(m, 2, &cmd);
    EXPECT_EQ(cmd, 'W');
    GetItemMark(m, 4, &mark);
    EXPECT_EQ(mark, checkMark);
    // item_enabled takes a menu id, not a handle, so the menu must be in the list first.
    InsertMenu(m, 0);
    EXPECT_TRUE(menus::item_enabled(186, 1));
    EXPECT_FALSE(menus::item_enabled(186, 3));
    EXPECT_TRUE(menus::item_enabled(186, 4));
    // 0x17 is binary 10111: bit 0 for the menu, bits 1, 2 and 4 for those items, bit 3 clear for
    // the separator.
    EXPECT_EQ((**m).enableFlags, 0x17);
}

TEST_F(platform_menus, DamagedMenuResourceGivesNoMenu) {
    test_support::TempDir dir;
    // 0x1F turns on the menu and all four items, so the null result comes from the missing tail
    // and not from a disabled entry.
    install_menu_resource(dir, menu_resource(0x1F, true));
    EXPECT_EQ(GetMenu(186), nullptr);
    EXPECT_EQ(GetMenu(999), nullptr);  // missing
}

TEST_F(platform_menus, AppendMenuMetacharacters) {
    // A semicolon or a return starts a new item. A slash gives the command key, an opening
    // parenthesis disables, an exclamation mark sets the mark, and the less-than sign and caret
    // take one character each. None of these may stay in the text, so "Bold<B" reads back as
    // "Bold".
    MenuHandle m = menu_from(5, "Edit", "Undo/Z;(-;Cut/X;Bold<B;Check!\x12;Icon^\x03;(Gone\rLast");
    ASSERT_EQ(CountMItems(m), 8);
    struct Want { int16_t item; const char* text; int16_t cmd; int16_t mark; bool enabled; };
    const Want want[] = {
        {1, "Undo", 'Z', 0, true},     {2, "-", 0, 0, false},     {3, "Cut", 'X', 0, true},
        {4, "Bold", 0, 0, true},       {5, "Check", 0, checkMark, true},
        {6, "Icon", 0, 0, true},       {7, "Gone", 0, 0, false},  {8, "Last", 0, 0, true},
    };
    InsertMenu(m, 0);
    for (const auto& w : want) {
        SCOPED_TRACE(w.item);
        EXPECT_EQ(item_text(m, w.item), w.text);
        // Starting from -1 shows that the getters write 0 when an item has no key or mark.
        int16_t cmd = -1, mark = -1;
        GetItemCmd(m, w.item, &cmd);
        GetItemMark(m, w.item, &mark);
        EXPECT_EQ(cmd, w.cmd);
        EXPECT_EQ(mark, w.mark);
        EXPECT_EQ(menus::item_enabled(5, w.item), w.enabled);
    }
}

TEST_F(platform_menus, BarOrderHierarchicalListAndDelete) {
    MenuHandle a = menu_from(1, "A", "x");
    MenuHandle b = menu_from(2, "B", "x");
    MenuHandle c = menu_from(3, "C", "x");
    MenuHandle h = menu_from(100, "Sub", "x");
    InsertMenu(a, 0);
    InsertMenu(c, 0);
    // The second argument is the id of the menu to go in front of, and 0 means the end. The bar
    // grows as 1, then 1 3, then 1 2 3.
    InsertMenu(b, 3);  // before C
    // hierMenu files the menu in a separate list, so 100 is missing from the bar ids though
    // GetMHandle still finds it.
    InsertMenu(h, hierMenu);
    InsertMenu(a, 0);  // already there: stays once
    EXPECT_EQ(menus::bar_menu_ids(), (std::vector<int16_t>{1, 2, 3}));
    EXPECT_EQ(menus::hierarchical_menu_ids(), (std::vector<int16_t>{100}));
    EXPECT_EQ(GetMHandle(100), h);
    EXPECT_EQ(GetMHandle(2), b);
    DeleteMenu(2);
    DeleteMenu(100);
    EXPECT_EQ(GetMHandle(2), nullptr);
    EXPECT_EQ(GetMHandle(100), nullptr);
    EXPECT_EQ(menus::bar_menu_ids(), (std::vector<int16_t>{1, 3}));
    EXPECT_EQ(CountMItems(b), 1);  // deleting from the list keeps the menu
}

TEST_F(platform_menus, MenuKeyFindsEnabledItemsInEitherCase) {
    MenuHandle file = menu_from(186, "File", "Open/O;Close/W;Quit/Q");
    MenuHandle edit = menu_from(187, "Edit", "Undo/Z;Copy/C");
    InsertMenu(file, 0);
    InsertMenu(edit, 0);
    EXPECT_EQ(MenuKey('q'), pack_menu_choice(186, 3));
    // A successful MenuKey also leaves the chosen item's menu highlighted.
    EXPECT_EQ(HilitedMenu(), 186);
    EXPECT_EQ(MenuKey('C'), pack_menu_choice(187, 2));
    EXPECT_EQ(MenuKey('k'), 0);

    DisableItem(file, 3);
    EXPECT_EQ(MenuKey('q'), 0);
    EnableItem(file, 3);
    // Item 0 clears only bit 0 of the flags. The items keep their own bits, which is why 'o' works
    // again once the menu is enabled.
    DisableItem(file, 0);  // the whole menu
    EXPECT_EQ(MenuKey('o'), 0);
    EXPECT_FALSE(menus::item_enabled(186, 1));
    EXPECT_EQ((**file).enableFlags & 1, 0);
    EnableItem(file, 0);
    EXPECT_EQ(MenuKey('o'), pack_menu_choice(186, 1));
}

TEST_F(platform_menus, CheckMarkTextAndItemEditing) {
    MenuHandle m = menu_from(185, "Window", "Palettes;Colours;Brushes");
    CheckItem(m, 2, true);
    int16_t mark = 0;
    GetItemMark(m, 2, &mark);
    EXPECT_EQ(mark, checkMark);
    CheckItem(m, 2, false);
    GetItemMark(m, 2, &mark);
    EXPECT_EQ(mark, 0);
    // 0xA5 is above 127, so it must come back as 165 and not as a sign-extended negative number.
    SetItemMark(m, 1, 0xA5);
    GetItemMark(m, 1, &mark);
    EXPECT_EQ(mark, 0xA5);

    Str255 t;
    c_to_pstring("Hide Palettes", t);
    SetItem(m, 1, t);
    EXPECT_EQ(item_text(m, 1), "Hide Palettes");
    EXPECT_EQ(item_text(m, 9), "");  // out of range: empty, nothing touched

    c_to_pstring("-;Doc 1", t);
    // The new items go after item 3, and the semicolon splits the string in two: the separator
    // becomes item 4 and "Doc 1" item 5.
    InsertMenuItem(m, t, 3);
    ASSERT_EQ(CountMItems(m), 5);
    EXPECT_EQ(item_text(m, 5), "Doc 1");
    DeleteMenuItem(m, 4);
    // The first delete moved "Doc 1" up from 5 to 4, so the same number removes it.
    DeleteMenuItem(m, 4);
    EXPECT_EQ(CountMItems(m), 3);
}

}  // namespace
