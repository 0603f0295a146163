// The portfolio drawer (9) of the objects palette as the program builds it from its own
// resources: its button and library push button, the choose-portfolio button, items dragged
// out of it onto a document, and floaters dropped onto it with the floater tool.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "materials/library_items.h"
#include "materials/library_store.h"
#include "materials/portfolio.h"
#include "palette/model/palette_records.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_tables.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/ports.h"
#include "platform/files/file_manager.h"
#include "platform/qt/qt_host.h"
#include "platform/testing/test_interface.h"
#include "platform/text/strings.h"
#include "platform/windows/windows.h"
#include "script/registry.h"
#include "shell/commands/tool_selection.h"
#include "picture/display/view_geometry.h"
#include "shell/startup/event_loop.h"
#include "shell/startup_fixture.h"
#include "ui/current_document.h"
#include "shell/windows/document_window.h"
#include "support/script_text.h"
#include "palette_presses.h"

namespace {

constexpr int16_t portfolio_drawer_button = 28, choose_portfolio_button = 4;

std::string p2s(ConstStr255Param p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

class library_drawer_interface : public startup_test::startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
        objects = palette_table_entry(6);
        ASSERT_NE(objects, nullptr);
        set_palette_state(objects, 1, true);
        ShowWindow(objects->window);
        MoveWindow(objects->window, 700, 60, true);
        SelectWindow(objects->window);
        ASSERT_NE(registries().two_state[portfolio_drawer_button], nullptr);
    }
    static Point global_centre(const palette_object* o) { return palette_test::global_centre(o); }
    static void press(const palette_object* o) { palette_test::press(o); }
    // A portfolio "Mine.POR" holding a 20 x 10 floater "Leaf", made current.
    void make_portfolio() {
        const unsigned char* name = reinterpret_cast<const unsigned char*>("\x08Mine.POR");
        ASSERT_TRUE(create_library_store(name, kHomeVRefNum, four_cc("PICD")));
        library_store* s = open_library_store(name, kHomeVRefNum);
        ASSERT_NE(s, nullptr);
        picture* leaf = new_picture(10, 20);
        ASSERT_NE(leaf, nullptr);
        leaf->node.bounds = Rect{0, 0, 10, 20};
        leaf->opacity = 65535;
        ASSERT_GE(write_library_item(s, &leaf->node, reinterpret_cast<const unsigned char*>("\x04Leaf"), true, 0, 0,
                                     nullptr)
                      .block,
                  0);
        free_picture_record(leaf);
        close_library_store(s);
        ASSERT_TRUE(open_portfolio_library(name, kHomeVRefNum));
        open_drawer(9);  // as the openers do: the drawer shows the new portfolio
    }
    drawer_record* drawer() {
        palette_record* p = nullptr;
        palette_state* s = nullptr;
        return find_drawer(9, &p, &s);
    }
    static Point pixel(picture* p, int16_t x, int16_t y) { return palette_test::global_pixel(p, x, y); }
    palette_record* objects = nullptr;
};

// The drawer's button shows it with the library push button; the drop target is there only
// while it shows; the push button opens another portfolio into it, recorded.
TEST_F(library_drawer_interface, TheDrawerShowsItsItemsAndChoosesAPortfolio) {
    make_portfolio();
    GrafPtr window = nullptr;
    Rect target{};
    EXPECT_FALSE(get_portfolio_drop_rect(&window, &target));
    press(registries().two_state[portfolio_drawer_button]);
    ASSERT_TRUE(get_portfolio_drop_rect(&window, &target));
    EXPECT_EQ(window, objects->window);
    drawer_record* d = drawer();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->items.size(), 1u);
    EXPECT_EQ(p2s(d->items[0]->text), "Leaf");
    EXPECT_EQ(p2s(portfolio().item_name), "Leaf");  // the first item chosen
    ASSERT_NE(registries().push_buttons[choose_portfolio_button], nullptr);

    const unsigned char* other = reinterpret_cast<const unsigned char*>("\x09Other.POR");
    ASSERT_TRUE(create_library_store(other, kHomeVRefNum, four_cc("PICD")));
    ui_test::answer_file_dialog(dir.file("home") + "/Other.POR");
    test_support::recorded_script script;
    press(registries().push_buttons[choose_portfolio_button]);
    ASSERT_NE(current_portfolio(), nullptr);
    EXPECT_EQ(p2s(current_portfolio()->name), "Other.POR");
    ASSERT_EQ(ui_test::last_file_request().extensions.size(), 1u);  // portfolios only
    EXPECT_EQ(ui_test::last_file_request().extensions[0], "POR");
    EXPECT_TRUE(drawer()->items.empty());
    EXPECT_NE(test_support::print_script_records(script.take()).find("portfolio_change \"Other.POR\""),
              std::string::npos);
    // Hidden again, the drawer takes no drops.
    press(registries().two_state[portfolio_drawer_button]);
    EXPECT_FALSE(get_portfolio_drop_rect(&window, &target));
}

