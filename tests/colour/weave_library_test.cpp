// Weaves in the running program: the library in the main support file, the weaves page that
// chooses and sets them, the records that carry a weave to a replay without the library, the
// draft dialog, and Effects > Fill with the weave.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_libraries.h"
#include "colour/current_colors.h"
#include "colour/fill_kernels.h"
#include "colour/weave.h"
#include "colour/weave_library.h"
#include "materials/library_files.h"
#include "palette/dialog_slider.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_popups.h"
#include "palette/runtime/palette_tables.h"
#include "platform/menus/menus.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_popups.h"
#include "shell/startup_fixture.h"
#include "shell/startup_painter.h"
#include "support/script_text.h"
#include "palette/palette_presses.h"

namespace {

using namespace startup_test;
using test_support::script_bytes;

// Fixed carries 16 fraction bits, so 0x10000 is 1.0, and 3 * kOne is what the recording below
// prints as 3.00000.
constexpr Fixed kOne = 0x10000;

// The name is stored as a length byte followed by its characters, with no terminating zero. A text
// that fails to expand marks the test failed but still returns, because EXPECT does not stop the
// helper.
weave_draft named_draft(const char* name, const char* text) {
    weave_draft d;
    std::string why;
    EXPECT_TRUE(expand_weave_draft(text, &d, &why)) << why;
    d.name[0] = uint8_t(std::strlen(name));
    std::memcpy(d.name + 1, name, d.name[0]);
    return d;
}

// Each test starts with a running program, an open weave library and an empty alert log. A failed
// ASSERT in SetUp keeps the test body from running.
class weave_library : public startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
        install_window_procs();
        ASSERT_GT(colour_libraries().weave_library, 0);
        alerts_reset();
    }
    // Answers the item's raw bytes, or an empty vector when the library has no weave of that name,
    // so a comparison fails instead of reading a null handle. The handle is disposed here once its
    // bytes are copied.
    static std::vector<uint8_t> stored_bytes(const weave_draft& d) {
        int16_t id = 0;
        Handle h = read_library_item(colour_libraries().weave_library, weave_item_type, d.name, &id);
        if (!h) return {};
        std::vector<uint8_t> out(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + GetHandleSize(h));
        DisposeHandle(h);
        return out;
    }
    // A press on the weave's front button in the page's drawer.
    static void choose_in_drawer(const char* name) {
        // A failed ASSERT leaves only this helper. The test goes on, and its next check of the
        // current weave has to catch the missing choice.
        ASSERT_NE(palette_test::show_palette_page(3, 5), nullptr);
        const drawer_item* item = palette_test::drawer_item_named(weave_drawer, name);
        ASSERT_TRUE(item && item->bound_button);
        palette_object* button = item->bound_button;
        palette_test::press(button);
    }
};

TEST_F(weave_library, a_stored_weave_reloads_byte_for_byte_and_a_replay_without_it_weaves_the_same) {
    const weave_draft tweed = named_draft("Tweed", "threading 1-4; treadling 1-4; tieup 1 2/2 3/3 4/4 1; colours #402010 #C0A080");
    ASSERT_TRUE(store_library_weave(tweed));
    EXPECT_EQ(stored_bytes(tweed), weave_bytes(tweed));

    test_support::recorded_script rec;
    choose_in_drawer("Tweed");
    EXPECT_EQ(weave_bytes(weave().draft), weave_bytes(tweed));
    // The page's spacing slider and fibre button record their settings.
    palette_object* across = registered_object(8, 37);
    ASSERT_TRUE(across && across->slider && across->slider->bound);
    *across->slider->bound = 3 * kOne;
    // The slider's bound value was written directly, so the change and release procedures are
    // called by hand to stand for a drag. Together they leave a single h_scale_slider record.
    binding_tables().slider_change[37]();
    binding_tables().slider_release[37]();
    binding_tables().two_state_toggle[35](35, 1);
    const script_bytes recorded = rec.take();
    const std::string text = test_support::print_script_records(recorded);
    // The body has to come before the record that names the weave, because a replay without the
    // library has nowhere else to get the draft.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "weave_body \"Tweed\" size 6420\n");
    EXPECT_NE(text.find("weaving \"Tweed\"\nh_scale_slider    3.00000\nfiber_type 1\n"), std::string::npos) << text;

    // A fresh program without the weave plays the recording to the same weave and settings.
    reset_all();
    // Another support folder means that Tweed, stored under the first one, can reach this program
    // only through the recording.
    SetProgramFolders(dir.file("fresh"), app(), dir.file("cache"));
    ASSERT_TRUE(start_program());
    alerts_reset();
    test_support::play_script_bytes(recorded);
    EXPECT_TRUE(alert_log().empty());
    EXPECT_EQ(weave_bytes(weave().draft), weave_bytes(tweed));
    EXPECT_EQ(weave().h_scale, 3 * kOne);
    EXPECT_EQ(weave().fiber_type, fibre_round);
    alerts_reset();
    // This name is in neither the library nor a weave_body record, so playing it raises one alert.
    test_support::play_script_text("weaving \"Nowhere\"\n");
    EXPECT_EQ(alert_log().size(), 1u);
}

