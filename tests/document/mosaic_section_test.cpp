// A native file's mosaic section, on sections made by the tests' encoder: both versions, the
// style list they give, damaged counts and data that end early, and a tile read from a file
// found again by a played command.
#include <gtest/gtest.h>

#include "document_files_fixture.h"
#include "mosaic/mosaic_pool.h"
#include "mosaic/mosaic_section.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/undo_records.h"
#include "platform/dialogs/dialogs.h"
#include "script/text_args.h"
#include "ui/current_document.h"

namespace {

using riff_test::bytes;
using riff_test::item;
using riff_test::mosaic_section_v1;
using riff_test::mosaic_section_v2;
using riff_test::square_tile;

// Most tests go through read_section, which wraps a section in a small document, writes that as a
// file and reads it with the normal reader, so the alerts and the fate of the picture are tested
// along with the tiles.
class mosaic_section : public document_files_fixture {
protected:
    // The base fixture comes first, and each pool is reset before it is initialised, so no test
    // starts with records of another. The script commands are needed by the test that plays
    // erase_tiles.
    void SetUp() override {
        document_files_fixture::SetUp();
        init_parsing();
        register_script_commands();
        reset_undo_pool();
        init_undo_pool();
        reset_mosaic_pool();
        init_mosaic_pool();
    }
    // The pictures are freed while the pools and the base fixture are still up; the resets come
    // last.
    void TearDown() override {
        for (picture* p : made) free_picture_record(p);
        made.clear();
        document_files_fixture::TearDown();
        reset_script_registry();
        reset_undo_pool();
        reset_mosaic_pool();
    }
    // The section travels as the MOSA record of a plain grey document 60 wide and 40 high.
    item document_with(const bytes& section) {
        item d;
        d.rows = 40;
        d.row_length = 60;
        d.pixels.assign(size_t(40 * 60), 0xFF808080u);
        d.records.push_back({"MOSA", 0, "", section});
        return d;
    }
    // Returns null when the reader refuses the file. A picture that was read is noted in made, so
    // the tests must not free it themselves.
    picture* read_section(const bytes& section) {
        picture* p = read(put("mosaic.RIF", riff_test::encode({document_with(section)})));
        if (p) made.push_back(p);
        return p;
    }
    // The list is a ring whose head is the picture's own node, so the walk ends on coming back to
    // it. An empty ring and a null link both end it too.
    static std::vector<mosaic_tile*> tiles_of(picture* p) {
        std::vector<mosaic_tile*> out;
        for (list_node* n = p->tile_list.next; n && n != &p->tile_list; n = n->next) out.push_back(as_tile(n));
        return out;
    }
    static std::vector<tile_style*> styles_of(picture* p) {
        std::vector<tile_style*> out;
        for (list_node* n = p->style_list.next; n && n != &p->style_list; n = n->next) out.push_back(as_style(n));
        return out;
    }
    std::vector<picture*> made;
};

TEST_F(mosaic_section, version_2_gives_its_styles_and_tiles_as_stored) {
    picture* p = read_section(mosaic_section_v2({}, {}));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(tiles_of(p).empty());
    EXPECT_TRUE(styles_of(p).empty());
    EXPECT_EQ(p->coverage_present, 0);

    riff_test::mosaic_style style;
    style.number = 7;
    // The eight settings go in a fixed order: the first is read back below as width and the last
    // as random_grout. The first four are 16.16 fixed point.
    style.settings = {1 << 16, 2 << 16, 3 << 16, 4 << 16, 5, 6, 7, 8};
    auto a = square_tile(10, 10, 8, 0x00FF0000);
    a.style = 7;
    auto b = square_tile(30, 10, 8, 0x000000FF);
    b.style = 9;  // taken as stored
    p = read_section(mosaic_section_v2({style}, {a, b}));
    ASSERT_NE(p, nullptr);
    auto styles = styles_of(p);
    ASSERT_EQ(styles.size(), 1u);
    EXPECT_EQ(styles[0]->number, 7);
    EXPECT_EQ(styles[0]->width, 1 << 16);
    EXPECT_EQ(styles[0]->random_grout, 8);
    auto tiles = tiles_of(p);
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0]->color, 0xFF0000u);
    EXPECT_EQ(tiles[0]->style, 7);
    EXPECT_EQ(tiles[1]->style, 9);
    const tile_outline* o = tiles[1]->outline;
    // The count leaves out the closing point, which lies at points[count], here points[4].
    ASSERT_EQ(o->count, 4);
    EXPECT_EQ(o->points[4].x, o->points[0].x);  // the closing point added
    EXPECT_EQ(o->points[4].y, o->points[0].y);
    EXPECT_EQ(o->min_x, 30 << 16);
    // The tile starts at 10 and is 8 high, so its lowest edge is 10 + 8 = 18; its grout outline
    // begins one pixel further left, at 29.
    EXPECT_EQ(o->max_y, 18 << 16);
    EXPECT_EQ(tiles[1]->grout->min_x, 29 << 16);
    EXPECT_EQ(p->coverage_present, 1);
    EXPECT_TRUE(alert_log().empty());
}

