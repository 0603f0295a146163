/*
 * Checks the byte layout of recorded stroke points and what survives encoding and decoding. Points
 * in 16.16 coordinates go through encode_point_run; several tests then read the flags and delta
 * bytes directly, and the decode helper checks the header and turns the body back into points.
 * Narrow coordinate steps take two bytes and wide ones four, so most cases sit at the limits where
 * the encoder must switch. The last test covers counts and lengths that must be refused.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "brush/stroke/stroke_records.h"
#include "platform/core/bytes.h"

namespace {

constexpr Fixed kOne = 0x10000;

stroke_point at(Fixed x, Fixed y, uint32_t time, Fixed pressure = kOne, Fixed tilt = 0, Fixed bearing = 0) {
    return stroke_point{x, y, time, pressure, tilt, bearing};
}

// The eight header bytes are the id, the flags and a 32-bit size that counts the header itself.
// The decoder gets only the body, so the flags are passed separately. A function that returns a
// value can't use ASSERT_ macros, so a failed check here doesn't stop the decoding.
std::vector<stroke_point> decode(const std::vector<uint8_t>& record) {
    std::vector<stroke_point> out;
    EXPECT_GE(record.size(), 8u);
    EXPECT_EQ(be::get16(record.data()), id_point_run);
    EXPECT_EQ(be::get32(record.data() + 4), record.size());
    EXPECT_TRUE(decode_point_run(record.data() + 8, record.size() - 8, be::get16(record.data() + 2), &out));
    return out;
}

TEST(brush_stroke, one_point_is_a_pnt_record_of_32_bytes) {
    stroke_point p = at(10 * kOne, 20 * kOne + 0x8000, 77, kOne / 2, 3, 4);
    std::vector<uint8_t> r = encode_point_run(&p, 1);
    std::vector<uint8_t> want = {0, 2, 0, 0, 0, 0, 0, 32, 0, 10, 0, 0, 0, 20, 0x80, 0, 0, 0, 0, 77,
                                 0, 0, 0x80, 0, 0, 0, 0, 3, 0, 0, 0, 4};
    EXPECT_EQ(r, want);
}

TEST(brush_stroke, narrow_run_layout_and_values) {
    // Steps of half a pixel right and a quarter down, one tick apart, rising pressure.
    std::vector<stroke_point> pts = {at(10 * kOne, 5 * kOne, 100, kOne / 4), at(10 * kOne + 0x8000, 5 * kOne + 0x4000, 101, kOne / 2),
                                     at(11 * kOne, 5 * kOne + 0x8000, 102, kOne)};
    std::vector<uint8_t> r = encode_point_run(pts.data(), 3);
    // 34 + 2 x (2 + 2 + 1 + 1); no flags.
    ASSERT_EQ(r.size(), 46u);
    EXPECT_EQ(be::get16(r.data() + 2), 0);
    EXPECT_EQ(be::get16(r.data() + 8), 3);
    const uint8_t second[] = {0, 128, 0, 64, 1, 128};  // q = 32768 >> 8, 16384 >> 8, 1 tick, 0.5
    EXPECT_EQ(std::vector<uint8_t>(r.begin() + 34, r.begin() + 40), std::vector<uint8_t>(second, second + 6));
    EXPECT_EQ(r[45], 255);  // pressure 1.0
    std::vector<stroke_point> back = decode(r);
    ASSERT_EQ(back.size(), 3u);
    // Positions match exactly because each step is a multiple of 256 raw units, so dropping the
    // low eight bits loses nothing. Pressure 0.5 returns from byte 128 as 128 x 256 = 32768.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back[size_t(i)].x, pts[size_t(i)].x);
        EXPECT_EQ(back[size_t(i)].y, pts[size_t(i)].y);
        EXPECT_EQ(back[size_t(i)].time, pts[size_t(i)].time);
        EXPECT_EQ(back[size_t(i)].pressure, pts[size_t(i)].pressure);
    }
}

TEST(brush_stroke, a_jump_of_128_pixels_makes_every_x_delta_wide) {
    std::vector<stroke_point> pts = {at(0, 0, 1), at(kOne, 0, 2), at(129 * kOne, kOne, 3)};
    std::vector<uint8_t> r = encode_point_run(pts.data(), 3);
    // The third point's step is 128 x 65536 = 8388608, and shifted right by 8 that is 32768, one
    // more than a signed 16-bit value holds. The flag covers the whole run, so the one-pixel step
    // before it also takes four bytes.
    EXPECT_EQ(be::get16(r.data() + 2), run_wide_x);
    EXPECT_EQ(r.size(), 34u + 2 * (4 + 2 + 2));
    EXPECT_EQ(be::get32(r.data() + 34), uint32_t(kOne));
    std::vector<stroke_point> back = decode(r);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[2].x, 129 * kOne);
    EXPECT_EQ(back[2].y, kOne);
    // Just below the limit stays narrow.
    pts[2].x = kOne + 8388606;
    // 8388606 >> 8 = 32767, the largest narrow step.
    EXPECT_EQ(be::get16(encode_point_run(pts.data(), 3).data() + 2), 0);
}

TEST(brush_stroke, a_jump_beyond_the_32_bit_difference_still_decodes_exactly) {
    // The x step is 60000 pixels, or 3932160000 raw units, which is above INT32_MAX. The y step
    // fits in 32 bits but is far too long for a narrow delta.
    std::vector<stroke_point> pts = {at(-30000 * kOne, 0, 1), at(30000 * kOne, -30000 * kOne, 2)};
    std::vector<uint8_t> r = encode_point_run(pts.data(), 2);
    EXPECT_EQ(be::get16(r.data() + 2), run_wide_x | run_wide_y);
    std::vector<stroke_point> back = decode(r);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].x, 30000 * kOne);
    EXPECT_EQ(back[1].y, -30000 * kOne);
}

TEST(brush_stroke, a_narrow_delta_that_would_not_fit_goes_wide) {
    // The decoded x lags the stored one by 255 raw units after the second point, so the
    // third step, legal by the stored points, would need q = 32768.
    std::vector<stroke_point> pts = {at(0, 0, 1), at(255, 0, 2), at(255 + 8388606, 0, 3)};
    std::vector<uint8_t> r = encode_point_run(pts.data(), 3);
    // Judging the fit from the stored points alone would give 8388606 >> 8 = 32767 and wrongly
    // keep the run narrow. From the decoded x of 0 the step is 8388861, and 8388861 >> 8 = 32768.
    EXPECT_EQ(be::get16(r.data() + 2) & run_wide_x, run_wide_x);
    EXPECT_EQ(decode(r)[2].x, 255 + 8388606);
}

TEST(brush_stroke, a_narrow_delta_below_the_lowest_position_goes_wide) {
    // A step of 1/256 pixel down from just above the lowest 16.16 value: rounded down to a
    // whole narrow unit it would leave the range and decode at the top end instead.
    const Fixed low = INT32_MIN + 0xFF;
    // A step of -1 shifted right by 8 is still -1, which decodes as -256. From INT32_MIN + 255
    // that lands one below INT32_MIN.
    std::vector<stroke_point> pts = {at(10 * kOne, low, 1), at(10 * kOne, low - 1, 2), at(10 * kOne, low - 2, 3)};
    std::vector<uint8_t> r = encode_point_run(pts.data(), 3);
    EXPECT_EQ(be::get16(r.data() + 2), run_wide_y);
    std::vector<stroke_point> back = decode(r);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1].y, low - 1);
    EXPECT_EQ(back[2].y, low - 2);
}

TEST(brush_stroke, gaps_pressures_tilt_and_bearing) {
    std::vector<stroke_point> pts = {at(0, 0, 1000, kOne / 2, 0x4000, 0x100),
                                     at(kOne, 0, 1300, 65470, 0x4000, 0x100),  // 0.999
                                     at(2 * kOne, 0, 1301, kOne / 2, 0x4000, 0x8000)};
    std::vector<uint8_t> r = encode_point_run(pts.data(), 3);
    EXPECT_EQ(be::get16(r.data() + 2), run_has_bearing);  // tilt never changes
    EXPECT_EQ(r[34 + 4], 255);                            // 300 ticks stored as 255
    std::vector<stroke_point> back = decode(r);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1].time, 1255u);
    // The last gap is 1301 - 1300 = 1, taken between the stored times, so the 45 ticks lost by the
    // capped gap are not made up later.
    EXPECT_EQ(back[2].time, 1256u);
    EXPECT_EQ(back[1].pressure, kOne);  // byte 255 reads as 1.0
    EXPECT_EQ(back[2].pressure, kOne / 2);
    EXPECT_EQ(back[1].tilt, 0x4000);
    EXPECT_EQ(back[2].tilt, 0x4000);
    EXPECT_EQ(back[1].bearing, 0x100);
    EXPECT_EQ(back[2].bearing, 0x8000);
}

TEST(brush_stroke, bad_runs_are_refused) {
    std::vector<stroke_point> pts(4, at(0, 0, 1));
    for (int i = 0; i < 4; ++i) pts[size_t(i)].x = i * kOne;
    std::vector<uint8_t> r = encode_point_run(pts.data(), 4);
    std::vector<stroke_point> out;
    uint16_t flags = be::get16(r.data() + 2);
    EXPECT_FALSE(decode_point_run(r.data() + 8, r.size() - 9, flags, &out));  // one byte short
    std::vector<uint8_t> body(r.begin() + 8, r.end());
    // The count is the first field of the body, so overwriting it leaves the rest of a valid run
    // in place.
    be::put16(body.data(), 21);  // more points than a run holds
    EXPECT_FALSE(decode_point_run(body.data(), body.size(), flags, &out));
    be::put16(body.data(), 0);
    EXPECT_FALSE(decode_point_run(body.data(), body.size(), flags, &out));
    EXPECT_TRUE(encode_point_run(pts.data(), 0).empty());
    EXPECT_TRUE(encode_point_run(pts.data(), 21).empty());
}

}  // namespace