// The four queued actions run in order while the dialog is up: bad draft, Return, good draft,
// Return. They are queued first because the button's action does not return until the dialog
// closes.
TEST_F(weave_library, the_draft_dialog_makes_the_weave_and_records_its_draft) {
    const char* draft = "threading 1 2 3; treadling 3 2 1; tieup 1/2/3; colours #FF0000 #0000FF";
    dialogs::queue_modal_idle_action([] {
        // The range 0 to 32767 selects the whole text, so typing replaces the old draft instead of
        // adding to it.
        SelIText(FrontWindow(), 4, 0, 32767);
        ui_test::type("threading 1 2; treadling 1; tieup");  // no tie-up rows: refused, stays open
    });
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    // The first Return left the dialog open, so the front window is still the same one and its
    // text can be replaced.
    dialogs::queue_modal_idle_action([draft] {
        SelIText(FrontWindow(), 4, 0, 32767);
        ui_test::type(draft);
    });
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    test_support::recorded_script rec;
    ASSERT_NE(binding_tables().push_button_action[36], nullptr);
    binding_tables().push_button_action[36]();
    EXPECT_EQ(alert_log().size(), 1u);  // the refused draft
    // Only the accepted draft is recorded, exactly as it was typed; the refused one leaves no
    // record.
    EXPECT_EQ(test_support::print_script_records(rec.take()), std::string("weaving_draft \"") + draft + "\"\n");
    EXPECT_EQ(weave().draft.warp_count, 3);
    EXPECT_EQ(weave().draft.colours[0], 0xFF0000u);
    // The played record weaves it again.
    use_weave_draft("threading 1 2; treadling 1 2; tieup 1/2");
    // The current weave now has two warp threads, so the count of 3 checked next can only come
    // from playing the record.
    test_support::play_script_text(std::string("weaving_draft \"") + draft + "\"\n");
    EXPECT_EQ(weave().draft.warp_count, 3);
}

TEST_F(weave_library, effects_fill_with_the_weave_lays_it_at_picture_coordinates) {
    picture* p = file_new();
    ASSERT_NE(p, nullptr);
    current_colors().current_color = 0x112233;
    current_colors().current_background_color = 0xDDEEFF;
    take_current_colors();
    weave_settings().h_scale = weave_settings().v_scale = kOne;
    dialogs::queue_modal_idle_action([] {
        DialogPtr d = FrontWindow();
        // LocalToGlobal converts through the current port, so the dialog must be the port before
        // its item's point is turned into a screen position.
        SetPort(d);
        const Rect box = dialog_item_box(d, 6);  // weave
        Point at{int16_t(box.top + 5), int16_t(box.left + 5)};
        LocalToGlobal(&at);
        ui_test::click(at);
    });
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    test_support::recorded_script rec;
    // The command runs the modal dialog, so the click on the weave item and the Return must
    // already be queued.
    do_menu_command(pack_menu_choice(167, 6), 0);
    EXPECT_EQ(test_support::print_script_records(rec.take()), "opac_fill_3 with 3 opacity  1.00000\n");
    const std::vector<uint32_t> v = painter{p}.canvas();
    // No draft is chosen, so the default plain weave applies, and at a spacing of 1 every pixel is
    // one crossing. Pixel (0,0) has an even sum and shows the current colour 0x112233; (1,0) is
    // odd and shows the background 0xDDEEFF. The mask drops the top byte, which is not colour.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(v[size_t(y) * size_t(p->width) + size_t(x)] & 0xFFFFFF, (x + y) % 2 ? 0xDDEEFFu : 0x112233u);
}

}  // namespace
