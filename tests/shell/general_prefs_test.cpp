// Edit > Preferences > General: the cursor grid, the checked numbers and the volumes offered
// for the scratch file.
#include "document_window_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "platform/files/file_manager.h"
#include "platform/qt/qt_host.h"
#include "shell/prefs/general_prefs_dialog.h"
#include "ui/prefs_record.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_popups.h"

namespace {

// Drives the modal General preferences dialog with simulated mouse and key input and checks what
// reaches the preferences record. A test first sets the record, then queues idle actions, and only
// then opens the dialog, because the menu command does not come back until the dialog is closed.
// The queued actions run in order while the dialog is up, working on whatever FrontWindow gives,
// and the last one must close it with Return or Escape. The preferences are shared state, so a
// test sets the fields it depends on. The cursor grid arithmetic is checked without a dialog.
class shell_general_prefs : public document_fixture {
protected:
    // Clicks halfway down the item and 5 pixels in from its left edge, which lands on the button
    // part of a radio button even when its title is short. The port must be the dialog's before
    // LocalToGlobal, which converts from the current port's coordinates.
    static void click_item(int16_t item) {
        DialogPtr d = FrontWindow();
        Rect box = dialog_item_box(d, item);
        SetPort(d);
        Point at{int16_t((box.top + box.bottom) / 2), int16_t(box.left + 5)};
        LocalToGlobal(&at);
        ui_test::click(at);
    }
    // Builds a Pascal string: the length goes into byte 0 and the characters follow. The copy
    // takes its count from that byte, so it cannot run past the 255 characters a Str255 holds.
    static void set_field(int16_t item, const char* text) {
        Str255 t;
        t[0] = uint8_t(std::strlen(text));
        std::memcpy(t + 1, text, t[0]);
        SetIText(dialog_item_handle(FrontWindow(), item), t);
    }
    // A hidden dialog item keeps its place in the list but has its box moved far to the right, so
    // the left edge tells whether it shows.
    static bool hidden(int16_t item) { return dialog_item_box(FrontWindow(), item).left >= kHiddenItemOffset; }
    // The cast holds only for items that are controls; the handle of a text item must not be
    // passed here.
    static int16_t value_of(int16_t item) {
        return GetCtlValue(reinterpret_cast<ControlHandle>(dialog_item_handle(FrontWindow(), item)));
    }
    // Everything the dialog is to receive has to be queued before this call, since it returns only
    // once the dialog has closed.
    static void open_dialog() { do_menu_command(pack_menu_choice(189, 1), 0); }
};

TEST_F(shell_general_prefs, grid_places_and_cursor_values_match) {
    // Four columns to a row, counted from 1, with 5 left out of the grid: row 0 gives column + 1,
    // later rows give 4 * row + column + 2. Row 3, column 2 is 12 + 2 + 2 = 16, and row 7, column
    // 3 is 28 + 3 + 2 = 33.
    EXPECT_EQ(cursor_value_of(3, 2), 16);
    EXPECT_EQ(cursor_value_of(0, 0), 1);
    EXPECT_EQ(cursor_value_of(0, 3), 4);
    EXPECT_EQ(cursor_value_of(1, 0), 6);
    EXPECT_EQ(cursor_value_of(7, 3), 33);
    for (int16_t v = 1; v <= 33; ++v) {
        int16_t row = -1, column = -1;
        // 5 is the single cursor, which has no row or column, so the lookup must refuse it
        // although it lies inside the range.
        if (v == 5) {
            EXPECT_FALSE(cursor_place_of(v, &row, &column));
            continue;
        }
        ASSERT_TRUE(cursor_place_of(v, &row, &column)) << v;
        EXPECT_EQ(cursor_value_of(row, column), v);
    }
    // 34 is one past the last cell.
    int16_t row = 0, column = 0;
    EXPECT_FALSE(cursor_place_of(34, &row, &column));
}

TEST_F(shell_general_prefs, the_single_cursor_hides_the_grid_and_the_grid_radio_gives_1) {
    prefs().brush_cursor = 5;
    // 3 lies within the accepted 1 to 10 days, so Return is not held up by the range check.
    prefs().session_keep_days = 3;
    bool grid_hidden = false;
    int16_t single = 0;
    // The locals are captured by reference and stay alive because open_dialog runs the action
    // before this function ends. The hidden state is read before the click on 32 brings the grid
    // back.
    dialogs::queue_modal_idle_action([&] {
        grid_hidden = hidden(13) && hidden(22) && hidden(21);
        single = value_of(33);
        click_item(32);
    });
    // Return is a separate action so that the dialog handles the click on the grid radio first.
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    open_dialog();
    EXPECT_TRUE(grid_hidden);
    EXPECT_EQ(single, 1);
    // Leaving the single cursor selects the first cell, row 0 and column 0, whose value is 1.
    EXPECT_EQ(prefs().brush_cursor, 1);
    EXPECT_EQ(prefs().version, 4);
}

// The preview shows the chosen cursor centred, black on white; the cells show the first
// row's cursors on grey, white only where their masks are set.
TEST_F(shell_general_prefs, the_preview_and_cells_show_cursor_images) {
    prefs().brush_cursor = 16;  // row 3, column 2: 'CURS' 251
    CursHandle chosen = GetCursor(251), first = GetCursor(228);
    ASSERT_TRUE(chosen && first);
    // Pixels are tallied and judged after the dialog has closed. The counts of black, white and
    // grey guard against a match on blank images.
    int black = 0, white = 0, grey = 0, wrong = 0;
    dialogs::queue_modal_idle_action([&] {
        DialogPtr d = FrontWindow();
        // Draws at once, so that the pixels read below are those of the finished dialog.
        DrawDialog(d);
        const Rect pv = dialog_item_box(d, 21), cell = dialog_item_box(d, 22);
        // The image is 16 pixels square, so its top left corner lies 8 above and 8 left of the
        // middle of the box.
        const Point at{int16_t((pv.top + pv.bottom) / 2 - 8), int16_t((pv.left + pv.right) / 2 - 8)};
        for (int16_t y = 0; y < 16; ++y)
            for (int16_t x = 0; x < 16; ++x) {
                // The leftmost pixel is the high bit of a cursor row: x = 0 tests 0x8000, x = 3
                // tests 0x1000.
                const uint16_t bit = uint16_t(0x8000u >> x);
                const uint32_t shown = ui_test::window_pixel(d, Point{int16_t(at.v + y), int16_t(at.h + x)}) & 0xFFFFFF;
                // The preview disregards the mask: a pixel without a data bit is white even where
                // the cursor would be transparent.
                const uint32_t want = ((*chosen)->data[y] & bit) ? 0 : 0xFFFFFF;
                (shown == want ? (want ? white : black) : wrong)++;
                const uint32_t in_cell =
                    ui_test::window_pixel(d, Point{int16_t(cell.top + 3 + y), int16_t(cell.left + 9 + x)}) & 0xFFFFFF;
                // The data bit is asked first, so black wins whatever the mask says; the ground
                // shows where both bits are clear.
                const uint32_t want_cell = ((*first)->data[y] & bit)   ? 0
                                           : ((*first)->mask[y] & bit) ? 0xFFFFFF
                                                                       : 0xB0B0B0;
                if (in_cell != want_cell) ++wrong;
                if (want_cell == 0xB0B0B0) ++grey;
            }
        ui_test::special_key(host::kQtKeyEscape);
    });
    open_dialog();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(black, 0);
    EXPECT_GT(white, 0);
    EXPECT_GT(grey, 0);
    DisposeHandle(reinterpret_cast<Handle>(chosen));
    DisposeHandle(reinterpret_cast<Handle>(first));
}

TEST_F(shell_general_prefs, row_3_and_column_2_store_16) {
    prefs().brush_cursor = 1;
    prefs().session_keep_days = 3;
    // Starting from row 0, column 0, both clicks are needed: the row alone would give 14 and the
    // column alone 3.
    dialogs::queue_modal_idle_action([] { click_item(16); });
    dialogs::queue_modal_idle_action([] { click_item(24); });
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    open_dialog();
    EXPECT_EQ(prefs().brush_cursor, 16);
}

TEST_F(shell_general_prefs, a_margin_over_50_or_days_outside_1_to_10_change_nothing) {
    // Each round breaks one field and leaves the other valid, so a refusal can be traced to that
    // field.
    for (const char* field : {"margin", "days"}) {
        SCOPED_TRACE(field);
        prefs().brush_cursor = 1;
        // The margin is 16.16 fixed point, so this is 2.0.
        prefs().floater_margin = 2 << 16;
        prefs().session_keep_days = 3;
        const bool margin = std::string(field) == "margin";
        bool stayed = false;
        WindowPtr opened = nullptr;
        dialogs::queue_modal_idle_action([&] {
            // The window is remembered so that the next action can tell a dialog that stayed open
            // from another window in front.
            opened = FrontWindow();
            click_item(16);  // a change that must not survive
            // Both texts lie just past the upper limit: 50.5 against 50, and 11 against 10.
            set_field(margin ? 27 : 46, margin ? "50.5" : "11");
            ui_test::special_key(host::kQtKeyReturn);
        });
        dialogs::queue_modal_idle_action([&] {
            stayed = opened && FrontWindow() == opened;
            ui_test::special_key(host::kQtKeyEscape);
        });
        open_dialog();
        EXPECT_TRUE(stayed);
        // The cursor click was valid in itself, yet it must be dropped along with the refused
        // number.
        EXPECT_EQ(prefs().brush_cursor, 1);
        EXPECT_EQ(prefs().floater_margin, Fixed(2 << 16));
        EXPECT_EQ(prefs().session_keep_days, 3);
    }
}

TEST_F(shell_general_prefs, a_volume_with_under_20_mb_free_is_not_offered) {
    // The volume the folder of the test files lies on.
    FSSpec spec{};
    ASSERT_EQ(path_to_fsspec(dir.file("x"), &spec), noErr);
    int16_t volume = spec.vRefNum;
    Str63 name{};
    // The zeroed block leaves the volume index at 0, which makes PBGetVInfo look the volume up by
    // its reference number.
    ParamBlockRec pb{};
    pb.volumeParam.ioNamePtr = name;
    pb.volumeParam.ioVRefNum = volume;
    ASSERT_EQ(PBGetVInfo(&pb), noErr);
    volume = pb.volumeParam.ioVRefNum;
    // Shortening the length byte drops a trailing colon, so the name can be compared with the
    // menu's text.
    if (name[0] && name[name[0]] == ':') --name[0];
    const std::string wanted(reinterpret_cast<char*>(name + 1), name[0]);
    // Sets the free space before opening the dialog, collects the popup's item texts and cancels,
    // so a call leaves the preferences alone.
    auto offered = [&](int64_t free_bytes) {
        files_test::set_volume_free_bytes(volume, free_bytes);
        std::vector<std::string> names;
        dialogs::queue_modal_idle_action([&] {
            dialog_popup* p = find_dialog_popup(FrontWindow(), 34);
            // Menu items count from 1. Without a popup or menu the list stays empty and the volume
            // counts as not offered.
            for (int16_t i = 1; p && p->menu && i <= CountMItems(p->menu); ++i) {
                Str255 t;
                GetItem(p->menu, i, t);
                names.emplace_back(reinterpret_cast<char*>(t + 1), t[0]);
            }
            ui_test::special_key(host::kQtKeyEscape);
        });
        open_dialog();
        for (const std::string& n : names)
            if (n == wanted) return true;
        return false;
    };
    // 20 MB is 20 * 1048576 = 20971520 bytes; this is 4096 bytes short of it.
    EXPECT_FALSE(offered(20971520 - 4096));
    EXPECT_TRUE(offered(int64_t(64) << 20));
    files_test::set_volume_free_bytes(volume, -1);
}

}  // namespace
