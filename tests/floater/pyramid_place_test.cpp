// Pyramid images and place: files from a small writer of our own read, checked and loaded
// level by level; pyramids built from pictures; placing through menu 186 item 3 and its
// dialog, the `place` record and its replay; a pyramid file opened by File > Open.
#include <algorithm>
#include <filesystem>

#include "document/files/file_specs.h"
#include "document/files/file_type_table.h"
#include "document/native/riff_reader.h"
#include "floater/floater_document_fixture.h"
#include "floater/floater_services.h"
#include "floater/place_command.h"
#include "floater/pyramid_image.h"
#include "floater/pyramid_open.h"
#include "network/ring_state.h"
#include "platform/core/bytes.h"
#include "platform/files/file_paths.h"
#include "platform/qt/qt_host.h"
#include "platform/events/events.h"
#include "platform/testing/test_interface.h"
#include "shell/commands/menu_dispatch.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "shell/commands/tool_selection.h"
#include "support/riff_encoder.h"

namespace {

// Makes pyramid files in memory, one flat colour to a level, and runs them through reading, level
// loading, placing and opening. The distinct colours let a single pixel tell which level was
// rendered or how two were blended. Tests that go through a menu queue their answers first,
// because the command returns only after its dialog has closed. Placing is checked from the
// resulting floater, from the script record it leaves and from playing that record or hand-written
// script text again.
struct level_spec {
    uint16_t height, width;
    uint32_t colour;  // every pixel
};

// A pyramid file: the header, then each level's tiles (row of tiles by row, each pixel as the
// halves green-blue and fourth byte-red, big-endian).
std::vector<uint8_t> pyramid_bytes(const std::vector<level_spec>& levels, Fixed resolution = 300 << 16,
                                   int16_t across_change = 0) {
    pyramid_header h;
    h.levels = uint16_t(levels.size());
    // One tile is 120 by 120 pixels of 4 bytes, 57600 bytes; the stride is the same for every
    // level.
    h.tile_stride = 57600;
    h.resolution = resolution;
    h.unit = 1;
    uint32_t offset = pyramid_header_bytes;
    for (size_t l = 0; l < levels.size(); ++l) {
        pyramid_level_entry& e = h.level[l];
        e.height = levels[l].height;
        e.width = levels[l].width;
        // Rounds up to whole tiles: 120 pixels need 1 tile, 121 need 2. The change applies to the
        // first level only and goes in before the offsets are summed, so a wrong tile count still
        // agrees with the length of the file and only the level's size contradicts it.
        e.across = uint16_t((e.width + 119) / 120 + (l == 0 ? across_change : 0));
        e.down = uint16_t((e.height + 119) / 120);
        e.offset = offset;
        offset += uint32_t(e.across) * e.down * 57600u;
    }
    // After the loop, offset stands just past the last level's tiles, which is the size of the
    // whole file.
    std::vector<uint8_t> out(offset);
    write_pyramid_header(h, out.data());
    for (size_t l = 0; l < levels.size(); ++l) {
        const pyramid_level_entry& e = h.level[l];
        const uint32_t c = levels[l].colour;
        // Fills whole tiles, including the part beyond the level's right and bottom edges. The
        // colour 0x00112233 is written as the bytes 22 33 00 11.
        for (uint32_t at = e.offset; at < e.offset + uint32_t(e.across) * e.down * 57600u; at += 4) {
            out[at] = uint8_t(c >> 8);
            out[at + 1] = uint8_t(c);
            out[at + 2] = uint8_t(c >> 24);
            out[at + 3] = uint8_t(c >> 16);
        }
    }
    return out;
}

// Sets up the file types, the native file tree and clean place and tool state for each test. The
// base fixture is set up first and torn down last, and the place and tool state is reset at both
// ends so that nothing carries over into another test.
class pyramid_place_test : public floater_document_fixture {
protected:
    void SetUp() override {
        floater_document_fixture::SetUp();
        install_file_type_table();
        load_default_riff_tree();
        reset_place_command();
        reset_tool_selection();
    }
    void TearDown() override {
        reset_place_command();
        reset_tool_selection();
        floater_document_fixture::TearDown();
    }
    std::string path(const std::string& name) const { return dir.file("home") + "/" + name; }
    // Writes into the home folder and returns the file's spec. The checks are EXPECT because an
    // ASSERT cannot be used in a function that returns a value.
    FSSpec write(const std::string& name, const std::vector<uint8_t>& bytes) {
        EXPECT_TRUE(riff_test::write_file(path(name), bytes));
        FSSpec s{};
        EXPECT_EQ(path_to_fsspec(path(name), &s), noErr);
        return s;
    }
    // Packs the menu number into the high half and the item into the low half, as a menu choice is
    // passed.
    static void menu(int16_t m, int16_t item) { do_menu_command(int32_t(m) << 16 | item, 0); }
    // Only queues the key; it is pressed once a modal dialog idles, so this has to come before the
    // command that opens the dialog.
    static void press_key(int key) {
        dialogs::queue_modal_idle_action([key] { ui_test::special_key(key); });
    }
};

TEST_F(pyramid_place_test, FilesAreReadCheckedAndLoadedOnlyAsFarAsNeeded) {
    // Resolution 0 reads as 300 per inch.
    pyramid_image* p = read_pyramid_file(write("zero.PYR", pyramid_bytes({{10, 10, 0x00112233}}, 0)));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->header.resolution, 300 << 16);
    EXPECT_EQ(p->header.unit, 1);
    // Reading takes in the header alone; a level's pixels come in when that level is asked for.
    EXPECT_EQ(pyramid_loaded_levels(p), 0);
    picture* level = load_pyramid_level(p, 0);
    ASSERT_NE(level, nullptr);
    uint32_t v = 0;
    read_tile_row(&level->canvas, 9, 9, 1, &v);
    EXPECT_EQ(v, 0x00112233u);
    // Nothing has claimed the pyramid yet, so the test takes the one reference that the release
    // then gives up.
    p->ref_count = 1;
    release_pyramid_image(p);

