// The positioned stroke playback command: its record, its text, and its replay through the
// playback's mapping, which re-records the mapped position.
#include <gtest/gtest.h>

#include "brush/stroke/collected_stroke.h"
#include "harness.h"
#include "script/script_setup.h"
#include "brush/pen_fixture.h"
#include "platform/core/bytes.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/stroke_playback.h"
#include "script/text_print.h"
#include "brush/variant/brush_variant.h"
#include "shell/windows/brush_press_checks.h"

namespace {

using script_test::append;
using script_test::bytes;
using script_test::header;

// The tests here compile text to records with the harness, then compare the bytes, print them
// again or play them into a picture and look at what was recorded.
class script_stroke_playback : public script_test::ScriptHarness {};

// Gives the value high byte first, as it lies in a record. Converting to unsigned before shifting
// keeps negative values well defined.
bytes be32(int32_t v) {
    return {uint8_t(uint32_t(v) >> 24), uint8_t(uint32_t(v) >> 16), uint8_t(uint32_t(v) >> 8), uint8_t(v)};
}

TEST_F(script_stroke_playback, the_record_and_its_text) {
    bool ok = false;
    bytes b = compile("stroke_playback x 10.0 y 20.0 centered\nstroke_playback x -1.5 y 0\n", &ok);
    ASSERT_TRUE(ok);
    bytes want = header(71, 0, 18);
    // The record is 18 bytes long: the header of 8, x and y of 4 bytes each in 16.16 fixed point,
    // and a flag of 2. The value 10.0 is stored as 10 * 65536.
    append(want, be32(10 << 16));
    append(want, be32(20 << 16));
    append(want, {0, 1});
    append(want, header(71, 0, 18));
    // -1.5 * 65536 is -98304, the same as -(3 << 15).
    append(want, be32(-(3 << 15)));
    append(want, be32(0));
    // Leaving out the word centered clears the flag but does not shorten the record.
    append(want, {0, 0});
    EXPECT_EQ(b, want);
    EXPECT_EQ(print(b), "stroke_playback x   10.00000 y   20.00000 centered\n"
                        "stroke_playback x   -1.50000 y    0.00000\n");
    // The bare line is the switch into playing at clicks (id 69); after a position only the
    // word "centered" may follow.
    EXPECT_EQ(compile("stroke_playback\n", &ok), (bytes{0, 69, 0, 0, 0, 0, 0, 8}));
    EXPECT_TRUE(ok);
    compile("stroke_playback x 1 y 2 sideways\n", &ok);
    EXPECT_FALSE(ok);
}

TEST_F(script_stroke_playback, a_mapped_playback_records_the_mapped_position) {
    make_picture(300, 400);
    // A Rect lists top, left, bottom and right, so this selection starts at (50, 50) and is 200
    // wide and 100 high.
    select_rect(Rect{50, 50, 150, 250});
    brush_test::reset_brush();
    brush_test::pixel_pen();
    ASSERT_TRUE(alloc_script_work_buffer());
    reset_collected_stroke();
    stroke_point one{};
    // The kept stroke is a single point at full pressure, 0x10000 being 1.0, so its replay leaves
    // one dab to look for.
    one.pressure = 0x10000;
    append_stroke_buffer(one);
    center_stroke_buffer();
    bool ok = false;
    bytes b = compile("playback_reference_rectangle top 0 left 0 bottom 100 right 100\n"
                      "stroke_playback x 10.0 y 10.0\n",
                      &ok);
    ASSERT_TRUE(ok);
    start_recording();
    play(b);
    bytes got = recorded();
    bytes want = header(71, 0, 18);
    // The 100 by 100 reference rectangle is stretched onto the selection: x is 50 + 10 * 200 / 100
    // = 70, and y is 50 + 10 * 100 / 100 = 60.
    append(want, be32(70 << 16));
    append(want, be32(60 << 16));
    append(want, {0, 0});
    // Other records may come before this one, so the tail of the recording is compared. The size
    // check must hold first, or the iterator below would start before the beginning.
    ASSERT_GE(got.size(), want.size());
    EXPECT_EQ(bytes(got.end() - long(want.size()), got.end()), want);
    // And the kept stroke, one dab, plays there.
    EXPECT_EQ(pixel(70, 60) & 0xFFFFFF, 0xFF0000u);
    // Nothing is painted at the position as it was written in the script.
    EXPECT_EQ(pixel(10, 10) & 0xFFFFFF, 0u);
    reset_collected_stroke();
    brush_test::reset_brush();
}

struct described {
    uint32_t address, lower, upper;
};
// The describing callback captures nothing, so it reaches its results through this variable. It is
// emptied before each record.
std::vector<described> rows;

// The fields each record of the bytes describes.
std::vector<std::vector<described>> describe_all(const bytes& b) {
    std::vector<std::vector<described>> out;
    reset_describing();
    // Fields are submitted for shown levels alone, so level 0 has to be switched on after the
    // reset.
    describing().shown[0] = 1;
    describing().callback = [](const param_descriptor& d, int, void*) {
        rows.push_back({d.address, d.lower, d.upper});
        return true;
    };
    script_session* s = open_memory_session(b.data(), uint32_t(b.size()));
    script_record_header h;
    // The address is tested first, so that no header is asked for past the last record.
    while (session_get_address(s) < b.size() && session_get_header(s, &h) == 0) {
        rows.clear();
        EXPECT_TRUE(handler_for_record(h)(op_describe, s, &h, nullptr, 0));
        out.push_back(rows);
    }
    session_close(s);
    dispose_script_session(s);
    // The callback is shared state and would otherwise stay installed for later tests.
    reset_describing();
    return out;
}

TEST_F(script_stroke_playback, fields_and_angle_ranges_described) {
    bool ok = false;
    bytes b = compile("base_angle_slider 45 degrees\ndelta_angle_slider 10 degrees\n"
                      "stroke_playback x 1.0 y 2.0 centered\n",
                      &ok);
    ASSERT_TRUE(ok);
    std::vector<std::vector<described>> got = describe_all(b);
    ASSERT_EQ(got.size(), 3u);
    ASSERT_EQ(got[0].size(), 1u);
    EXPECT_EQ(got[0][0].lower, 0u);
    // Angles are radians in 16.16: 205888 / 65536 is about 3.1416, and 411776 is twice that.
    EXPECT_EQ(got[0][0].upper, 411776u);  // a whole turn
    ASSERT_EQ(got[1].size(), 1u);
    EXPECT_EQ(got[1][0].upper, 205888u);  // half a turn
    ASSERT_EQ(got[2].size(), 3u);         // x, y and the check box, in record order
    // The offsets 4 and 8 follow from the record, in which x and y take four bytes each.
    EXPECT_EQ(got[2][1].address, got[2][0].address + 4);
    EXPECT_EQ(got[2][2].address, got[2][0].address + 8);
}

TEST_F(script_stroke_playback, a_bristle_method_stroke_plays_on) {
    make_picture(100, 100);
    current_method().method_flags |= method_new_brush_model;
    bool ok = false;
    bytes b = compile("stroke_start\npnt x 10 y 10 time 1\nstroke_end\ncolor red 1 green 2 blue 3\n", &ok);
    ASSERT_TRUE(ok);
    start_recording();
    play(b);
    // The color command comes after stroke_end, so finding 1, 2, 3 packed as 0x010203 shows that
    // playback went on past the stroke.
    EXPECT_EQ(current_colors().current_color, 0x010203u);  // the colour after the stroke played
    // The method is shared, so the flag set above must not reach the next test.
    current_method().method_flags = 0;
}

}  // namespace
