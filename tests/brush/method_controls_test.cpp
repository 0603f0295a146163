// The method's options: each setting command's record and state, against the palette side of
// the same option.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "brush/commands/brush_commands.h"
#include "brush/commands/method_controls.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "commands_fixture.h"
#include "palette/runtime/palette_tables.h"
#include "platform/core/bytes.h"

namespace {

constexpr Fixed kOne = 0x10000;

class brush_method_controls : public brush_script_fixture {
protected:
    void TearDown() override {
        reset_method_controls();
        brush_script_fixture::TearDown();
    }
    // The setting slots of the recorded settings, in order.
    static std::vector<int> slots(const script_test::bytes& b) {
        std::vector<int> out;
        for (size_t at = 0; at + 8 <= b.size();) {
            const uint32_t len = be::get32(&b[at + 4]);
            const int kind = be::get16(&b[at]);
            out.push_back(kind == 5 || kind == 6 ? be::get16(&b[at + 2]) : -kind);
            if (len < 8) break;
            at += len;
        }
        return out;
    }
};

TEST_F(brush_method_controls, EachSettingStoresAndRecordsAsPlayed) {
    const method_block& m = current_method();
    struct row {
        const char* line;
        std::vector<int> records;  // slots recorded by the replay
        std::function<bool()> state;
    };
    const row rows[] = {
        {"stroke_type 4\n", {58, 58}, [] { return stroke_type() == 0; }},
        {"resaturation_slider 0 percent\n", {12}, [&] { return m.resaturation_complement == 65535; }},
        {"resat_taper_slider   10.00000\n", {44}, [&] { return m.resat_taper_on == 0; }},
        {"new_brush_model checked\n", {}, [&] { return (m.method_flags & method_new_brush_model) && !m.multiple_bristles; }},
        {"multiple_bristles checked\n", {17}, [&] { return !(m.method_flags & method_new_brush_model) && m.multiple_bristles == 1; }},
        {"new_brush_model checked\nmultiple_bristles unchecked\n", {17}, [&] { return (m.method_flags & method_new_brush_model) && !m.multiple_bristles; }},
        {"multiple_bristles checked\nnew_brush_model unchecked\n", {17}, [&] { return m.method_flags == 0 && m.multiple_bristles == 1; }},
        {"random_grain checked\n", {45}, [&] { return (m.method_flags & method_random_grain) != 0; }},
        {"edge_soften checked\n", {39}, [&] { return (m.method_flags & method_edge_soften) != 0; }},
        {"spread_bristles checked\n", {38}, [&] { return m.spread_bristles == 1; }},
        {"use_clone_color checked\n", {18}, [&] { return m.use_clone_color == 1; }},
        {"wet_fringe_slider    0.25000\n", {16}, [&] { return m.wet_fringe == kOne / 4; }},
        {"post_diffuse_slider    3.00000\n", {49}, [&] { return m.post_diffuse == 3; }},
        {"expression_palette_angle 7\n", {24}, [&] { return m.expression_angle == 7; }},
        {"rank_2 9\n", {53}, [&] { return m.rank_2 == 9; }},
        {"random_cloning checked\n", {46}, [&] { return (m.method_flags & method_random_cloning) != 0; }},
        {"printable_colors_only checked\n", {77}, [] { return printable_colors().printable_colors_only == 1; }},
        {"printable_colors_only unchecked\n", {77}, [] { return printable_colors().printable_colors_only == 0; }},
    };
    start_recording();
    size_t seen = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        current_method().method_flags = 0;
        current_method().multiple_bristles = 0;
        bool ok = false;
        const script_test::bytes played = compile(r.line, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(print(played), r.line);
        play(played);
        const std::vector<int> all = slots(recorded());
        ASSERT_GE(all.size(), seen);
        EXPECT_EQ(std::vector<int>(all.begin() + long(seen), all.end()), r.records);
        seen = all.size();
        EXPECT_TRUE(r.state());
    }
    // A script value of 1/65536 is taken as it stands.
    bool ok = false;
    script_test::bytes tiny = compile("resaturation_slider 0 percent\n", &ok);
    ASSERT_TRUE(ok);
    tiny.back() = 1;
    play(tiny);
    EXPECT_EQ(int(m.resaturation_complement), 65534);
}

TEST_F(brush_method_controls, ThePaletteSideConvertsItsShadows) {
    method_block& m = current_method();
    method_shadows& shown = method_control_shadows();
    start_recording();
    // Resaturation: the shadow is the strength, the field its complement, held to 16 bits.
    shown.resaturation = 0;
    method_slider_after_change(slider_resaturation);
    EXPECT_EQ(int(m.resaturation_complement), 65535);
    shown.resaturation = 1;
    method_slider_after_change(slider_resaturation);
    EXPECT_EQ(int(m.resaturation_complement), 65535);
    shown.resaturation = kOne;
    method_slider_after_change(slider_resaturation);
    EXPECT_EQ(int(m.resaturation_complement), 0);
    method_slider_changed(slider_resaturation);
    EXPECT_EQ(slots(recorded()), std::vector<int>{12});

    // Resat taper: 10.0 is off and shows 10.0 again; another value comes back as itself.
    ASSERT_TRUE(play_text("resat_taper_slider   10.00000\n"));
    shown.resat_taper = 0;
    refresh_method_controls();
    EXPECT_EQ(shown.resat_taper, 10 * kOne);
    ASSERT_TRUE(play_text("resat_taper_slider    2.00000\n"));
    refresh_method_controls();
    EXPECT_NEAR(shown.resat_taper, 2 * kOne, 64);

    // Wet fringe and post diffuse stay out of their sliders while the method is not wet.
    m.wet_method = 0;
    m.wet_fringe = kOne / 2;
    m.post_diffuse = 7;
    shown.wet_fringe = 0;
    shown.post_diffuse = 0;
    refresh_method_controls();
    EXPECT_EQ(shown.wet_fringe, 0);
    EXPECT_EQ(shown.post_diffuse, 0);
    shown.wet_fringe = kOne / 8;
    method_slider_after_change(slider_wet_fringe);
    EXPECT_EQ(Fixed(m.wet_fringe), kOne / 2);
    m.wet_method = 1;
    refresh_method_controls();
    EXPECT_EQ(shown.wet_fringe, kOne / 2);
    EXPECT_EQ(shown.post_diffuse, 7 * kOne);

    // The check boxes record their state; the stroke kinds exclude each other.
    const size_t before = slots(recorded()).size();
    method_check_changed(check_new_brush_model, 1);
    method_check_changed(check_multiple_bristles, 1);
    EXPECT_EQ(m.method_flags & method_new_brush_model, 0);
    method_check_changed(check_new_brush_model, 1);
    EXPECT_EQ(int(m.multiple_bristles), 0);

    // The pop-ups list the sources in reverse: the first item (0) is random, the last (7) none.
    ASSERT_TRUE(expression_item_chosen(19, 0));
    EXPECT_EQ(int(m.expression_radius), 8);
    ASSERT_TRUE(expression_item_chosen(48, 7));
    EXPECT_EQ(int(m.expression_bleed), 1);
    ASSERT_TRUE(expression_item_chosen(52, 1));
    EXPECT_EQ(int(m.rank_1), 8);
    EXPECT_FALSE(expression_item_chosen(25, 1));
    const std::vector<int> got = slots(recorded());
    EXPECT_EQ(std::vector<int>(got.begin() + long(before), got.end()), (std::vector<int>{37, 17, 37, 19, 48, 52}));
    ASSERT_TRUE(play_text("expression_palette_angle 7\nrank_3 9\n"));
    EXPECT_EQ(expression_item(24), 1);
    EXPECT_EQ(expression_item(54), 0);
}

}  // namespace

