// The `new` and `new_3` commands: their parse limits, their records, and what playing them
// makes and records.
#include "harness.h"

#include <algorithm>
#include <string>

#include "picture/tiles/picture.h"
#include "platform/core/bytes.h"
#include "script/handler.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "shell/prefs/new_picture_dialog.h"
#include "ui/alerts.h"
#include "ui/current_document.h"

namespace {

using script_test::bytes;

const std::string kFields =
    " height 20 resolution   72.00000 width_unit 1 height_unit 1 resolution_unit 1 paper_color red 1 green 2 blue 3";

std::string new_3_line(const std::string& name, int width, int movie = 0) {
    return "new_3 \"" + name + "\" width " + std::to_string(width) + kFields + " movie " + std::to_string(movie) +
           " frames 1\n";
}

std::string name_of(const picture* p) { return std::string(reinterpret_cast<const char*>(p->node.name + 1), p->node.name[0]); }

class script_new_commands : public script_test::ScriptHarness {
protected:
    void SetUp() override {
        ScriptHarness::SetUp();
        reset_new_picture_session();
        make_picture(8, 8);
    }
};

TEST_F(script_new_commands, text_lines_outside_the_limits_are_refused_with_their_parse_code) {
    struct Case {
        std::string line;
        uint16_t code;
    } cases[] = {
        {"new width 0" + kFields + "\n", parse_below_minimum},
        {"new width 32768" + kFields + "\n", parse_above_maximum},
        {"new width 5 height 20 resolution 0.5 width_unit 1 height_unit 1 resolution_unit 1 paper_color red 1 "
         "green 2 blue 3\n",
         parse_below_minimum},
        {"new width 5 height 20 resolution 72 width_unit 1 height_unit 1 resolution_unit 3 paper_color red 1 "
         "green 2 blue 3\n",
         parse_above_maximum},
        {"new width 5" + kFields.substr(0, kFields.size() - 6) + "\n", parse_keyword_missing},
        {new_3_line("a", 5, 2), parse_above_maximum},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        bool ok = true;
        compile(k.line, &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(parse_error(), k.code);
    }
    // new_3 takes a width of 0 and passes it on: no picture, alert 73, and the playback goes on.
    bool ok = false;
    bytes b = compile(new_3_line("a", 0) + new_3_line("b", 30), &ok);
    ASSERT_TRUE(ok);
    play(b);
    EXPECT_TRUE(saw_message(73));
    ASSERT_NE(current_picture, document);
    EXPECT_EQ(name_of(current_picture), "b");
    EXPECT_EQ(current_picture->width, 30);
}

// The name is padded to an even length: "abc" (1 + 3 bytes) carries no pad byte, "abcd" one.
TEST_F(script_new_commands, new_3_records_pad_the_name_to_an_even_length) {
    struct Case {
        const char* name;
        uint32_t length;
    } cases[] = {{"abc", 42}, {"abcd", 44}, {"", 40}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        bool ok = false;
        bytes b = compile(new_3_line(k.name, 5), &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(b.size(), k.length);
        EXPECT_EQ(be::get16(&b[0]), 139);
        EXPECT_EQ(be::get32(&b[4]), k.length);
        EXPECT_EQ(be::get16(&b[8]), 5);
        EXPECT_EQ(be::get32(&b[30]), 0x010203u);
        EXPECT_EQ(b[38], std::string(k.name).size());
        if (k.length > 39u + b[38]) {
            EXPECT_EQ(b.back(), 0);
        }
    }
}

// Played while recording, new_3 makes its picture under the record's name and records exactly
// the record it played; `new` records new_3 too. The movie choice goes to the frame stacks,
// which make nothing yet.
TEST_F(script_new_commands, played_new_commands_record_themselves_as_new_3) {
    bool ok = false;
    bytes played = compile(new_3_line("Sky", 30), &ok);
    ASSERT_TRUE(ok);
    start_recording();
    play(played);
    ASSERT_NE(current_picture, document);
    EXPECT_EQ(name_of(current_picture), "Sky");
    EXPECT_EQ(current_picture->height, 20);
    EXPECT_EQ(recorded(), played);

    bytes plain = compile("new width 30" + kFields + "\n", &ok);
    ASSERT_TRUE(ok);
    play(plain);
    bytes both = recorded();
    ASSERT_EQ(both.size(), played.size() * 2);  // "Sky" and "-2" are both 1 + 2 or 3 bytes, padded
    EXPECT_EQ(bytes(both.begin() + long(played.size()), both.begin() + long(played.size()) + 38),
              bytes(played.begin(), played.begin() + 38));

    picture* before = current_picture;
    play(compile(new_3_line("Film", 30, 1)));
    EXPECT_EQ(current_picture, before);
    EXPECT_EQ(recorded().size(), both.size());
    EXPECT_EQ(new_picture_session_values().movie, 1);
}

// A name length byte that runs past the record is cut to the bytes there; a record too short
// for its fields stops the playback.
TEST_F(script_new_commands, damaged_new_3_records_are_read_safely) {
    bool ok = false;
    bytes b = compile(new_3_line("abc", 30), &ok);
    ASSERT_TRUE(ok);
    b[38] = 200;
    play(b);
    ASSERT_NE(current_picture, document);
    EXPECT_EQ(name_of(current_picture), "abc");

    picture* before = current_picture;
    bytes short_record = script_test::header(139, 0, 38);
    short_record.resize(38, 0);
    be::put16(&short_record[8], 30);
    be::put16(&short_record[10], 20);
    play(short_record);
    EXPECT_EQ(current_picture, before);

    // A resolution outside 1 to 10,000 (12-byte extended at 12: 0, 2^64, not a number, -1)
    // makes nothing, in `new` as in `new_3`.
    const uint8_t resolutions[][12] = {{0},
                                       {0x40, 0x3F, 0, 0, 0x80},
                                       {0x03, 0xFF, 0, 0, 0xC0},
                                       {0xBF, 0xFF, 0, 0, 0x80}};
    for (const std::string& line : {new_3_line("abc", 30), "new width 30" + kFields + "\n"}) {
        for (const auto& r : resolutions) {
            SCOPED_TRACE(line);
            bytes d = compile(line, &ok);
            ASSERT_TRUE(ok);
            std::copy(r, r + 12, d.begin() + 12);
            play(d);
            EXPECT_EQ(current_picture, before);
        }
    }
}

// The editable fields in record order: width, height (16-bit ranges), resolution (extended),
// three unit menus, the paper colour, then new_3's movie check box, frame count and name.
TEST_F(script_new_commands, new_3_describes_its_fields) {
    struct seen {
        uint32_t address;
        uint16_t kind;
    };
    static std::vector<seen> rows;
    rows.clear();
    reset_describing();
    describing().shown[0] = 1;
    describing().callback = [](const param_descriptor& d, int, void*) {
        rows.push_back({d.address, d.kind});
        return true;
    };
    bool ok = false;
    bytes b = compile(new_3_line("Sky", 30), &ok);
    ASSERT_TRUE(ok);
    script_session* s = open_memory_session(b.data(), uint32_t(b.size()));
    script_record_header h;
    ASSERT_EQ(session_get_header(s, &h), 0);
    EXPECT_TRUE(handler_for_record(h)(op_describe, s, &h, nullptr, 0));
    const std::vector<std::pair<uint32_t, uint16_t>> want = {{8, 5},  {10, 5}, {12, 7}, {24, 4}, {26, 4},
                                                             {28, 4}, {30, 15}, {34, 2}, {36, 5}, {38, 16}};
    ASSERT_EQ(rows.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(rows[i].address, want[i].first) << i;
        EXPECT_EQ(rows[i].kind, want[i].second) << i;
    }
    EXPECT_EQ(session_get_address(s), b.size());
    session_close(s);
    dispose_script_session(s);
    reset_describing();
}

}  // namespace