// An item dragged from the drawer's front onto a document becomes a selected floater centred
// on the drop point, the floater tool current, recorded as portfolio_place.
TEST_F(library_drawer_interface, AnItemDraggedOntoADocumentIsPlaced) {
    make_portfolio();
    press(registries().two_state[portfolio_drawer_button]);
    ASSERT_TRUE(create_new_picture(80, 60, 72.0, 1, 1, 1, 0x00FFFFFF));
    picture* doc = current_picture;
    ASSERT_NE(doc, nullptr);
    drawer_record* d = drawer();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->items.size(), 1u);
    palette_object* slot = d->items[0]->bound_button;
    ASSERT_NE(slot, nullptr);
    SelectWindow(objects->window);
    test_support::recorded_script script;
    const Point onto = pixel(doc, 40, 30);
    palette_test::drag_button_to(slot, onto);
    ASSERT_EQ(list_count(&doc->node.children), 1);
    const cruiser* f = doc->current_cruiser;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->bounds, (Rect{25, 30, 35, 50}));
    EXPECT_TRUE(f->selected);
    EXPECT_EQ(current_tool(), tool_layer);
    EXPECT_NE(test_support::print_script_records(script.take()).find("portfolio_place \"Leaf\""), std::string::npos);
}

// A floater dragged with the floater tool onto the shown drawer is stored under its name and
// shows in the drawer; with the drawer hidden the drag only moves it.
TEST_F(library_drawer_interface, AFloaterDroppedOnTheDrawerIsAdded) {
    make_portfolio();
    ASSERT_TRUE(create_new_picture(80, 60, 72.0, 1, 1, 1, 0x00FFFFFF));
    picture* doc = current_picture;
    picture* f = new_picture(10, 10);
    ASSERT_NE(f, nullptr);
    f->node.bounds = Rect{10, 10, 20, 20};
    f->opacity = 65535;
    f->node.name[0] = 4;
    std::memcpy(f->node.name + 1, "Twig", 4);
    list_insert(doc->node.children.prev, &f->node.links);
    set_current_tool(tool_layer);
    set_tool7_variant(0);
    SelectWindow(doc->port);
    for (int i = 0; i < 5; ++i) event_loop_pass();

    // Hidden: a plain move.
    ui_test::press(pixel(doc, 15, 15));
    ui_test::move(pixel(doc, 25, 15));
    ui_test::release(pixel(doc, 25, 15));
    for (int i = 0; i < 10; ++i) event_loop_pass();
    EXPECT_FALSE(portfolio_holds(reinterpret_cast<const unsigned char*>("\x04Twig")));
    EXPECT_EQ(f->node.bounds.left, 20);

    press(registries().two_state[portfolio_drawer_button]);
    GrafPtr window = nullptr;
    Rect target{};
    ASSERT_TRUE(get_portfolio_drop_rect(&window, &target));
    SetPort(window);
    Point onto{int16_t((target.top + target.bottom) / 2), int16_t((target.left + target.right) / 2)};
    LocalToGlobal(&onto);
    SelectWindow(doc->port);
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    ui_test::press(pixel(doc, 25, 15));
    ui_test::move(pixel(doc, 30, 15));
    ui_test::move(onto);
    ui_test::release(onto);
    for (int i = 0; i < 10; ++i) event_loop_pass();
    EXPECT_TRUE(portfolio_holds(reinterpret_cast<const unsigned char*>("\x04Twig")));
    drawer_record* d = drawer();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->items.size(), 2u);
    EXPECT_EQ(list_count(&doc->node.children), 0);
}

}  // namespace
