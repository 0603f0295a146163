// Gradations in the running program: the library in the main support file stores and reloads
// a gradation byte for byte and refuses damaged items, the gradation page chooses them and
// records what a replay needs, capture from a selection, the editor dialog, and Effects > Fill
// with the gradation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_libraries.h"
#include "colour/current_colors.h"
#include "colour/fill_kernels.h"
#include "colour/gradation.h"
#include "colour/gradation_editor.h"
#include "colour/gradation_library.h"
#include "colour/paint_bucket.h"
#include "materials/library_files.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_popups.h"
#include "palette/runtime/palette_tables.h"
#include "picture/pixelops/quick_pic.h"
#include "platform/core/memory.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "shell/commands/menu_enabling.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_popups.h"
#include "shell/startup_fixture.h"
#include "shell/startup_painter.h"
#include "support/script_text.h"
#include "support/selection_builders.h"
#include "palette/palette_presses.h"

namespace {

using namespace startup_test;
using test_support::script_bytes;

// Drives gradations through the started program: storing and choosing them, capturing one from a
// selection, editing one and filling with it. gradation() holds the current record and the ramp
// computed from it, and most checks compare gradation_bytes, the stored form, which covers kind,
// angle and stops together. The name is not in those bytes and travels beside them. Actions for a
// modal dialog are queued before the call that opens it, since that call does not return until the
// dialog closes. A restart is reset_all, then SetProgramFolders, then start_program, and the
// folder given decides which library is found.
constexpr Fixed kOne = 0x10000;

// Builds a record with a Pascal name: the length in byte 0, the characters after it and no closing
// zero. The angle keeps the record's default. The length is not checked, so the name must fit the
// record's field.
gradation_record named(const char* name, std::vector<gradation_stop> stops, uint16_t kind = gradation_linear) {
    gradation_record r;
    r.kind = kind;
    r.stops = std::move(stops);
    r.name[0] = uint8_t(std::strlen(name));
    std::memcpy(r.name + 1, name, r.name[0]);
    return r;
}

// Holds a C string as a Pascal string for the library calls. The pointer it converts to lies
// inside the object, so callers keep a named local alive for as long as the pointer is used.
struct pname {
    Str255 text{};
    explicit pname(const char* s) {
        text[0] = uint8_t(std::strlen(s));
        std::memcpy(text + 1, s, text[0]);
    }
    operator const unsigned char*() const { return text; }
};

void click_item(int16_t item, uint16_t modifiers = 0) {
    DialogPtr d = FrontWindow();
    // LocalToGlobal converts by the current port, so the dialog must be made current before its
    // item's corner is turned into a screen point.
    SetPort(d);
    const Rect box = dialog_item_box(d, item);
    // Five pixels in from the top left corner, so that the click lands inside the item and not on
    // its edge.
    Point at{int16_t(box.top + 5), int16_t(box.left + 5)};
    LocalToGlobal(&at);
    ui_test::click(at, modifiers);
}

class gradation_library : public startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
        install_window_procs();
        // The tests read and write through this file reference, so the library has to be open
        // before they go on.
        ASSERT_GT(colour_libraries().gradation_library, 0);
        // Clears alerts raised during the start, so that a test counts only its own.
        alerts_reset();
    }
    // The raw bytes of the library's gradation of that name, as the file holds them.
    static std::vector<uint8_t> stored_bytes(const char* name) {
        int16_t id = 0;
        const pname n(name);
        Handle h = read_library_item(colour_libraries().gradation_library, gradation_item_type, n, &id);
        // A missing name gives an empty vector. No stored gradation can equal it, because the
        // header alone takes 12 bytes.
        if (!h) return {};
        std::vector<uint8_t> out(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + GetHandleSize(h));
        DisposeHandle(h);
        return out;
    }
    // Adds raw bytes as a gradation to the library file.
    static void add_raw(const char* name, const std::vector<uint8_t>& bytes) {
        saved_res_file keep;
        // AddResource adds to the current resource file, so the library is made current first.
        // Going straight to the resource calls lets a test plant bytes that
        // store_library_gradation would never be given.
        UseResFile(colour_libraries().gradation_library);
        Handle h = NewHandle(Size(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        const pname n(name);
        // After this the handle belongs to the resource file, so it is not disposed of here.
        AddResource(h, gradation_item_type, Unique1ID(gradation_item_type), n);
        ASSERT_EQ(ResError(), noErr);
        WriteResource(h);
        // Writes the changed resource map out to the file as well as the data.
        UpdateResFile(colour_libraries().gradation_library);
    }
};

TEST_F(gradation_library, a_stored_gradation_reloads_byte_for_byte_after_a_restart) {
    const gradation_record r = named("Dusk", {{0, 0x102040}, {kOne / 3, 0xFF8000}, {kOne, 0x000010}}, gradation_radial);
    ASSERT_TRUE(store_library_gradation(r));
    EXPECT_EQ(stored_bytes("Dusk"), gradation_bytes(r));
    // The file on disk: a new start finds it.
    reset_all();
    // The same home folder as before, so this start opens the library file written above.
    SetProgramFolders(dir.file("home"), app(), dir.file("cache"));
    ASSERT_TRUE(start_program());
    EXPECT_EQ(stored_bytes("Dusk"), gradation_bytes(r));
    const pname n("Dusk");
    ASSERT_TRUE(load_library_gradation(n));
    // Loading from the library also makes the gradation current and ends the two-colour state.
    EXPECT_FALSE(gradation().two_colour);
    EXPECT_EQ(gradation_bytes(gradation().record), gradation_bytes(r));
    // Storing again under the name replaces it.
    const gradation_record again = named("Dusk", {{0, 0x111111}, {kOne, 0x222222}});
    // Two stops now replace three, so the stored item must shrink from 36 bytes to 28 and not
    // merely be overwritten at its start.
    ASSERT_TRUE(store_library_gradation(again));
    EXPECT_EQ(stored_bytes("Dusk"), gradation_bytes(again));
    std::vector<std::string> names = gradation_library_names();
    // Names are not unique by themselves in a resource file, so the count shows that the old item
    // went away.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Dusk"), 1);
}

TEST_F(gradation_library, a_damaged_gradation_gets_an_alert_and_loads_nothing) {
    // A 12-byte header with the stop count at offset 4, then 8 bytes for each stop, its position
    // first. The two positions are therefore at offsets 12 and 20, and the whole is 28 bytes.
    const std::vector<uint8_t> good = gradation_bytes(named("", {{0, 0x000000}, {kOne, 0xFFFFFF}}));
    // Works on a copy of good, so each case carries just one kind of damage.
    auto with16 = [&](size_t at, uint16_t v) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + at, &v, 2);
        return b;
    };
    auto with32 = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    // A count of 40 would need 12 + 40 * 8 = 332 bytes where there are 28. The two bad positions
    // are 2.0 and -1.0, outside 0 to 1. The short item ends within the header.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"Count past the data", with16(4, 40)},
        {"Stop out of range", with32(20, uint32_t(2 * kOne))},
        {"Negative stop", with32(12, uint32_t(-kOne))},
        {"Short", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
    };
    // A known gradation is made current first, so that a refused choice can be seen to leave it
    // alone.
    const gradation_record before = named("Kept", {{0, 0x00AA00}, {kOne, 0xAA0000}});
    ASSERT_TRUE(set_current_gradation(before));
    for (const auto& c : cases) add_raw(c.name, c.bytes);
    for (const auto& c : cases) {
        alerts_reset();
        // A new recording for each case: a refused choice must write no record, or a replay would
        // ask for the damaged item again.
        test_support::recorded_script rec;
        const pname n(c.name);
        EXPECT_FALSE(choose_library_gradation(n)) << c.name;
        ASSERT_EQ(alert_log().size(), 1u) << c.name;
        EXPECT_EQ(gradation_bytes(gradation().record), gradation_bytes(before)) << c.name;
        EXPECT_EQ(test_support::print_script_records(rec.take()), "") << c.name;
    }
}