    // Damaged headers: alert 347, no pyramid.
    std::vector<uint8_t> past_end = pyramid_bytes({{10, 10, 0}});
    // One byte short is enough: the only level's tiles now run past the end of the file.
    past_end.resize(past_end.size() - 1);
    std::vector<uint8_t> many = pyramid_bytes({{10, 10, 0}});
    be::put16(many.data() + 8, 11);
    std::vector<uint8_t> zero_side = pyramid_bytes({{10, 10, 0}});
    be::put16(zero_side.data() + 16, 0);
    // The last file has 130 by 130 pixels, which need 2 by 2 tiles, but its header claims 1
    // across. Too few tiles are refused on reading, while too many, below, pass the reader and
    // fail only when the level is loaded.
    const std::vector<std::vector<uint8_t>> bad = {past_end, many, zero_side, pyramid_bytes({{130, 130, 0}}, 300 << 16, -1)};
    for (size_t i = 0; i < bad.size(); ++i) {
        // Cleared for each file, so the count of one alert belongs to that file alone.
        alert_log_clear();
        EXPECT_EQ(read_pyramid_file(write("bad" + std::to_string(i) + ".PYR", bad[i])), nullptr) << i;
        EXPECT_EQ(alerts(347), 1) << i;
    }
    // More tiles than the level needs: the tile map cannot take them.
    p = read_pyramid_file(write("wide.PYR", pyramid_bytes({{10, 10, 0}}, 300 << 16, 1)));
    ASSERT_NE(p, nullptr);
    alert_log_clear();
    load_pyramid_level(p, 0);
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().text, "tile map shape mismatch");
    p->ref_count = 1;
    release_pyramid_image(p);
}

TEST_F(pyramid_place_test, BuildingHalvesDownToOneTileAndAveragesRoundingHalvesUp) {
    struct sizes {
        // Each level halves the one before, rounding up, until both sides fit one tile: 121 by 10
        // gives 61 by 5 and stops, and 480 goes through 240 to 120.
        int16_t h, w, levels, last_h, last_w;
    } rows[] = {{120, 120, 1, 120, 120}, {121, 10, 2, 61, 5}, {480, 480, 3, 120, 120}};
    for (const sizes& r : rows) {
        picture* src = new_picture(r.h, r.w);
        ASSERT_NE(src, nullptr);
        pyramid_image* p = build_pyramid(src);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->level_count, r.levels) << r.h;
        EXPECT_EQ(p->levels[r.levels - 1]->height, r.last_h);
        EXPECT_EQ(p->levels[r.levels - 1]->width, r.last_w);
        // A built pyramid has no place in a file, so the level's offset holds all ones instead of
        // a position.
        EXPECT_EQ(p->header.level[r.levels - 1].offset, 0xFFFFFFFFu);
        release_pyramid_image(p);
        release_picture(src);
    }
    // Each byte is averaged by itself: two ones of four make 0.5, which rounds up to 1, while a
    // single one makes 0.25 and rounds to 0. Four times 0xFF must stay 0xFF without carrying into
    // the next byte.
    EXPECT_EQ(average_four_pixels(0, 0, 0x01010101, 0x01010101), 0x01010101u);
    EXPECT_EQ(average_four_pixels(0, 0, 0, 0x01010101), 0u);
    EXPECT_EQ(average_four_pixels(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF), 0xFFFFFFFFu);
    EXPECT_EQ(average_four_pixels(0x10203040, 0x10203040, 0x10203040, 0x10203040), 0x10203040u);
}

