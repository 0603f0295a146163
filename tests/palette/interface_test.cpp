// The interface as the program builds it at start-up from its own resources, driven through
// the headless platform: where the palettes stand, what their presses choose and record, and
// what quit keeps of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "brush/commands/brush_commands.h"
#include "brush/commands/shape_controls.h"
#include "brush/commands/brush_sliders.h"
#include "brush/library/variant_library.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "materials/library_openers.h"
#include "materials/paper_texture.h"
#include "palette/runtime/paper_drawer.h"
#include "picture/pixelops/quick_pic.h"
#include "palette/compiler/palette_documents.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_tables.h"
#include "platform/core/memory.h"
#include "palette/model/palette_locations.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_windows.h"
#include "platform/draw/ports.h"
#include "platform/draw/text.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/qt_menu_bar.h"
#include "platform/resources/resources.h"
#include "shell/prefs/preferences.h"
#include "ui/alerts.h"
#include "shell/startup/startup.h"
#include "platform/menus/menus.h"
#include "platform/menus/screen_popup.h"
#include "platform/events/events.h"
#include "document/movie/frame_stack.h"
#include "document/movie/frame_stack_palette.h"
#include "shell/windows/document_window.h"
#include "ui/current_document.h"
#include "ui/dialog_drawing.h"
#include "platform/testing/test_interface.h"
#include "script/session.h"
#include "shell/commands/tool_selection.h"
#include "shell/startup/event_loop.h"
#include "shell/windows/floating_windows.h"
#include "shell/startup_fixture.h"
#include "support/script_text.h"
#include "support/shipped_libraries.h"
#include "support/slider_layout.h"
#include "palette_presses.h"

// fontconfig keeps its configuration for the life of the process once Qt has painted text
// (the main window's menu bar): not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// A palette's own object by its number (the list runs in the order the compiler left it).
palette_object* numbered(palette_record* p, int16_t n) {
    for (palette_object* o : p->objects)
        if (o->number == n) return o;
    return nullptr;
}

class palette_interface : public startup_test::startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
    }
    static Point content_top_left(const palette_record* p) {
        GrafPtr saved;
        GetPort(&saved);
        SetPort(p->window);
        Point corner{p->window->portRect.top, p->window->portRect.left};
        LocalToGlobal(&corner);
        SetPort(saved);
        return corner;
    }
    static bool checked(int16_t item) {
        MenuHandle m = GetMHandle(185);
        int16_t mark = 0;
        GetItemMark(m, item, &mark);
        return mark != 0;
    }
    // The brush controls palette in one of its pages.
    static palette_record* brush_controls_in(int16_t page) {
        palette_record* controls = palette_table_entry(4);
        if (controls) set_palette_state(controls, page, true);
        return controls;
    }
    // The global point of a palette's local point.
    static Point global(const palette_record* p, Point local) {
        GrafPtr saved;
        GetPort(&saved);
        SetPort(p->window);
        LocalToGlobal(&local);
        SetPort(saved);
        return local;
    }
};

// The palettes are whole at first start: every one shows and has its checked Window menu item;
// where they stand is the layout's (tests/shell/palette_layout_test.cpp).
TEST_F(palette_interface, every_palette_shows_at_first_start) {
    for (int n = 1; n <= 7; ++n) {
        palette_record* p = palette_table_entry(n);
        ASSERT_NE(p, nullptr) << n;
        ASSERT_NE(p->window, nullptr) << n;
        EXPECT_TRUE(peek(p->window)->visible) << n;
    }
    for (int16_t item : {8, 9, 10, 11, 12, 14, 15}) EXPECT_TRUE(checked(item)) << item;
    palette_record* tools = palette_table_entry(1);
    ASSERT_EQ(tools->objects.size(), 14u);
    redraw_palette_rect(tools, &tools->window->portRect);
    // The magnifier's picture: its lens's dark rim at the ninth row, third column, white inside.
    palette_object* first = numbered(tools, 1);
    ASSERT_NE(first->pictures[0], nullptr);
    auto at = [&](int16_t v, int16_t h) {
        return ui_test::window_pixel(tools->window, Point{int16_t(first->rect.top + v), int16_t(first->rect.left + h)}) & 0xFFFFFF;
    };
    EXPECT_EQ(at(9, 2), 0x202020u);
    EXPECT_EQ(at(9, 8), 0xFFFFFFu);
}

