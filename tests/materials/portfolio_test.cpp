// The portfolio through its script commands: the records' bytes, placing an item as a floater
// with one undo step, carried bodies, and the body text shared with patterns and nozzles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "document/files/file_type_table.h"
#include "library_items_fixture.h"
#include "materials/library_bodies.h"
#include "materials/portfolio.h"
#include "picture/tiles/undo_engine.h"
#include "platform/core/bytes.h"
#include "script/registry.h"
#include "shell/commands/tool_selection.h"
#include "ui/current_document.h"
#include "support/picture_pixels.h"
#include "support/script_text.h"

namespace {

using bytes = test_support::script_bytes;

// Each test has a current portfolio on disk, Mine.POR, and a white document of 200 x 150 as the
// current picture, which is where placed items go.
class materials_portfolio : public library_items_fixture {
protected:
    void SetUp() override {
        library_items_fixture::SetUp();
        install_file_type_table();
        register_script_commands();
        reset_portfolio();
        make_store("Mine.POR", four_cc("PICD"));
        // The store was made to create the file. It is closed here so that the portfolio opens
        // that file itself and is its one user.
        close_held(stores.back());
        ASSERT_TRUE(open_portfolio_library(pname("Mine.POR"), kHomeVRefNum));
        document = solid(200, 150, 0x00FFFFFF, "Doc");
        current_picture = document;
        // Alerts from the setup are dropped, so the tests see just their own.
        alert_log_clear();
    }
    void TearDown() override {
        // The current picture is cleared before the document is released, so it doesn't point at
        // freed memory while the rest is torn down.
        current_picture = nullptr;
        release(&document->node);
        reset_script_registry();
        library_items_fixture::TearDown();
    }
    void add_item(const char* name, int16_t w, int16_t h, uint32_t colour) {
        picture* p = solid(w, h, colour, name);
        // A block of 0 or more means that the item was written. The store keeps its own copy, so
        // the picture is released right after.
        ASSERT_GE(write_library_item(current_portfolio(), &p->node, pname(name), true, 0, 0, nullptr).block, 0);
        release(&p->node);
    }
    // This counts the direct children of the document; what lies inside a group is not counted.
    static size_t floaters(picture* doc) { return list_count(&doc->node.children); }
    picture* document = nullptr;
};

TEST_F(materials_portfolio, RecordsPadNamesToAnEvenLength) {
    struct row {
        const char* text;
        size_t length;
        uint8_t last;  // the record's last byte
    };
    // A name is kept as a length byte and its letters after the 8 bytes of the record's start.
    // "ab" makes 8 + 3 = 11 and gets a zero to reach 12, while "abc" makes 12 and ends in its own
    // c. Placing adds two 16-bit positions, hence 16.
    const row rows[] = {
        {"portfolio_change \"ab\"\n", 12, 0},
        {"portfolio_change \"abc\"\n", 12, 'c'},
        {"portfolio_place \"ab\" x 10 y 20\n", 16, 0},
        {"portfolio_place \"abc\" x 10 y 20\n", 16, 'c'},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        bool ok = false;
        bytes b = test_support::compile_script_text(r.text, &ok);
        ASSERT_TRUE(ok);
        ASSERT_GE(b.size(), r.length);
        // The script's own header records come first; ours is the last record.
        const auto& found = test_support::records_with_id(b, r.text[10] == 'c' ? 102 : 103);
        // The letter after "portfolio_" chose the id above: 102 for a change, 103 for a placing.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].size(), r.length);
        EXPECT_EQ(found[0].back(), r.last);
    }
    bool ok = false;
    bytes b = test_support::compile_script_text("portfolio_place \"ab\" x 10 y 20\n", &ok);
    const bytes place = test_support::records_with_id(b, 103)[0];
    // The positions come before the name, x at byte 8 and y at byte 10, so they stay in place
    // whatever the length of the name.
    EXPECT_EQ(be::get16(&place[8]), 10);
    EXPECT_EQ(be::get16(&place[10]), 20);
}

// The text names the library's file; it reads back to the script name the record holds, so
// print and compile give the same bytes.
TEST_F(materials_portfolio, TheChangeReadsBackFromItsPrintedFileName) {
    // The first is the default portfolio, whose file name differs from its script name by more
    // than the ending; the second is an ordinary one.
    for (const char* text : {"portfolio_change \"Portfolio\"\n", "portfolio_change \"Mine\"\n"}) {
        SCOPED_TRACE(text);
        bool ok = false;
        const bytes first = test_support::records_with_id(test_support::compile_script_text(text, &ok), 102)[0];
        ASSERT_TRUE(ok);
        const std::string printed = test_support::print_script_records(first);
        // What was printed is compiled again and its record compared byte for byte with the first
        // one.
        const bytes again = test_support::records_with_id(test_support::compile_script_text(printed, &ok), 102)[0];
        ASSERT_TRUE(ok) << printed;
        EXPECT_EQ(again, first) << printed;
    }
}

TEST_F(materials_portfolio, PlacingAnItemMakesOneSelectedFloaterThatUndoRemoves) {
    add_item("Leaf", 30, 20, 0x0000AA00);
    // The recording has to exist before the script is played, since it takes up commands as they
    // run.
    test_support::recorded_script recorded;
    test_support::play_script_text("portfolio_place \"Leaf\" x 10 y 20\n");
    ASSERT_EQ(floaters(document), 1u);
    cruiser* placed = document->current_cruiser;
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->selected, 1);
    // Item Leaf is 30 wide and 20 high and its top left goes to x 10, y 20, which puts the right
    // edge at 40 and the bottom edge at 40 too.
    EXPECT_EQ(placed->bounds.left, 10);
    EXPECT_EQ(placed->bounds.top, 20);
    EXPECT_EQ(placed->bounds.right, 40);
    EXPECT_EQ(placed->bounds.bottom, 40);
    EXPECT_EQ(test_support::canvas_pixels(as_picture(placed))[0] & 0x00FFFFFFu, 0x0000AA00u);
    // Placing also switches the current tool, so the new floater can be handled at once.
    EXPECT_EQ(current_tool(), 7);
    EXPECT_TRUE(document->modified);
    // Played again, the placing records itself once.
    const bytes b = recorded.take();
    ASSERT_EQ(test_support::records_with_id(b, 103).size(), 1u);
    // A single undo has to take away the whole placing, so the document has no floater left
    // afterwards.
    apply_undo(false);
    EXPECT_EQ(floaters(document), 0u);
}

