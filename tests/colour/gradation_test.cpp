// Gradations as computed: the ramp along the stops, where each kind puts a pixel on it, the
// fill kernel filling with it, and the stored form with the damage it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "colour/current_colors.h"
#include "colour/fill_kernels.h"
#include "colour/gradation.h"
#include "picture/tiles_fixture.h"
#include "support/picture_pixels.h"

namespace {

// Checks the gradation arithmetic without starting the program. set_current_gradation takes a
// record and builds a ramp whose entries 0 to 4096 run along the stops and are mirrored above.
// gradation_row_indexes says which entry a pixel takes, gradation_row turns a run of pixels into
// colours, and the last fixture sends the same ramp through the fill kernel. Positions and angles
// are 16.16 fixed point, so kOne is the far end of the ramp. The current gradation and colours are
// shared state, which the fixtures reset before each test.
constexpr Fixed kOne = 0x10000;
constexpr double kPi = 3.141592653589793;

gradation_record two_stops(uint32_t a, uint32_t b, uint16_t kind = gradation_linear, Fixed angle = 0) {
    gradation_record r;
    r.kind = kind;
    r.angle = angle;
    r.stops = {{0, a}, {kOne, b}};
    return r;
}

// Degrees to radians in 16.16 fixed point, rounded to nearest: 90 gives 102944.
Fixed radians(double degrees) { return Fixed(std::lround(degrees * kPi / 180.0 * 65536.0)); }

// Whether every channel is within one of the other.
bool near(uint32_t a, uint32_t b) {
    for (int s = 0; s <= 16; s += 8)
        if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > 1) return false;
    return true;
}

int32_t index_at(int16_t x, int16_t y, const Rect& area, Point centre) {
    // Starts at -1, which is no ramp entry, so a call that writes nothing fails the comparison.
    int32_t i = -1;
    gradation_row_indexes(y, x, 1, area, centre, &i);
    return i;
}

class gradations : public ::testing::Test {
protected:
    void SetUp() override {
        reset_gradation();
        reset_current_colors();
    }
};

TEST_F(gradations, the_ramp_follows_the_stops_and_mirrors_above_the_middle) {
    gradation_record r;
    // Two stops share position 1/4, which is entry 0.25 * 4096 = 1024, and so make a hard edge.
    // Entry 512 is half way to it, where red is 127.5 and rounds up to 0x80.
    r.stops = {{0, 0x000000}, {kOne / 4, 0xFF0000}, {kOne / 4, 0x0000FF}, {kOne, 0x00FF00}};
    ASSERT_TRUE(set_current_gradation(r));
    const auto& ramp = gradation().gradation_ramp;
    EXPECT_EQ(ramp[0], 0x000000u);
    EXPECT_EQ(ramp[512], 0x800000u);   // half way to the red stop
    EXPECT_EQ(ramp[1024], 0xFF0000u);  // the first of two stops at one place
    EXPECT_EQ(ramp[1025], 0x0000FFu);  // just past it: from the second on
    EXPECT_EQ(ramp[4096], 0x00FF00u);
    // Entry 4103 repeats entry 4089.
    EXPECT_EQ(ramp[4096 + 7], ramp[4096 - 7]);
    // Stops given out of order are sorted; a record past the limits is refused.
    gradation_record backwards = two_stops(0x111111, 0x222222);
    std::swap(backwards.stops[0], backwards.stops[1]);
    ASSERT_TRUE(set_current_gradation(backwards));
    EXPECT_EQ(gradation().gradation_ramp[0], 0x111111u);
    // One stop has nothing to run towards: a record needs at least two.
    gradation_record one;
    one.stops = {{0, 0x123456}};
    EXPECT_FALSE(set_current_gradation(one));
    gradation_record outside = two_stops(0, 0xFFFFFF);
    outside.stops[1].position = kOne + 1;
    EXPECT_FALSE(set_current_gradation(outside));
    // Both refusals leave the ramp of the last accepted record in place.
    EXPECT_EQ(gradation().gradation_ramp[0], 0x111111u);
}