// Every tool in one table: its button carries its name and a picture of its own, and choosing
// it names it in the controls palette's title and text; a tool's variants show pictures of
// their own there, and the chosen one's picture takes the tool's button.
TEST_F(palette_interface, every_tool_shows_its_picture_and_its_name) {
    struct tool {
        int16_t n;
        const char* name;
        int16_t variants;
    } tools_table[] = {
        {1, "Magnifier", 1}, {2, "Grabber", 1},    {3, "Rotate Page", 1},    {4, "Brush", 1},
        {5, "Dropper", 1},   {6, "Selection", 2},  {7, "Adjuster", 2},       {8, "Paint Bucket", 1},
        {9, "Pen", 2},       {10, "Control Points", 2}, {11, "Shapes", 2}, {12, "Text", 1},
        {13, "Quick Curve", 1}, {14, "Scissors", 4},
    };
    auto label = [](const palette_object* o) {
        return std::string(reinterpret_cast<const char*>(o->label + 1), o->label[0]);
    };
    // A picture's pixels, loaded as drawing loads them.
    auto pixels = [](Handle h) {
        std::vector<uint8_t> out;
        if (!h) return out;
        LoadResource(h);
        if (*h) out.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + GetHandleSize(h));
        return out;
    };
    palette_record* tools = palette_table_entry(1);
    palette_record* controls = palette_table_entry(5);
    std::vector<std::vector<uint8_t>> seen;  // every picture shown so far: none twice
    auto new_picture = [&](Handle h, const std::string& what) {
        std::vector<uint8_t> p = pixels(h);
        ASSERT_FALSE(p.empty()) << what;
        EXPECT_EQ(std::find(seen.begin(), seen.end(), p), seen.end()) << what << " shows a picture seen before";
        seen.push_back(p);
    };
    for (const tool& t : tools_table) {
        SCOPED_TRACE(t.name);
        palette_object* button = numbered(tools, t.n);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(label(button), t.name);
        new_picture(button->pictures[0], "its button");
        select_app_window(tools->window);
        palette_test::press(button);
        EXPECT_EQ(current_tool(), t.n);
        ASSERT_EQ(controls->current_state, t.n);
        const unsigned char* title = peek(controls->window)->title;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(title + 1), title[0]), std::string("Controls:") + t.name);
        palette_object* text = nullptr;
        for (palette_object* o : controls->current->objects)
            if (o->kind == 11 && o->number == 1) text = o;
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(label(text), t.name);
        EXPECT_EQ(tool_variant_count(t.n), t.variants);
        if (t.variants < 2) continue;
        // The variant buttons: the first shows the tool's own picture, the others their own.
        const Handle own = button->pictures[0];
        radio_group* group = nullptr;
        for (const tool_variant_slot& slot : tool_selection().slots)
            if (slot.tool == t.n) group = registered_group(slot.icon_group);
        ASSERT_NE(group, nullptr);
        for (int16_t k = 0; k < t.variants; ++k) {
            palette_object* variant = radio_group_button(group, k);
            ASSERT_NE(variant, nullptr) << k;
            if (k == 0) {
                EXPECT_EQ(pixels(variant->pictures[0]), pixels(own));
                continue;
            }
            new_picture(variant->pictures[0], "variant " + std::to_string(k));
            palette_test::press(variant);
            EXPECT_EQ(get_sub_tool(), k);
            EXPECT_EQ(pixels(button->pictures[0]), pixels(variant->pictures[0])) << "variant " << k;
        }
        palette_test::press(radio_group_button(group, 0));
        EXPECT_EQ(get_sub_tool(), 0);
        EXPECT_EQ(pixels(button->pictures[0]), pixels(own));
    }
}

TEST_F(palette_interface, window_menu_items_hide_and_show_their_palettes) {
    palette_record* tools = palette_table_entry(1);
    ASSERT_TRUE(ui_test::choose_menu(185, 8));
    for (int i = 0; i < 5; ++i) event_loop_pass();
    EXPECT_FALSE(peek(tools->window)->visible);
    EXPECT_FALSE(checked(8));
    ASSERT_TRUE(ui_test::choose_menu(185, 8));
    for (int i = 0; i < 5; ++i) event_loop_pass();
    EXPECT_TRUE(peek(tools->window)->visible);
    EXPECT_TRUE(checked(8));
    // Item 13 shows the colour-set window and checks itself.
    ASSERT_TRUE(ui_test::choose_menu(185, 13));
    for (int i = 0; i < 5; ++i) event_loop_pass();
    EXPECT_TRUE(checked(13));
}

TEST_F(palette_interface, a_tool_button_chooses_its_tool_and_records_it) {
    palette_record* tools = palette_table_entry(1);
    select_app_window(tools->window);
    const palette_object* first = numbered(tools, 1);
    test_support::recorded_script script;
    ui_test::click(global(tools, Point{int16_t(first->rect.top + 5), int16_t(first->rect.left + 5)}));
    for (int i = 0; i < 5; ++i) event_loop_pass();
    EXPECT_EQ(current_tool(), 1);
    EXPECT_EQ(palette_table_entry(5)->current_state, 1);
    radio_group* tool_group = registered_group(22);
    ASSERT_NE(tool_group, nullptr);
    EXPECT_EQ(tool_group->chosen_index, 0);
    const auto records = test_support::records_with_id(script.take(), 42);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], (test_support::script_bytes{0, 42, 0, 0, 0, 0, 0, 10, 0, 1}));
}

// A double click on the brush tool's button shows or hides the brushes palette.
TEST_F(palette_interface, a_double_click_on_the_brush_tool_toggles_the_brushes) {
    palette_record* tools = palette_table_entry(1);
    select_app_window(tools->window);
    const palette_object* brush = numbered(tools, 4);
    const Point at = global(tools, Point{int16_t(brush->rect.top + 5), int16_t(brush->rect.left + 5)});
    ASSERT_TRUE(peek(palette_table_entry(2)->window)->visible);
    ui_test::click(at);  // both clicks at once: the loop's waits would take the ticks between
    ui_test::click(at);
    for (int i = 0; i < 3; ++i) event_loop_pass();
    EXPECT_FALSE(peek(palette_table_entry(2)->window)->visible);
    EXPECT_FALSE(checked(9));
    EXPECT_EQ(current_tool(), 4);
    // Later than 15 ticks it is two single clicks.
    ui_test::advance_clock(16);
    ui_test::click(at);
    ui_test::advance_clock(16);
    ui_test::click(at);
    for (int i = 0; i < 3; ++i) event_loop_pass();
    EXPECT_FALSE(peek(palette_table_entry(2)->window)->visible);
}

