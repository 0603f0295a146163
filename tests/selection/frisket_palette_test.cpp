// The frisket palette's settings and buttons in a running document window: the modes and their
// records, the overlay's transparency and colour, clear, feather and smooth, and the five
// script commands compiled, printed and played.
#include <memory>
#include <string>
#include <vector>

#include "palette/runtime/palette_tables.h"
#include "picture/display/blitters.h"
#include "picture/display/draw_picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_records.h"
#include "platform/dialogs/standard_file.h"
#include "platform/draw/regions.h"
#include "platform/testing/test_interface.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "selection/frisket_palette.h"
#include "selection/frisket_services.h"
#include "selection/mask_color.h"
#include "selection/selection_fixture.h"
#include "shape/shape_buffers.h"
#include "picture/display/view_geometry.h"
#include "shell/commands/key_commands.h"
#include "shell/document_window_fixture.h"
#include "ui/alerts.h"
#include "support/script_text.h"

namespace {

using bytes = std::vector<uint8_t>;

// Runs the palette's settings and buttons against a picture in an open document window. Tests act
// through key events, the entries of the binding tables, the mode setters or script text, then
// look at the picture's fields, the window's pending update area, its pixels and the script
// records made on the way. A recorder has to be started before the action whose records are
// wanted. SetUp ends by running the updates, so a test begins with a drawn window. The mask
// colour, overlay strength, tables and key commands are global, so TearDown puts them back for the
// next test.
class frisket_palette : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        ASSERT_TRUE(alloc_flatten_buffers());
        register_script_commands();
        reset_key_commands();
        store_mask_color(0x00FF0000);
        build_palette_tables();
        p = new_picture(60, 80);
        ASSERT_NE(p, nullptr);
        p->whole_rect = Rect{0, 0, 60, 80};
        selection_test::fill_canvas(p, 0xFF808080u);
        ASSERT_TRUE(open_document_window(p));
        run_updates();
    }
    void TearDown() override {
        recorder.reset();
        reset_session_list();
        reset_key_commands();
        reset_palette_tables();
        store_mask_color(0x00FF0000);
        display().overlay_half_strength = false;
        document_fixture::TearDown();
        reset_shape_buffers();
    }
    void start_recording() { recorder = std::make_unique<test_support::recorded_script>(); }
    bytes recorded() { return recorder ? recorder->take() : bytes{}; }
    // Sends a plain key press through the same handler the shell uses; the character sits in the
    // low byte of the message and no modifiers are set.
    static void key(uint8_t ch) {
        EventRecord e{};
        e.what = keyDown;
        e.message = ch;
        handle_key_down(&e);
    }
    // The bounding box of the window's pending update area, in its port.
    Rect pending_update() {
        Rect r = (*reinterpret_cast<WindowRecord*>(p->port)->updateRgn)->rgnBBox;
        // The update region is kept in global coordinates, and GlobalToLocal converts for the
        // current port, so the picture's port has to be set first.
        SetPort(p->port);
        Point tl{r.top, r.left}, br{r.bottom, r.right};
        GlobalToLocal(&tl);
        GlobalToLocal(&br);
        // With nothing pending the result is a zero rectangle, so a width above 0 proves that
        // something was invalidated.
        return EmptyRgn(reinterpret_cast<WindowRecord*>(p->port)->updateRgn) ? Rect{} : Rect{tl.v, tl.h, br.v, br.h};
    }
    // Writes a mask straight into the canvas, as painting would, with no frisket behind it. The
    // colour bytes keep the grey of the filled canvas and the top byte, the mask, drops from 0xFF
    // to 0. The right and bottom edges are left out.
    void paint_mask(Rect r) {
        for (int16_t y = r.top; y < r.bottom; ++y)
            for (int16_t x = r.left; x < r.right; ++x) {
                uint32_t v = 0x00808080;
                write_tile_row(&p->canvas, y, x, 1, &v);
            }
        // These two fields tell the rest of the code that a painted mask exists and where. The
        // bounds are replaced, not joined, so a second call would forget the first rectangle.
        p->mask_changed = 1;
        p->mask_bounds = r;
    }

    picture* p = nullptr;
    std::unique_ptr<test_support::recorded_script> recorder;
};

