// The colour-set commands in the running program: the set built and changed by played records
// (which record themselves again), the key and the shift press that record, files a script
// names kept to the user's folder, posterizing with the set through menu 169, and the
// standard colour tables written as colour-set files by maintenance key K.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "colour/colour_editing.h"
#include "colour/colour_set.h"
#include "colour/colour_set_commands.h"
#include "colour/colour_set_window.h"
#include "colour/current_colors.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/menus/menus.h"
#include "shell/commands/key_commands.h"
#include "shell/commands/menu_enabling.h"
#include "shell/startup_fixture.h"
#include "shell/startup_painter.h"
#include "support/script_text.h"

namespace {

using namespace startup_test;

// These tests drive the running program with played scripts, key presses, clicks and menu choices,
// then check the shared colour set, the canvas, the alert log and the records captured meanwhile.
// That state belongs to the whole program, so a test begins a fresh set or loads a file, and
// clears the alert log before a step whose alerts matter. Keys and clicks need a few event-loop
// passes before their result is read, while scripts and menu commands are checked at once. Names
// are length-prefixed: byte 0 holds the count and the text follows.
std::string name_of(const color_set_entry& e) { return std::string(reinterpret_cast<const char*>(e.name + 1), e.name[0]); }

class colour_set_commands : public startup_fixture {
protected:
    // The alert log is cleared last, so alerts raised during start-up are not counted against a
    // test.
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
        install_window_procs();
        reset_colour_editing();
        alerts_reset();
    }
    static void passes(int n) {
        for (int i = 0; i < n; ++i) event_loop_pass();
    }
    // Plays the text and answers what it recorded again.
    static std::string played(const std::string& text) {
        // The recorder has to exist before the text is played, or the records would go by
        // uncaught.
        test_support::recorded_script rec;
        test_support::play_script_text(text);
        return test_support::print_script_records(rec.take());
    }
};

TEST_F(colour_set_commands, played_records_build_the_set_and_record_themselves) {
    const std::string script =
        "new_color_set \"Studio\"\n"
        "add_color red 10 green 20 blue 30 name \"Slate\"\n"
        "add_color red 200 green 0 blue 0 name \"\"\n"
        "color_set_square_store index 1 red 0 green 0 blue 255 name \"Deep\"\n"
        "color_set_square_store index 2 red 1 green 2 blue 3 name \"Third\"\n";
    // The comparison is of text, so the script must be spelled exactly as records are printed,
    // empty names included.
    EXPECT_EQ(played(script), script);
    const color_set_state& set = color_set();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(set.file_name + 1), set.file_name[0]), "Studio");
    // Indices count from 0. Index 1 overwrites the red entry, and index 2, equal to the count at
    // that moment, appends; two adds and two stores therefore leave three entries.
    ASSERT_EQ(set.entries.size(), 3u);
    // Red sits in the high byte: 10, 20, 30 become 0A, 14, 1E.
    EXPECT_EQ(set.entries[0].rgb, 0x0A141Eu);
    EXPECT_EQ(name_of(set.entries[0]), "Slate");
    EXPECT_EQ(set.entries[1].rgb, 0x0000FFu);
    EXPECT_EQ(name_of(set.entries[1]), "Deep");
    EXPECT_EQ(set.entries[2].rgb, 0x010203u);
    EXPECT_TRUE(set.changed);

    // put_color stores the colour being edited; the background colour is edited here.
    current_colors().current_background_color = 0x445566;
    played("get_color 1\nput_color 0\n");
    EXPECT_EQ(color_set().entries[0].rgb, 0x445566u);
    // Only the colour is replaced; the entry keeps its name.
    EXPECT_EQ(name_of(color_set().entries[0]), "Slate");

    // An entry past the end stops the playback with an alert and changes nothing.
    const std::vector<color_set_entry> before = color_set().entries;
    alerts_reset();
    // With three entries, index 3 would still append but 9 is refused. The add_color after it is
    // valid by itself, so an unchanged count shows that playback stopped.
    played("color_set_square_store index 9 red 1 green 1 blue 1 name \"\"\nadd_color red 5 green 5 blue 5 name \"\"\n");
    EXPECT_FALSE(alert_log().empty());
    ASSERT_EQ(color_set().entries.size(), before.size());
    EXPECT_EQ(color_set().entries[2].rgb, before[2].rgb);
}

TEST_F(colour_set_commands, the_key_and_a_shift_press_on_a_swatch_record) {
    played("new_color_set \"Keys\"\n");  // start-up loads the default set; begin empty
    ASSERT_TRUE(color_set().entries.empty());
    current_colors().current_color = 0x336699;
    // Created after new_color_set was played, so that record stays out of the comparison at the
    // end.
    test_support::recorded_script rec;
    ui_test::key('K', cmdKey | shiftKey);
    passes(3);
    ASSERT_EQ(color_set().entries.size(), 1u);
    // A shift press on the second swatch (past the end) appends the colour being edited.
    WindowPtr w = colour_set_window();
    ASSERT_TRUE(ui_test::choose_menu(185, colour_set_window_item));
    passes(3);
    current_colors().current_color = 0x00AA00;
    const Rect second = colour_set_swatch_rect(3);
    SetPort(w);
    // A Point takes the vertical coordinate first. LocalToGlobal converts from the current port,
    // hence the SetPort before it.
    Point at{int16_t(second.top + 3), int16_t(second.left + 3)};
    LocalToGlobal(&at);
    ui_test::click(at, shiftKey);
    passes(4);
    ASSERT_EQ(color_set().entries.size(), 2u);
    EXPECT_EQ(color_set().entries[1].rgb, 0x00AA00u);
    // The key records an add, but the swatch press records a store with its index, although it too
    // appended. 0x336699 prints as 51, 102, 153.
    EXPECT_EQ(test_support::print_script_records(rec.take()),
              "add_color red 51 green 102 blue 153 name \"\"\n"
              "color_set_square_store index 1 red 0 green 170 blue 0 name \"\"\n");
}