TEST_F(pyramid_place_test, APlacedThreeLevelFileAtATenthRendersLevelOneOnly) {
    const FSSpec s = write("three.PYR", pyramid_bytes({{480, 480, 0x00FF0000}, {240, 240, 0x0000FF00}, {120, 120, 0x000000FF}}));
    pyramid_image* p = read_pyramid_file(s);
    ASSERT_NE(p, nullptr);
    // The scale 6554 is a tenth in 16.16 fixed point, so the 480-pixel image is placed about 48
    // pixels wide.
    ASSERT_TRUE(place_floater(Point{100, 100}, nullptr, p, 6554, 6554, 0, false, s.name, false));
    picture* f = as_picture(first_item());
    EXPECT_EQ(f->reference_kind, 2);
    EXPECT_EQ(p->levels[0], nullptr);  // the size comes from the header
    EXPECT_NE(p->levels[1], nullptr);
    EXPECT_EQ(p->levels[2], nullptr);
    // Green is the colour of level 1 alone, so the pixel shows which level was drawn; the mask
    // drops the fourth byte.
    EXPECT_EQ(pixel(f, int16_t(f->height / 2), int16_t(f->width / 2)) & 0xFFFFFF, 0x0000FF00u);
}

TEST_F(pyramid_place_test, PlaceByTheMenuCentresOnTheClickRecordsAndReplays) {
    riff_test::item canvas;
    canvas.rows = 20;
    canvas.row_length = 40;
    canvas.pixels.assign(800, 0x00336699);
    write("leaf.rif", riff_test::encode({canvas}));
    // Cancel places nothing.
    ui_test::answer_file_dialog(path("leaf.rif"));
    // The file dialog is answered first, then Escape reaches the place dialog that follows it.
    press_key(host::kQtKeyEscape);
    menu(186, 3);
    EXPECT_TRUE(list_is_empty(&doc->node.children));

    // The placed size follows the mouse as an XOR frame; a click in the document places it
    // centred there, at 100 percent.
    ui_test::answer_file_dialog(path("leaf.rif"));
    // Both queued steps share these by reference. That holds because they run inside the menu call
    // below, while this scope is still alive.
    Point over{};
    int framed = 0;
    dialogs::queue_modal_idle_action([this, &over] {
        // LocalToGlobal converts from the current port, and a dialog is up at this moment, so the
        // document's port has to be set first.
        SetPort(reinterpret_cast<WindowPtr>(doc->port));
        image_to_window_pt(doc, Point{60, 80}, &over);
        Point global = over;
        LocalToGlobal(&global);
        ui_test::move(global);
        PostEvent(keyUp, 0);  // an event for the dialog's filter to see the mouse by
    });
    // A separate step, so that the dialog has handled the mouse move and drawn its frame before
    // the pixels are counted.
    dialogs::queue_modal_idle_action([this, &over, &framed] {
        // 40 by 20 at 100 percent: the frame's top edge runs 10 pixels above the mouse.
        for (int16_t x = -20; x < 20; ++x)
            framed += ui_test::window_pixel(doc->port, Point{int16_t(over.v - 10), int16_t(over.h + x)}) != 0xFFFFFFu;
        Point global = over;
        SetPort(reinterpret_cast<WindowPtr>(doc->port));
        LocalToGlobal(&global);
        ui_test::press(global);
        ui_test::release(global);
    });
    start_recording();
    menu(186, 3);
    EXPECT_GE(framed, 10);
    ASSERT_FALSE(list_is_empty(&doc->node.children));
    picture* f = as_picture(first_item());
    EXPECT_EQ(f->reference_kind, 1);
    EXPECT_EQ(f->width, 40);
    // The click was at 80 across and 60 down in the image, so a 40 by 20 floater centred there
    // starts at 80 - 20 = 60 and 60 - 10 = 50.
    EXPECT_EQ(f->node.bounds.left, 60);
    EXPECT_EQ(f->node.bounds.top, 50);
    EXPECT_EQ(doc->current_cruiser, &f->node);
    EXPECT_EQ(current_tool(), 7);
    const std::vector<uint8_t> bytes = recorded_bytes();
    const auto records = test_support::records_with_id(bytes, place_command_id);
    ASSERT_EQ(records.size(), 1u);
    Str255 colon;
    FSSpec s{};
    path_to_fsspec(path("leaf.rif"), &s);
    ASSERT_TRUE(file_spec_to_colon_path(s, colon));
    // The path is stored with its length byte and padded to an even size: a name of 4 characters
    // takes 5 bytes, stored as 6, and one of 5 takes exactly 6.
    EXPECT_EQ(records[0].size(), 60u + ((1u + colon[0] + 1u) & ~1u));
    const std::string text = test_support::print_script_records(records[0]);
    // One record prints as three script lines, place, place2 and place3, and compiling them must
    // give back the same bytes.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    bool ok = false;
    EXPECT_EQ(test_support::compile_script_text(text, &ok), records[0]);
    EXPECT_TRUE(ok);

    // Played again it places a second floater in the same place.
    apply_undo(false);
    EXPECT_TRUE(list_is_empty(&doc->node.children));
    test_support::play_script_bytes(bytes);
    ASSERT_FALSE(list_is_empty(&doc->node.children));
    EXPECT_EQ(first_item()->bounds.left, 60);
}

