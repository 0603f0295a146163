/*
 * Builds a patterned document of 300 by 200 pixels in a window and gives tests short ways to act
 * on it and see the result. A test usually calls floated(), acts through menu(), key() or play(),
 * and then asks current() for the floater, since a command may have replaced it. start_recording()
 * and recorded_bytes() bracket the commands whose script is wanted. The document pointer and the
 * recorder are the state the helpers share, and both are dealt with again in TearDown().
 */
#pragma once
// A document in its window with one image floater made by floating a selection, for the
// transform commands, the handles and the orientation menu.
#include <memory>
#include <string>
#include <vector>

#include "floater/floater_services.h"
#include "floater/transform_commit.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/bytes.h"
#include "platform/core/fixmath.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/ports.h"
#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/qt/qt_host.h"
#include "platform/testing/test_interface.h"
#include "platform/windows/windows.h"
#include "script/playback.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "selection/floating.h"
#include "shell/commands/key_commands.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/commands/menu_enabling.h"
#include "shell/commands/tool_selection.h"
#include "shell/document_window_fixture.h"
#include "ui/alerts.h"
#include "shell/startup/window_procs.h"
#include "picture/display/view_geometry.h"
#include "support/picture_pixels.h"
#include "support/script_text.h"

namespace transform_test {

using bytes = std::vector<uint8_t>;

class fixture : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        InsertMenu(GetMenu(168), 0);
        // The undo pool is emptied and set up anew, so records from an earlier test cannot be
        // reached.
        reset_undo_pool();
        init_undo_pool();
        register_script_commands();
        recording().recording_suppressed = 0;
        alert_log_clear();
        doc = new_picture(200, 300);
        ASSERT_NE(doc, nullptr);
        doc->whole_rect = Rect{0, 0, 200, 300};
        std::vector<uint32_t> row(300);
        for (int16_t y = 0; y < 200; ++y) {
            // Red follows x, green follows y and blue mixes the two: x 100, y 50 gives red 300 %
            // 251 = 49, green 250 and blue 86. Neighbouring pixels differ, so a picture shifted by
            // even one pixel does not compare equal.
            for (int16_t x = 0; x < 300; ++x) row[size_t(x)] = uint32_t(x * 3 % 251) << 16 | uint32_t(y * 5 % 253) << 8 | uint32_t((x ^ y) & 0xFF);
            write_tile_row(&doc->canvas, y, 0, 300, row.data());
        }
        ASSERT_TRUE(open_document_window(doc));
    }
    void TearDown() override {
        // The recorder goes first, while the script session it listens to is still in place, and
        // the undo records go before the floaters.
        recorder.reset();
        free_picture_undo_records(doc);
        while (doc && doc->node.children.next && !list_is_empty(&doc->node.children)) {
            list_node* n = doc->node.children.next;
            // Each child is unlinked before it is disposed of, so the loop always reads a live
            // list head. The cast relies on the links being the first member of a cruiser.
            list_remove(n);
            dispose_cruiser(reinterpret_cast<cruiser*>(n));
        }
        if (doc) free_note_text(&doc->node);
        reset_playback();
        reset_session_list();
        reset_tool_selection();
        document_fixture::TearDown();
        reset_undo_pool();
    }
    // A 100 wide by 50 high selection at (left, top), floated.
    picture* floated(int16_t left = 40, int16_t top = 30, int16_t width = 100, int16_t height = 50) {
        // A Rect is ordered top, left, bottom, right, so the defaults give {30, 40, 80, 140}.
        doc->node.bounds = Rect{top, left, int16_t(top + height), int16_t(left + width)};
        doc->node.selected = 1;
        doc->selection_floating = 0;
        EXPECT_TRUE(float_selection_pixels(doc, true, false));
        // This is an EXPECT because the function returns a value and gtest's ASSERT macros need a
        // void one; callers get null if floating failed.
        EXPECT_NE(doc->current_cruiser, nullptr);
        return doc->current_cruiser ? as_picture(doc->current_cruiser) : nullptr;
    }
    // Returns null when no floater is current. Pointers from before a command may name a picture
    // that now lives only in the undo history.
    picture* current() { return doc->current_cruiser ? as_picture(doc->current_cruiser) : nullptr; }
    // The global point of a picture position in the document's window.
    Point global_of(double x, double y) const {
        Point w{};
        image_fixed_to_window_pt(doc, FixedPoint{X2Fix(x), X2Fix(y)}, &w);
        // LocalToGlobal converts from the current port's coordinates, so the document's port must
        // be set first.
        SetPort(doc->port);
        LocalToGlobal(&w);
        return w;
    }
    // The menu number goes in the high word and the item in the low word: menu 168, item 7 is
    // 0x00A80007.
    static void menu(int16_t m, int16_t item) { do_menu_command(int32_t(m) << 16 | item, 0); }
    static bool enabled(int16_t m, int16_t item) {
        // Enabling is worked out afresh here, since the item's state may date from before the last
        // command.
        adjust_menus();
        return menus::item_enabled(m, item);
    }
    void invalidate_document() {
        GrafPtr saved;
        GetPort(&saved);
        SetPort(doc->port);
        InvalRect(&doc->port->portRect);
        SetPort(saved);
    }
    // The dialog of menu 168 `item` over the floated selection at (40, 30), 60 by 40: the
    // document window's pixel inside corner 0's handle shows the outline while the dialog is
    // up, before and after an update of the whole window, and the plain picture once it has gone.
    void expect_outline_kept_through_an_update(int16_t item) {
        ASSERT_NE(floated(40, 30, 60, 40), nullptr);
        Point local{};
        image_fixed_to_window_pt(doc, FixedPoint{X2Fix(42), X2Fix(32)}, &local);
        // As at start-up: a window under a dialog is repainted by its own update.
        dialogs::set_background_update(&update_window_object);
        invalidate_document();
        update_window_object(doc->port);
        const uint32_t plain = ui_test::window_pixel(doc->port, local);
        uint32_t before_update = 0, after_update = 0;
        // Capturing locals by reference works because menu() below returns only after the dialog
        // has closed.
        dialogs::queue_modal_idle_action([&, this] {
            before_update = ui_test::window_pixel(doc->port, local);
            invalidate_document();
        });
        // Reading the pixel needs a second action: the update asked for by the first is handled
        // between the two idle calls.
        dialogs::queue_modal_idle_action([&, this] {
            after_update = ui_test::window_pixel(doc->port, local);
            ui_test::special_key(host::kQtKeyEscape);
        });
        menu(168, item);
        dialogs::set_background_update(nullptr);
        // Inversion flips all 24 colour bits, so 0x123456 would become 0xEDCBA9; the mask drops
        // the unused top byte.
        EXPECT_EQ(before_update, ~plain & 0xFFFFFFu);  // the handle inverts
        EXPECT_EQ(after_update, before_update);
        EXPECT_EQ(ui_test::window_pixel(doc->port, local), plain);
    }
    void start_recording() { recorder = std::make_unique<test_support::recorded_script>(); }
    // Reading ends the recording, so a second call without a new start_recording() returns no
    // bytes.
    bytes recorded_bytes() {
        bytes b = recorder ? recorder->take() : bytes{};
        recorder.reset();
        return b;
    }
    std::string recorded_text() { return test_support::print_script_records(recorded_bytes()); }
    static void play(const std::string& text) { test_support::play_script_text(text); }
    static void key(char ch, uint16_t modifiers = 0) {
        EventRecord e{};
        e.what = keyDown;
        // The cast through uint8_t keeps a character above 127 from being sign-extended into the
        // rest of the message.
        e.message = uint32_t(uint8_t(ch));
        e.modifiers = modifiers;
        handle_key_down(&e);
    }

    picture* doc = nullptr;
    std::unique_ptr<test_support::recorded_script> recorder;
};

}  // namespace transform_test