TEST_F(gradation_library, the_page_chooses_from_the_library_and_a_replay_without_it_gets_the_same) {
    const gradation_record r = named("Sea", {{0, 0x003366}, {kOne, 0x66CCFF}}, gradation_circular);
    ASSERT_TRUE(store_library_gradation(r));
    // The page's drawer shows the library; a press on its button records the body and the name.
    ASSERT_NE(palette_test::show_palette_page(3, 3), nullptr);
    // The drawer builds its buttons from the library, so the gradation has to be stored before the
    // page is shown.
    const drawer_item* item = palette_test::drawer_item_named(gradation_drawer, "Sea");
    ASSERT_TRUE(item && item->bound_button);
    palette_object* sea = item->bound_button;
    test_support::recorded_script rec;
    palette_test::press(sea);
    EXPECT_EQ(gradation_bytes(gradation().record), gradation_bytes(r));
    // The kind from its radio group.
    binding_tables().group_change[1](gradation_spiral);
    const script_bytes recorded = rec.take();
    const std::string text = test_support::print_script_records(recorded);
    // The body comes first and the name after it, so a replay has the gradation in hand before the
    // name is looked up. Its size is the 12-byte header and two stops of 8.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "gradation_body \"Sea\" size 28\n");
    EXPECT_NE(text.find("gradation \"Sea\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("gradation_options kind 3 angle    0.00000\n"), std::string::npos) << text;

    // A program without the gradation in its library plays the recording to the same one.
    reset_all();
    // A different home folder, so the library written above is not the one this start opens.
    SetProgramFolders(dir.file("fresh"), app(), dir.file("cache"));
    ASSERT_TRUE(start_program());
    EXPECT_TRUE(gradation_library_names().empty() ||
                std::find(gradation_library_names().begin(), gradation_library_names().end(), "Sea") ==
                    gradation_library_names().end());
    alerts_reset();
    test_support::play_script_bytes(recorded);
    EXPECT_TRUE(alert_log().empty());
    // The recording changes the kind after choosing the gradation, so the result is the stored one
    // with spiral in place of circular.
    gradation_record want = r;
    want.kind = gradation_spiral;
    EXPECT_EQ(gradation_bytes(gradation().record), gradation_bytes(want));
    // A name the library does not hold, with no body before it, stops with an alert.
    alerts_reset();
    test_support::play_script_text("gradation \"Nowhere\"\n");
    EXPECT_EQ(alert_log().size(), 1u);
}

TEST_F(gradation_library, capture_from_a_selection_of_a_horizontal_ramp_gives_that_ramp) {
    picture* p = file_new();
    ASSERT_NE(p, nullptr);
    std::vector<uint32_t> row(size_t(p->width), 0x123456);
    // Red and blue climb together by 2 a column, from 0 at column 20 to 254 at column 147, while
    // green stays at 0x40.
    for (int x = 20; x < 20 + 128; ++x) row[size_t(x)] = 0x010001u * uint32_t((x - 20) * 2) + 0x004000;
    for (int16_t y = 0; y < p->height; ++y) write_tile_row(&p->canvas, y, 0, p->width, row.data());
    // The enabled state is worked out here, so it must run again after the selection changes.
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(19, 1));  // no selection
    // Columns 20 to 147, exactly the 128 columns of the ramp, so no plain pixel gets into the
    // capture.
    test_support::select_rect(p, Rect{10, 20, 60, 148});
    adjust_menus();
    ASSERT_TRUE(menus::item_enabled(19, 1));
    test_support::recorded_script rec;
    do_menu_command(pack_menu_choice(19, 1), 0);
    EXPECT_EQ(test_support::print_script_records(rec.take()), "capture_gradation\n");
    const auto& ramp = gradation().gradation_ramp;
    for (int x = 0; x < 128; ++x) {
        // Spreads 128 columns over entries 0 to 4096: column 0 reads entry 0, column 64 entry 2064
        // and column 127 entry 4096. One step a channel is allowed for rounding.
        const uint32_t got = ramp[size_t(x * 4096 / 127)], want = row[size_t(20 + x)];
        for (int s = 0; s <= 16; s += 8)
            ASSERT_LE(std::abs(int((got >> s) & 0xFF) - int((want >> s) & 0xFF)), 1) << x << std::hex << " " << got;
    }
    // The played record captures from the selection as the command did.
    use_two_colour_gradation();
    test_support::play_script_text("capture_gradation\n");
    EXPECT_FALSE(gradation().two_colour);
    // The first selected column becomes the start of the ramp, here exactly.
    EXPECT_EQ(gradation().gradation_ramp[0], row[20]);
}

TEST_F(gradation_library, the_editor_adds_colours_and_moves_stops_and_ok_makes_it_current) {
    current_colors().current_color = 0x000000;
    current_colors().current_background_color = 0xFFFFFF;
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(19, 3));
    // A press in the middle of the strip adds a stop there; Colour makes it red; the kind,
    // the angle and the name follow.
    dialogs::queue_modal_idle_action([] {
        DialogPtr d = FrontWindow();
        SetPort(d);
        const Rect strip = dialog_item_box(d, 4);
        Point at{int16_t(strip.top + 8), int16_t((strip.left + strip.right) / 2)};
        LocalToGlobal(&at);
        ui_test::click(at);
    });
    dialogs::queue_modal_idle_action([] {
        // The answer is set before the click, because the click on Colour is what brings up the
        // picker.
        ui_test::answer_colour_picker(true, RGBColor{0xFFFF, 0, 0});
        click_item(5);
    });
    dialogs::queue_modal_idle_action([] { click_item(8); });  // radial
    dialogs::queue_modal_idle_action([] {
        // Selects the whole text, so that typing replaces the old angle and does not add to it.
        SelIText(FrontWindow(), 12, 0, 32767);
        ui_test::type("90");
    });
    dialogs::queue_modal_idle_action([] {
        SelIText(FrontWindow(), 14, 0, 32767);
        ui_test::type("Flag");
    });
    // Store in Library asks the name, offering the one typed.
    dialogs::queue_modal_idle_action([] { click_item(15); });
    // This Return answers the name dialog opened by the click on item 15. The next one closes the
    // editor itself with OK, so the order of the queue matters.
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    test_support::recorded_script rec;
    ui_test::key('B', cmdKey | shiftKey);
    // The key is handled by the event loop, so the editor opens and uses up the queued actions
    // during these passes.
    for (int i = 0; i < 3; ++i) event_loop_pass();
    const gradation_state& g = gradation();
    ASSERT_FALSE(g.two_colour);
    // The two ends and the stop added by the press.
    ASSERT_EQ(g.record.stops.size(), 3u);
    // The press falls on a whole pixel of the strip, so the position can miss the exact middle.
    // 400 is about 0.6 per cent of the full range.
    EXPECT_NEAR(g.record.stops[1].position, kOne / 2, 400);
    EXPECT_EQ(g.record.stops[1].rgb, 0xFF0000u);
    EXPECT_EQ(g.record.kind, gradation_radial);
    // The typed 90 degrees are held as radians in 16.16 fixed point: 1.5708 * 65536 is about
    // 102944.
    EXPECT_NEAR(g.record.angle, 102944, 2);  // pi / 2
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g.record.name + 1), g.record.name[0]), "Flag");
    const std::string text = test_support::print_script_records(rec.take());
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "gradation_body \"Flag\" size 36\n");
    EXPECT_EQ(stored_bytes("Flag"), gradation_bytes(g.record));

    // Cancel leaves it.
    const std::vector<uint8_t> before = gradation_bytes(g.record);
    // The edit is made before Escape, so there is a change for the cancel to throw away.
    dialogs::queue_modal_idle_action([] { click_item(6); });  // delete a stop
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyEscape); });
    do_menu_command(pack_menu_choice(19, 3), 0);
    EXPECT_EQ(gradation_bytes(gradation().record), before);
}

