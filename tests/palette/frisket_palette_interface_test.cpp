// The frisket state of the objects palette as the program builds it from its own resources:
// its controls are registered at their numbers, its buttons reach the frisket commands and its
// list draws the current picture's friskets.
#include <gtest/gtest.h>

#include "palette/model/palette_records.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_tables.h"
#include "palette/palette_table.h"
#include "picture/tiles/picture.h"
#include "platform/dialogs/dialogs.h"
#include "platform/files/file_manager.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "platform/draw/ports.h"
#include "platform/qt/qt_host.h"
#include "platform/testing/test_interface.h"
#include "platform/windows/windows.h"
#include "selection/frisket.h"
#include "selection/frisket_list.h"
#include "selection/frisket_palette.h"
#include "selection/frisket_tool.h"
#include "selection/mask_color.h"
#include "palette/runtime/palette_refresh.h"
#include "selection/path_drawer.h"
#include "selection/path_library.h"
#include "selection/selection_setup.h"
#include "shell/startup/event_loop.h"
#include "shell/startup_fixture.h"
#include "shell/windows/current_document.h"
#include "shell/commands/tool_selection.h"
#include "shell/services/geometry.h"
#include "shell/windows/document_window.h"
#include "support/script_text.h"
#include "palette_presses.h"


namespace {

class frisket_palette_interface : public startup_test::startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
    }
    static Point global_centre(const palette_object* o) { return palette_test::global_centre(o); }
    static void press(const palette_object* o) { palette_test::press(o); }
    static bool make_library(const char* name) {
        Str255 n;
        c_to_pstring(name, n);
        FSSpec spec{};
        FSMakeFSSpec(kHomeVRefNum, 0, n, &spec);
        FSpCreateResFile(&spec, four_cc("QVX3"), four_cc("QVPF"), 0);
        return open_path_library(n, kHomeVRefNum);
    }
    static std::string item_name(const drawer_item* i) {
        return std::string(reinterpret_cast<const char*>(i->text + 1), i->text[0]);
    }
};

TEST_F(frisket_palette_interface, TheFrisketStateBindsItsControlsAndWidens) {
    palette_record* objects = palette_table_entry(6);
    ASSERT_NE(objects, nullptr);
    set_palette_state(objects, 3, true);
    ShowWindow(objects->window);
    SelectWindow(objects->window);
    palette_registries& r = registries();
    for (int16_t b : {2, 3, 6, 7, 8}) EXPECT_NE(r.push_buttons[b], nullptr) << b;
    EXPECT_NE(r.quickdraw_rects[2], nullptr);
    ASSERT_NE(r.scroll_bars[2], nullptr);
    EXPECT_NE(r.check_boxes[12], nullptr);
    EXPECT_NE(r.sliders[21], nullptr);
    EXPECT_NE(r.rect_programs[13], nullptr);
    EXPECT_NE(r.groups[19], nullptr);
    EXPECT_NE(r.groups[20], nullptr);

    ASSERT_TRUE(create_new_picture(80, 60, 72.0, 1, 1, 1, 0x00FFFFFF));
    picture* p = current_picture;
    ASSERT_NE(p, nullptr);
    const FixedPoint pts[4] = {{10 << 16, 10 << 16}, {30 << 16, 10 << 16}, {30 << 16, 30 << 16}, {10 << 16, 30 << 16}};
    frisket* f = new_polygon_frisket(pts, 4, frisket_in_mask | frisket_selected);
    ASSERT_NE(f, nullptr);
    list_insert(p->frisket_list.prev, &f->links);
    refresh_frisket_palette();  // as a selection change does: the buttons enabled, the list drawn
    // The list shows the frisket's row selected.
    const palette_object* list = r.quickdraw_rects[2];
    const Point row{int16_t(list->rect.top + 7), int16_t(list->rect.left + 40)};
    EXPECT_EQ(ui_test::window_pixel(objects->window, row) & 0xFFFFFF, 0xB0B0FFu);

    // The widen button (6) asks for the distance and leaves a widened copy.
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    const Point widen = global_centre(r.push_buttons[6]);
    ui_test::press(widen);
    ui_test::release(widen);
    for (int i = 0; i < 20 && list_count(&p->frisket_list) < 2; ++i) event_loop_pass();
    EXPECT_EQ(list_count(&p->frisket_list), 2);
}