TEST_F(palette_interface, a_played_tool_choice_moves_the_highlight) {
    test_support::play_script_text("new_tool 7\n");
    radio_group* tool_group = registered_group(22);
    ASSERT_NE(tool_group, nullptr);
    EXPECT_EQ(current_tool(), 7);
    EXPECT_EQ(tool_group->chosen_index, 6);
    EXPECT_EQ(tool_group->chosen_button, numbered(palette_table_entry(1), 7));
    EXPECT_EQ(numbered(palette_table_entry(1), 7)->highlighted, 1);
    EXPECT_EQ(numbered(palette_table_entry(1), 4)->highlighted, 0);
}

TEST_F(palette_interface, the_hue_ring_changes_the_current_colour_and_records_it) {
    palette_record* colour = palette_table_entry(3);
    ASSERT_EQ(colour->current_state, 1);
    select_app_window(colour->window);
    palette_object* ring = registered_object(7, 6);
    ASSERT_NE(ring, nullptr);
    current_colors().current_color = 0x000000;
    test_support::recorded_script script;
    // The ring's right edge is hue 0: red.
    const Point at{int16_t((ring->rect.top + ring->rect.bottom) / 2), int16_t(ring->rect.right - 6)};
    ui_test::click(global(colour, at));
    for (int i = 0; i < 5; ++i) event_loop_pass();
    EXPECT_EQ(current_colors().current_color & 0xFFFFFF, 0xFF0000u);
    // The displays show the two colours.
    for (int n : {1, 2}) {
        palette_object* display = registered_object(1, n);
        ASSERT_NE(display, nullptr);
        const int16_t columns = int16_t(display->rect.right - display->rect.left);
        EXPECT_EQ(quick_pic_pixels(display->pictures[0])[10 * columns + 12] & 0xFFFFFF, n == 1 ? 0xFF0000u : 0xFFFFFFu);
    }
    const auto records = test_support::records_with_id(script.take(), 7);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], (test_support::script_bytes{0, 7, 0, 1, 0, 0, 0, 12, 0, 0xFF, 0, 0}));
}

// Quit keeps the places: a second start puts every palette back, shown or hidden, in its state.
TEST_F(palette_interface, a_second_start_puts_every_palette_back) {
    palette_record* brushes = palette_table_entry(2);
    MoveWindow(brushes->window, 400, 300, false);
    ASSERT_TRUE(ui_test::choose_menu(185, 11));  // palette 6 hidden
    for (int i = 0; i < 5; ++i) event_loop_pass();
    set_palette_state(palette_table_entry(3), 2, false);
    set_palette_state(palette_table_entry(7), 3, false);
    // Palette 4's state 2 torn off at (500, 600).
    const Rect torn_at{500, 600, 0, 0};
    ASSERT_NE(tear_off_palette_state(palette_table_entry(4), 2, &torn_at), nullptr);
    save_palette_locations();

    UseResFile(startup().main_data_file);
    Handle saved = Get1Resource(four_cc("PLOC"), 1026);
    ASSERT_NE(saved, nullptr);
    // 7 palettes and their states, 34 + 106 bytes each, named as the program names it.
    EXPECT_EQ(GetHandleSize(saved), 34 + 106 * 51);
    int16_t version;
    std::memcpy(&version, *saved, 2);
    EXPECT_EQ(version, 3);
    Str255 name;
    GetResInfo(saved, nullptr, nullptr, name);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Palette Default Locations");

    startup_test::reset_all();
    ui_test::stop();
    ASSERT_TRUE(ui_test::start(1024, 768));
    SetProgramFolders(dir.file("home"), app(), dir.file("cache"));
    ASSERT_TRUE(start_program());
    EXPECT_TRUE(startup().palette_locations_stored);
    EXPECT_EQ(content_top_left(palette_table_entry(2)).h, 400);
    EXPECT_EQ(content_top_left(palette_table_entry(2)).v, 300);
    EXPECT_FALSE(peek(palette_table_entry(6)->window)->visible);
    EXPECT_FALSE(checked(11));
    EXPECT_EQ(palette_table_entry(3)->current_state, 2);
    EXPECT_EQ(registered_group(3)->chosen_index, 1);
    EXPECT_EQ(palette_table_entry(7)->current_state, 3);
    EXPECT_EQ(registered_group(32)->chosen_index, 2);
    palette_record* torn = nullptr;
    for (palette_record* p : palette_list())
        if (p->torn_off) torn = p;
    ASSERT_NE(torn, nullptr);
    EXPECT_EQ(torn->id, -4);
    EXPECT_EQ(torn->current_state, 2);
    EXPECT_EQ(content_top_left(torn).v, 500);
    EXPECT_EQ(content_top_left(torn).h, 600);
    EXPECT_EQ(palette_table_entry(4)->states.size(), 6u);
    for (palette_object* o : palette_table_entry(4)->objects) {
        if (o->kind == 2) {
            EXPECT_EQ(o->in_use & 1, o->choice == 1 ? 1 : 0);  // its tab shows it torn off
        }
    }
}

// The colour palette saved in one of its colour-model states shows its first tab chosen.
TEST_F(palette_interface, the_colour_palette_in_a_model_state_highlights_its_first_tab) {
    palette_record* colour = palette_table_entry(3);
    prefs().prefs_flags = uint8_t((prefs().prefs_flags & ~0x60) | (1 << 5));
    set_palette_state(colour, 1, false);
    ASSERT_EQ(colour->current_state, 6);
    save_palette_locations();
    startup_test::reset_all();
    ui_test::stop();
    ASSERT_TRUE(ui_test::start(1024, 768));
    SetProgramFolders(dir.file("home"), app(), dir.file("cache"));
    ASSERT_TRUE(start_program());
    EXPECT_EQ(palette_table_entry(3)->current_state, 6);
    EXPECT_EQ(registered_group(3)->chosen_index, 0);
}

