// The papers page of the art materials palette as the program builds it from its own
// resources: the paper's swatch, name and size read-outs, the scale slider and the inverted
// check box, and the paper drawer's library button and list pop-up, driven by presses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "materials/library_files.h"
#include "materials/library_openers.h"
#include "materials/paper_record.h"
#include "materials/paper_texture.h"
#include "palette/model/palette_records.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_tables.h"
#include "palette/runtime/palette_windows.h"
#include "picture/pixelops/quick_pic.h"
#include "platform/core/bytes.h"
#include "ui/dialog_popups.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "platform/testing/test_interface.h"
#include "platform/windows/windows.h"
#include "shell/startup/event_loop.h"
#include "shell/startup_fixture.h"
#include "support/script_text.h"
#include "palette_presses.h"

namespace {

constexpr int16_t papers_page = 2, drawer_button = 12, library_button = 23;

std::string p2s(ConstStr255Param p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

class paper_page : public startup_test::startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
        materials = palette_test::show_palette_page(3, papers_page);
        ASSERT_NE(materials, nullptr);
        ASSERT_NE(current_paper().grain, nullptr);  // the start-up paper
    }
    void TearDown() override {
        menus::set_popup_handler(nullptr);
        startup_fixture::TearDown();
    }
    static std::string label(int16_t text) {
        const palette_object* o = registered_object(11, text);
        return o ? p2s(o->label) : std::string("(none)");
    }
    // The grey the swatch shows at (row, column) of its rectangle, as the window has it.
    uint32_t swatch_pixel(int16_t row, int16_t column) {
        const palette_object* o = registered_object(7, 3);
        return ui_test::window_pixel(materials->window, Point{int16_t(o->rect.top + row), int16_t(o->rect.left + column)}) &
               0xFF;
    }
    static uint8_t grain_at(int16_t row, int16_t column) {
        uint8_t g = 0;
        read_grain_row(row, column, 1, &g);
        return g;
    }
    // A library file in the home folder holding the papers, each a ramp from its base value.
    void make_library(const char* file, std::initializer_list<std::pair<const char*, int>> papers) {
        Str255 name;
        c_to_pstring(file, name);
        ASSERT_TRUE(create_resource_library(name, kHomeVRefNum, four_cc("QVPP")));
        const int16_t ref = OpenRFPerm(name, kHomeVRefNum, fsRdWrPerm);
        ASSERT_GT(ref, 0);
        const int16_t saved = CurResFile();
        UseResFile(ref);
        int16_t id = 128;
        for (const auto& [paper, width] : papers) {
            std::vector<uint8_t> v(size_t(width) * 4);
            for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i * 7);
            Str255 pname;
            c_to_pstring(paper, pname);
            AddResource(make_paper_record(int16_t(width), 4, v.data()), four_cc("QVPG"), id++, pname);
        }
        CloseResFile(ref);
        UseResFile(saved);
    }
    palette_record* materials = nullptr;
};

// The page's read-outs name the paper and give its size; the swatch shows its grain.
TEST_F(paper_page, the_page_shows_the_paper_its_size_and_its_grain) {
    for (int16_t text : {68, 1, 2}) {
        const palette_object* o = registered_object(11, text);
        ASSERT_NE(o, nullptr) << text;
        EXPECT_EQ(o->palette, materials) << text;
    }
    const current_paper_state& paper = current_paper();
    EXPECT_EQ(label(68), p2s(paper.paper_name));
    EXPECT_EQ(label(1), "Height " + std::to_string(paper.height));
    EXPECT_EQ(label(2), "Width " + std::to_string(paper.width));
    ASSERT_NE(registered_object(7, 3), nullptr);
    redraw_palette_rect(materials, &materials->window->portRect);
    int differing = 0;
    for (int16_t row : {0, 5, 17, 30})
        for (int16_t column : {0, 3, 21, 40}) {
            EXPECT_EQ(swatch_pixel(row, column), grain_at(row, column)) << row << "," << column;
            differing += grain_at(row, column) != grain_at(0, 0);
        }
    EXPECT_GT(differing, 0);  // a grain, not a flat fill
    // The front slot shows the paper's icon whole.
    palette_record* p = nullptr;
    palette_state* s = nullptr;
    drawer_record* d = find_drawer(6, &p, &s);
    ASSERT_NE(d, nullptr);
    ASSERT_FALSE(d->items.empty());
    const palette_object* slot = d->items[0]->bound_button;
    ASSERT_NE(slot, nullptr);
    const uint32_t* icon = quick_pic_pixels(d->items[0]->picture);
    for (int16_t at : {1, 17, 28})
        EXPECT_EQ(ui_test::window_pixel(materials->window, Point{int16_t(slot->rect.top + at), int16_t(slot->rect.left + at)}) &
                      0xFFFFFF,
                  icon[at * 30 + at] & 0xFFFFFF)
            << at;
}

