// The frisket state of the objects palette as the program builds it from its own resources:
// its controls are registered at their numbers, its buttons reach the frisket commands and its
// list draws the current picture's friskets.
#include <gtest/gtest.h>

#include "palette/model/palette_records.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_tables.h"
#include "palette/palette_table.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "palette/dialog_slider.h"
#include "platform/dialogs/dialogs.h"
#include "platform/files/file_manager.h"
#include "platform/menus/menus.h"
#include "ui/dialog_popups.h"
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
#include "ui/current_document.h"
#include "shell/commands/tool_selection.h"
#include "shell/commands/menu_dispatch.h"
#include "picture/display/view_geometry.h"
#include "shell/windows/document_window.h"
#include "support/script_text.h"
#include "palette_presses.h"


namespace {

// Starts the program for each test, works the objects palette's controls with simulated mouse and
// key input, and checks what that leaves in the picture's frisket list, the path library, the
// recorded script and the window's pixels. Most tests bring up palette state 3, make a picture and
// link friskets straight into its list, so the palette is refreshed or a control pressed before
// anything is checked. Answers to dialogs are queued before the press that opens them, since the
// dialog runs within that press. The second fixture builds on this one and starts with the drawer
// open, for drags into and out of it.
class frisket_palette_interface : public startup_test::startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
    }
    static Point global_centre(const palette_object* o) { return palette_test::global_centre(o); }
    static void press(const palette_object* o) { palette_test::press(o); }
    // Creates the resource file in the home folder and opens it as the current path library. The
    // results of the two file calls are ignored and only the opening decides the return value, so
    // a name made earlier can be passed again to switch back to that library.
    static bool make_library(const char* name) {
        Str255 n;
        c_to_pstring(name, n);
        FSSpec spec{};
        FSMakeFSSpec(kHomeVRefNum, 0, n, &spec);
        FSpCreateResFile(&spec, four_cc("QVX3"), four_cc("QVPF"), 0);
        return open_path_library(n, kHomeVRefNum);
    }
    // The holder and state that find_drawer also reports are dropped; callers need only the
    // record, and must check it for null before reading its items.
    static drawer_record* shown_path_drawer() {
        palette_record* holder = nullptr;
        palette_state* s = nullptr;
        return find_drawer(path_drawer, &holder, &s);
    }
    // The text is a Pascal string: byte 0 holds the length and the characters start at byte 1,
    // with no terminator to rely on.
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
    // The numbers are the buttons' places in the registry; the tests below press 2 to group, 3 to
    // ungroup, 6 to widen, 7 to smooth and 8 to clear.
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
    // Coordinates are 16.16 fixed point, x before y, so 10 << 16 is 10.0 and the four corners make
    // a square 20 pixels on a side, from (10, 10) to (30, 30).
    const FixedPoint pts[4] = {{10 << 16, 10 << 16}, {30 << 16, 10 << 16}, {30 << 16, 30 << 16}, {10 << 16, 30 << 16}};
    frisket* f = new_polygon_frisket(pts, 4, frisket_in_mask | frisket_selected);
    ASSERT_NE(f, nullptr);
    // The list is circular with its head in the picture, so inserting after the head's prev link
    // puts the frisket last. Nothing redraws at this point; the palette learns of the frisket from
    // the refresh that follows.
    list_insert(p->frisket_list.prev, &f->links);
    refresh_frisket_palette();  // as a selection change does: the buttons enabled, the list drawn
    // The list shows the frisket's row selected.
    const palette_object* list = r.quickdraw_rects[2];
    // A Point is given as vertical, then horizontal: 7 pixels below the list's top falls inside
    // the first row.
    const Point row{int16_t(list->rect.top + 7), int16_t(list->rect.left + 40)};
    EXPECT_EQ(ui_test::window_pixel(objects->window, row) & 0xFFFFFF, 0xB0B0FFu);

    // The widen button (6) asks for the distance and leaves a widened copy.
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    const Point widen = global_centre(r.push_buttons[6]);
    ui_test::press(widen);
    ui_test::release(widen);
    // Passes stop as soon as the copy is in the list, and after 20 at the latest, so a press that
    // does nothing ends in a failed count instead of an endless wait.
    for (int i = 0; i < 20 && list_count(&p->frisket_list) < 2; ++i) event_loop_pass();
    EXPECT_EQ(list_count(&p->frisket_list), 2);
}