TEST_F(materials_portfolio, AMissingItemPlacesNothingButIsRecorded) {
    test_support::recorded_script recorded;
    // No item has this name, so the document stays as it was, but the command itself is still
    // written to the recording.
    test_support::play_script_text("portfolio_place \"Nothing\" x 1 y 2\n");
    EXPECT_EQ(floaters(document), 0u);
    EXPECT_EQ(test_support::records_with_id(recorded.take(), 103).size(), 1u);
}

TEST_F(materials_portfolio, ABodyForAHeldItemLeavesItAndANewOneIsStored) {
    add_item("Leaf", 2, 1, 0x00112233);
    // A floater's header is 24 words, or 96 bytes, and the two pixels follow it. Word 0 is the
    // height and word 1 the width, so this body is 1 high and 2 wide.
    item_body body(24 + 2, 0);
    body[0] = 1;
    body[1] = 2;
    body[5] = 0x10000;
    // The body's red and green differ from the colour of the held Leaf, so an overwritten Leaf
    // would show.
    body[24] = 0x00FF0000;
    body[25] = 0x0000FF00;
    const auto* raw = reinterpret_cast<const uint8_t*>(body.data());
    auto text = [&](const char* item) {
        // The size in the text counts bytes, not words: 26 words make 104.
        return std::string("floater_body \"Mine.POR\" \"") + item + "\" size " + std::to_string(body.size() * 4) + "\n" +
               test_support::hex_data_text(raw, body.size() * 4);
    };
    // Both bodies are played in one script, one for a name the library holds and one for a new
    // name.
    test_support::play_script_text(text("Leaf") + text("Bud"));
    library_store* s = current_portfolio();
    cruiser* leaf = read_library_item(s, true, find_library_item_address(s, pname("Leaf")), 0, true);
    cruiser* bud = read_library_item(s, true, find_library_item_address(s, pname("Bud")), 0, true);
    ASSERT_TRUE(leaf && bud);
    EXPECT_EQ(test_support::canvas_pixels(as_picture(leaf))[1] & 0xFFFFFF, 0x00112233u);
    EXPECT_EQ(test_support::canvas_pixels(as_picture(bud))[0] & 0xFFFFFF, 0x00FF0000u);
    EXPECT_EQ(test_support::canvas_pixels(as_picture(bud))[1] & 0xFFFFFF, 0x0000FF00u);
    // One item was there and one was added. A third would mean that Leaf had been stored twice.
    EXPECT_EQ(s->header.item_count, 2);
    release(leaf);
    release(bud);
}