// The inverted box turns the grain over, the swatch shows it, and setting 4 is recorded with
// the box's state; a second press turns it back.
TEST_F(paper_page, the_inverted_box_inverts_the_grain_and_records_it) {
    palette_object* box = registered_object(23, 5);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->palette, materials);
    const uint8_t before = grain_at(3, 3);
    for (const uint8_t on : {1, 0}) {
        test_support::recorded_script script;
        palette_test::press(box);
        EXPECT_EQ(current_paper().inverted, on);
        if (on) EXPECT_NE(grain_at(3, 3), before);
        else EXPECT_EQ(grain_at(3, 3), before);
        redraw_palette_rect(materials, &materials->window->portRect);
        EXPECT_EQ(swatch_pixel(3, 3), grain_at(3, 3));
        const auto records = test_support::records_with_id(script.take(), 6);
        ASSERT_EQ(records.size(), 1u) << int(on);
        EXPECT_EQ(be::get16(&records[0][2]), 4);
        EXPECT_EQ(be::get16(&records[0][8]), on);
        EXPECT_EQ(box->checked, on);
    }
    // A played inversion checks the box and shows on the swatch.
    test_support::play_script_text("grain_inverted checked\n");
    EXPECT_EQ(box->checked, 1);
    EXPECT_NE(grain_at(3, 3), before);
    EXPECT_EQ(swatch_pixel(3, 3), grain_at(3, 3));
}

// A drag of the scale slider loads the paper again at the new scale: its size read-outs follow
// and setting 7 records the scale once, on release.
TEST_F(paper_page, the_scale_slider_reloads_the_paper_and_records_the_scale) {
    palette_object* o = registered_object(8, 1);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->slider, nullptr);
    EXPECT_EQ(o->palette, materials);
    EXPECT_EQ(o->slider->bound, &current_paper().scale);
    ASSERT_NE(o->slider->readout, nullptr);
    unsigned char shown[32]{};
    o->slider->readout(0x18000, shown);
    EXPECT_EQ(p2s(shown), "150%");
    const int16_t width = current_paper().width, height = current_paper().height;
    const Rect track = o->slider->track;
    const int16_t v = int16_t((track.top + track.bottom) / 2);
    const int16_t to = int16_t(track.left + (track.right - track.left) / 3);
    test_support::recorded_script script;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(materials->window);
    Point from{v, int16_t(track.left + 2)}, onto{v, to};
    LocalToGlobal(&from);
    LocalToGlobal(&onto);
    SetPort(saved);
    ui_test::press(from);
    ui_test::move(onto);
    ui_test::release(onto);
    for (int i = 0; i < 5; ++i) event_loop_pass();
    const Fixed scale = current_paper().scale;
    EXPECT_GT(scale, 0x10000);  // a third of 0.25 .. 4.0
    EXPECT_LT(scale, 0x30000);
    EXPECT_EQ(current_paper().width, int16_t(std::lround(width * (scale / 65536.0))));
    EXPECT_EQ(current_paper().height, int16_t(std::lround(height * (scale / 65536.0))));
    EXPECT_EQ(label(1), "Height " + std::to_string(current_paper().height));
    EXPECT_EQ(label(2), "Width " + std::to_string(current_paper().width));
    const auto records = test_support::records_with_id(script.take(), 5);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(be::get16(&records[0][2]), 7);
    EXPECT_EQ(Fixed(be::get32(&records[0][8])), scale);
}

// The open drawer carries push button 23, which opens another paper library into the drawer
// and records the choice, and pop-up 14, which lists the drawer's papers and chooses one.
TEST_F(paper_page, the_drawer_opens_a_paper_library_and_lists_its_papers) {
    ASSERT_NE(registries().two_state[drawer_button], nullptr);
    palette_test::press(registries().two_state[drawer_button]);
    make_library("Other.PAP", {{"Felt", 50}, {"Silk", 60}});
    palette_object* button = registries().push_buttons[library_button];
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->palette, materials);
    test_support::recorded_script opened;
    ui_test::answer_file_dialog(dir.file("home") + "/Other.PAP");
    palette_test::press(button);
    EXPECT_EQ(p2s(current_paper().library_name), "Other.PAP");
    // The open drawer shows the new library, whose first paper is now the paper.
    palette_record* p = nullptr;
    palette_state* s = nullptr;
    drawer_record* d = find_drawer(6, &p, &s);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->items.size(), 2u);
    EXPECT_EQ(p2s(d->items[0]->text), "Felt");
    EXPECT_EQ(p2s(current_paper().paper_name), "Felt");
    EXPECT_EQ(current_paper().width, 50);
    EXPECT_EQ(test_support::print_script_records(opened.take()), "texture \"Other.PAP\" \"Felt\"\n");

    palette_object* popup = registered_object(9, 14);
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(popup->menu_popup, nullptr);
    ASSERT_NE(popup->menu_popup->menu, nullptr);
    ASSERT_EQ(CountMItems(popup->menu_popup->menu), 2);
    Str255 second{};
    GetItem(popup->menu_popup->menu, 2, second);
    EXPECT_EQ(p2s(second), "Silk");
    menus::set_popup_handler([](int16_t id, Point, int16_t) { return pack_menu_choice(id, 2); });
    test_support::recorded_script script;
    palette_test::press(popup);
    EXPECT_EQ(p2s(current_paper().paper_name), "Silk");
    EXPECT_EQ(current_paper().width, 60);
    EXPECT_EQ(test_support::print_script_records(script.take()), "texture \"Other.PAP\" \"Silk\"\n");
    EXPECT_EQ(label(68), "Silk");
    EXPECT_EQ(label(2), "Width 60");
    // A played choice moves the front's highlight to the paper's slot.
    radio_group* front = registered_group(4);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->chosen_index, 1);
    test_support::play_script_text("texture \"Other.PAP\" \"Felt\"\n");
    EXPECT_EQ(p2s(current_paper().paper_name), "Felt");
    EXPECT_EQ(front->chosen_index, 0);
}

}  // namespace
