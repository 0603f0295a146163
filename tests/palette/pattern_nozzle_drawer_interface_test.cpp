// The pattern drawer (3) and the nozzle drawer (4) of the brush controls palette as the program
// builds them from its own resources: their buttons, the front slots that choose an item, the
// choose-library push buttons (25 and 48) and the read-outs of the chosen item.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "colour/fill_kernels.h"
#include "materials/image_hose.h"
#include "materials/library_items.h"
#include "materials/library_store.h"
#include "materials/material_libraries.h"
#include "palette/model/palette_records.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_tables.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "platform/files/file_manager.h"
#include "platform/dialogs/dialogs.h"
#include "platform/menus/menus.h"
#include "platform/qt/qt_host.h"
#include "shell/commands/menu_enabling.h"
#include "ui/current_document.h"
#include "shell/windows/document_window.h"
#include "ui/dialog_popups.h"
#include "platform/testing/test_interface.h"
#include "platform/windows/windows.h"
#include "shell/startup_fixture.h"
#include "support/script_text.h"
#include "palette_presses.h"

namespace {

constexpr int16_t pattern_state = 6, nozzle_state = 5;
constexpr int16_t pattern_button = 14, nozzle_button = 16;
constexpr int16_t choose_pattern_button = 25, choose_nozzle_button = 48;

std::string p2s(ConstStr255Param p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }
const unsigned char* pname(const char* s) {
    static unsigned char buffer[4][64];
    static int next = 0;
    unsigned char* b = buffer[next++ % 4];
    b[0] = uint8_t(std::strlen(s));
    std::memcpy(b + 1, s, b[0]);
    return b;
}

class pattern_nozzle_drawers : public startup_test::startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
        controls = palette_table_entry(4);
        ASSERT_NE(controls, nullptr);
        ShowWindow(controls->window);
        MoveWindow(controls->window, 700, 60, true);
        SelectWindow(controls->window);
    }
    void TearDown() override {
        menus::set_popup_handler(nullptr);
        reset_material_libraries();
        reset_image_hose();
        startup_fixture::TearDown();
    }
    // A library file of the given type holding solid pictures under the names, with icons.
    void make_library(const char* file, OSType type, std::initializer_list<const char*> names) {
        ASSERT_TRUE(create_library_store(pname(file), kHomeVRefNum, type));
        library_store* s = open_library_store(pname(file), kHomeVRefNum);
        ASSERT_NE(s, nullptr);
        for (const char* n : names) {
            picture* p = new_picture(20, 30);
            ASSERT_NE(p, nullptr);
            p->node.bounds = Rect{0, 0, 20, 30};
            p->opacity = 65535;
            p->wrap_mode = 1;
            ASSERT_GE(write_library_item(s, &p->node, pname(n), true, 0, 0, nullptr).block, 0);
            free_picture_record(p);
        }
        close_library_store(s);
    }
    drawer_record* drawer(int16_t n) {
        palette_record* p = nullptr;
        palette_state* s = nullptr;
        return find_drawer(n, &p, &s);
    }
    std::string text(int16_t n) {
        unsigned char label[64]{};
        binding_tables().text_format[n](label);
        return p2s(label);
    }
    // Shows the page, opens the drawer by its button, and chooses "One" by its slot.
    void choose_second_item(int16_t state, int16_t button, int16_t number) {
        set_palette_state(controls, state, true);
        ASSERT_NE(registries().two_state[button], nullptr);
        palette_test::press(registries().two_state[button]);
        drawer_record* d = drawer(number);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->items.size(), 2u);
        // The store walks newest first: "Two" fills slot 0 and is chosen by the loader.
        EXPECT_EQ(p2s(d->items[0]->text), "Two");
        EXPECT_EQ(p2s(d->items[1]->text), "One");
        palette_object* slot = d->items[1]->bound_button;
        ASSERT_NE(slot, nullptr);
        palette_test::press(slot);
    }
    palette_record* controls = nullptr;
};