TEST_F(frisket_palette, TheModeKeysSetAndRecordTheirModes) {
    struct row {
        char key;
        uint16_t id;
        uint8_t draw, display;
    } rows[] = {{'#', 28, 2, 0}, {'@', 28, 1, 0}, {'!', 28, 0, 0}, {'^', 29, 0, 2}, {'%', 29, 0, 1}, {'$', 29, 0, 0}};
    for (const row& r : rows) {
        start_recording();
        key(uint8_t(r.key));
        const std::vector<bytes> records = test_support::records_with_id(recorded(), r.id);
        ASSERT_EQ(records.size(), 1u) << r.key;
        const uint8_t mode = r.id == 28 ? r.draw : r.display;
        // Byte 1 is the command id, byte 7 the length of the whole record (8 bytes of header and 2
        // of value), and the last byte the mode.
        EXPECT_EQ(records[0], (bytes{0, uint8_t(r.id), 0, 0, 0, 0, 0, 10, 0, mode})) << r.key;
        EXPECT_EQ(p->frisket_draw_mode, r.draw) << r.key;
        EXPECT_EQ(p->frisket_display_mode, r.display) << r.key;
    }
}

TEST_F(frisket_palette, DrawModeOneTwiceInvalidatesOnce) {
    set_frisket_display_mode(1);
    // Empties the update region, so what is pending afterwards comes from the next call alone.
    run_updates();
    set_frisket_draw_mode(1);
    EXPECT_FALSE(EmptyRgn(reinterpret_cast<WindowRecord*>(p->port)->updateRgn));
    run_updates();
    set_frisket_draw_mode(1);
    EXPECT_TRUE(EmptyRgn(reinterpret_cast<WindowRecord*>(p->port)->updateRgn));
}

TEST_F(frisket_palette, DisplayModeTwoTracesAPaintedMaskOnce) {
    paint_mask(Rect{10, 10, 30, 40});
    set_frisket_display_mode(2);
    EXPECT_EQ(p->mask_traced, 1);
    const int traced = list_count(&p->frisket_list);
    EXPECT_GT(traced, 0);
    // Leaves the outlines and comes back. The painted mask was already traced, so the same list
    // entries must still be there, which the pointer and the count both check.
    set_frisket_display_mode(1);
    // A second trace would replace the outlines by new records.
    const list_node* first = p->frisket_list.next;
    set_frisket_display_mode(2);
    EXPECT_EQ(p->frisket_list.next, first);
    EXPECT_EQ(list_count(&p->frisket_list), traced);
}

TEST_F(frisket_palette, LeavingOutlinesInvalidatesTheFrisketsLeavingTheOverlayTheWindow) {
    selection_test::append(&p->frisket_list, selection_test::rectangle(10, 10, 20, 20));
    set_frisket_display_mode(2);
    run_updates();
    set_frisket_display_mode(0);
    const Rect small = pending_update();
    // The frisket is 10 pixels wide; the limit of 30 leaves room for a margin around its outline
    // but not for the whole window.
    EXPECT_LT(small.right - small.left, 30);
    EXPECT_GT(small.right - small.left, 0);
    set_frisket_display_mode(1);
    run_updates();
    set_frisket_display_mode(0);
    const Rect all = pending_update();
    // The overlay can cover any part of the picture, so leaving it has to invalidate at least the
    // full width of the port.
    EXPECT_GE(all.right - all.left, p->port->portRect.right - p->port->portRect.left);
}