TEST_F(gradations, a_linear_ramp_at_angle_0_over_256_pixels_has_the_stops_at_its_ends) {
    ASSERT_TRUE(set_current_gradation(two_stops(0x000000, 0xFFFFFF)));
    const Rect area{10, 0, 30, 256};
    const Point centre{20, 128};
    std::vector<uint32_t> row(256);
    gradation_row(15, 0, 256, area, centre, row.data());
    // The first and last pixels take the stops exactly, so 256 pixels span 255 steps: pixel 128
    // lies at 128/255 and comes out near 0x80, pixel 127 near 0x7F.
    EXPECT_EQ(row[0], 0x000000u);
    EXPECT_EQ(row[255], 0xFFFFFFu);
    EXPECT_TRUE(near(row[128], 0x808080)) << std::hex << row[128];
    EXPECT_TRUE(near(row[127], 0x7F7F7F)) << std::hex << row[127];
    // The colour must never fall back along the row. One channel is enough, since the ramp is
    // grey.
    for (int x = 1; x < 256; ++x) ASSERT_GE(row[size_t(x)] & 0xFF, row[size_t(x - 1)] & 0xFF) << x;
}

TEST_F(gradations, each_kind_places_a_pixel_on_the_ramp) {
    // A 101 x 101 area centred on (50, 50): the farthest corner lies 50 sqrt 2 away.
    const Rect area{0, 0, 101, 101};
    const Point centre{50, 50};
    // About 70.71, the distance that maps to the end of a radial ramp. A pixel 30 to the right of
    // the centre lies at 30 / 70.71 = 0.424, near entry 1738. The spiral adds the turn to the
    // distance: 0.25 + 40 / 70.71 = 0.816, near entry 3341.
    const double reach = 50 * std::sqrt(2.0);
    struct {
        uint16_t kind;
        double degrees;
        int16_t x, y;
        double want;  // the position on the ramp, 0 to 1
    } cases[] = {
        {gradation_linear, 90, 17, 0, 0.0},      // top to bottom
        {gradation_linear, 90, 17, 100, 1.0},
        {gradation_linear, 180, 0, 40, 1.0},     // right to left
        {gradation_linear, 45, 100, 100, 1.0},   // corner to corner
        {gradation_linear, 45, 100, 0, 0.5},
        {gradation_radial, 0, 50, 50, 0.0},
        {gradation_radial, 0, 100, 100, 1.0},
        {gradation_radial, 0, 80, 50, 30 / reach},
        {gradation_circular, 0, 90, 50, 0.0},    // along the angle
        {gradation_circular, 0, 50, 90, 0.25},   // a quarter turn on, downwards
        {gradation_circular, 0, 10, 50, 0.5},
        {gradation_circular, 90, 10, 50, 0.25},  // turned with the angle
        {gradation_spiral, 0, 50, 90, 0.25 + 40 / reach},
    };
    for (const auto& c : cases) {
        gradation_record r = two_stops(0x000000, 0xFFFFFF, c.kind, radians(c.degrees));
        ASSERT_TRUE(set_current_gradation(r));
        const int32_t got = index_at(c.x, c.y, area, centre);
        EXPECT_NEAR(got, c.want * 4096, 1.0) << c.kind << " " << c.degrees << " (" << c.x << "," << c.y << ")";
    }
}

TEST_F(gradations, the_two_colour_ramp_follows_the_current_colours_until_one_is_chosen) {
    current_colors().current_color = 0x204060;
    current_colors().current_background_color = 0xFFFFFF;
    prepare_gradation_fill();
    EXPECT_TRUE(gradation().two_colour);
    EXPECT_EQ(gradation().gradation_ramp[0], 0x204060u);
    current_colors().current_color = 0x000000;
    prepare_gradation_fill();
    EXPECT_EQ(gradation().gradation_ramp[0], 0x000000u);
    ASSERT_TRUE(set_current_gradation(two_stops(0xAA0000, 0x00AA00)));
    current_colors().current_color = 0x0000FF;
    prepare_gradation_fill();
    // A chosen gradation no longer follows the current colours, even when the ramp is prepared
    // again.
    EXPECT_EQ(gradation().gradation_ramp[0], 0xAA0000u);
    use_two_colour_gradation();
    // Going back to two colours rebuilds the ramp at once, with no prepare call between.
    EXPECT_EQ(gradation().gradation_ramp[0], 0x0000FFu);
}