// The pattern page: its drawer shows the library, a slot click makes that pattern current (the
// clone source, the pattern fill), recorded, and the read-outs follow; push button 25 opens
// another pattern library into the drawer.
TEST_F(pattern_nozzle_drawers, ThePatternDrawerChoosesAPatternAndALibrary) {
    make_library("Mine.PTL", four_cc("PATL"), {"One", "Two"});
    ASSERT_TRUE(open_pattern_library(pname("Mine.PTL"), kHomeVRefNum));
    open_drawer(kPatternDrawer);  // as the openers do
    fill_settings().fill_source = fill_with_colour;
    test_support::recorded_script script;
    choose_second_item(pattern_state, pattern_button, kPatternDrawer);
    EXPECT_EQ(p2s(material_libraries().patterns.item_name), "One");
    ASSERT_NE(material_libraries().library_pattern, nullptr);
    EXPECT_EQ(fill_settings().fill_source, fill_with_pattern);
    EXPECT_EQ(text(42), "One");
    EXPECT_EQ(text(41), "Width 30");
    // The page's own read-outs show it.
    for (int16_t n : {40, 41, 42}) ASSERT_NE(registries().texts[n], nullptr) << n;
    EXPECT_EQ(p2s(registries().texts[40]->label), "Height 20");
    EXPECT_EQ(p2s(registries().texts[42]->label), "One");
    EXPECT_NE(test_support::print_script_records(script.take()).find("pattern_change \"Mine.PTL\" \"One\""),
              std::string::npos);

    make_library("Other.PTL", four_cc("PATL"), {"Three"});
    ASSERT_NE(registries().push_buttons[choose_pattern_button], nullptr);
    ui_test::answer_file_dialog(dir.file("home") + "/Other.PTL");
    palette_test::press(registries().push_buttons[choose_pattern_button]);
    ASSERT_EQ(ui_test::last_file_request().extensions.size(), 1u);
    EXPECT_EQ(ui_test::last_file_request().extensions[0], "PTL");
    ASSERT_NE(drawer(kPatternDrawer), nullptr);
    ASSERT_EQ(drawer(kPatternDrawer)->items.size(), 1u);
    EXPECT_EQ(p2s(material_libraries().patterns.item_name), "Three");
}

// The nozzle page: a slot click makes that nozzle current, recorded, with its name shown; push
// button 48 opens another nozzle library into the drawer.
TEST_F(pattern_nozzle_drawers, TheNozzleDrawerChoosesANozzleAndALibrary) {
    make_library("Hoses", four_cc("NOZL"), {"One", "Two"});
    ASSERT_TRUE(open_nozzle_library(pname("Hoses"), kHomeVRefNum));
    open_drawer(kNozzleDrawer);
    test_support::recorded_script script;
    choose_second_item(nozzle_state, nozzle_button, kNozzleDrawer);
    EXPECT_EQ(p2s(material_libraries().nozzles.item_name), "One");
    ASSERT_NE(image_hose().current_nozzle, nullptr);
    EXPECT_EQ(image_hose().current_nozzle, image_hose().library_nozzle);
    EXPECT_EQ(text(51), "One");
    ASSERT_NE(registries().texts[51], nullptr);
    EXPECT_EQ(p2s(registries().texts[51]->label), "One");  // the page shows it
    EXPECT_NE(test_support::print_script_records(script.take()).find("nozzle_change \"Hoses\" \"One\""),
              std::string::npos);

    make_library("More Hoses", four_cc("NOZL"), {"Three", "Four"});
    ASSERT_NE(registries().push_buttons[choose_nozzle_button], nullptr);
    ui_test::answer_file_dialog(dir.file("home") + "/More Hoses");
    palette_test::press(registries().push_buttons[choose_nozzle_button]);
    ASSERT_NE(drawer(kNozzleDrawer), nullptr);
    ASSERT_EQ(drawer(kNozzleDrawer)->items.size(), 2u);
    EXPECT_EQ(p2s(material_libraries().nozzles.item_name), "Four");  // newest first
}