TEST_F(materials_portfolio, BodiesOfEachKindKeepTheirHeaderAndByteOrder) {
    struct row {
        const char* keyword;
        size_t header;
        const char* library;  // in its file form, as printing gives it
    };
    const row rows[] = {{"floater_body", 96, "Lib.POR"}, {"pattern_body", 88, "Lib.PTL"}, {"nozzle_body", 112, "Lib"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.keyword);
        // The text gives each word least-significant byte first; the record most-significant first.
        std::string text = std::string(r.keyword) + " \"" + r.library + "\" \"It\" size " + std::to_string(r.header + 4) + "\n";
        // Each byte takes two hex digits, and the header is zero except for the height and width
        // set below.
        std::string hex(r.header * 2, '0');
        hex.replace(0, 8, "01000000");   // height 1
        hex.replace(8, 8, "01000000");   // width 1
        text += "  hex_data  " + hex.substr(0, 128) + "\n";
        std::string rest = hex.substr(128) + "44332211";
        // A data line holds at most 128 digits, or 64 bytes. A floater of 96 + 4 bytes has 200
        // digits, so 72 of them go on a second line.
        for (size_t at = 0; at < rest.size(); at += 128) text += "  hex_data  " + rest.substr(at, 128) + "\n";
        bool ok = false;
        const bytes first = test_support::compile_script_text(text, &ok);
        ASSERT_TRUE(ok);
        // The first letter of the keyword picks the record id to look for.
        const uint16_t id = r.keyword[0] == 'f' ? 170 : r.keyword[0] == 'p' ? 167 : 169;
        const auto found = test_support::records_with_id(first, id);
        ASSERT_EQ(found.size(), 1u);
        const bytes& rec = found[0];
        // A record is 10 bytes, then the names of library and item, then the header and the
        // pixels. Taking the known parts from the whole leaves the length of the names, which the
        // 16-bit word at byte 8 has to repeat.
        const size_t names = rec.size() - 10 - r.header - 4;
        EXPECT_EQ(be::get16(&rec[8]), names);
        // The digits 44332211 are the word 0x11223344 with its low byte first, and the record
        // holds it with its high byte first.
        EXPECT_EQ(be::get32(&rec[rec.size() - 4]), 0x11223344u);
        EXPECT_EQ(be::get32(&rec[10 + names]), 1u);
        const std::string printed = test_support::print_script_records(first);
        EXPECT_NE(printed.find("44332211\n"), std::string::npos);
        EXPECT_EQ(test_support::compile_script_text(printed, &ok), first);
        EXPECT_TRUE(ok);
    }
    bool ok = true;
    test_support::compile_script_text("floater_body \"L\" \"I\" size 1000004\n", &ok);
    EXPECT_FALSE(ok);
    // A character that is not a hex digit gives error 22, while a size with no data lines after it
    // gives error 19.
    test_support::compile_script_text("floater_body \"L\" \"I\" size 4\n  hex_data  0#000000\n", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(parse_error(), 22);
    test_support::compile_script_text("floater_body \"L\" \"I\" size 4\n", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(parse_error(), 19);
}

TEST_F(materials_portfolio, BodiesThatDisagreeWithTheirHeaderAreNotStored) {
    struct row {
        const char* what;
        body_kind kind;
        uint32_t height, width, extra_word, extra_value;
        size_t pixels;
    };
    // Each row spoils one thing. The first has no pixels, as a height of 0 asks for, so just the
    // height is wrong; the second has 3 pixels where 2 x 2 needs 4. An extra word of 0 means that
    // no further word is changed.
    const row rows[] = {
        {"no height", body_kind::floater, 0, 1, 0, 0, 0},
        {"too few pixels", body_kind::floater, 2, 2, 0, 0, 3},
        {"wrap mode 4", body_kind::pattern, 1, 1, 2, 4, 1},
        {"items larger than the nozzle", body_kind::nozzle, 1, 1, 2, 5, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        item_body b(size_t(format_of(r.kind).header_bytes) / 4 + r.pixels, 0);
        b[0] = r.height;
        b[1] = r.width;
        if (r.kind == body_kind::nozzle) {
            // These words are set to 1 so that the rest of a nozzle's header is in order, and the
            // row's 5 in word 2 is then larger than the 1 x 1 picture.
            for (int i = 2; i <= 9; ++i) b[size_t(i)] = 1;
        } else if (r.kind == body_kind::pattern) {
            // Word 2 of a pattern is its wrap mode. It gets a valid 1 here, which the row then
            // replaces with 4.
            b[2] = 1;
        }
        if (r.extra_word) b[r.extra_word] = r.extra_value;
        EXPECT_FALSE(body_is_sound(r.kind, b));
        // Building a picture refuses the body as well, so a caller that skips the check gets null
        // instead of a broken picture.
        EXPECT_EQ(picture_from_body(r.kind, b), nullptr);
    }
}

TEST_F(materials_portfolio, AGroupCannotTravelAsABody) {
    group_cruiser* g = new_group_cruiser();
    picture* m = solid(10, 10, 0, "M");
    list_insert(&g->children, &m->node.links);
    // The group takes over the bounds of its one member.
    g->bounds = m->node.bounds;
    ASSERT_GE(write_library_item(current_portfolio(), g, pname("Pair"), true, 0, 0, nullptr).block, 0);
    item_body body;
    // A group can be stored in the library, but a body has no place for members, so reading it as
    // one fails with alert 543.
    EXPECT_FALSE(read_portfolio_item_body(pname("Pair"), kNoAddress, &body));
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().number, 543);
    // The member hangs in the group's list and is not released separately.
    dispose_cruiser(g);
}

TEST_F(materials_portfolio, TheDefaultPortfolioRecordsByItsScriptName) {
    Str255 script, file;
    portfolio_script_name(pname("Tessaro Portfolio"), script);
    // Byte 0 of a Pascal string is its length and the letters start at byte 1.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(script + 1), script[0]), "Portfolio");
    // The way back restores the full name and adds the file ending, so a script can use the short
    // name for the default library.
    portfolio_file_name(pname("Portfolio"), file);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file + 1), file[0]), "Tessaro Portfolio.POR");
    // A played change naming a path climbs out of nothing.
    test_support::play_script_text("portfolio_change \"../Elsewhere\"\n");
    // The change is refused and the portfolio from the setup stays the current one.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(current_portfolio()->name + 1), current_portfolio()->name[0]),
              "Mine.POR");
}

}  // namespace