TEST_F(frisket_palette, CheckBox12DrawsTheOverlayTransparentAndRecords) {
    palette_binding_tables& t = binding_tables();
    ASSERT_NE(t.check_box_toggle[12], nullptr);
    selection_test::append(&p->frisket_list, selection_test::rectangle(10, 10, 30, 30));
    // Appending changes only the list; the mask pixels that the overlay shows have to be rendered
    // from it.
    rerender_frisket_mask();
    set_frisket_display_mode(1);
    run_updates();
    SetPort(p->port);
    Point inside;
    image_to_window_pt(p, Point{20, 20}, &inside);
    const uint32_t solid = ui_test::window_pixel(p->port, inside) & 0xFFFFFF;
    start_recording();
    t.check_box_toggle[12](12, 1);
    EXPECT_EQ(p->transparent_mask, 1);
    run_updates();
    const uint32_t half = ui_test::window_pixel(p->port, inside) & 0xFFFFFF;
    EXPECT_NE(half, solid);
    // The mask colour is pure red, with no blue of its own, so any rise in the blue byte comes
    // from the grey canvas beneath. An even mix with 0x80 would give about 0x40.
    EXPECT_GT(half & 0xFF, solid & 0xFF);  // the grey shows through the red
    const bytes b = recorded();
    EXPECT_EQ(test_support::print_script_records(b), "transparent_mask checked\n");
}

TEST_F(frisket_palette, TheSwatchAsksWithItsPromptAndTakesEightBitChannels) {
    std::string prompt;
    RGBColor given{};
    // Stands in for the colour dialog: it keeps the prompt and starting colour for the checks and
    // answers with a fixed choice.
    stdfile::set_colour_chooser([&](const std::string& text, RGBColor in, RGBColor* out) {
        prompt = text;
        given = in;
        *out = RGBColor{0x1234, 0xFFFF, 0x0101};
        return true;
    });
    start_recording();
    ASSERT_NE(binding_tables().rect_program_click[13], nullptr);
    binding_tables().rect_program_click[13](nullptr, nullptr);
    EXPECT_EQ(prompt, "Choose the colour the mask is shown in:");
    // The chooser works in 16-bit channels, so the stored 0xFF goes out as 255 * 257 = 0xFFFF.
    EXPECT_EQ(given.red, 0xFFFF);
    EXPECT_EQ(given.green, 0);
    EXPECT_EQ(mask_color(), 0x0012FF01u);  // 0x1234 / 257 = 18
    // The colour the blitters draw with is a separate copy and has to follow the stored one.
    EXPECT_EQ(blitter_state.mask_overlay_color, 0x0012FF01u);
    EXPECT_EQ(test_support::print_script_records(recorded()), "mask_color red 18 green 255 blue 1\n");
}