namespace {

// Printable colours only: the brush controls' boxes turn it on and off (recording setting 77),
// and off puts back the colours as they were chosen, the ones chosen while it was on included.
TEST_F(brush_method_controls, PrintableColoursOnAndOffLeaveBothColoursAsChosen) {
    reset_current_colors();
    current_colors().current_color = 0x123456;
    current_colors().current_background_color = 0xFEDCBA;
    build_palette_tables();
    start_recording();
    for (int16_t box : {2, 17, 19}) {
        toggle_proc toggled = binding_tables().check_box_toggle[box];
        ASSERT_NE(toggled, nullptr) << box;
        toggled(box, 1);
        EXPECT_EQ(printable_colors().printable_colors_only, 1) << box;
        toggled(box, 0);
        EXPECT_EQ(printable_colors().printable_colors_only, 0) << box;
        EXPECT_EQ(current_colors().current_color, 0x123456u) << box;
        EXPECT_EQ(current_colors().current_background_color, 0xFEDCBAu) << box;
    }
    EXPECT_EQ(slots(recorded()), (std::vector<int>{77, 77, 77, 77, 77, 77}));
    // A colour taken while it is on stays when it goes off.
    binding_tables().check_box_toggle[2](2, 1);
    current_colors().current_color = 0x00AA00;
    take_current_colors();
    binding_tables().check_box_toggle[2](2, 0);
    EXPECT_EQ(current_colors().current_color, 0x00AA00u);
    EXPECT_EQ(current_colors().primary_color_rgb, 0x00AA00u);
    // Box 7 is random cloning.
    binding_tables().check_box_toggle[7](7, 1);
    EXPECT_NE(current_method().method_flags & method_random_cloning, 0);
    reset_palette_tables();
    reset_current_colors();
}

}  // namespace
