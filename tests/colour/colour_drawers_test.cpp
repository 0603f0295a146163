// The gradation and weave library drawers of the art materials palette, driven by presses:
// the front shows the library's items, a press chooses one and records what a replay needs,
// the drawer's pop-up chooses by name and its library button opens another library into it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "colour/colour_libraries.h"
#include "colour/gradation.h"
#include "colour/gradation_library.h"
#include "colour/weave.h"
#include "colour/weave_library.h"
#include "materials/library_files.h"
#include "palette/palette_presses.h"
#include "palette/runtime/palette_drawers.h"
#include "picture/pixelops/quick_pic.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "ui/dialog_popups.h"
#include "shell/startup_fixture.h"
#include "support/script_text.h"

namespace {

using namespace startup_test;

constexpr Fixed kOne = 0x10000;

std::string p2s(ConstStr255Param p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

void name_of(unsigned char* to, const char* name) {
    to[0] = uint8_t(std::strlen(name));
    std::memcpy(to + 1, name, to[0]);
}

gradation_record ramp(const char* name, uint32_t from, uint32_t to) {
    gradation_record r;
    r.stops = {{0, from}, {kOne, to}};
    name_of(r.name, name);
    return r;
}

weave_draft woven(const char* name, const char* colours) {
    weave_draft d;
    std::string why;
    EXPECT_TRUE(expand_weave_draft(std::string("threading 1 2; treadling 1 2; tieup 1/2; colours ") + colours, &d, &why))
        << why;
    name_of(d.name, name);
    return d;
}

// What differs between the two drawers: where they stand, their numbers, and how an item is
// made, stored and read back.
struct drawer_case {
    const char* kind;
    int16_t page, drawer, open_button, popup, library_button, front_group, library_kind;
    OSType file_type, item_type;
    std::function<std::vector<uint8_t>(const char* name, int which)> item;  // stored bytes
    std::function<bool(const char* name, int which)> store;                 // into the current library
    std::function<std::vector<uint8_t>()> current;                          // the current item's bytes
    const char* body_keyword;
    const char* name_keyword;
};

const uint32_t first_colours[] = {0x102030, 0xC08040, 0x00FF00};
const uint32_t second_colours[] = {0xF0E0D0, 0x203040, 0xFF00FF};
const char* weave_colours[] = {"#102030 #F0E0D0", "#C08040 #203040", "#00FF00 #FF00FF"};

std::vector<drawer_case> cases() {
    return {
        {"gradations", 3, gradation_drawer, 34, 15, 42, 28, 7, four_cc("QVGZ"), gradation_item_type,
         [](const char* n, int w) { return gradation_bytes(ramp(n, first_colours[w], second_colours[w])); },
         [](const char* n, int w) { return store_library_gradation(ramp(n, first_colours[w], second_colours[w])); },
         [] { return gradation_bytes(gradation().record); }, "gradation_body", "gradation"},
        {"weaves", 5, weave_drawer, 36, 18, 38, 43, 8, four_cc("QVWZ"), weave_item_type,
         [](const char* n, int w) { return weave_bytes(woven(n, weave_colours[w])); },
         [](const char* n, int w) { return store_library_weave(woven(n, weave_colours[w])); },
         [] { return weave_bytes(weave().draft); }, "weave_body", "weaving"},
    };
}

class colour_drawers : public startup_test::startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
        alerts_reset();
    }
    void TearDown() override {
        menus::set_popup_handler(nullptr);
        startup_fixture::TearDown();
    }
    static drawer_record* drawer_of(const drawer_case& c) {
        palette_record* p = nullptr;
        palette_state* s = nullptr;
        return find_drawer(c.drawer, &p, &s);
    }
    // A library file in the home folder holding the items, in order.
    void make_library(const drawer_case& c, const char* file, std::initializer_list<const char*> names) {
        Str255 n;
        c_to_pstring(file, n);
        ASSERT_TRUE(create_resource_library(n, kHomeVRefNum, c.file_type));
        const int16_t ref = OpenRFPerm(n, kHomeVRefNum, fsRdWrPerm);
        ASSERT_GT(ref, 0);
        const int16_t saved = CurResFile();
        UseResFile(ref);
        int which = 0;
        for (const char* name : names) {
            const std::vector<uint8_t> bytes = c.item(name, which++);
            Handle h = NewHandle(Size(bytes.size()));
            std::memcpy(*h, bytes.data(), bytes.size());
            Str255 item;
            c_to_pstring(name, item);
            AddResource(h, c.item_type, int16_t(200 + which), item);
            WriteResource(h);
        }
        CloseResFile(ref);
        UseResFile(saved);
    }
};