// The shipped library's second brush fills the drawer's second slot; choosing it there makes it
// the brush and records the choice.
TEST_F(palette_interface, a_brush_drawer_icon_chooses_its_brush_and_records_it) {
    palette_record* brushes = palette_table_entry(2);
    drawer_record* drawer = brushes->drawer;
    ASSERT_GE(drawer->items.size(), 2u);
    const std::string second(reinterpret_cast<const char*>(drawer->items[1]->text + 1), drawer->items[1]->text[0]);
    palette_object* slot = nullptr;
    for (palette_object* o : brushes->objects)
        if (o->kind == 2 && o->choice == 1) slot = o;
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->pictures[0], drawer->items[1]->picture);
    ShowWindow(brushes->window);
    select_app_window(brushes->window);
    // Drawn: the drawer icon made from the brush's picture (its stroke on white) in the button.
    redraw_palette_rect(brushes, &brushes->window->portRect);
    int dark = 0;
    for (int16_t v = int16_t(slot->rect.top + 2); v < slot->rect.bottom - 2; ++v)
        for (int16_t h = int16_t(slot->rect.left + 2); h < slot->rect.right - 2; ++h)
            dark += (ui_test::window_pixel(brushes->window, Point{v, h}) & 0xFF) < 0xA0;
    EXPECT_GT(dark, 10);
    test_support::recorded_script script;
    ui_test::click(global(brushes, Point{int16_t(slot->rect.top + 4), int16_t(slot->rect.left + 4)}));
    for (int i = 0; i < 5; ++i) event_loop_pass();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(variant_library().current_brush_name + 1),
                          variant_library().current_brush_name[0]),
              second);
    EXPECT_EQ(test_support::records_with_id(script.take(), 4).size(), 1u);
    EXPECT_EQ(binding_tables().drawer_choice[2], 2);
}

// The paper drawer shows a grey icon of every paper of the library, kept in the library.
TEST_F(palette_interface, the_paper_drawer_shows_the_library_papers) {
    palette_record* p = nullptr;
    palette_state* s = nullptr;
    drawer_record* drawer = find_drawer(6, &p, &s);
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(p, palette_table_entry(3));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->number, 2);
    UseResFile(library_openers().paper_library);
    const int16_t papers = Count1Resources(four_cc("QVPG"));
    UseResFile(startup().app_resource_file);
    ASSERT_GE(papers, 8);
    ASSERT_EQ(drawer->items.size(), size_t(papers));
    const drawer_item* paper = drawer->items[0];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(paper->text + 1), paper->text[0]), test_support::kFirstPaper);
    ASSERT_NE(paper->picture, nullptr);
    Rect bounds;
    quick_pic_bounds(paper->picture, &bounds);
    EXPECT_EQ(bounds, (Rect{0, 0, 30, 30}));
    const uint32_t grey = quick_pic_pixels(paper->picture)[31] & 0xFFFFFF;
    EXPECT_EQ(grey, (grey & 0xFF) * 0x010101u);
    EXPECT_EQ(paper->bound_button->choice, 0);
    EXPECT_EQ(paper->bound_button->pictures[0], paper->picture);
    UseResFile(library_openers().paper_library);
    EXPECT_EQ(Count1Resources(four_cc("QVPI")), papers);
}

// The shipped library's second paper fills the drawer's second slot; a click there makes it the
// paper, records texture and moves the drawer group's value to the slot.
TEST_F(palette_interface, a_paper_drawer_icon_chooses_its_paper_and_records_it) {
    palette_record* materials = palette_table_entry(3);
    set_palette_state(materials, 2, true);
    palette_record* p = nullptr;
    palette_state* s = nullptr;
    drawer_record* drawer = find_drawer(6, &p, &s);
    ASSERT_NE(drawer, nullptr);
    ASSERT_GE(drawer->items.size(), 2u);
    const std::string second(reinterpret_cast<const char*>(drawer->items[1]->text + 1), drawer->items[1]->text[0]);
    EXPECT_EQ(paper_drawer_choice(), 0);
    palette_object* slot = nullptr;
    for (palette_object* o : s->objects)
        if (o->kind == 2 && o->group == drawer->group && o->choice == 1) slot = o;
    ASSERT_NE(slot, nullptr);
    for (int i = 0; i < 3; ++i) event_loop_pass();
    test_support::recorded_script script;
    ui_test::click(global(materials, Point{int16_t(slot->rect.top + 4), int16_t(slot->rect.left + 4)}));
    for (int i = 0; i < 5; ++i) event_loop_pass();
    const current_paper_state& paper = current_paper();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(paper.paper_name + 1), paper.paper_name[0]), second);
    const auto records = test_support::records_with_id(script.take(), 8);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(paper_drawer_choice(), 1);
}