TEST_F(gradation_library, the_page_shows_the_ramp_again_when_its_tab_is_chosen) {
    palette_object* o = registered_object(1, 3);
    ASSERT_TRUE(o && o->pictures[0]);
    current_colors().current_color = 0x000000;
    current_colors().current_background_color = 0xFFFFFF;
    use_two_colour_gradation();
    // EmptyHandle frees the block but keeps the handle, whose master pointer becomes null. The
    // check for null below therefore tells whether the picture was made again.
    EmptyHandle(o->pictures[0]);  // purged while the page was hidden
    ASSERT_NE(binding_tables().group_change[3], nullptr);
    binding_tables().group_change[3](2);  // the gradations tab
    ASSERT_NE(*o->pictures[0], nullptr);
    Rect b;
    quick_pic_bounds(o->pictures[0], &b);
    const uint32_t* px = quick_pic_pixels(o->pictures[0]);
    const int columns = b.right - b.left, y = (b.bottom - b.top) / 2;
    // Reads two pixels in from each edge on the middle row. The ramp is grey, so the low byte
    // alone shows how light it is.
    EXPECT_LT(px[y * columns + 2] & 0xFF, 0x10u);           // the dark end
    EXPECT_GT(px[y * columns + columns - 3] & 0xFF, 0xF0u);  // the light end
}