// The mask colour's swatch (rect program 13) shows the mask colour over its whole square.
TEST_F(frisket_palette_interface, TheSwatchShowsTheMaskColour) {
    palette_record* objects = palette_table_entry(6);
    ASSERT_NE(objects, nullptr);
    set_palette_state(objects, 3, true);
    ShowWindow(objects->window);
    SelectWindow(objects->window);
    const palette_object* swatch = registries().rect_programs[13];
    ASSERT_NE(swatch, nullptr);
    for (uint32_t colour : {0x12AB34u, 0xFF00FFu}) {
        store_mask_color(colour);
        refresh_rect_program_object(13, true);
        for (int i = 0; i < 5; ++i) event_loop_pass();
        int wrong = 0;
        for (int16_t v = swatch->rect.top; v < swatch->rect.bottom; ++v)
            for (int16_t h = swatch->rect.left; h < swatch->rect.right; ++h)
                if ((ui_test::window_pixel(objects->window, Point{v, h}) & 0xFFFFFF) != colour) ++wrong;
        EXPECT_EQ(wrong, 0) << std::hex << colour;
    }
}

// Drawer 8 under the frisket state: its button shows it (the frisket tool's drop target), Store
// adds the selected friskets and lists their preview, Place puts the chosen path back, and
// Library opens another file into the drawer, recorded.
TEST_F(frisket_palette_interface, DrawerEightStoresPlacesAndOpensLibraries) {
    palette_record* objects = palette_table_entry(6);
    ASSERT_NE(objects, nullptr);
    set_palette_state(objects, 3, true);
    ShowWindow(objects->window);
    SelectWindow(objects->window);
    palette_registries& r = registries();
    ASSERT_NE(r.two_state[path_drawer_button], nullptr);
    for (int16_t b : {path_store_button, path_place_button, path_open_button}) ASSERT_NE(r.push_buttons[b], nullptr) << b;
    ASSERT_TRUE(make_library("Shapes.FRS"));
    ASSERT_TRUE(create_new_picture(80, 60, 72.0, 1, 1, 1, 0x00FFFFFF));
    picture* p = current_picture;
    const FixedPoint pts[4] = {{10 << 16, 10 << 16}, {30 << 16, 10 << 16}, {30 << 16, 30 << 16}, {10 << 16, 30 << 16}};
    frisket* f = new_polygon_frisket(pts, 4, frisket_in_mask | frisket_selected);
    ASSERT_NE(f, nullptr);
    list_insert(p->frisket_list.prev, &f->links);
    SelectWindow(objects->window);

    WindowPtr window = nullptr;
    Rect target{};
    EXPECT_FALSE(get_frisket_library_drop_rect(&window, &target));
    press(r.two_state[path_drawer_button]);
    ASSERT_TRUE(get_frisket_library_drop_rect(&window, &target));
    EXPECT_EQ(window, objects->window);
    EXPECT_GT(target.bottom, target.top);

    // The buttons stand in the drawer-open state's list now.
    palette_object* store = r.push_buttons[path_store_button];
    dialogs::queue_modal_idle_action([] {
        DialogPtr d = FrontWindow();
        SelIText(d, 3, 0, 32767);
        ui_test::type("Leaf");
    });
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    ASSERT_NE(store, nullptr);
    binding_tables().push_button_action[path_store_button]();
    {
        const int16_t was = CurResFile();
        UseResFile(selection_setup().path_library);
        EXPECT_EQ(Count1Resources(four_cc("QVKT")), 1);
        UseResFile(was);
    }
    palette_state* s = nullptr;
    palette_record* holder = nullptr;
    drawer_record* drawer = find_drawer(path_drawer, &holder, &s);
    ASSERT_NE(drawer, nullptr);
    ASSERT_EQ(drawer->items.size(), 1u);
    EXPECT_EQ(item_name(drawer->items[0]), "Leaf");
    ASSERT_NE(drawer->items[0]->picture, nullptr);
    EXPECT_NE(chosen_library_path(), 0);
    EXPECT_EQ(list_count(&p->frisket_list), 1);  // the picture keeps its frisket


    dispose_frisket_list(&p->frisket_list);
    list_init(&p->frisket_list);
    {
        test_support::recorded_script script;
        binding_tables().push_button_action[path_place_button]();
        EXPECT_EQ(list_count(&p->frisket_list), 1);  // the chosen path, Leaf
        EXPECT_EQ(test_support::records_with_id(script.take(), id_place_path).size(), 1u);
    }

    ASSERT_TRUE(make_library("Other.FRS"));
    ASSERT_TRUE(make_library("Shapes.FRS"));
    ui_test::answer_file_dialog(dir.file("home") + "/Other.FRS");
    test_support::recorded_script script;
    binding_tables().push_button_action[path_open_button]();
    const unsigned char* now = selection_setup().path_library_name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(now + 1), now[0]), "Other.FRS");
    EXPECT_TRUE(drawer->items.empty());  // the drawer shows the new library
    EXPECT_TRUE(get_frisket_library_drop_rect(&window, &target));
    EXPECT_EQ(test_support::records_with_id(script.take(), id_path_library_change).size(), 1u);
}