TEST_F(gradations, the_stored_form_reads_back_and_damage_is_refused) {
    gradation_record r = two_stops(0x102030, 0xA0B0C0, gradation_spiral, radians(30));
    // Put between the ends, because the stored form must have its positions in ascending order.
    r.stops.insert(r.stops.begin() + 1, gradation_stop{kOne / 3, 0xFF00FF});
    const std::vector<uint8_t> bytes = gradation_bytes(r);
    ASSERT_EQ(bytes.size(), 12u + 3 * 8);
    gradation_record back;
    ASSERT_TRUE(parse_gradation_bytes(bytes.data(), bytes.size(), &back));
    // The bytes written from the record read back must match, which compares its stored fields in
    // one step.
    EXPECT_EQ(gradation_bytes(back), bytes);
    EXPECT_EQ(back.kind, gradation_spiral);

    // Damages a copy of the good bytes and returns whether they were still read. The kind of 99 is
    // a marker: a refused read must not write to the caller's record, not even in part.
    auto damaged = [&](auto change) {
        std::vector<uint8_t> b = bytes;
        change(b);
        gradation_record out;
        out.kind = 99;
        const bool read = parse_gradation_bytes(b.data(), b.size(), &out);
        EXPECT_EQ(out.kind, 99);  // untouched
        return read;
    };
    // Offsets used below: format at 0, kind at 2, stop count at 4, and the three stop positions at
    // 12, 20 and 28.
    auto set16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); };
    auto set32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    // Four stops would need 12 + 4 * 8 = 44 bytes, and there are 36.
    EXPECT_FALSE(damaged([&](std::vector<uint8_t>& b) { set16(b, 4, 4); }));        // a count past the data
    EXPECT_FALSE(damaged([&](std::vector<uint8_t>& b) { set16(b, 4, 1); }));        // one stop
    EXPECT_FALSE(damaged([&](std::vector<uint8_t>& b) { set16(b, 4, 65535); }));
    EXPECT_FALSE(damaged([&](std::vector<uint8_t>& b) { set32(b, 28, uint32_t(kOne + 1)); }));  // out of range
    EXPECT_FALSE(damaged([&](std::vector<uint8_t>& b) { set32(b, 12, uint32_t(-5)); }));
    // A last position of 1/4 comes before the middle stop at 1/3. The parser refuses this, where
    // set_current_gradation sorts.
    EXPECT_FALSE(damaged([&](std::vector<uint8_t>& b) { set32(b, 28, uint32_t(kOne / 4)); }));  // out of order
    EXPECT_FALSE(damaged([&](std::vector<uint8_t>& b) { set16(b, 2, 4); }));        // no such kind
    EXPECT_FALSE(damaged([&](std::vector<uint8_t>& b) { set16(b, 0, 2); }));        // another format
    // One byte less than the header.
    EXPECT_FALSE(damaged([&](std::vector<uint8_t>& b) { b.resize(11); }));
    // One byte too many is refused too: the size must fit the count exactly.
    EXPECT_FALSE(damaged([&](std::vector<uint8_t>& b) { b.push_back(0); }));
}

class gradation_fills : public TilesTest {
protected:
    void SetUp() override {
        TilesTest::SetUp();
        reset_fill_settings();
        reset_gradation();
        reset_current_colors();
    }
};

TEST_F(gradation_fills, the_fill_kernel_fills_the_rectangle_along_the_gradation) {
    picture* p = make_picture(4, 256);
    current_picture = p;
    ASSERT_TRUE(set_current_gradation(two_stops(0x0000FF, 0xFF0000)));
    fill_settings().fill_source = fill_with_gradation;
    // The middle of the 256 by 4 rectangle, so the ramp's two ends fall on its left and right
    // edges.
    fill_settings().fill_centre_h = 128;
    fill_settings().fill_centre_v = 2;
    const Rect r{0, 0, 4, 256};
    ASSERT_TRUE(fill_rect_kernel(p, &r, 1.0, false, 48));
    const std::vector<uint32_t> v = test_support::canvas_pixels(p);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(v[size_t(y) * 256] & 0xFFFFFF, 0x0000FFu);
        EXPECT_EQ(v[size_t(y) * 256 + 255] & 0xFFFFFF, 0xFF0000u);
        // Pixel 128 is 128/255 of the way from blue to red: red has risen to 128 (0x80) and blue
        // has fallen to 127 (0x7F).
        EXPECT_TRUE(near(v[size_t(y) * 256 + 128], 0x80007F)) << std::hex << v[size_t(y) * 256 + 128];
    }
}

}  // namespace