// The same when the page comes back as its drawer closes.
TEST_F(gradation_library, the_page_shows_the_ramp_again_when_its_drawer_closes) {
    ASSERT_NE(palette_test::show_palette_page(3, 3), nullptr);
    palette_object* o = registered_object(1, 3);
    palette_object* open_button = registries().two_state[34];
    ASSERT_TRUE(o && o->pictures[0] && open_button);
    current_colors().current_color = 0x000000;
    current_colors().current_background_color = 0xFFFFFF;
    use_two_colour_gradation();
    // The first press opens the drawer over the page and the second closes it. The picture is
    // emptied between them, so only the closing can bring it back.
    palette_test::press(open_button);
    EmptyHandle(o->pictures[0]);  // purged while the drawer was shown
    palette_test::press(open_button);
    ASSERT_NE(*o->pictures[0], nullptr);
    Rect b;
    quick_pic_bounds(o->pictures[0], &b);
    const uint32_t* px = quick_pic_pixels(o->pictures[0]);
    const int columns = b.right - b.left, y = (b.bottom - b.top) / 2;
    EXPECT_LT(px[y * columns + 2] & 0xFF, 0x10u);
    EXPECT_GT(px[y * columns + columns - 3] & 0xFF, 0xF0u);
}

// The colour dialogs hand the menus back when they close, cancelled or not.
TEST_F(gradation_library, the_colour_dialogs_give_the_menus_back_when_they_close) {
    const struct {
        const char* name;
        void (*open)();
    } dialogs_shown[] = {
        {"gradation editor", [] { binding_tables().push_button_action[22](); }},
        {"weave draft", [] { binding_tables().push_button_action[36](); }},
        {"paint bucket options", paint_bucket_options_dialog},
    };
    adjust_menus();
    ASSERT_TRUE(menus::item_enabled(19, 3));
    for (const auto& d : dialogs_shown) {
        for (const int key : {host::kQtKeyEscape, host::kQtKeyReturn}) {
            dialogs::queue_modal_idle_action([key] { ui_test::special_key(key); });
            d.open();
            // Checked without calling adjust_menus first: closing the dialog has to restore the
            // menus by itself.
            EXPECT_TRUE(menus::item_enabled(19, 3)) << d.name << " " << key;
        }
    }
}

TEST_F(gradation_library, effects_fill_with_the_two_colour_gradation_ends_on_the_background_colour) {
    picture* p = file_new();
    ASSERT_NE(p, nullptr);
    current_colors().current_color = 0xFFFFFF;  // every channel falls to the background's
    current_colors().current_background_color = 0x000000;
    take_current_colors();
    use_two_colour_gradation();
    // Chooses gradation as the source, and the Return queued next accepts the dialog.
    dialogs::queue_modal_idle_action([] { click_item(4); });  // gradation
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    do_menu_command(pack_menu_choice(167, 6), 0);
    const std::vector<uint32_t> v = painter{p}.canvas();
    EXPECT_EQ(v[0] & 0xFFFFFF, 0xFFFFFFu);
    // The last pixel of the first row must reach the background colour exactly and not stop one
    // step short. The mask byte is left out of the comparison.
    EXPECT_EQ(v[size_t(p->width) - 1] & 0xFFFFFF, 0x000000u);
}

}  // namespace