TEST_F(pyramid_place_test, AReplayedPlaceOfAPyramidFileBuildsNoPyramid) {
    write("tiles.PYR", pyramid_bytes({{200, 200, 0x00FF0000}, {100, 100, 0x0000FF00}}));
    Str255 colon;
    FSSpec s{};
    ASSERT_EQ(path_to_fsspec(path("tiles.PYR"), &s), noErr);
    ASSERT_TRUE(file_spec_to_colon_path(s, colon));
    // The first byte of the Pascal string is its length, so the characters start one further on.
    const std::string name(reinterpret_cast<const char*>(colon + 1), colon[0]);
    start_recording();
    // The forwards matrix halves the image and the backwards matrix is its inverse, doubling.
    // dest_x and dest_y become the left and top of the floater.
    play("place \"" + name +
         "\" retain_mask 0 pyramid 1 source_x 0 source_y 0 forwards_xx 0.5 forwards_xy 0\n"
         "place2 forwards_yx 0 forwards_yy 0.5 backwards_xx 2 backwards_xy 0\n"
         "place3 backwards_yx 0 backwards_yy 2 dest_x 10 dest_y 20\n");
    ASSERT_FALSE(list_is_empty(&doc->node.children));
    picture* f = as_picture(first_item());
    ASSERT_EQ(f->reference_kind, 2);
    const auto* p = static_cast<const pyramid_image*>(f->source_pyramid);
    EXPECT_EQ(p->on_file, 1);  // the file's own levels, not a pyramid built from them
    EXPECT_EQ(f->node.bounds.left, 10);
    EXPECT_EQ(f->node.bounds.top, 20);
    // A played place is recorded again, once, since recording was started before it.
    EXPECT_EQ(test_support::records_with_id(recorded_bytes(), place_command_id).size(), 1u);
    // A place of a file that is not there places nothing.
    play("place \"Nowhere:none.PYR\" retain_mask 0 pyramid 0 source_x 0 source_y 0 forwards_xx 1 forwards_xy 0\n"
         "place2 forwards_yx 0 forwards_yy 1 backwards_xx 1 backwards_xy 0\n"
         "place3 backwards_yx 0 backwards_yy 1 dest_x 0 dest_y 0\n");
    EXPECT_EQ(first_item(), &f->node);
    // The list is circular: the floater's next link leads back to the list head, so it is still
    // the only child.
    EXPECT_EQ(f->node.links.next, &doc->node.children);
}