// Each open drawer has its pop-up listing the library's items by name (pattern 11, nozzle 12);
// choosing the second item there makes it current as a slot click does.
TEST_F(pattern_nozzle_drawers, TheDrawerPopupsListAndChooseTheLibraryItems) {
    make_library("Mine.PTL", four_cc("PATL"), {"One", "Two"});
    make_library("Hoses", four_cc("NOZL"), {"One", "Two"});
    ASSERT_TRUE(open_pattern_library(pname("Mine.PTL"), kHomeVRefNum));
    ASSERT_TRUE(open_nozzle_library(pname("Hoses"), kHomeVRefNum));
    open_drawer(kPatternDrawer);  // as the openers do
    open_drawer(kNozzleDrawer);
    const struct {
        int16_t state, button, drawer, popup;
        const unsigned char* chosen;
        const char* record;
    } drawers[] = {
        {pattern_state, pattern_button, kPatternDrawer, 11, material_libraries().patterns.item_name,
         "pattern_change \"Mine.PTL\" \"One\""},
        {nozzle_state, nozzle_button, kNozzleDrawer, 12, material_libraries().nozzles.item_name,
         "nozzle_change \"Hoses\" \"One\""},
    };
    for (const auto& c : drawers) {
        set_palette_state(controls, c.state, true);
        palette_test::press(registries().two_state[c.button]);
        ASSERT_NE(drawer(c.drawer), nullptr) << c.drawer;
        palette_object* o = registered_object(9, c.popup);
        ASSERT_NE(o, nullptr) << c.popup;
        ASSERT_NE(o->menu_popup, nullptr);
        ASSERT_NE(o->menu_popup->menu, nullptr);
        EXPECT_EQ(o->menu_popup->menu_id, 1000 + c.drawer);
        ASSERT_EQ(CountMItems(o->menu_popup->menu), 2);
        Str255 item{};
        GetItem(o->menu_popup->menu, 2, item);
        EXPECT_EQ(p2s(item), "One");
        EXPECT_EQ(p2s(c.chosen), "Two");  // the loader's choice, slot 0
        int16_t asked = 0;
        menus::set_popup_handler([&asked](int16_t id, Point, int16_t) {
            asked = id;
            return pack_menu_choice(id, 2);
        });
        test_support::recorded_script script;
        palette_test::press(o);
        EXPECT_EQ(asked, 1000 + c.drawer);
        EXPECT_EQ(p2s(c.chosen), "One") << c.drawer;
        EXPECT_NE(test_support::print_script_records(script.take()).find(c.record), std::string::npos) << c.drawer;
    }
}

// The library items of the Patterns and Nozzles menus, chosen from the menu bar: the current
// item opens as a document of its name, and a pattern document (or a nozzle made from a
// document) is added to its library under the name the dialog gives.
TEST_F(pattern_nozzle_drawers, ThePatternAndNozzleMenuItemsOpenAndAddLibraryItems) {
    make_library("Mine.PTL", four_cc("PATL"), {"One", "Two"});
    make_library("Hoses", four_cc("NOZL"), {"One", "Two"});
    ASSERT_TRUE(open_pattern_library(pname("Mine.PTL"), kHomeVRefNum));
    ASSERT_TRUE(open_nozzle_library(pname("Hoses"), kHomeVRefNum));
    open_drawer(kPatternDrawer);
    open_drawer(kNozzleDrawer);
    const struct {
        int16_t menu, open_item, add_item;
        library_store* (*library)();
    } kinds[] = {
        {181, 6, 5, current_pattern_library},
        {178, 8, 7, current_nozzle_library},
    };
    for (const auto& c : kinds) {
        adjust_menus();
        ASSERT_TRUE(menus::item_enabled(c.menu, c.open_item)) << c.menu;
        const size_t before = document_windows().open_documents.size();
        ASSERT_TRUE(ui_test::choose_menu(c.menu, c.open_item)) << c.menu;
        for (int i = 0; i < 5; ++i) event_loop_pass();
        ASSERT_EQ(document_windows().open_documents.size(), before + 1) << c.menu;
        picture* opened = document_windows().open_documents.back();
        EXPECT_EQ(p2s(opened->node.name), "Two") << c.menu;  // the loader's choice
        EXPECT_EQ(opened->width, 30);

        // Added under a new name.
        if (c.menu == 178) {
            ASSERT_TRUE(make_nozzle_current(opened));
        }
        opened->node.name[0] = 4;
        std::memcpy(opened->node.name + 1, "Five", 4);
        opened->file_name[0] = 0;
        if (c.menu == 181) opened->wrap = 1;  // a pattern document
        adjust_menus();
        EXPECT_TRUE(menus::item_enabled(c.menu, c.add_item)) << c.menu;
        dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
        ASSERT_TRUE(ui_test::choose_menu(c.menu, c.add_item)) << c.menu;
        for (int i = 0; i < 5; ++i) event_loop_pass();
        EXPECT_GE(find_library_item_address(c.library(), pname("Five")).block, 0) << c.menu;
        while (!document_windows().open_documents.empty()) close_document_window(false);
    }
}

}  // namespace
