// Text scripts: the tokenizer, the argument readers, the reader loop, the printers and the
// compile -> print -> compile round trip of every registered command.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "harness.h"
#include "platform/core/bytes.h"
#include "platform/text/strings.h"
#include "platform/files/file_paths.h"
#include "platform/resources/resources.h"
#include "script/keyword_hash.h"
#include "script/library.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "script/text_reader.h"
#include "ui/alerts.h"

using script_test::bytes;

namespace {

// A test command in the style of the effect commands: "blur_test radius <number>".
// A command number no command of the program uses.
uint16_t fake_blur_id = 0;
// Filled in by SetUp with a setting number that has no handler yet. Zero stands for none found,
// which is why the searches stop before id 0.
uint16_t fake_opacity_setting = 0;
bool blur_test(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    // Parsing is the one operation with work to do here. For the others the handler reports
    // success and leaves the session alone.
    if (op != op_parse) return true;
    double radius;
    char** cursor = handler_cursor(arg);
    // The checks run from left to right and stop at the first failure, so the parse error that
    // remains belongs to the first thing wrong on the line. The header is written after both have
    // passed, and a bad line therefore leaves no half record behind.
    if (!read_double_arg(cursor, "radius", &radius, 0, 100) || !expect_end_of_line(cursor)) return false;
    emit_header(s, fake_blur_id, 0, 20);
    // Eight bytes of memory go in, but bo_double stores them as a 12-byte extended number, which
    // gives the record length of 8 + 12 = 20.
    session_put_bytes(s, &radius, 8, bo_double);
    return true;
}

// A long slider setting read as "<n> percent".
bool opacity(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    if (op == op_parse) {
        // Works on a copy, so the caller's cursor does not move. The reader's result is dropped as
        // well: a line such as "opacity -5 percent" is refused through the parse error that it
        // leaves behind.
        char* copy = *handler_cursor(arg);
        read_slider_param(s, &copy, fake_opacity_setting, 1);
    }
    return true;
}

class script_text : public script_test::ScriptHarness {
protected:
    void SetUp() override {
        ScriptHarness::SetUp();
        fake_blur_id = 0;
        // Runs after the harness has set up, so that ids with handlers are passed over. The search
        // goes from the top down and takes the first free id, which keeps the fixture independent
        // of the exact set of registered commands.
        for (int id = script_command_count - 1; id > 0 && !fake_blur_id; --id)
            if (!command_slot_of(id) || !command_slot_of(id)->handler) fake_blur_id = uint16_t(id);
        register_keyword("blur_test", blur_test);
        // The keyword leads from the text to the handler and the id leads from a record to it, so
        // compiling and printing need both registrations.
        register_command(fake_blur_id, blur_test, 2);
        register_keyword("opacity", opacity);
        fake_opacity_setting = 0;
        for (int id = script_setting_count - 1; id > 0 && !fake_opacity_setting; --id)
            if (!setting_slot_of(id) || !setting_slot_of(id)->handler) fake_opacity_setting = uint16_t(id);
        // Value kind 1 makes this a long setting, whose records have id 5 and a length of 12.
        register_setting(fake_opacity_setting, opacity, 1);
    }

    // Reads back what the alert was given: 0 is the message, 1 the line number, 2 the expected
    // word and 3 the word found.
    std::string param(int i) {
        Str255 p;
        GetParamText(i, p);
        return pstring_to_std(p);
    }
};

// The readers work on a single line and expect it to end with a carriage return.
std::string line_with_cr(const std::string& text) { return text + "\r"; }

}  // namespace

TEST_F(script_text, parse_errors_carry_their_codes) {
    // The blur_test lines lean on the range of 0 to 100 given to its reader: 200 is above it and
    // -1 below. For a wrong or missing word the table also names the word expected and the word
    // found.
    struct {
        const char* line;
        uint16_t code;
        const char* expected;
        const char* found;
    } cases[] = {
        {"blur_test radius", parse_value_missing, "", ""},
        {"blur_test radius x", parse_not_a_number, "", ""},
        {"blur_test radius 2.5 more", parse_extra_text, "", ""},
        {"blur_test size 2.5", parse_wrong_keyword, "radius", "size"},
        {"blur_test 2.5", parse_keyword_missing, "radius", ""},
        {"blur_test radius 200", parse_above_maximum, "", ""},
        {"blur_test radius -1", parse_below_minimum, "", ""},
        {"artist_name \"Ann", parse_no_closing_quote, "", ""},
        {"artist_name", parse_string_missing, "", ""},
        {"unsharpen radius 2", parse_unknown_keyword, "", ""},
        {"12 blur_test", parse_no_word, "", ""},
        {"opacity -5 percent", parse_negative_percent, "", ""},
        {"opacity", parse_value_missing, "", ""},
        {"start_time date Someday time 10:00", parse_bad_date, "", ""},
        {"start_time date 1/2/2026 time 99:00", parse_bad_time, "", ""},
    };
    for (auto& c : cases) {
        alerts_reset();
        bool ok = true;
        // One good line and one blank line come first, which puts the faulty line at number 3.
        compile(std::string("is_tessaro_3\n\n") + c.line + "\n", &ok);
        EXPECT_FALSE(ok) << c.line;
        EXPECT_EQ(parse_error(), c.code) << c.line;
        ASSERT_EQ(alert_log().size(), 1u) << c.line;
        EXPECT_EQ(alert_log()[0].kind, alert_kind::stop);
        EXPECT_EQ(alert_log()[0].number, 129);
        EXPECT_EQ(param(1), "3") << c.line;  // blank lines count
        // The last two parameters are compared just for the keyword errors. A missing word, as in
        // "blur_test 2.5", leaves the found word empty.
        if (*c.expected) {
            EXPECT_EQ(param(2), c.expected);
            EXPECT_EQ(param(3), c.found);
        }
    }
}

TEST_F(script_text, a_good_line_compiles) {
    bool ok = false;
    bytes b = compile("blur_test radius 2.5\nopacity 50 percent\n", &ok);
    ASSERT_TRUE(ok);
    bytes want = script_test::header(fake_blur_id, 0, 20);
    // The number is stored in extended format and takes 12 bytes in the record, so the expected
    // bytes come from the same conversion.
    uint8_t e[12];
    double_to_extended(2.5, e);
    want.insert(want.end(), e, e + 12);
    script_test::append(want, script_test::header(5, fake_opacity_setting, 12));
    script_test::append(want, {0, 0, 0x80, 0});  // 50 percent = 32768
    EXPECT_EQ(b, want);
    EXPECT_TRUE(alert_log().empty());
}