// The size slider of the brush controls: a drag sets the mean radius as it moves, letting go
// records setting 25 once; a played size moves the slider.
TEST_F(palette_interface, the_brush_size_slider_sets_the_size_and_records_it) {
    palette_record* controls = brush_controls_in(1);
    ASSERT_NE(controls, nullptr);
    palette_object* o = registered_object(8, 9);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->slider, nullptr);
    EXPECT_EQ(o->slider->bound, brush_slider_value(9));
    // Brought to the front by a click, its sliders are no longer covered by the others.
    o->slider->covered = 1;
    ui_test::click(global(controls, Point{int16_t(o->rect.bottom + 4), 4}));
    for (int i = 0; i < 3; ++i) event_loop_pass();
    EXPECT_EQ(o->slider->covered, 0);  // nor by its own palette window
    for (int i = 0; i < 3; ++i) event_loop_pass();
    const Rect track = o->slider->track;
    test_support::recorded_script script;
    const int16_t v = int16_t((track.top + track.bottom) / 2);
    ui_test::press(global(controls, Point{v, int16_t(track.left + 2)}));
    ui_test::move(global(controls, Point{v, int16_t(track.left + (track.right - track.left) * 3 / 4)}));
    ui_test::release(global(controls, Point{v, int16_t(track.left + (track.right - track.left) * 3 / 4)}));
    for (int i = 0; i < 5; ++i) event_loop_pass();
    const Fixed shown = *brush_slider_value(9);
    EXPECT_GT(shown, 0x40000);  // three quarters of ln 750
    EXPECT_EQ(brush_sizes().size_value, shown);
    const Fixed smallest = current_pen().min_size, largest = current_pen().max_size;
    EXPECT_NEAR(std::log(smallest / 65536.0) + std::log(largest / 65536.0), 2 * shown / 65536.0, 0.01);
    int size_records = 0;
    for (const auto& r : test_support::records_with_id(script.take(), 5))
        if (be::get16(&r[2]) == 25) {
            ++size_records;
            EXPECT_EQ(Fixed(be::get32(&r[8])), shown);
        }
    EXPECT_EQ(size_records, 1);

    // A whole redraw of the page shows the read-out beside the slider, in dark text.
    redraw_palette_rect(controls, &controls->window->portRect);
    const dialog_slider* sl = o->slider;
    int dark = 0;
    for (int16_t v = int16_t(sl->frame.top - 2); v < sl->frame.bottom + 2; ++v)
        for (int16_t h = int16_t(sl->frame.right + 4); h < controls->window->portRect.right - 2; ++h)
            dark += (ui_test::window_pixel(controls->window, Point{v, h}) & 0xFF) < 0x60;
    EXPECT_GT(dark, 4);

    test_support::play_script_text("size_slider 2.00000\n");
    EXPECT_EQ(*brush_slider_value(9), 0x20000);
    EXPECT_EQ(o->slider->position, int16_t(std::lround(2.0 / 6.62007 * o->slider->track_width)));
}

// The angle page's read-out shows the base angle in whole degrees, and follows a played angle.
TEST_F(palette_interface, the_angle_read_out_follows_the_base_angle) {
    ASSERT_NE(brush_controls_in(3), nullptr);
    palette_object* text = registered_object(11, 7);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(registered_object(8, 41), nullptr);
    test_support::play_script_text("base_angle_slider 90 degrees\n");
    refresh_text_object(7, true);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text->label + 1), text->label[0]), "90\xB0");
    const Fixed angle = current_pen().base_angle;  // a copy: the block is packed
    EXPECT_EQ(*brush_slider_value(41), angle);
}

// The shape preview's button switches it between the size range and the real dab.
TEST_F(palette_interface, the_preview_button_shows_the_real_dab_or_the_size_range) {
    palette_record* controls = brush_controls_in(1);
    ASSERT_NE(controls, nullptr);
    ShowWindow(controls->window);
    select_app_window(controls->window);
    for (int i = 0; i < 3; ++i) event_loop_pass();
    palette_object* button = registries().two_state[9];
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(shape_preview_shows_dab(), 0);
    palette_test::press(button);
    EXPECT_EQ(shape_preview_shows_dab(), 1);
    palette_test::press(button);
    EXPECT_EQ(shape_preview_shows_dab(), 0);
}

// The angle knob turns the brush to the direction of a press from its centre and follows the
// drag; its marker stands on the angle, the read-out shows it, and the knob records nothing
// (the base-angle slider does). Its transparent corners pass a press on.
TEST_F(palette_interface, the_angle_knob_turns_the_brush_and_its_marker_follows) {
    palette_record* controls = brush_controls_in(3);
    ASSERT_NE(controls, nullptr);
    ShowWindow(controls->window);
    select_app_window(controls->window);
    for (int i = 0; i < 3; ++i) event_loop_pass();
    palette_object* knob = registered_object(1, 4);
    ASSERT_NE(knob, nullptr);
    ASSERT_TRUE(knob->flags & object_indicator);
    const Rect r = knob->rect;
    const int16_t cv = int16_t((r.top + r.bottom) / 2), ch = int16_t((r.left + r.right) / 2);
    test_support::play_script_text("base_angle_slider 45 degrees\n");
    const Fixed before = current_pen().base_angle;

    test_support::recorded_script script;
    ui_test::click(global(controls, Point{int16_t(r.top + 1), int16_t(r.left + 1)}));
    for (int i = 0; i < 5; ++i) event_loop_pass();
    EXPECT_EQ(Fixed(current_pen().base_angle), before);

    ui_test::press(global(controls, Point{cv, int16_t(r.right - 4)}));
    ui_test::release_after_polls(global(controls, Point{int16_t(r.top + 4), ch}), 3);
    for (int i = 0; i < 5; ++i) event_loop_pass();
    EXPECT_EQ(Fixed(current_pen().base_angle), 102944);  // a quarter turn, up
    EXPECT_NEAR(Fixed(current_method().base_angle_cos), 0, 1);
    EXPECT_EQ(*brush_slider_value(41), 102944);
    // The marker's centre: 11 pixels inside the knob's edge, straight above the centre.
    EXPECT_EQ((knob->rect3.left + knob->rect3.right) / 2, ch);
    EXPECT_EQ((knob->rect3.top + knob->rect3.bottom) / 2, cv - ((r.bottom - r.top) / 2 - 11));
    palette_object* text = registered_object(11, 7);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text->label + 1), text->label[0]), "90\xB0");
    for (const auto& rec : test_support::records_with_id(script.take(), 5)) EXPECT_NE(be::get16(&rec[2]), 28);

    // Drawn: the marker's dark dot on the light disc.
    redraw_palette_rect(controls, &controls->window->portRect);
    const Point dot{int16_t((knob->rect3.top + knob->rect3.bottom) / 2), ch};
    EXPECT_LT(ui_test::window_pixel(controls->window, dot) & 0xFF, 0x40);
    EXPECT_GT(ui_test::window_pixel(controls->window, Point{int16_t(cv + 9), ch}) & 0xFF, 0xC0);
}