TEST_F(mosaic_section, version_1_gives_one_style_for_equal_settings) {
    auto a = square_tile(10, 10, 8, 1), b = square_tile(30, 10, 8, 2), c = square_tile(10, 25, 8, 3);
    // Version 1 stores the settings with each tile. Tiles a and b agree and share style 1; the
    // changed fourth value, the grout, gives c style 2.
    c.settings[3] = 3 << 16;
    picture* p = read_section(mosaic_section_v1({a, b, c}));
    ASSERT_NE(p, nullptr);
    auto styles = styles_of(p);
    ASSERT_EQ(styles.size(), 2u);
    EXPECT_EQ(styles[0]->number, 1);
    EXPECT_EQ(styles[1]->grout, 3 << 16);
    auto tiles = tiles_of(p);
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[0]->style, 1);
    EXPECT_EQ(tiles[1]->style, 1);
    EXPECT_EQ(tiles[2]->style, 2);
}

// Reading stops at the first bad record: the picture is kept with the tiles before it, and alert
// 558 is given. A good tile after the damage is not picked up again.
TEST_F(mosaic_section, damaged_sections_keep_the_tiles_before_the_damage) {
    auto good = square_tile(10, 10, 8, 1);
    auto one_corner = square_tile(30, 10, 8, 2);
    one_corner.points = 1;
    auto no_grout = square_tile(30, 10, 8, 2);
    no_grout.grout_points = 0;
    auto too_many = square_tile(30, 10, 8, 2);
    too_many.grout_points = 1001;
    // Eight bytes of header, then 74 bytes for each tile. The cuts below are measured from this: 8
    // + 74 + 6 ends inside the counts of the second tile.
    const bytes whole = mosaic_section_v2({}, {good, good});
    struct row {
        const char* what;
        bytes section;
        size_t tiles;
    } rows[] = {
        {"p = 1", mosaic_section_v2({}, {good, one_corner, good}), 1},
        {"q = 0", mosaic_section_v2({}, {good, no_grout}), 1},
        {"q = 1001", mosaic_section_v1({too_many}), 0},
        {"the last point cut short", bytes(whole.begin(), whole.end() - 3), 1},
        {"counts cut short", bytes(whole.begin(), whole.begin() + 8 + 74 + 6), 1},
        {"a tile count past the data", [&] {
             bytes b = whole;
             // The 32-bit tile count lies at offset 4. Both stored tiles are read before the data
             // end, so this row expects 2 along with the alert.
             riff_test::put32(b, 4, 0x7FFFFFFF);
             return b;
         }(), 2},
        {"a style record cut short", bytes(whole.begin(), whole.begin() + 8 + 10), 0},
        {"the header cut short", bytes(whole.begin(), whole.begin() + 5), 0},
        {"a lone byte", bytes(1, 0xFF), 0},
    };
    for (const row& r : rows) {
        bytes section = r.section;
        // The whole section was made without styles, so the style count at offset 2 is set to 1
        // here; the 10 bytes after the header are then too few for a style. The row is found by
        // its text, which must match the table.
        if (std::string(r.what) == "a style record cut short") riff_test::put16(section, 2, 1);
        // Without this the 558 of an earlier row could pass for this one's.
        alert_log_clear();
        picture* p = read_section(section);
        ASSERT_NE(p, nullptr) << r.what;
        EXPECT_EQ(tiles_of(p).size(), r.tiles) << r.what;
        EXPECT_EQ(last_alert(), 558) << r.what;
        EXPECT_EQ(p->coverage_present, r.tiles ? 1 : 0) << r.what;
    }
}

// A wrong first word refuses the whole file, though the alert is the same 558 as for damage
// further on. The lone byte in the test above is too short to hold that word and counts as data
// ending early.
TEST_F(mosaic_section, a_first_word_that_is_no_marker_loses_the_picture) {
    bytes section = mosaic_section_v2({}, {square_tile(10, 10, 8, 1)});
    riff_test::put16(section, 0, 0x0001);
    EXPECT_EQ(read_section(section), nullptr);
    EXPECT_EQ(last_alert(), 558);
}

TEST_F(mosaic_section, a_cancel_in_the_progress_loses_the_picture) {
    picture* p = new_picture(10, 10);
    ASSERT_NE(p, nullptr);
    // Noted in made at once, so the picture is freed whatever the reader answers.
    made.push_back(p);
    const bytes section = mosaic_section_v2({}, {square_tile(1, 1, 4, 1)});
    progress_start(reinterpret_cast<const unsigned char*>("\x04Read"));
    // The abort is set before the reader starts, so it finds it pending and must answer false
    // although the section itself is well formed.
    set_user_abort(1);
    EXPECT_FALSE(read_mosaic_section(p, section.data(), section.size(), 0, 1.0));
    progress_end();
}

TEST_F(mosaic_section, a_tile_from_an_opened_file_is_found_by_erase_tiles) {
    auto a = square_tile(10, 10, 8, 0x00FF0000), b = square_tile(30, 10, 8, 0x0000FF00);
    put("Tiles.RIF", riff_test::encode({document_with(mosaic_section_v2({{}}, {a, b}))}));
    // The answers are queued before the command, because the dialog runs inside it.
    ui_test::answer_open_dialog({{ui_test::open_dialog_step::select, home() + "/Tiles.RIF", 0},
                                 {ui_test::open_dialog_step::ok, "", 0}});
    do_menu_command(pack_menu_choice(186, 2), 0);
    picture* p = current_picture;
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(tiles_of(p).size(), 2u);
    // The point 34, 14 is the middle of the second tile, which covers 30 to 38 across and 10 to 18
    // down. That tile goes, and the red one at 10, 10 stays.
    play_text("erase_tiles tiles 1\n  tile_location x 34.00 y 14.00\nend_erase_tiles\n");
    auto left = tiles_of(p);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->color, 0xFF0000u);
}

}  // namespace