TEST_F(script_text, line_ends_cr_lf_and_crlf) {
    std::string one = "start_random 1";
    for (const char* text : {"start_random 1\rstart_random 2\r\nstart_random 3\n\n  \t\nstart_random 4",
                             "start_random 1\nstart_random 2\nstart_random 3\r\r\rstart_random 4\r\n"}) {
        bool ok = false;
        bytes b = compile(text, &ok);
        ASSERT_TRUE(ok);
        // Each start_random record is 12 bytes, a header of 8 and a value of 4, so four of them
        // make 48. Blank lines and lines of spaces or tabs add nothing.
        ASSERT_EQ(b.size(), 48u) << text;  // four records; the last line needs no line end
        // The value of record i lies at 12 * i + 8, just past that record's header.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(be::get32(b.data() + 12 * i + 8), uint32_t(i + 1));
    }
}

TEST_F(script_text, a_line_too_long_is_an_error) {
    // The second line is over 300 characters long. Compiling from memory treats this as a failure,
    // while reading a file with such a line returns true.
    std::string text = "start_random 1\nartist_name \"" + std::string(300, 'a') + "\"\nstart_random 2\n";
    bool ok = true;
    bytes b = compile(text, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(parse_error(), parse_line_too_long);
    EXPECT_EQ(param(1), "2");
    // The 12 bytes are the first start_random. The line after the long one is not compiled,
    // although it is correct.
    EXPECT_EQ(b.size(), 12u);
}

TEST_F(script_text, numbers) {
    struct {
        const char* text;
        int32_t value;
        size_t used;
    } longs[] = {{"0x1F", 31, 4}, {"0X1f", 31, 4}, {"017", 15, 3}, {"-12", -12, 3}, {"089", 0, 1}, {"0", 0, 1}};
    for (auto& c : longs) {
        char buf[16];
        std::strcpy(buf, c.text);
        char* p = buf;
        int32_t v = 99;
        ASSERT_TRUE(parse_long(&p, &v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        // The cursor must stop right behind the last character used, because the next reader on
        // the line continues from there.
        EXPECT_EQ(size_t(p - buf), c.used) << c.text;
    }
    char bad[] = "-x";
    char* p = bad;
    int32_t v;
    // A sign with no digit after it is not a number.
    EXPECT_FALSE(parse_long(&p, &v));

    struct {
        const char* text;
        double value;
    } floats[] = {{".5\r", 0.5}, {"5.\r", 5.0}, {"  -2.25e2\r", -225.0}, {"+1E-3\r", 0.001}, {"7e\r", 7.0}};
    for (auto& c : floats) {
        char buf[16];
        std::strcpy(buf, c.text);
        char* q = buf;
        double d = 0;
        ASSERT_TRUE(parse_float(&q, &d)) << c.text;
        EXPECT_DOUBLE_EQ(d, c.value) << c.text;
    }
    // A point without a digit on either side is refused.
    char none[] = "  .\r";
    char* q = none;
    double d;
    EXPECT_FALSE(parse_float(&q, &d));

    char shorts[] = "70000";
    char* r = shorts;
    int16_t s;
    ASSERT_TRUE(parse_short(&r, &s));
    // Values beyond 16 bits wrap round instead of failing: 70000 - 65536 leaves 4464.
    EXPECT_EQ(s, int16_t(70000 - 65536));

    char hex[] = "fFzZ";
    char* h = hex;
    uint8_t byte;
    ASSERT_TRUE(parse_hex_byte(&h, &byte));
    EXPECT_EQ(byte, 0xFF);
    ASSERT_TRUE(parse_hex_byte(&h, &byte));  // letters past F are not refused
    // Letters count on from A as 10, so Z is 35. That gives (35 << 4) + 35 = 595, and 595 - 512
    // leaves 83 in the byte.
    EXPECT_EQ(byte, uint8_t((35 << 4) + 35));
}

TEST_F(script_text, words_and_strings) {
    init_parsing();
    // The word is longer than the 64-byte buffer that receives it, to show that the copy is cut
    // while the cursor still moves past all 70 letters.
    std::string long_word = line_with_cr(std::string(70, 'w'));
    std::vector<char> buf(long_word.begin(), long_word.end());
    buf.push_back(0);
    char* p = buf.data();
    char word[64];
    ASSERT_TRUE(parse_word(&p, word, true));
    // Just 62 letters are kept, and they come back in upper case because of the true passed above.
    EXPECT_EQ(std::string(word), std::string(62, 'W'));
    EXPECT_EQ(p - buf.data(), 70);

    char text[] = "\"a b\" rest\r";
    char* q = text;
    char out[256];
    ASSERT_TRUE(parse_string(&q, out));
    EXPECT_STREQ(out, "a b");
    // The cursor is left directly behind the closing quote, at the space before the rest of the
    // line.
    EXPECT_EQ(*q, ' ');
}

TEST_F(script_text, slider_and_setting_readers) {
    struct {
        const char* line;
        // The kind chooses the unit, and the result is 16.16 fixed point. For kind 1, 50 percent
        // is 0.5 * 65536 = 32768. For kind 2, 45 degrees becomes radians, 0.7854 * 65536, or
        // 51472. Kind 3 is a plain number, so 1.5 gives 98304.
        int kind;
        uint32_t value;
    } cases[] = {{"50 percent\r", 1, 32768}, {"100 percent\r", 1, 65536}, {"45 degrees\r", 2, 51472},
                 {"1.5\r", 3, 98304}, {"-0.25\r", 3, uint32_t(-16384)}};
    for (auto& c : cases) {
        // A new session for each case keeps its record at the start of the block, where the value
        // follows the 8-byte header.
        script_session* s = new_script_session(session_kind_memory, 1);
        char buf[32];
        // The reader takes a pointer to a writable cursor, so the literal is copied into a buffer
        // first.
        std::strcpy(buf, c.line);
        char* p = buf;
        clear_parse_error();
        ASSERT_TRUE(read_slider_param(s, &p, 9, c.kind)) << c.line;
        ASSERT_EQ(session_used_bytes(s), 12u);
        EXPECT_EQ(be::get32(reinterpret_cast<uint8_t*>(*session_block(s)) + 8), c.value) << c.line;
        dispose_script_session(s);
    }
    script_session* s = new_script_session(session_kind_memory, 1);
    char checked[] = "unchecked\r";
    char* p = checked;
    ASSERT_TRUE(read_checkbox_param(s, &p, 4));
    char neither[] = "maybe\r";
    p = neither;
    // A word that is neither checked nor unchecked fails before anything is written, so the
    // session still holds just the one record compared below.
    EXPECT_FALSE(read_checkbox_param(s, &p, 4));
    EXPECT_EQ(parse_error(), parse_not_checkbox);
    // A checkbox is a record of id 6 with a two-byte value, 8 + 2 = 10 bytes, and unchecked is
    // stored as 0.
    bytes want = script_test::header(6, 4, 10);
    script_test::append(want, {0, 0});
    EXPECT_EQ(bytes(reinterpret_cast<uint8_t*>(*session_block(s)),
                    reinterpret_cast<uint8_t*>(*session_block(s)) + session_used_bytes(s)),
              want);
    dispose_script_session(s);
}

TEST_F(script_text, line_writers) {
    std::string out;
    // The writers append to whichever string was set last. It is taken away again below, because
    // the string is local to this test.
    set_text_output(&out);
    write_slider_text_line("a", 0x8000, 1);
    // Kind 4 prints a whole number and kind 3 a padded number with five decimals, so the same
    // 0x10000 appears as "1" and as "   1.00000".
    write_slider_text_line("b", 0x10000, 4);
    write_slider_text_line("c", 0x10000, 3);
    write_slider_text_line("d", 51472, 2);
    // No unit belongs to kind 9, so nothing is written, not even the name: the expected text goes
    // from d to f.
    write_slider_text_line("e", 1, 9);
    write_checkbox_text_line("f", 1);
    write_checkbox_text_line("g", 0);
    write_int_text_line("h", -3);
    set_text_output(nullptr);
    EXPECT_EQ(out, "a 50 percent\nb 1\nc    1.00000\nd 45 degrees\nf checked\ng unchecked\nh -3\n");
}

TEST_F(script_text, keyword_hash) {
    EXPECT_EQ(keyword_text_hash(""), 0);
    // h = rotl3(h) + c: "ab" = (97 << 3) + 98.
    EXPECT_EQ(keyword_text_hash("ab"), (97 << 3) + 98);
    // Two texts with equal hashes: "a" + char(8) hashes like char(8 + 97 * 8) ... use 'ab' and
    // the pair (96, 106): 96 * 8 + 106 == 97 * 8 + 98.
    const char* keywords[] = {"ab", "(skipped", "[57]bracketed", "`j", "", "after_empty"};
    // Both texts hash to 874, 97 * 8 + 98 and 96 * 8 + 106. This makes sure that the table below
    // really holds a collision.
    ASSERT_EQ(keyword_text_hash("`j"), keyword_text_hash("ab"));
    ASSERT_TRUE(build_keyword_hash_from(keywords, 6));
    int16_t v = -1;
    EXPECT_TRUE(lookup_keyword_hash("ab", &v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(lookup_keyword_hash("`j", &v));
    // Equal hashes must still be told apart by their text. The value 3 is the position in the
    // array, so the skipped entry counts too.
    EXPECT_EQ(v, 3);
    EXPECT_TRUE(lookup_keyword_hash("bracketed", &v));
    EXPECT_EQ(v, 57);
    EXPECT_FALSE(lookup_keyword_hash("(skipped", &v));
    EXPECT_FALSE(lookup_keyword_hash("after_empty", &v));
    EXPECT_FALSE(lookup_keyword_hash("", &v));
    free_keyword_hash();
    EXPECT_FALSE(lookup_keyword_hash("ab", &v));
    // Freeing again with no table present is allowed.
    free_keyword_hash();
}

TEST_F(script_text, descriptor_labels_are_cut) {
    unsigned char label[80];
    // Byte 0 is the length of a Pascal string, so this label claims 70 characters. The descriptor
    // keeps 63 of them.
    label[0] = 70;
    std::memset(label + 1, 'x', 70);
    param_descriptor d;
    init_param_descriptor(d, label, 0x10008, 4, 11);
    EXPECT_EQ(d.label[0], 63);
    EXPECT_EQ(d.address, 0x10008u);
    EXPECT_EQ(d.kind, 11);
}

// The script is written exactly as the printer writes it, down to the padding and the number of
// decimals. That allows the printed text to be compared with the source as a whole, and the
// recompiled bytes with the first ones. A new keyword needs a line here in its printed form, or
// the last loop reports it.
TEST_F(script_text, every_command_survives_compile_print_compile) {
    // Commands that span several lines need their following lines in order, from stroke_start
    // through the points to stroke_end. A given size must match the data below it: size 4 goes
    // with 0A0B0C0D, and string_data of size 8 with (2*(0))~. Hex data is printed with up to 32
    // bytes to a line.
    const std::string text =
        "start_time date Sunday, December 27, 2026 time 13:40\n"
        "end_time date Monday, January 5, 2026 time 09:05\n"
        "end_time date 12/3/0026 time 13:40\n"  // outside the clock's years: the short form
        "artist_name \"Ann Smith\"\n"
        "artist_name \"\"\n"
        "playback_reference_rectangle top -5 left 0 bottom 100 right 32767\n"
        "playback_session \"inner\"\n"
        "start_random -123456\n"
        "is_tessaro_3\n"
        "instruction_string \"Paint the sky first\"\n"
        "view_rot_angle 1.570801\n"
        "view_rot_angle -0.000015\n"
        "color red 255 green 128 blue 0\n"
        "background_color red 1 green 2 blue 3\n"
        "undo\n"
        "redo\n"
        "change_file \"Untitled-1\"\n"
        "cut\n"
        "copy\n"
        "paste\n"
        "paste left -32000 top 32000\n"
        "paste_into_new_picture\n"
        "clear\n"
        "delete\n"
        "delay 5\n"
        "view_mask is_on 1\n"
        "new_tool 5\n"
        "sub_tool tool 6 subindex 1\n"
        "sub_tool tool 14 subindex 3\n"
        "resize_image scale  2.00000\n"
        "make_shape type 102 top 10 left -5 bottom 40 right 60 flags 2\n"
        "convert_to_floater\n"
        "convert_to_selection\n"
        "set_shape_attr recordlist 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
        "end_shape_attributes\n"
        "set_shape_attr recordlist 1 1 1 1 1 1 1 1 1 1 1 1 1\n"
        "stroke 1\n"
        "stroke_color red 0 green 0 blue 255\n"
        "stroke_width  2.5\n"
        "stroke_opacity 0.500\n"
        "cap 2\n"
        "join 1\n"
        "miter_limit 10.0\n"
        "fill 0\n"
        "fill_color red 255 green 0 blue 10\n"
        "fill_opacity 1.000\n"
        "even_odd_fill 1\n"
        "flatness  2.5\n"
        "shape_name \"Oval 7\"\n"
        "end_shape_attributes\n"
        "set_def_shape_attr stroke 1 s_color red 0 green 0 blue 255\n"
        "set_def_shape_attr2 s_width  3.0 s_opacity 1.000 cap 1 join 1 m_limit  7.0 fill 1\n"
        "set_def_shape_attr3 f_color red 10 green 20 blue 30\n"
        "set_def_shape_attr4 f_opacity 0.500 eo_fill 0 flatness   1\n"
        "end_def_shape_attr\n"
        "posterize levels 8\n"
        "negative\n"
        "brightness_contrast brightness 0.50000 contrast -0.25000\n"
        "equalize black_point 10 white_point 240 gamma 89 gamma_width 178 entire_image\n"
        "equalize black_point 0 white_point 1 gamma 0 gamma_width 50\n"
        "fade 50\n"
        "color_mask hf    0.20000 he    1.00000 sf    1.00000 se    0.50000 vf    1.00000 ve    0.50000 red 10 green 20 blue 30 inv 1\n"
        "adjust_colors using 2 h    0.25000 s   -0.50000 v    0.75000\n"
        "adjust_selected_colors using 1 h 0.100 s 0.200 v -0.300 hf 0.200 he 0.100 sf 1.000 se 0.500 vf 1.000 ve 0.500 red 1 green 2 blue 3\n"
        "color_overlay opacity  0.75000 using 3 model 1\n"
        "adjust_dye_concentration maximum  2.50000 minimum  0.25000 using 4\n"
        "apply_screen using 3 threshold1  1.50000 threshold2  0.80000 red1 255 green1 255 blue1 255 red2 0 green2 128 blue2 0 red3 0 green3 0 blue3 0\n"
        "enforce_video_legal system 2\n"
        "blobs n 40 min_size   50.00000 max_size   70.00000 subsample 4 method 2\n"
        "soften radius    2.50000\n"
        "highpass radius    4.00000\n"
        "sharpen radius    3.00000 highlight    0.25000 shadow    0.75000\n"
        "motion_blur radius   10.00000 angle    1.50000 thinness    0.50000\n"
        "express_texture using 3 thresh1  1.10000 thresh2  0.80000 contrast  3.00000\n"
        "quick_warp type 0 power    2.00000 angle_factor    2.00000\n"
        "apply_marbling spacing    0.25000 offset    0.50000 pull   -1.50000 waviness    0.75000 wavelength    0.25000 phase    0.12500 quality 3 vertical\n"
        "glass_distortion scale    2.00000 using 1 normalize    0.00000 nsamples 3 inv 0 direc 45 quality 2 soften  3.0 map 3\n"
        "new_apply_surface_texture using 1 amount 100 picture 1638 shine 4096 zscale  0.00000 exposure  1.414 nlights 1 refl 0 soften  0.0 inv 0\n"
        "light brightness  1.150 conc 4 dir_x -0.577 dir_y  0.577 dir_z  0.577 red  1.000 green  1.000 blue  1.000\n"
        "end_apply_surface_texture\n"
        "apply_surface_texture amount 100 light_direction 2 using 1 shiny\n"
        "apply_lighting exposure  1.00 ambient red  0.30 green  0.30 blue  0.30 lights 1\n"
        "  light x  0.50 y  0.50 dist  0.25 vx  0.00 vy  0.00 vz  1.00 spread  1.57 brightness  1.00 color red 255 green 128 blue 0\n"
        "end_lighting\n"
        "image_warp fields 1\n"
        "  vector_field type 1 x 0.50000 y 0.50000 dx 0.10000 dy -0.05000 radius 0.20000\n"
        "end_image_warp\n"
        "make_fractal_texture edge 64 power -1.50000 feature_size  1.00000 softness  0.00000\n"
        "correct_colors\n"
        "  hex_data  000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\n"
        "  hex_data  202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F\n"
        "  hex_data  404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5F\n"
        "  hex_data  606162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F\n"
        "  hex_data  808182838485868788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9F\n"
        "  hex_data  A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF\n"
        "  hex_data  C0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDF\n"
        "  hex_data  E0E1E2E3E4E5E6E7E8E9EAEBECEDEEEFF0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF\n"
        "  hex_data  000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\n"
        "  hex_data  202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F\n"
        "  hex_data  404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5F\n"
        "  hex_data  606162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F\n"
        "  hex_data  808182838485868788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9F\n"
        "  hex_data  A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF\n"
        "  hex_data  C0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDF\n"
        "  hex_data  E0E1E2E3E4E5E6E7E8E9EAEBECEDEEEFF0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF\n"
        "  hex_data  000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\n"
        "  hex_data  202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F\n"
        "  hex_data  404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5F\n"
        "  hex_data  606162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F\n"
        "  hex_data  808182838485868788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9F\n"
        "  hex_data  A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF\n"
        "  hex_data  C0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDF\n"
        "  hex_data  E0E1E2E3E4E5E6E7E8E9EAEBECEDEEEFF0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF\n"
        "  hex_data  000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\n"
        "  hex_data  202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F\n"
        "  hex_data  404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5F\n"
        "  hex_data  606162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F\n"
        "  hex_data  808182838485868788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9F\n"
        "  hex_data  A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF\n"
        "  hex_data  C0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDF\n"
        "  hex_data  E0E1E2E3E4E5E6E7E8E9EAEBECEDEEEFF0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF\n"
        "new width 300 height 200 resolution   72.00000 width_unit 2 height_unit 2 resolution_unit 1 paper_color red 255 green 250 blue 240\n"
        "new_3 \"Sky\" width 0 height 20 resolution   72.00000 width_unit 1 height_unit 1 resolution_unit 1 paper_color red 1 green 2 blue 3 movie 0 frames 1\n"
        "variant \"Brushes\" \"Pens\" \"Fine Point\"\n"
        "variant_body \"Brushes\" \"Pens\" \"Fine Point\" size 4\n"
        "  hex_data  0A0B0C0D\n"
        "method 2\n"
        "penetration_slider 40 percent\n"
        "concentration_slider 100 percent\n"
        "jitter_slider    0.50000\n"
        "advance_slider    0.25000\n"
        "min_advance_slider    1.00000\n"
        "n_multi_slider    8.00000\n"
        "resaturation_slider 100 percent\n"
        "bleed_slider 0 percent\n"
        "size_slider    2.30000\n"
        "plus_or_minus_size_slider    0.00000\n"
        "percent_of_size_slider    1.50000\n"
        "thinness_slider 100 percent\n"
        "base_angle_slider 45 degrees\n"
        "delta_angle_slider 0 degrees\n"
        "angle_delta_slider 10 degrees\n"
        "dab_type 1\n"
        "brush_tip 3\n"
        "stroke_type 1\n"
        "clone_jitter_amount_slider    3.00000\n"
        "clone_jitter_time_slider    2.00000\n"
        "contact_slider 30 degrees\n"
        "bristle_scale_slider 150 percent\n"
        "turn_angle_slider 45 degrees\n"
        "resat_taper_slider   10.00000\n"
        "wet_fringe_slider    0.50000\n"
        "post_diffuse_slider    3.00000\n"
        "random_grain checked\n"
        "edge_soften unchecked\n"
        "spread_bristles checked\n"
        "use_clone_color unchecked\n"
        "new_brush_model checked\n"
        "multiple_bristles unchecked\n"
        "random_cloning checked\n"
        "printable_colors_only unchecked\n"
        "rank_1 9\n"
        "rank_2 3\n"
        "rank_3 1\n"
        "thickness_slider 25 percent\n"
        "clumpiness_slider 50 percent\n"
        "hair_scale_slider    5.00000\n"
        "scale_size_slider 0 percent\n"
        "expression_palette_radius 4\n"
        "expression_palette_jitter 1\n"
        "expression_palette_penetration 1\n"
        "expression_palette_concentration 4\n"
        "expression_palette_color 1\n"
        "expression_palette_angle 3\n"
        "expression_palette_resaturation 1\n"
        "expression_palette_bleed 8\n"
        "build\n"
        "stroke_start\n"
        "pnt x   10.00 y   20.50 time 100\n"
        "pnt x   12.25 y   20.50 time 102 prs 0.50\n"
        "pnt x   14.00 y   21.00 time 104 prs 0.75 tlt 0.25 brg 0.50\n"
        "stroke_end\n"
        "open \":home:ann:Sky.RIF\"\n"
        "clone_open \"Sky.RIF\"\n"
        "clone\n"
        "revert\n"
        "close\n"
        "stroke_playback x   10.00000 y   20.00000 centered\n"
        "stroke_playback x   -3.50000 y    0.25000\n"
        "wet_paint on\n"
        "wet_paint off\n"
        "dry\n"
        "clone_click X -10 Y 32000\n"
        "set_clone_source \"abc\"\n"
        "stroke_record\n"
        "stroke_playback\n"
        "stroke_stop_playback\n"
        "auto_clone 12\n"
        "auto_playback -3\n"
        "capture_brush\n"
        "auto_mardel\n"
        "rectangle_selection top 1 left 2 bottom 30 right 40\n"
        "deselect\n"
        "float_selection top 0 left 0 bottom 10 right 10\n"
        "float_selection top 0 left 0 bottom 10 right 10 rectangular\n"
        "float_selection top 0 left 0 bottom 10 right 10 option\n"
        "float_selection top -1 left 0 bottom 10 right 10 rectangular option\n"
        "float_move top 10 left 20 bottom 30 right 40\n"
        "float_move_delta x 20 y -10\n"
        "delete_floating_selection\n"
        "drop_floating_selection\n"
        "drop_floating_selection masked\n"
        "floating_duplicate_selection\n"
        "drop_command\n"
        "frisket_selection top 0 left 0 bottom 100 right 100 count 1 feather    0.00\n"
        "frisket points 4 holes 0\n"
        "frisket_start_points\n"
        "  fpnt x    0.00 y    0.00\n"
        "  fpnt x   10.00 y    0.00\n"
        "  fpnt x    0.00 y   10.00\n"
        "  fpnt x    0.00 y    0.00\n"
        "frisket_end_points\n"
        "end_frisket\n"
        "frisket_selection_end\n"
        "generate_mask 4\n"
        "generate_mask 6 inverted\n"
        "feather_mask feather   2.500\n"
        "clear_the_mask\n"
        "invert_the_mask\n"
        "grain_position oper 2 row 30000 column 7\n"
        "grain_inverted checked\n"
        "grain_inverted unchecked\n"
        "scale_slider    2.50000\n"
        "load_nozzle \"Leaves.RIF\"\n"
        "use_brush_grid checked\n"
        "add_to_mask unchecked\n"
        "rank_1 9\n"
        "rank_2 3\n"
        "rank_3 1\n"
        "floating_opacity    0.50000\n"
        "compositing_method 2\n"
        "floating_feather    1.50000\n"
        "floating_select \"/1,2\"\n"
        "floating_name_and_options \"Layer\" top 3 left -4 algorithm 2\n"
        "floating_open_group\n"
        "floating_close_group\n"
        "shape_linewidth    2.00000\n"
        "shape_fill is_on 0\n"
        "floater_move item_size 2\n"
        "  string_data  /0\n"
        "  floater_move2 to_size 4\n"
        "  string_data  /1/0\n"
        "floater_list_attributes open 0 visible 1 item_size 2\n"
        "  string_data  /2\n"
        "floating_item_masking 1\n"
        "floating_background_masking 2\n"
        "floating_group_items\n"
        "floating_ungroup_items\n"
        "drop_all\n"
        "floating_bring_to_front\n"
        "floating_send_to_back\n"
        "floating_forward_one\n"
        "floating_backward_one\n"
        "floating_restore_frisket\n"
        "trim\n"
        "collapse\n"
        "create_drop_shadow dx 5 dy -7 collapse 0 opacity 0.625 radius 10.000 angle    2.00 thinness 0.450\n"
        "convert_to_shape\n"
        "place \"Disk:Pictures:Leaf.rif\" retain_mask 1 pyramid 0 source_x  0.00000 source_y  0.00000 "
        "forwards_xx  0.50000 forwards_xy  0.00000\n"
        "place2 forwards_yx  0.00000 forwards_yy  0.50000 backwards_xx  2.00000 backwards_xy  0.00000\n"
        "place3 backwards_yx  0.00000 backwards_yy  2.00000 dest_x 10.00000 dest_y -3.25000\n"
        "path_library_change \"Shapes.FRS\"\n"
        "place_path \"Leaf\" x   10.000 y   20.000\n"
        "path_body \"Shapes.FRS\" \"Leaf\" size 4\n"
        "  hex_data  0A0B0C0D\n"
        "drop_with_mask checked\n"
        "show_selection_marquee unchecked\n"
        "plugin_filter \"Test\" \"Invert\"\n"
        "lay_tiles tiles 0 length 12\n"
        "end_lay_tiles\n"
        "erase_tiles tiles 1\n"
        "  tile_location x  1.50 y -2.00\n"
        "end_erase_tiles\n"
        "color_tiles tiles 0\n"
        "end_color_tiles\n"
        "init_mosaic grout_color red 1 green 2 blue 3\n"
        "grout_color_change red 4 green 5 blue 6\n"
        "reset_mosaic\n"
        "rerender_mosaic\n"
        "render_tiles_into_mask\n"
        "respect_edge is 1\n"
        "alloc_fd\n"
        "control_point_scan\n"
        "full_selection_path size 8\n"
        "  string_data  (2*(0))~\n"
        "item_selection_path all_cpts size 4\n"
        "  string_data  (1)~\n"
        "pen_point p1x 10.00000 p1y 20.50000 p2x -3.25000 p2y  0.00000\n"
        "control_point_wing_change delta_x  1.50000 delta_y -2.00000 corner 1 preserve 0 size 8\n"
        "  string_data  /0;1.2~~\n"
        "delete_back\n"
        "curve_move fromx  1.00000 fromy  2.00000 tox  3.00000 toy  4.00000\n"
        "corner_click start_x  1.00000 start_y  2.00000 end_x  3.00000 end_y  4.00000\n"
        "control_point_move delta_x  1.00000 delta_y  0.00000\n"
        "delete_control_points sever 1\n"
        "control_point_add x 12.50000 y  7.00000\n"
        "control_point_sub x 12.50000 y  7.00000\n"
        "scissors_click x 12.50000 y  7.00000\n"
        "join\n"
        "align h_just 1 v_just 3\n"
        "make_compound_path\n"
        "release_compound_paths\n"
        "duplicate_shapes\n"
        "adjust_shape_handles x_apply 1 y_apply 0 x_factor  1.50000 y_factor  1.00000 anchor_x 10.00000 anchor_y "
        "-2.50000\n"
        "rotate_shapes matrix_xx  0.00000 matrix_xy -1.00000 matrix_yx  1.00000 matrix_yy  0.00000 anchor_x 15.00000 "
        "anchor_y 20.00000\n"
        "skew_shapes matrix_xx  1.00000 matrix_xy  0.50000 matrix_yx  0.00000 matrix_yy  1.00000 anchor_x  0.00000 "
        "anchor_y 30.00000\n"
        "average_points x 1 y 0\n"
        "shape_fill_color\n"
        "shape_stroke_color\n"
        "blend perspective  2.50000 count 3 ramp_kind 4 color_space 2 arc_length 1 align_starts 0\n"
        "frisket_draw_mode 2\n"
        "frisket_display_mode 0\n"
        "clear_friskets\n"
        "transparent_mask checked\n"
        "mask_color red 0 green 255 blue 0\n"
        "free_transform\n"
        "commit_transform\n"
        "set_transform retain_mask 1 interpolation 0 source_x  0.00000 source_y  0.00000 forwards_xx  2.00000 "
        "forwards_xy -0.50000\n"
        "commit2 forwards_yx  0.00000 forwards_yy  1.00000 backwards_xx  0.50000 backwards_xy  0.25000\n"
        "commit3 backwards_yx  0.00000 backwards_yy  1.00000 dest_x 12.50000 dest_y -3.00000\n"
        "set_duplicate_transform h_offset 5.00 v_offset -2.50 h_scale    1.500 v_scale    0.250 slant 10.00 "
        "angle 90.00\n"
        "rotate  12.50\n"
        "distort top 3 left 5 bottom 14 right 18 oversampled\n"
        "quad1 p0X    6.000 p0Y    4.000 p1X   17.250 p1Y    4.000 p2X   17.000 p2Y   13.000 p3X    6.000 p3Y   13.500\n"
        "quad2 p01X   11.500 p01Y    4.000 p12X   17.000 p12Y    8.500 p23X   11.500 p23Y   13.000 p30X    6.000 p30Y    8.750\n"
        "scale_selection xfactor   50.00 yfactor 1000.00\n"
        "texture \"Papers.PAP\" \"Rough\"\n"
        "paper_body \"Papers.PAP\" \"Rough\" size 2\n"
        "  hex_data  01FE\n"
        "portfolio_change \"Mine.POR\"\n"
        "portfolio_place \"Leaf\" x 10 y -20\n"
        "floater_body \"Mine.POR\" \"Leaf\" size 4\n"
        "  hex_data  44332211\n"
        "pattern_change \"Mine.PTL\" \"Bricks\"\n"
        "pattern_body \"Mine.PTL\" \"Bricks\" size 4\n"
        "  hex_data  01000000\n"
        "pattern_scale_slider    0.50000\n"
        "nozzle_change \"Hoses\" \"Leaves\"\n"
        "nozzle_body \"Hoses\" \"Leaves\" size 4\n"
        "  hex_data  02000000\n"
        "nozzle_scale_slider    2.00000\n"
        "fill with 1\n"
        "fill_3 with 2\n"
        "opac_fill_3 with 0 opacity  0.50000\n"
        "flip_horizontal\n"
        "flip_vertical\n"
        "shift_pattern dx -3 dy 7\n"
        "super_soften radius    2.500 wraps 1\n"
        "define_pattern\n"
        "capture_pattern\n"
        "pattern_options pattern_type 1 offset 0.250\n"
        "canvas_size add_top 10 add_left 0 add_bottom 3 add_right 32767\n"
        "grid_paper kind 4 offset x   -2.500 y    3.000 spacing x   12.000 y    8.250 thickness    1.500 units x 1 y 2 "
        "thickness 3 transparent\n"
        "grid_paper2 color red 1 green 2 blue 3 background_color red 250 green 251 blue 252\n"
        "new_express_in_image bias  0.50000\n"
        "type_text_character size 4\n"
        "  hex_data  0000ABCD\n"
        "delete_text_character n_shapes 2\n"
        "quick_curve_data size 2\n"
        "  hex_data  0000\n"
        "quick_curve_close\n"
        "annotation source x 3 y -4 dest x 30 y 40\n"
        "hue_variability_slider    0.25000\n"
        "saturation_variability_slider    0.50000\n"
        "value_variability_slider    0.75000\n"
        "put_color 3\n"
        "get_color 1\n"
        "new_color_set \"Mine\"\n"
        "add_color red 1 green 2 blue 3 name \"Sky\"\n"
        "open_color_set \"Tessaro Colors\"\n"
        "color_set_square_store index 4 red 250 green 5 blue 6 name \"\"\n"
        "posterize_using_color_set\n"
        "gradation \"Dawn\"\n"
        "gradation_body \"Dawn\" size 4\n"
        "  hex_data  01020304\n"
        "gradation_options kind 2 angle    0.78540\n"
        "capture_gradation\n"
        "weaving \"Tweed\"\n"
        "weave_body \"Tweed\" size 2\n"
        "  hex_data  0001\n"
        "weaving_draft \"threading 1-4; treadling 1-4; tieup 1 2/2 3/3 4/4 1\"\n"
        "h_scale_slider    2.50000\n"
        "v_scale_slider    4.00000\n"
        "h_thick_slider    0.75000\n"
        "v_thick_slider    1.00000\n"
        "fiber_type 1\n"
        "paint_bucket_options with 1 region 0\n"
        "paint_bucket_click h 10 v 20\n"
        "seed_fill_data hue_low 3 hue_high 250 saturation_low 0 saturation_high 10 lightness_low 100 "
        "lightness_high 200 wrap 1\n"
        "  hex_data  0F000000000000000000000000000000000000000000000000000000000000C0\n"
        "paint_bucket_limit_rect top 1 left 2 bottom 30 right 40\n"
        "paint_bucket_options_3 with 3 region 1 opacity  0.50000\n"
        "paint_bucket_click_3 h 5 v 6 with 2 region 0 opacity  0.25000\n"
        "mask_threshold_slider    0.25000\n";
    bool ok = false;
    bytes first = compile(text, &ok);
    // Stops here on failure, since every later comparison needs a complete compilation.
    ASSERT_TRUE(ok);
    bool end = false;
    std::string printed = print(first, &end);
    // The printer reports that it got through all records. Without this a record it could not
    // print would show up as missing text and nothing more.
    EXPECT_TRUE(end);
    EXPECT_EQ(printed, text);
    bytes second = compile(printed, &ok);
    ASSERT_TRUE(ok);
    // Equal text alone would not prove equal records, because printing rounds numbers. Comparing
    // the bytes shows that nothing was lost on the way through the text.
    EXPECT_EQ(second, first);
    // Every registered keyword appears in the script above.
    for (int i = 0; i < keyword_count(); ++i) {
        std::string k = keyword_text(i);
        // The fixture added these two keywords, so they are not part of the program's own script
        // language.
        if (k == "blur_test" || k == "opacity") continue;
        EXPECT_NE(text.find(k), std::string::npos) << k;
    }
}

TEST_F(script_text, header_record_layouts) {
    bool ok = false;
    // Three details of the text matter: the short date form, seconds in the time, and extra words
    // after is_tessaro_3, which are accepted and leave no trace in its 8-byte record.
    bytes b = compile("start_time date 12/27/2026 time 13:40:30\nis_tessaro_3 anything here\nview_rot_angle 1.0\n", &ok);
    ASSERT_TRUE(ok);
    bytes want = script_test::header(11, 0, 22);
    // The 14 bytes are seven words: year, month, day, hour, minute, second and weekday. 0x07EA is
    // 2026, and the final 1 is Sunday, which the text did not give.
    script_test::append(want, {0x07, 0xEA, 0, 12, 0, 27, 0, 13, 0, 40, 0, 30, 0, 1});  // 2026-12-27, a Sunday
    script_test::append(want, script_test::header(132, 0, 8));
    script_test::append(want, script_test::header(80, 0, 12));
    // The angle is 16.16 fixed point, so 1.0 is stored as 0x00010000.
    script_test::append(want, {0, 1, 0, 0});
    EXPECT_EQ(b, want);
}

TEST_F(script_text, the_printer_stops_at_a_record_it_cannot_print) {
    bytes b = script_test::header(132, 0, 8);
    // Record id 6 carries a two-byte value, which does not agree with the slot of setting 30, so
    // no handler is found for it.
    script_test::append(b, script_test::header(6, 30, 10));  // setting 30 is a long setting
    script_test::append(b, {0, 1});
    script_test::append(b, script_test::header(132, 0, 8));
    bool end = true;
    // The text printed before the bad record is kept, but the good record after it is not reached.
    // The end flag tells such a partial text from a complete one.
    EXPECT_EQ(print(b, &end), "is_tessaro_3\n");
    EXPECT_FALSE(end);
    // No command is expected under id 200, so printing stops at the first record and gives an
    // empty text.
    bytes unknown = script_test::header(200, 0, 8);
    EXPECT_EQ(print(unknown, &end), "");
    EXPECT_FALSE(end);
}

TEST_F(script_text, a_text_file_compiles_and_a_library_opens_by_name) {
    std::string home = (dir.path() / "home").string();
    // File names without a path are looked up in these folders, so home is pointed into the
    // directory of this test.
    SetProgramFolders(home, (dir.path() / "app").string(), (dir.path() / "cache").string());
    {
        // Written in binary mode so that the CR LF between the two lines arrives in the file
        // unchanged.
        std::FILE* f = std::fopen((std::filesystem::path(home) / "Script.txt").string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("start_random 9\r\nis_tessaro_3", f);
        std::fclose(f);
    }
    Str255 name;
    c_to_pstring("Script.txt", name);
    script_session* s = new_script_session(session_kind_memory, 1);
    ASSERT_TRUE(read_text_script_file(s, name, -1));
    // 12 bytes for start_random and 8 for is_tessaro_3, whose line has no end.
    EXPECT_EQ(session_used_bytes(s), 20u);
    c_to_pstring("Missing.txt", name);
    EXPECT_FALSE(read_text_script_file(s, name, -1));
    dispose_script_session(s);

    // A library by name: a missing one is refused with message 174 and the current one stays.
    int16_t before = script_library().file;
    // The name is still Missing.txt from the failed read above.
    EXPECT_FALSE(open_script_library(name, -1, false));
    EXPECT_EQ(alert_log().back().number, 174);
    EXPECT_EQ(script_library().file, before);
    c_to_pstring("Library", name);
    // An empty resource file is enough to be opened as a library.
    ASSERT_EQ(CreateResFileAtPath((std::filesystem::path(home) / "Library").string()), noErr);
    ASSERT_TRUE(open_script_library(name, -1, false));
    // A different file number shows that the new library has taken the place of the old one.
    EXPECT_NE(script_library().file, before);
    ForgetProgramFolders();
}

TEST_F(script_text, a_stored_script_prints_from_the_library) {
    std::string text = "artist_name \"" + std::string(200, 'q') + "\"\n";
    std::string all;
    // Each record takes 8 + 202 = 210 bytes, 84000 in all. 312 records fill 65520 bytes of the
    // first chunk, so the next one starts 16 bytes before its end and runs on into the second
    // chunk. Printing has to read across that boundary.
    for (int i = 0; i < 400; ++i) all += text;  // over 64 KB: two chunks
    int16_t id = store("long", all);
    ASSERT_GE(id, 0);
    std::string out;
    EXPECT_TRUE(convert_script_to_text(id, 1, out));
    EXPECT_EQ(out, all);
    // The size covers both chunks and not just the one with the id.
    EXPECT_EQ(script_library_size(id), 400u * (8 + 202));
}

TEST_F(script_text, every_parse_error_has_a_message) {
    // The messages are resources, so the built resource file must be open both for the list below
    // and for the alert raised afterwards.
    int16_t app = OpenResFileAtPath(std::string(TESSARO_BUILD_DIR) + "/TESSARO4.RSR", fsRdPerm);
    ASSERT_GT(app, 0);
    for (int code : {1, 2, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}) {
        Str255 text;
        // The parse error code is used directly as the index into string list 10.
        GetIndString(text, 10, int16_t(code));
        // Byte 0 is the length, so a string that was not found or is empty shows as 0.
        EXPECT_GT(text[0], 0) << code;
    }
    alerts_reset();
    bool ok = true;
    compile("blur_test size 1\n", &ok);
    // The message keeps its ^2 and ^3 marks. The words themselves travel separately in parameters
    // 2 and 3 and are put in when the alert is drawn.
    EXPECT_EQ(param(0), "Expected the word \"^2\" but found \"^3\".");
    EXPECT_EQ(param(2), "radius");
    // Closed after the last message has been looked up.
    CloseResFile(app);
}

TEST_F(script_text, records_describe_their_fields) {
    struct seen {
        uint32_t address;
        uint16_t kind, first;
        int row;
    };
    // The callback captures nothing, so the rows are static to be within its reach. They keep
    // their contents between runs and are cleared for that reason.
    static std::vector<seen> rows;
    rows.clear();
    reset_describing();
    // Level 0 has to be marked as shown, or the handler submits no fields.
    describing().shown[0] = 1;
    describing().callback = [](const param_descriptor& d, int row, void*) {
        rows.push_back({d.address, d.kind, d.first, row});
        return true;
    };
    bool ok = false;
    bytes b = compile("is_tessaro_3\nplayback_reference_rectangle top 1 left 2 bottom 3 right 4\n", &ok);
    ASSERT_TRUE(ok);
    script_session* s = open_memory_session(b.data(), uint32_t(b.size()));
    script_record_header h;
    ASSERT_EQ(session_get_header(s, &h), 0);
    // is_tessaro_3 is a bare header, so the second call reads the header of the rectangle record,
    // and h now describes that one.
    ASSERT_EQ(session_get_header(s, &h), 0);
    ASSERT_TRUE(handler_for_record(h)(op_describe, s, &h, nullptr, 0));
    ASSERT_EQ(rows.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // An address is the field's place in the session: 8 bytes for the first record and 8 for
        // this header put top at 16, and the two-byte values that follow lie at 18, 20 and 22.
        EXPECT_EQ(rows[size_t(i)].address, uint32_t(16 + 2 * i));
        EXPECT_EQ(rows[size_t(i)].kind, 3);
        EXPECT_EQ(rows[size_t(i)].first, 82 + i);
        EXPECT_EQ(rows[size_t(i)].row, i);
    }
    // A level that is not shown submits nothing.
    describing().level = 1;
    // A handler expects the session to stand right behind the header. The position goes back to
    // the start of the second record at 8, and its header is read again before the second
    // description.
    ASSERT_TRUE(session_address(s, 8));
    ASSERT_EQ(session_get_header(s, &h), 0);
    ASSERT_TRUE(handler_for_record(h)(op_describe, s, &h, nullptr, 0));
    // The handler still reports success, but the callback was not called again and the four rows
    // are the old ones.
    EXPECT_EQ(rows.size(), 4u);
    session_close(s);
    dispose_script_session(s);
    reset_describing();
}

TEST_F(script_text, damaged_text_never_crashes) {
    const std::string good =
        "start_time date Sunday, December 27, 2026 time 13:40\nartist_name \"Ann\"\n"
        "playback_reference_rectangle top 0 left 0 bottom 10 right 10\nstart_random 0x7f\n"
        "color red 1 green 2 blue 3\nview_rot_angle -1.5e0\nis_tessaro_3\ninstruction_string \"a b\"\n";
    // A fixed seed gives the same damaged scripts on each run, so a failure can be repeated.
    uint32_t state = 99;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat after short periods, so the lowest eight
        // are dropped.
        return state >> 8;
    };
    // Mixes characters the parser treats specially, such as quotes, line ends, signs and digits,
    // with bytes above 127. The terminating zero is left out when one is picked.
    const char alphabet[] = "\"\r\n \t0123456789.-+xe_abz%;,\x80\xff";
    for (int round = 0; round < 2000; ++round) {
        std::string t = good;
        int changes = 1 + int(next() % 5);
        // Each round overwrites one to five characters, and the same place may be hit twice.
        for (int i = 0; i < changes; ++i) t[next() % t.size()] = alphabet[next() % (sizeof alphabet - 1)];
        // Every fourth round also cuts the text at a random length, which may leave it empty or
        // end it inside a word or a quoted string.
        if (round % 4 == 0) t.resize(next() % t.size());
        bool ok = false;
        bytes b = compile(t, &ok);
        // A failed compilation may leave the records of the lines before the error, so the round
        // trip is checked for complete ones alone.
        if (ok) {
            // Whatever compiles prints and compiles again to the same records.
            std::string printed = print(b);
            // The printed text need not equal the damaged one, since spacing and number forms are
            // normalised. The records must be equal, and the damaged text is shown when they are
            // not.
            EXPECT_EQ(compile(printed, &ok), b) << t;
        }
    }
}