// The build compiles the interface's icons file: each icon layer is the 'QVBI' of its number,
// named by the layer, its pixels those of the layer.
TEST_F(palette_interface, the_icons_file_becomes_the_drawer_icons) {
    UseResFile(startup().app_resource_file);
    const struct {
        int16_t id;
        const char* name;
    } icons[] = {{1, "Drawer Closed"}, {2, "Drawer Open"}};
    for (const auto& icon : icons) {
        Handle h = Get1Resource(four_cc("QVBI"), icon.id);
        ASSERT_NE(h, nullptr) << icon.id;
        Str255 name{};
        GetResInfo(h, nullptr, nullptr, name);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(name + 1), name[0]), icon.name);
        Rect bounds;
        quick_pic_bounds(h, &bounds);
        EXPECT_EQ(bounds, (Rect{0, 0, 16, 16}));
        // The toggles' frame is dark grey, their middles differ.
        EXPECT_EQ(quick_pic_pixels(h)[0] & 0xFFFFFF, 0x606060u);
        EXPECT_EQ(quick_pic_pixels(h)[16 * 4 + 4] & 0xFFFFFF, icon.id == 1 ? 0xD8D8D8u : 0xB0B0F0u);
        ReleaseResource(h);
    }
}

TEST_F(palette_interface, nothing_is_saved_with_the_main_window_minimised) {
    host::set_main_window_minimised(true);
    save_palette_locations();
    host::set_main_window_minimised(false);
    UseResFile(startup().main_data_file);
    EXPECT_EQ(Get1Resource(four_cc("PLOC"), 1026), nullptr);
}

}  // namespace

namespace {

// The palettes' menu bars head the menus that no item of the bar leads to.
TEST_F(palette_interface, the_palette_menu_bars_head_the_menus_the_bar_does_not_reach) {
    std::vector<int16_t> headed;
    for (palette_record* p : palette_list())
        for (palette_object* o : p->objects)
            if (o->kind == 26)
                for (int i = 0; i < o->heading_count; ++i) headed.push_back(o->headings[i]);
    for (int16_t menu : {133, 23, 24, 178, 17, 18, 19, 181, 20, 22, 25, 26, 27, 28, 29, 30, 31, 32, 134, 135}) {
        EXPECT_NE(std::find(headed.begin(), headed.end(), menu), headed.end()) << menu;
        EXPECT_NE(GetMHandle(menu), nullptr) << menu;
    }
}

}  // namespace