// The objects palette's frisket state with drawer 8 shown at the right of the screen, a
// library "Shapes.FRS" open and a picture holding one selected frisket.
class frisket_drawer_drags : public frisket_palette_interface {
protected:
    void SetUp() override {
        frisket_palette_interface::SetUp();
        objects = palette_table_entry(6);
        ASSERT_NE(objects, nullptr);
        set_palette_state(objects, 3, true);
        ShowWindow(objects->window);
        MoveWindow(objects->window, 700, 60, true);
        ASSERT_TRUE(make_library("Shapes.FRS"));
        ASSERT_TRUE(create_new_picture(80, 60, 72.0, 1, 1, 1, 0x00FFFFFF));
        p = current_picture;
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->port, nullptr);
        const FixedPoint pts[4] = {{10 << 16, 10 << 16}, {30 << 16, 10 << 16}, {30 << 16, 30 << 16}, {10 << 16, 30 << 16}};
        frisket* f = new_polygon_frisket(pts, 4, frisket_in_mask | frisket_selected);
        ASSERT_NE(f, nullptr);
        list_insert(p->frisket_list.prev, &f->links);
        press(registries().two_state[path_drawer_button]);
        ASSERT_TRUE(get_frisket_library_drop_rect(&drawer_window, &drawer_rect));
    }
    Point pixel(int16_t x, int16_t y) const { return palette_test::global_pixel(p, x, y); }
    Point drawer_centre() const {
        Point c{int16_t((drawer_rect.top + drawer_rect.bottom) / 2), int16_t((drawer_rect.left + drawer_rect.right) / 2)};
        SetPort(drawer_window);
        LocalToGlobal(&c);
        return c;
    }
    static int16_t paths_in_library() {
        const int16_t was = CurResFile();
        UseResFile(selection_setup().path_library);
        const int16_t n = Count1Resources(four_cc("QVKT"));
        UseResFile(was);
        return n;
    }
    palette_record* objects = nullptr;
    picture* p = nullptr;
    WindowPtr drawer_window = nullptr;
    Rect drawer_rect{};
};

// Friskets dragged with the frisket tool onto the shown drawer are stored, the picture unchanged.
TEST_F(frisket_drawer_drags, FrisketsDroppedOnTheDrawerAreStored) {
    set_tool7_variant(1);
    set_current_tool(tool_layer);
    SelectWindow(p->port);
    for (int i = 0; i < 5; ++i) event_loop_pass();
    const frisket* f = as_frisket(p->frisket_list.next);
    const LongRect before = f->bounds;
    dialogs::queue_modal_idle_action([] {
        DialogPtr d = FrontWindow();
        SelIText(d, 3, 0, 32767);
        ui_test::type("Leaf");
    });
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    const Point to = drawer_centre();
    ui_test::press(pixel(20, 20));
    ui_test::move(pixel(24, 22));
    ui_test::move(to);
    ui_test::release(to);
    for (int i = 0; i < 10; ++i) event_loop_pass();
    EXPECT_EQ(paths_in_library(), 1);
    ASSERT_EQ(list_count(&p->frisket_list), 1);
    EXPECT_EQ(f->bounds.left, before.left);
    EXPECT_EQ(f->bounds.top, before.top);
}

// A preview dragged out of the drawer onto the document places its path centred on the drop.
TEST_F(frisket_drawer_drags, APreviewDraggedOntoTheDocumentPlacesItsPath) {
    dialogs::queue_modal_idle_action([] {
        DialogPtr d = FrontWindow();
        SelIText(d, 3, 0, 32767);
        ui_test::type("Leaf");
    });
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    binding_tables().push_button_action[path_store_button]();
    ASSERT_EQ(paths_in_library(), 1);
    dispose_frisket_list(&p->frisket_list);
    list_init(&p->frisket_list);
    palette_record* holder = nullptr;
    palette_state* s = nullptr;
    drawer_record* drawer = find_drawer(path_drawer, &holder, &s);
    ASSERT_NE(drawer, nullptr);
    ASSERT_EQ(drawer->items.size(), 1u);
    palette_object* slot = drawer->items[0]->bound_button;
    ASSERT_NE(slot, nullptr);
    SelectWindow(objects->window);
    test_support::recorded_script script;
    // The path (20 by 20 at 10, 10) dropped on pixel (50, 40): its top-left at (40, 30).
    const Point onto = pixel(50, 40);
    palette_test::drag_button_to(slot, onto);
    ASSERT_EQ(list_count(&p->frisket_list), 1);
    const frisket* f = as_frisket(p->frisket_list.next);
    EXPECT_EQ(f->bounds.left >> 16, 40);
    EXPECT_EQ(f->bounds.top >> 16, 30);
    EXPECT_EQ(test_support::records_with_id(script.take(), id_place_path).size(), 1u);
}

}  // namespace