// The mode buttons, the transparency box, the feather slider and the group, ungroup, smooth and
// clear buttons pressed in the frisket state: each sets its value or runs its command, recorded.
TEST_F(frisket_palette_interface, TheStatesControlsAnswerTheirPresses) {
    palette_record* objects = palette_table_entry(6);
    ASSERT_NE(objects, nullptr);
    set_palette_state(objects, 3, true);
    ShowWindow(objects->window);
    ASSERT_TRUE(create_new_picture(80, 60, 72.0, 1, 1, 1, 0x00FFFFFF));
    picture* p = current_picture;
    // Two friskets that do not overlap: at 10 the corners run from x 10 to 25 and y 5 to 12.5, at
    // 40 from x 40 to 55 and y 20 to 27.5. Both are selected, so that the commands below have two
    // to work on.
    for (int16_t at : {10, 40}) {
        const Fixed a = at << 16, b = (at + 15) << 16;
        const FixedPoint pts[4] = {{a, a / 2}, {b, a / 2}, {b, b / 2}, {a, b / 2}};
        frisket* f = new_polygon_frisket(pts, 4, frisket_in_mask | frisket_selected);
        ASSERT_NE(f, nullptr);
        list_insert(p->frisket_list.prev, &f->links);
    }
    refresh_frisket_palette();
    palette_registries& r = registries();
    // Each call makes its own recorder after the palette is brought forward, so the returned text
    // belongs to this one press and can be compared whole.
    auto pressed = [&](const palette_object* o) {
        SelectWindow(objects->window);
        test_support::recorded_script script;
        press(o);
        return test_support::print_script_records(script.take());
    };
    // A row presses button `index` of radio group `group`; -1 marks the mode that the row leaves
    // unchecked. For example {20, 1, -1, 1} expects display mode 1 and does not look at the draw
    // mode. Within a group each row asks for a different value from the row before it, so a press
    // without effect cannot pass on the old value.
    struct mode_press {
        int16_t group, index, draw, display;
        const char* record;
    } modes[] = {
        {19, 2, 2, -1, "frisket_draw_mode 2\n"}, {19, 1, 1, -1, "frisket_draw_mode 1\n"},
        {19, 0, 0, -1, "frisket_draw_mode 0\n"}, {20, 1, -1, 1, "frisket_display_mode 1\n"},
        {20, 2, -1, 2, "frisket_display_mode 2\n"}, {20, 0, -1, 0, "frisket_display_mode 0\n"},
    };
    for (const mode_press& m : modes) {
        const palette_object* b = radio_group_button(r.groups[m.group], m.index);
        ASSERT_NE(b, nullptr) << m.group << "/" << m.index;
        EXPECT_EQ(pressed(b), m.record);
        if (m.draw >= 0) {
            EXPECT_EQ(get_frisket_draw_mode(), m.draw) << m.record;
        } else {
            EXPECT_EQ(get_frisket_display_mode(), m.display) << m.record;
        }
    }
    EXPECT_EQ(pressed(r.check_boxes[12]), "transparent_mask checked\n");
    EXPECT_EQ(p->transparent_mask, 1);

    // The feather slider's thumb dragged past the end of its track feathers the selected friskets.
    const palette_object* slider = r.sliders[21];
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(slider->slider, nullptr);
    // LocalToGlobal converts from the current port, so the palette's window is made the port
    // first. It remains the port afterwards.
    auto global = [&](Point at) {
        SetPort(objects->window);
        LocalToGlobal(&at);
        return at;
    };
    // This refers to the live slider, whose thumb moves during the drag, so both end points are
    // worked out before the button goes down.
    const Rect& thumb = slider->slider->thumb;
    const int16_t mid = int16_t((thumb.top + thumb.bottom) / 2);
    const Point from = global(Point{mid, int16_t((thumb.left + thumb.right) / 2)});
    const Point to = global(Point{mid, int16_t(slider->slider->track.right + 20)});
    SelectWindow(objects->window);
    ui_test::press(from);
    ui_test::move(to);
    // The button stays down for a few polls at the new position, so that the slider's tracking
    // sees the move before the release.
    ui_test::release_after_polls(to, 3);
    for (int i = 0; i < 10; ++i) event_loop_pass();
    EXPECT_GT(as_frisket(p->frisket_list.next)->feather, 0);
    // The list holds two friskets, so next and prev are the two of them; equal values show that
    // the drag feathered both and not just the first.
    EXPECT_EQ(as_frisket(p->frisket_list.next)->feather, as_frisket(p->frisket_list.prev)->feather);

    // Gives the command number of the newest undo record, or 0 when there is none, so a command
    // that left no undo step fails the comparison instead of reading through null.
    auto last_undo = [p] {
        undo_record* u = newest_undo_record(p);
        return u ? u->command_id : 0;
    };
    // The order matters: grouping turns two friskets into one, ungrouping needs that group and
    // brings back two, and clearing comes last because it empties the list.
    pressed(r.push_buttons[2]);  // group
    EXPECT_EQ(last_undo(), 244);
    ASSERT_EQ(list_count(&p->frisket_list), 1);
    pressed(r.push_buttons[3]);  // ungroup
    EXPECT_EQ(last_undo(), 246);
    EXPECT_EQ(list_count(&p->frisket_list), 2);
    pressed(r.push_buttons[7]);  // smooth
    EXPECT_EQ(last_undo(), 232);
    // Only the end is compared because the clear command's own line follows other recorded text;
    // the leading newline requires at least one line before it.
    const std::string cleared = pressed(r.push_buttons[8]);
    EXPECT_TRUE(cleared.ends_with("\nclear_friskets\n")) << cleared;
    EXPECT_EQ(list_count(&p->frisket_list), 0);
}