// A played place opens only the plain name that ends its path: in the program's folder, or
// in the ring's shared folder during a ring session; a file anywhere else is refused with
// the open alert and nothing is placed.
TEST_F(pyramid_place_test, APlayedPlaceOpensOnlyAPlainNameInTheProgramsFolders) {
    riff_test::item canvas;
    canvas.rows = 10;
    canvas.row_length = 10;
    canvas.pixels.assign(100, 0x00336699);
    const std::vector<uint8_t> file = riff_test::encode({canvas});
    std::filesystem::create_directories(dir.file("elsewhere"));
    ASSERT_TRUE(riff_test::write_file(dir.file("elsewhere") + "/away.rif", file));
    // Both files really exist outside the program's folder, so a refusal cannot come from a
    // missing file. Only leaf.rif also has a copy in the home folder, which is the one a played
    // path may reach.
    ASSERT_TRUE(riff_test::write_file(dir.file("elsewhere") + "/leaf.rif", file));
    write("leaf.rif", file);
    auto place = [](const std::string& path) {
        play("place \"" + path + "\" retain_mask 0 pyramid 0 source_x 0 source_y 0 forwards_xx 1 forwards_xy 0\n"
             "place2 forwards_yx 0 forwards_yy 1 backwards_xx 1 backwards_xy 0\n"
             "place3 backwards_yx 0 backwards_yy 1 dest_x 5 dest_y 5\n");
    };
    auto colon_path = [](const std::string& real) {
        std::string p = real;
        std::replace(p.begin(), p.end(), '/', ':');
        return p;
    };
    struct row {
        std::string path;
        bool ring, placed;
    } rows[] = {
        {colon_path(dir.file("elsewhere") + "/away.rif"), false, false},  // outside: refused
        {colon_path(dir.file("elsewhere") + "/leaf.rif"), false, true},   // the program's own leaf.rif
        {"..:..:leaf.rif", false, true},
        {"leaf.rif", true, false},  // in a ring session only the ring's folder
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.path);
        ring().ring_session_open = c.ring ? 1 : 0;
        alert_log_clear();
        // Floaters from earlier rows stay in the document, so each row is judged by growth, not by
        // the total.
        const int before = list_count(&doc->node.children);
        place(c.path);
        EXPECT_EQ(list_count(&doc->node.children), before + (c.placed ? 1 : 0));
        const bool refused = !alert_log().empty() && alert_log().back().number == 347;
        EXPECT_EQ(refused, !c.placed);
    }
    // The last row left the ring session open. With the ring folder now present, the same plain
    // name is found there, whatever folders the played path names before it.
    std::filesystem::create_directories(dir.file("home") + "/ring");
    ASSERT_TRUE(riff_test::write_file(dir.file("home") + "/ring/leaf.rif", file));
    const int before = list_count(&doc->node.children);
    place("Peer:pictures:leaf.rif");
    EXPECT_EQ(list_count(&doc->node.children), before + 1);
    // The session flag lives outside the fixture's document, so it is cleared here, before another
    // test can see it.
    ring().ring_session_open = 0;
}

TEST_F(pyramid_place_test, TheStartingScaleFitsNineTenthsOfTheVisibleArea) {
    // An image that already fits keeps its full size, 0x10000 being 1.0; it is not enlarged to
    // fill the area.
    EXPECT_EQ(initial_place_scale(doc, 20, 20), 0x10000);
    const Fixed s = initial_place_scale(doc, 1000, 100);
    EXPECT_NEAR(s / 65536.0, 0.18, 0.01);  // 9/10 of the 200 pixels shown, over 1000
}

TEST_F(pyramid_place_test, APyramidFileOpensAtTheAskedResolutionBlendingTwoLevels) {
    const FSSpec s = write("open.PYR", pyramid_bytes({{480, 480, 0x00000000}, {240, 240, 0x00404040}, {120, 120, 0x00C0C0C0}}));
    pyramid_image* p = read_pyramid_file(s);
    ASSERT_NE(p, nullptr);
    p->ref_count = 1;
    pyramid_open_choice choice;  // 75 per inch, the default bias
    picture* d = render_pyramid_document(p, choice);
    ASSERT_NE(d, nullptr);
    // 480 pixels at 300 per inch are 1.6 inches, which at 75 per inch gives 120 pixels.
    EXPECT_EQ(d->height, 120);
    EXPECT_EQ(d->width, 120);
    uint32_t v = 0;
    read_tile_row(&d->canvas, 60, 60, 1, &v);
    // The result lies midway between the grey of level 1, 0x40, and that of level 2, 0xC0: (64 +
    // 192) / 2 = 128. A difference of 1 is allowed for rounding.
    EXPECT_NEAR(int(v & 0xFF), 0x80, 1);
    release_picture(d);
    release_pyramid_image(p);

    // Through File > Open: dialog 91 with its defaults, OK.
    picture* before = current_picture;
    ui_test::answer_file_dialog(path("open.PYR"));
    press_key(host::kQtKeyReturn);
    menu(186, 2);
    // Opening makes a new current picture, so comparing with the old one shows that the height
    // below is not that of the fixture's document.
    ASSERT_NE(current_picture, before);
    ASSERT_NE(current_picture, nullptr);
    EXPECT_EQ(current_picture->height, 120);
}

}  // namespace