namespace {

bool rects_meet(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string object_name(const palette_object* o) {
    std::string name = "object " + std::to_string(o->number) + " (kind " + std::to_string(o->kind);
    if (o->label[0]) name += " \"" + std::string(reinterpret_cast<const char*>(o->label + 1), o->label[0]) + "\"";
    return name + ")";
}

// The objects a user presses or reads: not the frames, grooves, ridges, bars and flat colour
// that lie under them.
bool is_control(const palette_object* o) {
    switch (o->kind) {
    case 4: case 5: case 10: case 13: case 14: case 15: case 16: case 18: case 19: case 20: return false;
    default: return true;
    }
}

// In every state of every palette (its own objects shown with the state's), a menu strip
// meets no control, and a slider's label lies inside the palette and meets no other control.
TEST_F(palette_interface, menu_strips_and_slider_labels_leave_the_controls_clear) {
    std::vector<std::string> faults;
    for (palette_record* p : palette_list()) {
        ASSERT_NE(p->window, nullptr);
        SetPort(p->window);
        std::vector<palette_state*> states = p->states;
        if (states.empty()) states.push_back(nullptr);
        for (palette_state* state : states) {
            std::vector<palette_object*> shown = p->objects;
            if (state) shown.insert(shown.end(), state->objects.begin(), state->objects.end());
            const int16_t width = state && state->width ? state->width : p->width;
            const std::string where = "palette " + std::to_string(p->id) + " state " +
                                      std::to_string(state ? state->number : 0) + ": ";
            for (const palette_object* o : shown) {
                if (o->kind == 26) {
                    for (const palette_object* other : shown)
                        if (other != o && is_control(other) && rects_meet(o->extent, other->extent))
                            faults.push_back(where + "its menu strip " + slider_layout::show(o->extent) + " covers " +
                                             object_name(other) + " " + slider_layout::show(other->extent));
                }
                if (o->kind == 8 && o->slider && o->slider->has_label) {
                    const Rect label = slider_layout::marks_of(o->slider).label;
                    if (label.left < 0 || label.right > width)
                        faults.push_back(where + "the label of " + object_name(o) + " " + slider_layout::show(label) +
                                         " leaves the palette");
                    for (const palette_object* other : shown)
                        if (other != o && is_control(other) && rects_meet(label, other->rect))
                            faults.push_back(where + "the label of " + object_name(o) + " " + slider_layout::show(label) +
                                             " meets " + object_name(other) + " " + slider_layout::show(other->rect));
                }
            }
        }
    }
    std::string all;
    for (const std::string& f : faults) all += f + "\n";
    EXPECT_TRUE(faults.empty()) << all;
}

}  // namespace

namespace {

class palette_interface_missing : public startup_test::startup_fixture {};

// Without any packed palette the interface cannot be built: alert 288.
TEST_F(palette_interface_missing, no_packed_palettes_give_alert_288) {
    for (int16_t id = 1; id <= 7; ++id) remove_app_resource(four_cc("T3PA"), id);
    ASSERT_TRUE(start_program());
    bool told = false;
    for (const alert_record& a : alert_log()) told = told || (a.kind == alert_kind::message && a.number == 288);
    EXPECT_TRUE(told);
    EXPECT_TRUE(palette_list().empty());
}

}  // namespace

namespace {

// The rebuild's deletion over the palettes start-up built, a drawer open and its icons shown on
// the front buttons: every record, window and registry entry goes, each picture once.
TEST_F(palette_interface, every_built_palette_can_be_deleted_with_a_drawer_open) {
    open_drawer(2);
    palette_record* brushes = palette_table_entry(2);
    ASSERT_NE(brushes, nullptr);
    ASSERT_NE(brushes->drawer, nullptr);
    dispose_compiled_palettes();
    EXPECT_TRUE(palette_list().empty());
    for (int n = 1; n <= 7; ++n) EXPECT_EQ(palette_table_entry(n), nullptr) << n;
    EXPECT_EQ(registered_group(22), nullptr);
    EXPECT_EQ(registered_drawer(2), nullptr);
    EXPECT_EQ(registered_object(7, 6), nullptr);
}

}  // namespace

namespace {

// Where the palettes stand as a new start finds them: the program stopped (as a crash stops it,
// with the settings file as it is on disk) and started again.
class palette_places : public palette_interface {
protected:
    void restart(bool crashed) {
        const std::string settings = home_file("Tessaro Settings");
        std::vector<char> on_disk;
        if (crashed) {
            std::ifstream in(settings, std::ios::binary);
            on_disk.assign(std::istreambuf_iterator<char>(in), {});
        }
        startup_test::reset_all();
        ui_test::stop();
        if (crashed) {
            std::ofstream out(settings, std::ios::binary | std::ios::trunc);
            out.write(on_disk.data(), std::streamsize(on_disk.size()));
        }
        ASSERT_TRUE(ui_test::start(1024, 768));
        SetProgramFolders(dir.file("home"), app(), dir.file("cache"));
        ASSERT_TRUE(start_program());
    }
};

}  // namespace

// A palette moved by its title bar, and one hidden from the Window menu, are written at once:
// after a crash they stand as they were left.
TEST_F(palette_places, a_moved_and_a_hidden_palette_keep_their_places_after_a_crash) {
    palette_record* brushes = palette_table_entry(2);
    select_app_window(brushes->window);
    const Point before = content_top_left(brushes);
    const Point grab{int16_t(before.v - kFloatTitleHeight / 2), int16_t(before.h + 30)};
    ui_test::press(grab);
    ui_test::release_after_polls(Point{int16_t(grab.v + 150), int16_t(grab.h - 200)}, 3);
    for (int i = 0; i < 5; ++i) event_loop_pass();
    const Point moved = content_top_left(brushes);
    ASSERT_NE(moved.h, before.h);
    ASSERT_TRUE(ui_test::choose_menu(185, 11));  // palette 6 hidden
    for (int i = 0; i < 5; ++i) event_loop_pass();
    ASSERT_FALSE(peek(palette_table_entry(6)->window)->visible);

    restart(true);
    EXPECT_EQ(content_top_left(palette_table_entry(2)).h, moved.h);
    EXPECT_EQ(content_top_left(palette_table_entry(2)).v, moved.v);
    EXPECT_FALSE(peek(palette_table_entry(6)->window)->visible);
}

// The frame stack palette opens where it stood when it last closed, also after a restart.
TEST_F(palette_places, the_frame_stack_palette_opens_where_it_was_left) {
    ui_test::answer_file_dialog(home_file("Walk.frm"));
    ui_test::special_key(host::kQtKeyReturn);
    ASSERT_TRUE(new_frame_stack(8, 6, 72.0, 1, 1, 1, 0x00FF0000, 2));
    ASSERT_NE(frame_stack_palette_dialog(), nullptr);
    MoveWindow(frame_stack_palette_dialog(), 300, 420, false);
    current_picture->modified = 0;
    ASSERT_TRUE(close_document_window(false));
    save_palette_locations();

    restart(false);
    EXPECT_EQ(frame_stacks().palette_position.v, 420);
    EXPECT_EQ(frame_stacks().palette_position.h, 300);
    ui_test::answer_file_dialog(home_file("Run.frm"));
    ui_test::special_key(host::kQtKeyReturn);
    ASSERT_TRUE(new_frame_stack(8, 6, 72.0, 1, 1, 1, 0x00FF0000, 2));
    DialogPtr d = frame_stack_palette_dialog();
    ASSERT_NE(d, nullptr);
    SetPort(d);
    Point corner{d->portRect.top, d->portRect.left};
    LocalToGlobal(&corner);
    EXPECT_EQ(corner.v, 420);
    EXPECT_EQ(corner.h, 300);
    current_picture->modified = 0;
    close_document_window(false);
}

// The bar's Palettes menu offers each menu the palette strips head once, and not the pop-up
// menus of the palettes and dialogs; the objects palette's Looks and Sessions are not empty.
TEST_F(palette_interface, the_palettes_menu_lists_each_strip_menu_once) {
    host::menubar::rebuild();
    const std::vector<std::string> titles = host::menubar::palettes_menu_titles();
    ASSERT_FALSE(titles.empty());
    for (const std::string& t : titles)
        EXPECT_EQ(std::count(titles.begin(), titles.end(), t), 1) << t;
    for (const char* popup : {"Method", "Cover", "Categories", "Fonts"})
        EXPECT_EQ(std::count(titles.begin(), titles.end(), popup), 0) << popup;
    for (int16_t id : {27, 29}) {
        menus::MenuView view;
        ASSERT_TRUE(menus::view(id, &view));
        EXPECT_FALSE(view.items.empty()) << view.title;
    }
}

// The objects palette's menu strip opens the menu of each heading pressed, and the first item
// of each (Selection, Look, Portfolio and Session Controls) tears its page off.
TEST_F(palette_interface, the_objects_palette_menu_strip_opens_its_menus) {
    palette_record* objects = palette_table_entry(6);
    ASSERT_NE(objects, nullptr);
    palette_object* bar = nullptr;
    for (palette_object* o : objects->objects)
        if (o->kind == 26) bar = o;
    ASSERT_NE(bar, nullptr);
    for (int heading : {0, 1, 2, 3}) {
        SCOPED_TRACE(heading);
        select_app_window(objects->window);
        SetPort(objects->window);
        Point press{int16_t((bar->rect.top + bar->rect.bottom) / 2),
                    int16_t(bar->rect.left + bar->bar_offset + heading * bar->bar_pitch + bar->bar_pitch / 2)};
        Point below{bar->rect.bottom, int16_t(bar->rect.left + bar->bar_offset + heading * bar->bar_pitch)};
        LocalToGlobal(&press);
        LocalToGlobal(&below);
        const Rect menu = menus::screen_popup_rect(bar->headings[heading], below, 0);
        ASSERT_FALSE(EmptyRect(&menu));
        const Point first{int16_t(menu.top + 1 + kPopUpItemHeight / 2), int16_t(menu.left + 20)};
        int polls = 0;
        events::set_still_down_hook([&] {
            if (++polls == 3) ui_test::move(first);
            if (polls == 6) {
                events::set_still_down_hook(nullptr);
                ui_test::release(first);
            }
        });
        const size_t palettes = palette_list().size();
        ui_test::press(press);
        for (int i = 0; i < 5; ++i) event_loop_pass();
        events::set_still_down_hook(nullptr);
        EXPECT_EQ(palette_list().size(), palettes + 1);  // the drawer torn off
    }
}

// A palette's menu bar is browsed as a menu bar is: moving off the open menu onto the next
// heading closes it and opens that heading's menu, where the choice is made.
TEST_F(palette_interface, the_palette_menu_bar_opens_the_heading_the_mouse_moves_to) {
    palette_record* advanced = palette_table_entry(7);
    ASSERT_NE(advanced, nullptr);
    palette_object* bar = nullptr;
    for (palette_object* o : advanced->objects)
        if (o->kind == 26) bar = o;
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->headings[0], 30);  // Script, then Script List
    ASSERT_EQ(bar->headings[1], 31);
    select_app_window(advanced->window);
    auto heading_at = [&](int i) {
        SetPort(advanced->window);
        Point p{int16_t((bar->rect.top + bar->rect.bottom) / 2),
                int16_t(bar->rect.left + bar->bar_offset + i * bar->bar_pitch + bar->bar_pitch / 2)};
        LocalToGlobal(&p);
        return p;
    };
    const Point script_list = heading_at(1), script = heading_at(0);
    Point below{int16_t(bar->rect.bottom), int16_t(bar->rect.left + bar->bar_offset)};
    SetPort(advanced->window);
    LocalToGlobal(&below);
    const Rect menu = menus::screen_popup_rect(30, below, 0);
    const Point options{int16_t(menu.top + 1 + 2 * kPopUpItemHeight + kPopUpItemHeight / 2), int16_t(menu.left + 20)};
    int polls = 0;
    events::set_still_down_hook([&] {
        ++polls;
        if (polls == 3) ui_test::move(script);
        if (polls == 8) ui_test::move(options);
        if (polls == 12) {
            events::set_still_down_hook(nullptr);
            ui_test::release(options);
        }
    });
    std::string interval;
    dialogs::queue_modal_idle_action([&] {
        interval = dialogs::item_text(FrontWindow(), 5);
        ui_test::special_key(host::kQtKeyEscape);
    });
    ui_test::press(script_list);
    for (int i = 0; i < 5; ++i) event_loop_pass();
    events::set_still_down_hook(nullptr);
    EXPECT_EQ(interval, "10");  // Script > Script Options: the frame interval in tenths
}