// Selection Controls (menu 26 item 1) tears the frisket state off the objects palette; chosen
// again it brings that palette forward.
TEST_F(frisket_palette_interface, TheObjectsMenusTearOffTheStatesTheyName) {
    // Collects the torn-off palettes in the order of the palette list. The use of back() below
    // relies on a newly torn-off palette coming last.
    auto torn = [] {
        std::vector<palette_record*> out;
        for (palette_record* t : palette_list())
            if (t->torn_off) out.push_back(t);
        return out;
    };
    struct row { int16_t menu; int16_t state; const char* title; };
    const row rows[] = {{26, 3, "Objects:Friskets"}, {28, 1, "Objects:Portfolio"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.menu);
        // Counted afresh for each row, because the palette torn off by the row before is still
        // there.
        size_t before = torn().size();
        // A menu choice packs the menu number in the high 16 bits and the item in the low 16: menu
        // 26, item 1 is 26 * 65536 + 1 = 1703937.
        do_menu_command(int32_t(r.menu) << 16 | 1, 0);
        ASSERT_EQ(torn().size(), before + 1);
        palette_record* t = torn().back();
        EXPECT_EQ(t->current_state, r.state);
        ASSERT_NE(t->window, nullptr);
        Str255 title{};
        GetWTitle(t->window, title);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(title + 1), title[0]), r.title);
        // Chosen again, the torn-off window comes forward instead of a second copy.
        SelectWindow(palette_table_entry(6)->window);
        do_menu_command(int32_t(r.menu) << 16 | 1, 0);
        EXPECT_EQ(torn().size(), before + 1);
        EXPECT_EQ(FrontWindow(), t->window);
    }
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
    // Two colours in turn show that the swatch follows a change. The three bytes of 0x12AB34 all
    // differ, so swapped colour channels would be noticed.
    for (uint32_t colour : {0x12AB34u, 0xFF00FFu}) {
        store_mask_color(colour);
        refresh_rect_program_object(13, true);
        for (int i = 0; i < 5; ++i) event_loop_pass();
        // Wrong pixels are counted and checked once per colour, so a failure gives one number and
        // not a message for each pixel. Bottom and right are outside the rectangle.
        int wrong = 0;
        for (int16_t v = swatch->rect.top; v < swatch->rect.bottom; ++v)
            for (int16_t h = swatch->rect.left; h < swatch->rect.right; ++h)
                if ((ui_test::window_pixel(objects->window, Point{v, h}) & 0xFFFFFF) != colour) ++wrong;
        EXPECT_EQ(wrong, 0) << std::hex << colour;
    }
}