// Each line goes from text to bytes and back to the same text. The length in byte 7 grows with the
// arguments: 8 for none, 10 for a mode or check box, 12 for a colour.
TEST_F(frisket_palette, TheRecordsCompilePrintAndPlay) {
    struct row {
        std::string text;
        bytes want;
    } rows[] = {
        {"frisket_draw_mode 2\n", {0, 28, 0, 0, 0, 0, 0, 10, 0, 2}},
        {"frisket_display_mode 1\n", {0, 29, 0, 0, 0, 0, 0, 10, 0, 1}},
        {"clear_friskets\n", {0, 27, 0, 0, 0, 0, 0, 8}},
        {"transparent_mask unchecked\n", {0, 6, 0, 63, 0, 0, 0, 10, 0, 0}},
        {"mask_color red 0 green 255 blue 0\n", {0, 5, 0, 64, 0, 0, 0, 12, 0, 0, 0xFF, 0}},
    };
    for (const row& r : rows) {
        bool ok = false;
        const bytes b = test_support::compile_script_text(r.text, &ok);
        ASSERT_TRUE(ok) << r.text;
        EXPECT_EQ(b, r.want) << r.text;
        EXPECT_EQ(test_support::print_script_records(b), r.text);
    }
    test_support::play_script_text("mask_color red 0 green 255 blue 0\n");
    EXPECT_EQ(mask_color(), 0x0000FF00u);

    bool ok = true;
    // Mode 3 is just past the last valid mode, 2, and is refused while compiling, with a different
    // error number from the unknown word below.
    test_support::compile_script_text("frisket_draw_mode 3\n", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(parse_error(), 16);
    test_support::compile_script_text("transparent_mask maybe\n", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(parse_error(), 14);
    // A binary record of mode 3 changes nothing.
    p->frisket_draw_mode = 1;
    // Bytes played directly skip the compiler's range check, so the command has to refuse the mode
    // itself. Starting from 1 makes any change visible.
    test_support::play_script_bytes({0, 28, 0, 0, 0, 0, 0, 10, 0, 3});
    EXPECT_EQ(p->frisket_draw_mode, 1);
}

// The list holds one selected frisket of the user's own and the outlines traced from a painted
// mask. Clearing drops the outlines, sets the mask back to 255 and leaves the selected frisket in
// place.
TEST_F(frisket_palette, ClearOnAGeneratedMaskResetsItAndKeepsTheSelectedFriskets) {
    frisket* mine = selection_test::rectangle(50, 5, 70, 25, frisket_selected);
    selection_test::append(&p->frisket_list, mine);
    paint_mask(Rect{10, 10, 30, 40});
    set_frisket_display_mode(2);  // traced outlines
    ASSERT_GT(list_count(&p->frisket_list), 1);
    start_recording();
    ASSERT_NE(binding_tables().push_button_action[8], nullptr);
    binding_tables().push_button_action[8]();
    EXPECT_EQ(selection_test::mask_at(p, 20, 20), 255);
    EXPECT_EQ(p->mask_changed, 0);
    ASSERT_EQ(list_count(&p->frisket_list), 1);
    EXPECT_EQ(as_frisket(p->frisket_list.next), mine);
    EXPECT_EQ(test_support::records_with_id(recorded(), 27).size(), 1u);
}

TEST_F(frisket_palette, TheFeatherSliderRefusesAPaintedMask) {
    selection_test::append(&p->frisket_list, selection_test::rectangle(10, 10, 30, 30, frisket_selected | frisket_in_mask));
    paint_mask(Rect{40, 10, 50, 20});
    frisket_feather_value() = 3 << 16;
    alert_log_clear();
    // With a painted mask the slider is refused: an alert appears, the slider's value returns to 0
    // and the frisket's feather is untouched.
    binding_tables().slider_change[21]();
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().number, 355);
    EXPECT_EQ(frisket_feather_value(), 0);
    EXPECT_EQ(as_frisket(p->frisket_list.next)->feather, 0);

    // Only the flag is lowered and the painted pixels stay, so the flag is what decides. The same
    // slider value, 3.0 in 16.16, is then accepted.
    p->mask_changed = 0;
    frisket_feather_value() = 3 << 16;
    start_recording();
    binding_tables().slider_change[21]();
    binding_tables().slider_release[21]();
    EXPECT_EQ(as_frisket(p->frisket_list.next)->feather, 3 << 16);
    // A change followed by a release leaves one record, not one for each call.
    EXPECT_EQ(test_support::records_with_id(recorded(), 26).size(), 1u);
}

TEST_F(frisket_palette, SmoothIsOneUndoStepRecordedWithCreateUndo) {
    selection_test::append(&p->frisket_list, selection_test::rectangle(10, 10, 50, 40, frisket_selected | frisket_in_mask));
    start_recording();
    binding_tables().push_button_action[7]();
    undo_record* r = newest_undo_record(p);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->command_id, 232);
    const std::vector<bytes> records = test_support::records_with_id(recorded(), 26);
    // Smoothing shares command id 26 with the feather slider, so a single record of that id covers
    // the whole button press.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][2], 0x01);  // create_undo
}

}  // namespace