// The front shows the stored items with their icons; a press on one makes it current, lights
// its button and records its body and its name, which a program without the library plays to
// the same item.
TEST_F(colour_drawers, a_front_press_chooses_the_item_and_its_recording_replays_without_the_library) {
    for (const drawer_case& c : cases()) {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(c.store("Dawn", 0));
        ASSERT_TRUE(c.store("Dusk", 1));
        ASSERT_NE(palette_test::show_palette_page(3, c.page), nullptr);
        drawer_record* d = drawer_of(c);
        ASSERT_NE(d, nullptr);
        drawer_item* dusk = palette_test::drawer_item_named(c.drawer, "Dusk");
        ASSERT_NE(dusk, nullptr);
        ASSERT_TRUE(dusk->bound());
        ASSERT_NE(dusk->bound_button, nullptr);
        // Its icon is the item itself, not a blank: the two items' icons differ.
        drawer_item* dawn = palette_test::drawer_item_named(c.drawer, "Dawn");
        ASSERT_TRUE(dawn && dawn->picture && dusk->picture);
        EXPECT_NE(std::memcmp(quick_pic_pixels(dawn->picture), quick_pic_pixels(dusk->picture),
                              size_t(30) * 30 * 4),
                  0);

        test_support::recorded_script rec;
        palette_test::press(dusk->bound_button);
        EXPECT_EQ(c.current(), c.item("Dusk", 1));
        EXPECT_TRUE(dusk->bound_button->highlighted);
        const test_support::script_bytes recorded = rec.take();
        const std::string text = test_support::print_script_records(recorded);
        EXPECT_EQ(text.rfind(std::string(c.body_keyword) + " \"Dusk\"", 0), 0u) << text;
        EXPECT_NE(text.find(std::string(c.name_keyword) + " \"Dusk\"\n"), std::string::npos) << text;
        EXPECT_TRUE(alert_log().empty());

        // A press on the other front button moves the choice and the light.
        palette_test::press(dawn->bound_button);
        EXPECT_EQ(c.current(), c.item("Dawn", 0));
        EXPECT_FALSE(dusk->bound_button->highlighted);

        reset_all();
        SetProgramFolders(dir.file(std::string("fresh-") + c.kind), app(), dir.file("cache"));
        ASSERT_TRUE(start_program());
        alerts_reset();
        test_support::play_script_bytes(recorded);
        EXPECT_TRUE(alert_log().empty());
        EXPECT_EQ(c.current(), c.item("Dusk", 1));
        reset_all();
        SetProgramFolders(dir.file("home"), app(), dir.file("cache"));
        ASSERT_TRUE(start_program());
    }
}

// The open drawer's library button asks for a library of its kind and the drawer shows that
// library's items; its pop-up lists them and chooses one by name, which lights its front
// button; a played choice moves the light too.
TEST_F(colour_drawers, the_library_button_opens_another_library_and_the_pop_up_chooses_from_it) {
    for (const drawer_case& c : cases()) {
        SCOPED_TRACE(c.kind);
        ASSERT_NE(palette_test::show_palette_page(3, c.page), nullptr);
        ASSERT_NE(registries().two_state[c.open_button], nullptr);
        palette_test::press(registries().two_state[c.open_button]);
        const std::string file = std::string("Other-") + c.kind;
        make_library(c, file.c_str(), {"Moss", "Slate", "Rust"});
        palette_object* button = registries().push_buttons[c.library_button];
        ASSERT_NE(button, nullptr);
        ui_test::answer_file_dialog(dir.file("home") + "/" + file);
        palette_test::press(button);
        drawer_record* d = drawer_of(c);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->items.size(), 3u);
        EXPECT_EQ(p2s(d->items[0]->text), "Moss");
        EXPECT_EQ(p2s(d->items[2]->text), "Rust");

        palette_object* popup = registered_object(9, c.popup);
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(popup->menu_popup && popup->menu_popup->menu);
        ASSERT_EQ(CountMItems(popup->menu_popup->menu), 3);
        menus::set_popup_handler([](int16_t id, Point, int16_t) { return pack_menu_choice(id, 3); });
        test_support::recorded_script rec;
        palette_test::press(popup);
        EXPECT_EQ(c.current(), c.item("Rust", 2));
        EXPECT_NE(test_support::print_script_records(rec.take()).find(std::string(c.name_keyword) + " \"Rust\"\n"),
                  std::string::npos);
        radio_group* front = registered_group(c.front_group);
        ASSERT_NE(front, nullptr);
        EXPECT_EQ(front->chosen_index, 2);
        test_support::play_script_text(std::string(c.name_keyword) + " \"Moss\"\n");
        EXPECT_EQ(c.current(), c.item("Moss", 0));
        EXPECT_EQ(front->chosen_index, 0);
        EXPECT_TRUE(alert_log().empty());
    }
}

// A damaged item still has a place in the drawer; choosing it says so and keeps the current
// item.
TEST_F(colour_drawers, a_damaged_item_shows_and_choosing_it_alerts_and_keeps_the_current_one) {
    for (const drawer_case& c : cases()) {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(c.store("Sound", 0));
        {
            saved_res_file keep;
            const int16_t file = c.drawer == gradation_drawer ? colour_libraries().gradation_library
                                                              : colour_libraries().weave_library;
            UseResFile(file);
            Handle h = NewHandle(6);
            std::memset(*h, 0xFF, 6);
            Str255 n;
            c_to_pstring("Torn", n);
            AddResource(h, c.item_type, Unique1ID(c.item_type), n);
            WriteResource(h);
            UpdateResFile(file);
        }
        ASSERT_NE(palette_test::show_palette_page(3, c.page), nullptr);
        open_drawer(c.drawer);
        drawer_record* d = drawer_of(c);
        ASSERT_NE(d, nullptr);
        drawer_item* sound = palette_test::drawer_item_named(c.drawer, "Sound");
        drawer_item* torn = palette_test::drawer_item_named(c.drawer, "Torn");
        ASSERT_TRUE(sound && torn && torn->bound() && torn->bound_button);
        palette_test::press(sound->bound_button);
        const std::vector<uint8_t> before = c.current();
        alerts_reset();
        palette_test::press(torn->bound_button);
        EXPECT_EQ(alert_log().size(), 1u);
        EXPECT_EQ(c.current(), before);
    }
}

}  // namespace