// Drawer 8 under the frisket state: Store adds the selected friskets and the drawer lists their
// preview, its button shows it (the frisket tool's drop target), Place puts the chosen path
// back, and Library opens another file into the drawer, recorded. The page's buttons are
// pressed with the drawer closed: the open drawer is a palette state of its own.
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
    MoveWindow(objects->window, 700, 60, true);  // clear of the document, for the presses
    SelectWindow(objects->window);

    // Two actions are queued and used in order: the first selects all the text of dialog item 3,
    // so that typing replaces any name already there, and the second accepts the dialog.
    dialogs::queue_modal_idle_action([] {
        DialogPtr d = FrontWindow();
        SelIText(d, 3, 0, 32767);
        ui_test::type("Leaf");
    });
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    press(r.push_buttons[path_store_button]);
    {
        // Count1Resources looks only in the current resource file, so the library is made current
        // for the count and the previous file is then put back for the code that runs later.
        const int16_t was = CurResFile();
        UseResFile(selection_setup().path_library);
        EXPECT_EQ(Count1Resources(four_cc("QVKT")), 1);
        UseResFile(was);
    }
    EXPECT_EQ(list_count(&p->frisket_list), 1);  // the picture keeps its frisket

    WindowPtr window = nullptr;
    Rect target{};
    // The drop rectangle exists only while the drawer is shown: the call fails here, succeeds
    // after the button opens the drawer, and fails again once it is closed.
    EXPECT_FALSE(get_frisket_library_drop_rect(&window, &target));
    press(r.two_state[path_drawer_button]);
    ASSERT_TRUE(get_frisket_library_drop_rect(&window, &target));
    EXPECT_EQ(window, objects->window);
    EXPECT_GT(target.bottom, target.top);
    drawer_record* drawer = shown_path_drawer();
    ASSERT_NE(drawer, nullptr);
    ASSERT_EQ(drawer->items.size(), 1u);
    EXPECT_EQ(item_name(drawer->items[0]), "Leaf");
    ASSERT_NE(drawer->items[0]->picture, nullptr);
    EXPECT_NE(chosen_library_path(), 0);
    press(r.two_state[path_drawer_button]);
    EXPECT_FALSE(get_frisket_library_drop_rect(&window, &target));

    // Empties the picture so that the count after Place is the placed path alone. The frisket `f`
    // points to is disposed of here and must not be used below.
    dispose_frisket_list(&p->frisket_list);
    list_init(&p->frisket_list);
    {
        test_support::recorded_script script;
        press(r.push_buttons[path_place_button]);
        EXPECT_EQ(list_count(&p->frisket_list), 1);  // the chosen path, Leaf
        EXPECT_EQ(test_support::records_with_id(script.take(), id_place_path).size(), 1u);
    }

    // Both files have to exist, with Shapes.FRS the open one, before the press. Making Other.FRS
    // first and then opening Shapes.FRS again leaves Other.FRS on disk as a library that Open
    // really has to switch to.
    ASSERT_TRUE(make_library("Other.FRS"));
    ASSERT_TRUE(make_library("Shapes.FRS"));
    ui_test::answer_file_dialog(dir.file("home") + "/Other.FRS");
    test_support::recorded_script script;
    press(r.push_buttons[path_open_button]);
    const unsigned char* now = selection_setup().path_library_name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(now + 1), now[0]), "Other.FRS");
    EXPECT_TRUE(drawer->items.empty());  // the drawer shows the new library
    EXPECT_EQ(test_support::records_with_id(script.take(), id_path_library_change).size(), 1u);
}


