// The colour palette's variability sliders in the running program: a hue-varied stroke differs
// from a plain one, the recording carries the three settings and replays to the same pixels,
// a brush snapshot and a loaded variant bring the values back; and the palette's get_color.
#include <gtest/gtest.h>

#include <vector>

#include "brush/library/variant_library.h"
#include "brush/variant/brush_variant.h"
#include "colour/colour_editing.h"
#include "colour/colour_variability.h"
#include "colour/current_colors.h"
#include "palette/dialog_slider.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_tables.h"
#include "base/random.h"
#include "script/header_commands.h"
#include "script/recording_sessions.h"
#include "script/session.h"
#include "shell/commands/tool_selection.h"
#include "shell/startup_fixture.h"
#include "shell/startup_painter.h"
#include "support/script_text.h"

namespace {

using namespace startup_test;
using test_support::script_bytes;

constexpr Fixed kOne = 0x10000;

class colour_variability : public startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
        install_window_procs();
        reset_colour_editing();
    }
    // The palette's slider moved to `v`, then let go, as its track does.
    static void slide(int16_t number, Fixed v) {
        palette_object* o = registered_object(8, number);
        ASSERT_TRUE(o && o->slider && o->slider->bound);
        *o->slider->bound = v;
        binding_tables().slider_change[number]();
        binding_tables().slider_release[number]();
    }
    // What a slider bound now shows (one of 0 to 1).
    static Fixed shown_by(int16_t number) {
        dialog_slider s{};
        s.maximum = s.range = kOne;
        binding_tables().slider_bind[number](&s);
        return s.bound ? *s.bound : -1;
    }
    static picture* fresh_picture() {
        picture* p = file_new();
        EXPECT_NE(p, nullptr);
        current_colors().current_color = 0xC02020;
        take_current_colors();
        return p;
    }
    static void stroke(const painter& at) { at.mouse_stroke(20, 30, 170, 80); }
    static script_bytes bytes_of(script_session* s) {
        session_finish(s);
        script_bytes b = test_support::session_bytes(s);
        dispose_script_session(s);
        return b;
    }
};

TEST_F(colour_variability, the_sliders_are_in_the_colour_palette_and_record_at_their_release) {
    for (int16_t n : {2, 3, 4}) EXPECT_NE(registered_object(8, n), nullptr) << n;
    test_support::recorded_script rec;
    slide(2, kOne / 4);
    slide(3, kOne / 8);
    slide(4, 3 * kOne / 16);
    EXPECT_EQ(test_support::print_script_records(rec.take()),
              "hue_variability_slider    0.25000\n"
              "saturation_variability_slider    0.12500\n"
              "value_variability_slider    0.18750\n");
    EXPECT_EQ(Fixed(current_method().hue_variability), kOne / 4);
    EXPECT_EQ(Fixed(current_method().saturation_variability), kOne / 8);
    EXPECT_EQ(Fixed(current_method().value_variability), 3 * kOne / 16);
    // The sliders that show the same values took them too.
    EXPECT_EQ(shown_by(46), kOne / 4);
    EXPECT_EQ(shown_by(51), 3 * kOne / 16);
}

TEST_F(colour_variability, a_hue_varied_stroke_differs_and_its_recording_replays_byte_for_byte) {
    set_current_tool(tool_brush);
    picture* plain_picture = fresh_picture();
    ASSERT_NE(plain_picture, nullptr);
    stroke(painter{plain_picture});
    const std::vector<uint32_t> plain = painter{plain_picture}.canvas();

    // A recording that starts as the program's do: the random seed and the brush first.
    picture* p = fresh_picture();
    script_session* session = test_support::start_recording_session();
    ASSERT_NE(session, nullptr);
    random_get_seed();
    write_start_random(session);
    write_brush_state(session);
    slide(2, kOne / 2);
    stroke(painter{p});
    const std::vector<uint32_t> varied = painter{p}.canvas();
    EXPECT_NE(varied, plain);
    const script_bytes recorded = bytes_of(session);
    const std::string text = test_support::print_script_records(recorded);
    EXPECT_NE(text.find("hue_variability_slider    0.50000\n"), std::string::npos) << text;

    // The variability set back to none, then the recording played into a new picture.
    slide(2, 0);
    picture* again = fresh_picture();
    test_support::play_script_bytes(recorded);
    EXPECT_EQ(Fixed(current_method().hue_variability), kOne / 2);
    EXPECT_EQ(painter{again}.canvas(), varied);
}

TEST_F(colour_variability, a_brush_snapshot_and_a_loaded_variant_set_the_three_values) {
    current_method().hue_variability = kOne / 3;
    current_method().saturation_variability = kOne / 5;
    current_method().value_variability = kOne / 7;
    script_session* s = new_script_session(session_kind_memory, 1);
    ASSERT_NE(s, nullptr);
    write_brush_state(s);
    const script_bytes snapshot = bytes_of(s);
    current_method().hue_variability = 0;
    current_method().saturation_variability = 0;
    current_method().value_variability = 0;
    test_support::play_script_bytes(snapshot);
    EXPECT_EQ(Fixed(current_method().hue_variability), kOne / 3);
    EXPECT_EQ(Fixed(current_method().saturation_variability), kOne / 5);
    EXPECT_EQ(Fixed(current_method().value_variability), kOne / 7);
    const Fixed* shown = registered_object(8, 4)->slider->bound;
    EXPECT_EQ(*shown, kOne / 7);
    // A variant taken from the library brings its own values, and the sliders show them.
    ASSERT_TRUE(take_stored_variant(open_variant_library_file()));
    EXPECT_EQ(*shown, Fixed(current_method().value_variability));
    EXPECT_NE(*shown, kOne / 7);
}

TEST_F(colour_variability, get_color_chooses_the_colour_the_palette_edits) {
    test_support::play_script_text("get_color 1\n");
    EXPECT_EQ(colour_editing().which, edited_colour::background);
    test_support::play_script_text("get_color 0\n");
    EXPECT_EQ(colour_editing().which, edited_colour::current);
    // A press on the background display records it.
    test_support::recorded_script rec;
    palette_object* display = registered_object(1, 2);
    ASSERT_NE(display, nullptr);
    EventRecord e{};
    ASSERT_TRUE(binding_tables().masked_click[2](display, &e));
    EXPECT_EQ(colour_editing().which, edited_colour::background);
    EXPECT_EQ(test_support::print_script_records(rec.take()), "get_color 1\n");
}

}  // namespace
