// Weaving as computed: drafts woven into a fill as they say, the spacing, thickness and fibre,
// the draft language with the drafts it refuses, and the stored form with its damage.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "colour/current_colors.h"
#include "colour/fill_kernels.h"
#include "colour/weave.h"
#include "picture/tiles_fixture.h"
#include "support/picture_pixels.h"

namespace {

constexpr Fixed kOne = 0x10000;
constexpr uint32_t kWarp = 0x203060, kWeft = 0xE0D0A0, kGap = 0x00FF00;

// The colour a draft puts at thread i, pick j, by the rule the loom follows.
uint32_t by_the_draft(const weave_draft& d, int i, int j) {
    const int warp = i % d.warp_count, weft = j % d.weft_count;
    const bool up = d.tieup[size_t(d.warp_shaft[size_t(warp)]) * weave_most_shafts + d.weft_treadle[size_t(weft)]];
    return up ? d.colours[d.warp_colour[size_t(warp)]] : d.colours[d.weft_colour[size_t(weft)]];
}

weave_draft expanded(const std::string& text) {
    weave_draft d;
    std::string why;
    EXPECT_TRUE(expand_weave_draft(text, &d, &why)) << text << ": " << why;
    return d;
}

class weaving : public TilesTest {
protected:
    void SetUp() override {
        TilesTest::SetUp();
        reset_fill_settings();
        reset_weave();
        reset_current_colors();
        current_colors().current_color = kWarp;
        current_colors().current_background_color = kWeft;
    }
    // A fill with the weave over the whole picture, answered as its canvas.
    std::vector<uint32_t> woven_fill(int16_t h, int16_t w) {
        picture* p = make_picture(h, w);
        current_picture = p;
        fill_settings().fill_source = fill_with_weave;
        const Rect r{0, 0, h, w};
        EXPECT_TRUE(fill_rect_kernel(p, &r, 1.0, false, 48));
        std::vector<uint32_t> v = test_support::canvas_pixels(p);
        for (uint32_t& c : v) c &= 0xFFFFFF;
        return v;
    }
};

TEST_F(weaving, a_two_colour_plain_weave_alternates_as_its_draft_says) {
    weave_settings().h_scale = weave_settings().v_scale = kOne;
    const std::vector<uint32_t> v = woven_fill(6, 9);  // the default: warp current, weft background
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) ASSERT_EQ(v[size_t(y) * 9 + size_t(x)], (x + y) % 2 ? kWeft : kWarp) << x << "," << y;
}

TEST_F(weaving, drafts_weave_as_they_say_at_the_thread_spacing) {
    const struct {
        const char* draft;
        int spacing;
    } cases[] = {
        {"threading 1-4; treadling 1-4; tieup 1 2/2 3/3 4/4 1; colours #203060 #E0D0A0", 1},
        {"threading 1-4; treadling 1-4; tieup 1 2/2 3/3 4/4 1; colours #203060 #E0D0A0", 3},
        {"threading 1-4 3-2; treadling (1 2)*2 3 4; tieup 1/2/3/4; colours #FF0000 #00FF00 #0000FF; warp 1 3; weft 2", 2},
    };
    for (const auto& c : cases) {
        const weave_draft d = expanded(c.draft);
        ASSERT_TRUE(set_current_weave(d));
        weave_settings().h_scale = weave_settings().v_scale = c.spacing * kOne;
        const std::vector<uint32_t> v = woven_fill(24, 30);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 30; ++x)
                ASSERT_EQ(v[size_t(y) * 30 + size_t(x)], by_the_draft(d, x / c.spacing, y / c.spacing))
                    << c.draft << " at " << x << "," << y;
    }
}

TEST_F(weaving, thin_threads_leave_gaps_and_round_ones_are_shaded) {
    weave_settings().h_scale = weave_settings().v_scale = 4 * kOne;
    weave_settings().h_thick = weave_settings().v_thick = kOne / 2;
    std::vector<uint32_t> row(8);
    ensure_current_weave();
    weave_row(2, 0, 8, kGap, row.data());  // between picks: the warp or a gap
    EXPECT_EQ(row[0], kWarp);
    EXPECT_EQ(row[2], kGap);
    weave_row(0, 0, 8, kGap, row.data());  // on pick 0: warp 0 is up, warp 1 down
    EXPECT_EQ(row[0], kWarp);
    EXPECT_EQ(row[2], kWeft);
    EXPECT_EQ(row[4], kWeft);
    weave_settings().h_thick = weave_settings().v_thick = kOne;
    weave_settings().fiber_type = fibre_round;
    weave_row(1, 0, 4, kGap, row.data());
    const auto red = [](uint32_t c) { return int((c >> 16) & 0xFF); };
    EXPECT_LT(red(row[0]), red(row[1]));     // the edge darker than the middle
    EXPECT_LE(red(row[1]), red(kWarp));
}