// The objects palette's frisket state with drawer 8 shown at the right of the screen, a
// library "Shapes.FRS" open and a picture holding one selected frisket.
class frisket_drawer_drags : public frisket_palette_interface {
protected:
    // The palette is moved clear of the document because the drags run between the two windows.
    // The drawer is opened last, and its rectangle is kept in the window's local coordinates for
    // drawer_centre.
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
    // Each stored path is one QVKT resource, so counting them in the library file alone gives the
    // number of paths; the current resource file is restored before returning.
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
    // A copy, not a reference: the drag could change the frisket's own bounds, and the check below
    // needs the values from before it.
    const LongRect before = f->bounds;
    dialogs::queue_modal_idle_action([] {
        DialogPtr d = FrontWindow();
        SelIText(d, 3, 0, 32767);
        ui_test::type("Leaf");
    });
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    const Point to = drawer_centre();
    // The press lands in the middle of the square from 10 to 30, and the short step to (24, 22)
    // gets a drag under way before the pointer leaves for the drawer.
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
    // The Store action is called directly because the drawer is open in this fixture, and the
    // page's buttons answer presses only while it is closed.
    binding_tables().push_button_action[path_store_button]();
    ASSERT_EQ(paths_in_library(), 1);
    dispose_frisket_list(&p->frisket_list);
    list_init(&p->frisket_list);
    drawer_record* drawer = shown_path_drawer();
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

// The drawer's pop-up (16) lists the library's paths by name; choosing the second lights its
// preview and makes it the path that Place (below the closed drawer) puts down.
TEST_F(frisket_drawer_drags, ThePathPopupChoosesThePathThatPlaceUses) {
    // The queued action keeps only the pointer to the name, so the text must outlive the dialog;
    // the string literals passed below do.
    auto store_as = [this](const char* name) {
        dialogs::queue_modal_idle_action([name] {
            DialogPtr d = FrontWindow();
            SelIText(d, 3, 0, 32767);
            ui_test::type(name);
        });
        dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
        SelectWindow(objects->window);
        press(registries().push_buttons[path_store_button]);
    };
    // The buttons below the drawer answer while it is closed.
    const palette_object* toggle = registries().two_state[path_drawer_button];
    press(toggle);
    store_as("Leaf");
    // Store takes the selected friskets, so Leaf is deselected to keep it out of the second path.
    as_frisket(p->frisket_list.next)->flags &= ~frisket_selected;
    // Stem is 10 wide and 20 high with its left edge at 40, while Leaf's is at 10; the left edge
    // of the placed frisket therefore tells which path was used.
    const FixedPoint pts[4] = {{40 << 16, 50 << 16}, {50 << 16, 50 << 16}, {50 << 16, 70 << 16}, {40 << 16, 70 << 16}};
    frisket* stem = new_polygon_frisket(pts, 4, frisket_in_mask | frisket_selected);
    ASSERT_NE(stem, nullptr);
    list_insert(p->frisket_list.prev, &stem->links);
    store_as("Stem");
    ASSERT_EQ(paths_in_library(), 2);
    SelectWindow(objects->window);
    press(toggle);

    drawer_record* drawer = shown_path_drawer();
    ASSERT_NE(drawer, nullptr);
    ASSERT_EQ(drawer->items.size(), 2u);
    palette_object* o = registered_object(9, path_drawer_popup);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->menu_popup->menu, nullptr);
    EXPECT_EQ(o->menu_popup->menu_id, 1000 + path_drawer);
    ASSERT_EQ(CountMItems(o->menu_popup->menu), 2);
    Str255 text{};
    GetItem(o->menu_popup->menu, 2, text);
    // The menu is compared with the drawer's own second item, so the test does not depend on
    // whether Leaf or Stem is listed second.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), item_name(drawer->items[1]));
    const int16_t second = drawer->items[1]->shown_item();
    // The second path must not be the chosen one already, or the choice below would prove nothing.
    ASSERT_NE(chosen_library_path(), second);

    int16_t asked = 0;
    // Takes the place of the user: it notes which menu was asked for and answers with item 2. It
    // holds a reference to the local `asked`, so it is removed straight after the press.
    menus::set_popup_handler([&asked](int16_t id, Point, int16_t) {
        asked = id;
        return pack_menu_choice(id, 2);
    });
    SelectWindow(objects->window);
    press(o);
    menus::set_popup_handler(nullptr);
    EXPECT_EQ(asked, 1000 + path_drawer);
    EXPECT_EQ(chosen_library_path(), second);
    EXPECT_EQ(binding_tables().drawer_choice[path_drawer], second);
    ASSERT_NE(drawer->items[1]->bound_button, nullptr);
    EXPECT_TRUE(drawer->items[1]->bound_button->highlighted);
    const std::string chosen = item_name(drawer->items[1]);
    SelectWindow(objects->window);
    press(toggle);

    dispose_frisket_list(&p->frisket_list);
    list_init(&p->frisket_list);
    test_support::recorded_script script;
    SelectWindow(objects->window);
    press(registries().push_buttons[path_place_button]);
    ASSERT_EQ(list_count(&p->frisket_list), 1);
    const frisket* placed = as_frisket(p->frisket_list.next);
    // The path lands where it was when stored: 40 for Stem, 10 for Leaf. This agrees with the zero
    // x and y in the recorded place_path line below.
    EXPECT_EQ(placed->bounds.left >> 16, chosen == "Stem" ? 40 : 10);
    EXPECT_TRUE(placed->flags & frisket_selected);
    EXPECT_TRUE(placed->flags & frisket_in_mask);
    EXPECT_EQ(get_frisket_draw_mode(), 2);
    EXPECT_EQ(get_frisket_display_mode(), 2);
    const auto places = test_support::records_with_id(script.take(), id_place_path);
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(test_support::print_script_records(places[0]), "place_path \"" + chosen + "\" x    0.000 y    0.000\n");
    apply_undo(false);  // one step takes the placed path back out
    EXPECT_EQ(list_count(&p->frisket_list), 0);
}

}  // namespace
