// The positioned stroke playback command: its record, its text, and its replay through the
// playback's mapping, which re-records the mapped position.
#include <gtest/gtest.h>

#include "brush/stroke/collected_stroke.h"
#include "harness.h"
#include "platform/core/bytes.h"
#include "script/stroke_playback.h"

namespace {

using script_test::append;
using script_test::bytes;
using script_test::header;

class script_stroke_playback : public script_test::ScriptHarness {};

bytes be32(int32_t v) {
    return {uint8_t(uint32_t(v) >> 24), uint8_t(uint32_t(v) >> 16), uint8_t(uint32_t(v) >> 8), uint8_t(v)};
}

TEST_F(script_stroke_playback, the_record_and_its_text) {
    bool ok = false;
    bytes b = compile("stroke_playback x 10.0 y 20.0 centered\nstroke_playback x -1.5 y 0\n", &ok);
    ASSERT_TRUE(ok);
    bytes want = header(71, 0, 18);
    append(want, be32(10 << 16));
    append(want, be32(20 << 16));
    append(want, {0, 1});
    append(want, header(71, 0, 18));
    append(want, be32(-(3 << 15)));
    append(want, be32(0));
    append(want, {0, 0});
    EXPECT_EQ(b, want);
    EXPECT_EQ(print(b), "stroke_playback x   10.00000 y   20.00000 centered\n"
                        "stroke_playback x   -1.50000 y    0.00000\n");
    // The position is required; only the word "centered" may follow it.
    compile("stroke_playback\n", &ok);
    EXPECT_FALSE(ok);
    compile("stroke_playback x 1 y 2 sideways\n", &ok);
    EXPECT_FALSE(ok);
}

TEST_F(script_stroke_playback, a_mapped_playback_records_the_mapped_position) {
    make_picture(300, 400);
    select_rect(Rect{50, 50, 150, 250});
    bool ok = false;
    bytes b = compile("playback_reference_rectangle top 0 left 0 bottom 100 right 100\n"
                      "stroke_playback x 10.0 y 10.0\n",
                      &ok);
    ASSERT_TRUE(ok);
    start_recording();
    play(b);
    bytes got = recorded();
    bytes want = header(71, 0, 18);
    append(want, be32(70 << 16));
    append(want, be32(60 << 16));
    append(want, {0, 0});
    ASSERT_GE(got.size(), want.size());
    EXPECT_EQ(bytes(got.end() - long(want.size()), got.end()), want);
}

}  // namespace