TEST_F(weaving, the_draft_language_refuses_what_cannot_be_woven) {
    const weave_draft twill = expanded("threading 1-4; treadling 1-4; tieup 1 2/2 3/3 4/4 1");
    EXPECT_EQ(twill.warp_count, 4);
    EXPECT_EQ(twill.shafts, 4);
    EXPECT_EQ(twill.treadles, 4);
    EXPECT_EQ(twill.colours[0], kWarp);  // the current colours by default
    EXPECT_EQ(twill.colours[1], kWeft);
    EXPECT_EQ(expanded("threading 4-1; treadling 1; tieup 1").warp_shaft[0], 3);
    EXPECT_EQ(expanded("threading (1 2)*3; treadling 1 2; tieup 1/2").warp_count, 6);
    for (const char* bad : {
             "threading 1 2; treadling 1 2",              // no tie-up
             "threading 0 1; treadling 1; tieup 1",        // shafts from 1
             "threading 33; treadling 1; tieup 1",         // at most 32
             "threading 1; treadling 1; tieup 1; weft 3",  // two colours only
             "threading (1 2; treadling 1; tieup 1",       // a group left open
             "threading (1-32)*40; treadling 1; tieup 1",  // past 1,024 threads
             "threading 1; treadling 1; tieup 1; colours #12345",
             "shading 1; treadling 1; tieup 1",
             "threading 1 treadling 1 tieup 1",
         }) {
        weave_draft d;
        d.warp_count = 77;
        std::string why;
        EXPECT_FALSE(expand_weave_draft(bad, &d, &why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
        EXPECT_EQ(d.warp_count, 77) << bad;
    }
}

TEST_F(weaving, the_stored_form_reads_back_and_damage_is_refused) {
    const weave_draft d = expanded("threading 1-4 3-2; treadling 1-4; tieup 1 2/2 3/3 4/4 1; colours #010203 #A0B0C0 #FFFFFF; weft 2 3");
    const std::vector<uint8_t> bytes = weave_bytes(d);
    ASSERT_EQ(bytes.size(), size_t(weave_bytes_size));
    weave_draft back;
    ASSERT_TRUE(parse_weave_bytes(bytes.data(), bytes.size(), &back));
    EXPECT_EQ(weave_bytes(back), bytes);
    auto refused = [&](auto change) {
        std::vector<uint8_t> b = bytes;
        change(b);
        weave_draft out;
        out.warp_count = 77;
        const bool read = parse_weave_bytes(b.data(), b.size(), &out);
        EXPECT_EQ(out.warp_count, 77);
        return !read;
    };
    auto set16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); };
    EXPECT_TRUE(refused([&](std::vector<uint8_t>& b) { b.pop_back(); }));
    EXPECT_TRUE(refused([&](std::vector<uint8_t>& b) { set16(b, 2, 0); }));        // no warp
    EXPECT_TRUE(refused([&](std::vector<uint8_t>& b) { set16(b, 4, 1025); }));     // past the threads
    EXPECT_TRUE(refused([&](std::vector<uint8_t>& b) { set16(b, 6, 33); }));       // past the shafts
    EXPECT_TRUE(refused([&](std::vector<uint8_t>& b) { set16(b, 10, 1); }));       // colours used past it
    EXPECT_TRUE(refused([&](std::vector<uint8_t>& b) { b[12] = 3; }));             // a warp colour past them
    EXPECT_TRUE(refused([&](std::vector<uint8_t>& b) { b[1036] = 4; }));           // a warp shaft past them
    EXPECT_TRUE(refused([&](std::vector<uint8_t>& b) { b[4112] = 2; }));           // a tie-up of 0 or 1
    EXPECT_TRUE(refused([&](std::vector<uint8_t>& b) { set16(b, 0, 2); }));        // another format
}

}  // namespace