TEST_F(colour_set_commands, a_played_file_name_stays_in_the_users_folder) {
    std::vector<color_set_entry> entries(2);
    entries[0].rgb = 0x123456;
    entries[1].rgb = 0xFEDCBA;
    // The hex escape ends at W because that is no hex digit; a name starting with A to F would be
    // swallowed into the length byte.
    const unsigned char file[] = "\x05Warms";
    ASSERT_TRUE(write_color_set_file(file, startup().default_volume, entries));
    EXPECT_TRUE(std::filesystem::exists(home_file("Warms")));
    EXPECT_EQ(played("open_color_set \"Warms\"\n"), "open_color_set \"Warms\"\n");
    ASSERT_EQ(color_set().entries.size(), 2u);
    EXPECT_EQ(color_set().entries[1].rgb, 0xFEDCBAu);
    // These try a parent folder, an absolute path and a separator inside the name. A refused
    // command records nothing and leaves the two loaded entries in place.
    for (const char* bad : {"open_color_set \"../Warms\"\n", "open_color_set \"/tmp/Warms\"\n",
                            "new_color_set \"a/b\"\n"}) {
        alerts_reset();
        EXPECT_EQ(played(bad), "") << bad;
        EXPECT_FALSE(alert_log().empty()) << bad;
        EXPECT_EQ(color_set().entries.size(), 2u) << bad;
    }
}

TEST_F(colour_set_commands, posterize_with_a_black_and_white_set_takes_each_pixel_to_the_nearer) {
    picture* p = file_new();
    ASSERT_NE(p, nullptr);
    std::vector<uint32_t> row(size_t(p->width));
    // A grey ramp from 0 in the first column to 255 in the last; multiplying by 0x010101 copies
    // the level into all three channels. The width must be above 1.
    for (int x = 0; x < p->width; ++x) row[size_t(x)] = 0x010101u * uint32_t(x * 255 / (p->width - 1));
    for (int16_t y = 0; y < p->height; ++y) write_tile_row(&p->canvas, y, 0, p->width, row.data());
    painter at{p};
    const std::vector<uint32_t> before = at.canvas();

    // An empty set: an alert, nothing changed.
    played("new_color_set \"Empty\"\n");
    ASSERT_TRUE(color_set().entries.empty());
    alerts_reset();
    adjust_menus();
    // The item stays enabled for an empty set; it is the command itself that raises the alert.
    EXPECT_TRUE(menus::item_enabled(169, 11));
    do_menu_command(pack_menu_choice(169, 11), 0);
    EXPECT_FALSE(alert_log().empty());
    EXPECT_EQ(at.canvas(), before);

    played("new_color_set \"BW\"\nadd_color red 0 green 0 blue 0 name \"\"\nadd_color red 255 green 255 blue 255 name \"\"\n");
    test_support::recorded_script rec;
    do_menu_command(pack_menu_choice(169, 11), 0);
    EXPECT_EQ(test_support::print_script_records(rec.take()), "posterize_using_color_set\n");
    const std::vector<uint32_t> after = at.canvas();
    for (size_t i = 0; i < after.size(); ++i) {
        const uint32_t grey = before[i] & 0xFF;
        // Grey 127 is 127 from black and 128 from white in each channel, so it goes to black; 128
        // goes to white. No level is equally far from both, as 255 is odd.
        ASSERT_EQ(after[i] & 0xFFFFFF, grey < 128 ? 0x000000u : 0xFFFFFFu) << i;
        ASSERT_EQ(after[i] & 0xFF000000u, before[i] & 0xFF000000u) << i;
    }
    ASSERT_NE(newest_undo_record(p), nullptr);
    EXPECT_EQ(newest_undo_record(p)->command_id, posterize_using_color_set_id);
    // Undo must bring the ramp back exactly, since the played record below starts from it and has
    // to reach the same result.
    apply_undo(false);
    EXPECT_EQ(at.canvas(), before);
    // The played record does the same.
    played("posterize_using_color_set\n");
    EXPECT_EQ(at.canvas(), after);
}

TEST_F(colour_set_commands, maintenance_key_k_writes_the_standard_tables_as_colour_sets) {
    // The flag is set before the press, which uses shift without the command key.
    key_commands().maintenance_keys = 1;
    ui_test::key('K', shiftKey);
    passes(3);
    // The order matters: the checks after the loop read the set loaded last, the greys.
    for (const char* name : {"System Colours", "Grey Colours"}) {
        ASSERT_TRUE(std::filesystem::exists(home_file(name))) << name;
        Str255 file;
        file[0] = uint8_t(std::strlen(name));
        std::memcpy(file + 1, name, file[0]);
        alerts_reset();
        load_color_set_file(1, file, startup().default_volume);
        EXPECT_TRUE(alert_log().empty());
        // A missing file would load as an empty set without an alert, so the count is checked as
        // well as the log.
        ASSERT_EQ(color_set().entries.size(), 256u) << name;
    }
    // The greys run from black up; each entry is named by its colour.
    EXPECT_EQ(color_set().entries[0].rgb, 0x000000u);
    EXPECT_EQ(color_set().entries[255].rgb, 0xFFFFFFu);
    EXPECT_EQ(name_of(color_set().entries[128]), "#808080");
}

}  // namespace
