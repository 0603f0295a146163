/*
 * Runs the modal dialog for the general preferences. The items are filled from the preferences
 * record, the loop reacts to hits, and the record is written only after OK has passed its range
 * checks, so Cancel has nothing to restore. The brush cursor choice lives in the file-wide st,
 * because the drawing procedure receives just a dialog and an item number and must find the choice
 * there. Hits change st and invalidate items, and the drawing follows from the update. The popups
 * work on local variables that are read back after the loop.
 */
#include "shell/prefs/general_prefs_dialog.h"

#include <cstring>

#include "base/number_text.h"
#include "platform/controls/controls.h"
#include "platform/cursors/cursors.h"
#include "platform/core/memory.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/files/file_manager.h"
#include "platform/menus/menus.h"
#include "ui/display_flags.h"
#include "shell/commands/menu_enabling.h"
#include "shell/prefs/preferences.h"
#include "ui/prefs_record.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "ui/dialog_popups.h"
#include "ui/number_fields.h"
#include "shell/startup/startup.h"
#include "shell/windows/floating_windows.h"

namespace {

constexpr int16_t dialog_id = 21;
constexpr int16_t volume_menu_id = 128, units_menu_id = 141;
enum : int16_t {
    item_first_name = 4,   // 4, 6, 8, 10, 12
    item_first_row = 13,   // to 20
    item_preview = 21,
    item_first_cell = 22,  // to 25
    item_margin = 27,
    item_first_check = 29, // 29, 30, 31
    item_grid = 32,
    item_single = 33,
    item_volume = 34,
    item_group_a = 35,
    item_group_b = 37,
    item_grid_text_a = 39,
    item_grid_text_b = 40,
    item_volume_label = 42,
    item_units = 43,
    item_units_label = 44,
    item_days = 46,
};
constexpr int16_t single_cursor = 5;
// In the order of items 29, 30 and 31; filling and storing the check boxes both index by it.
constexpr uint8_t check_bits[3] = {prefs_clone_crosshair, prefs_reduced_view, prefs_stroke_caution};

// chosen is a cursor value from 1 to 33; row and column are its grid place, counted from 0. While
// the single cursor is chosen, row and column keep their last place, so going back to the grid
// restores the earlier cursor.
struct dialog_state {
    int16_t chosen = 1, row = 0, column = 0;
};
dialog_state st;

Handle item_handle(DialogPtr d, int16_t item) { return dialog_item_handle(d, item); }
void set_control(DialogPtr d, int16_t item, bool on) {
    if (Handle h = item_handle(d, item)) SetCtlValue(reinterpret_cast<ControlHandle>(h), on ? 1 : 0);
}
bool control_on(DialogPtr d, int16_t item) {
    Handle h = item_handle(d, item);
    return h && GetCtlValue(reinterpret_cast<ControlHandle>(h)) != 0;
}
void redraw_item(DialogPtr d, int16_t item) {
    Rect box = dialog_item_box(d, item);
    // InvalRect works on the current port, so the dialog has to be made current first.
    SetPort(d);
    InvalRect(&box);
}

// The image of cursor value v (1 to 33) with its top-left at `at`: data bits black, the rest
// white, or in a cell only where the mask is set (the cell's grey stays elsewhere).
void draw_cursor_image(int16_t value, Point at, bool in_cell) {
    // Values count from 1 and the table from 0. The caller must pass 1 to 33, as nothing here
    // checks the range.
    CursHandle c = GetCursor(cursor_table_ids[value - 1]);
    if (!c) return;
    const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
    for (int16_t y = 0; y < 16; ++y)
        for (int16_t x = 0; x < 16; ++x) {
            // The leftmost pixel is the highest bit: x = 0 tests 0x8000 and x = 15 tests 0x0001.
            const uint16_t bit = uint16_t(0x8000u >> x);
            const bool data = (*c)->data[y] & bit, mask = (*c)->mask[y] & bit;
            if (!data && in_cell && !mask) continue;
            RGBForeColor(data ? &black : &white);
            Rect px{int16_t(at.v + y), int16_t(at.h + x), int16_t(at.v + y + 1), int16_t(at.h + x + 1)};
            PaintRect(&px);
        }
    // Puts the foreground back to black, so the frames drawn after the image are not left white.
    ForeColor(blackColor);
    DisposeHandle(reinterpret_cast<Handle>(c));
}

// The preview and the cells: erased for the single cursor; the preview shows the chosen
// cursor centred, the cells grey with the cursors of the first row and the chosen column
// framed; the group boxes.
void draw_cursor_choice_item(DialogPtr d, int16_t item) {
    Rect box = dialog_item_box(d, item);
    // Group boxes leave before the erase below, which would clear what lies inside their
    // rectangle.
    if (item == item_group_a || item == item_group_b) {
        draw_group_box(d, &box, item);
        return;
    }
    EraseRect(&box);
    if (st.chosen == single_cursor) return;
    if (item >= item_first_cell) {
        const RGBColor grey{0xB0B0, 0xB0B0, 0xB0B0};
        RGBForeColor(&grey);
        PaintRect(&box);
        ForeColor(blackColor);
        // The cells always show values 1 to 4, whatever the row: item 24 shows value 3 and is
        // framed when column is 2.
        draw_cursor_image(int16_t(item - item_first_cell + 1), Point{int16_t(box.top + 3), int16_t(box.left + 9)}, true);
        if (item - item_first_cell == st.column) FrameRect(&box);
    } else {
        // Half of the 16-pixel image is taken off the middle: a box from 100 to 140 puts the image
        // at 112 to 128.
        draw_cursor_image(st.chosen, Point{int16_t((box.top + box.bottom) / 2 - 8), int16_t((box.left + box.right) / 2 - 8)},
                          false);
        FrameRect(&box);
    }
}

// Everything that goes away with the single cursor: the eight row buttons, the preview, the four
// cells and two texts.
const int16_t grid_items[] = {13, 14, 15, 16, 17, 18, 19, 20, 21, 39, 22, 23, 24, 25, 40};

void show_grid(DialogPtr d, bool shown) {
    for (int16_t item : grid_items) {
        if (shown)
            ShowDItem(d, item);
        else
            HideDItem(d, item);
    }
}

void show_rows(DialogPtr d) {
    for (int16_t r = 0; r < 8; ++r) set_control(d, int16_t(item_first_row + r), r == st.row);
}

// The listed volumes into the menu; the chosen item (1 when none is listed by name).
int16_t fill_volume_menu(MenuHandle menu, const unsigned char* wanted) {
    int16_t default_volume = 0;
    Str63 default_name{};
    // Only the reference number is used later, to find the default volume in the list as a
    // fallback.
    GetVol(default_name, &default_volume);
    int16_t chosen = 0, default_item = 0;
    for (int16_t index = 1; index < 256; ++index) {
        Str63 name{};
        ParamBlockRec pb{};
        pb.volumeParam.ioNamePtr = name;
        pb.volumeParam.ioVolIndex = index;
        // Volumes are asked for by index from 1; the first error is taken as the end of the list.
        if (PBGetVInfo(&pb) != noErr) break;
        const VolumeParam& v = pb.volumeParam;
        if (v.ioVAtrb & (kHardwareLockMask | kSoftwareLockMask)) continue;
        if (v.ioVNmAlBlks == 0) continue;
        // Multiplied in 64 bits because a large volume would overflow 32. With 4096-byte blocks,
        // 5120 free ones are exactly enough.
        if (int64_t(v.ioVAlBlkSiz) * v.ioVFrBlk < scratch_volume_least_free) continue;
        // Drops a trailing colon by shortening the length byte, so the menu shows and compares the
        // bare name.
        if (name[0] && name[name[0]] == ':') --name[0];
        // AppendMenu gives special meaning to characters such as ";" and "(". A plain placeholder
        // is added first, and SetItem then sets the name literally.
        AppendMenu(menu, reinterpret_cast<const unsigned char*>("\x01x"));
        const int16_t item = CountMItems(menu);
        SetItem(menu, item, name);
        if (!chosen && wanted[0] && name[0] == wanted[0] && std::memcmp(name + 1, wanted + 1, name[0]) == 0)
            chosen = item;
        if (!default_item && v.ioVRefNum == default_volume) default_item = item;
    }
    // The wanted volume comes first, then the default one if it was listed, then item 1, even when
    // the menu is empty.
    if (!chosen) chosen = default_item ? default_item : 1;
    return chosen;
}

}  // namespace

// Value 5 is skipped by the extra one: row 0, column 3 gives 4, row 1, column 0 gives 6, and row
// 7, column 3 gives 33.
int16_t cursor_value_of(int16_t row, int16_t column) {
    return int16_t(row * 4 + column + 1 + (row > 0 ? 1 : 0));
}

bool cursor_place_of(int16_t value, int16_t* row, int16_t* column) {
    *row = 0;
    *column = 0;
    // Row and column are already 0 here, so a caller that gets false still has a valid grid place.
    if (value < 1 || value > 33 || value == single_cursor) return false;
    if (value < single_cursor) {
        *column = int16_t(value - 1);
    } else {
        *row = int16_t((value - 6) / 4 + 1);
        *column = int16_t((value + 2) % 4);
    }
    return true;
}

void general_preferences_dialog() {
    prefs_record& p = prefs();
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return;
    clear_dialog_popups(d);
    for (int16_t item : {21, 22, 23, 24, 25, 35, 37}) {
        int16_t type = 0;
        Handle h = nullptr;
        Rect box{};
        GetDItem(d, item, &type, &h, &box);
        // For a user item the handle slot holds its drawing procedure. GetDItem is called first so
        // that type and box go back unchanged.
        SetDItem(d, item, type, reinterpret_cast<Handle>(reinterpret_cast<void*>(&draw_cursor_choice_item)), &box);
    }
    HideDItem(d, 36);
    HideDItem(d, 38);
    // In the order of items 4, 6, 8, 10 and 12. OK writes the texts back through the same array,
    // so the order must match the dialog.
    char (*fields[5])[prefs_name_size] = {&p.brush_library_name, &p.paper_library_name, &p.path_library_name,
                                           &p.portfolio_name, &p.color_set_name};
    for (int i = 0; i < 5; ++i) {
        Str255 text;
        prefs_name_to_pstring(*fields[i], text);
        set_item_text(d, int16_t(item_first_name + 2 * i), text);
    }
    Str255 text;
    // The margin is a fixed-point number with 65536 to the unit: 98304 is shown as 1.5.
    format_tenths(p.floater_margin / 65536.0, text);
    set_item_text(d, item_margin, text);
    format_short(p.session_keep_days, text);
    set_item_text(d, item_days, text);
    for (int i = 0; i < 3; ++i) set_control(d, int16_t(item_first_check + i), p.prefs_flags & check_bits[i]);

    MenuHandle volumes = GetMenu(volume_menu_id);
    if (!volumes) volumes = NewMenu(volume_menu_id, reinterpret_cast<const unsigned char*>("\x07Volumes"));
    unsigned char wanted[prefs_volume_size];
    prefs_scratch_volume(p, wanted);
    // Without a menu the item is 1, and OK then stores an empty volume name.
    uint16_t volume_item = uint16_t(volumes ? fill_volume_menu(volumes, wanted) : 1);
    uint16_t units = uint16_t(p.default_units >= 1 && p.default_units <= 5 ? p.default_units : 1);
    dialog_popup volume_popup, units_popup;
    // Both popups are given the addresses of locals, so they must be disposed of before this
    // function returns.
    install_dialog_popup(&volume_popup, d, dialog_id, item_volume, item_volume_label, kPopupMenuByHandle, volumes,
                         &volume_item, nullptr, true);
    install_dialog_popup(&units_popup, d, dialog_id, item_units, item_units_label, units_menu_id, nullptr, &units,
                         nullptr, true);
    fit_dialog_popup(&volume_popup);

    st = dialog_state{};
    st.chosen = p.brush_cursor >= 1 && p.brush_cursor <= 33 ? p.brush_cursor : 1;
    // chosen is already within 1 to 33, so false can only mean the single cursor.
    const bool gridded = cursor_place_of(st.chosen, &st.row, &st.column);
    if (!gridded) {
        show_grid(d, false);
        set_control(d, item_single, true);
    } else {
        set_control(d, item_grid, true);
        show_rows(d);
    }
    SelIText(d, item_first_name, 0, 32767);
    disable_all_menus();
    ShowWindow(d);
    outline_default_button(d);

    int16_t hit = 0;
    double margin = 0;
    int16_t days = 0;
    for (;;) {
        display_flags().modal_dialog_up = 1;
        ModalDialog(dialog_background_filter, &hit);
        display_flags().modal_dialog_up = 0;
        if (hit == cancel || hit == 0) break;
        if (hit == ok) {
            Str255 t;
            get_item_text(d, item_margin, t);
            // A margin outside 0 to 50, or days outside 1 to 10 below, keeps the dialog open. The
            // parsed values wait in locals until the loop ends.
            if (!parse_double_in_range(t, &margin, 0.0, 50.0)) continue;
            get_item_text(d, item_days, t);
            if (!parse_short_text(t, &days, 1, 10)) continue;
            break;
        }
        // The odd items 3 to 11 each select the text of the name field after them: a hit on 5
        // selects all of item 6.
        if (hit >= 3 && hit <= 11 && (hit & 1)) SelIText(d, int16_t(hit + 1), 0, 32767);
        if (hit == 26 || hit == 28) SelIText(d, item_margin, 0, 32767);
        if (hit == 45 || hit == 47) SelIText(d, item_days, 0, 32767);
        if (hit >= item_first_row && hit < item_first_row + 8) {
            st.row = int16_t(hit - item_first_row);
            show_rows(d);
            st.chosen = cursor_value_of(st.row, st.column);
            // Only the preview depends on the row, so the cells need no redraw.
            redraw_item(d, item_preview);
        }
        if (hit >= item_first_cell && hit < item_first_cell + 4) {
            // The old cell must be invalidated before column changes, or its frame would stay on
            // screen beside the new one.
            redraw_item(d, int16_t(item_first_cell + st.column));
            st.column = int16_t(hit - item_first_cell);
            redraw_item(d, hit);
            st.chosen = cursor_value_of(st.row, st.column);
            redraw_item(d, item_preview);
        }
        if (hit >= item_first_check && hit < item_first_check + 3) set_control(d, hit, !control_on(d, hit));
        // Testing chosen makes a click on the button that is already on do nothing.
        if (hit == item_grid && st.chosen == single_cursor) {
            show_grid(d, true);
            st.chosen = cursor_value_of(st.row, st.column);
            set_control(d, item_single, false);
            set_control(d, item_grid, true);
            show_rows(d);
            for (int16_t item : {21, 22, 23, 24, 25}) redraw_item(d, item);
        }
        if (hit == item_single && st.chosen != single_cursor) {
            show_grid(d, false);
            set_control(d, item_single, true);
            set_control(d, item_grid, false);
            st.chosen = single_cursor;
        }
        if (hit == item_volume) track_dialog_popup(&volume_popup);
        if (hit == item_units) track_dialog_popup(&units_popup);
    }
    if (hit == ok) {
        // Adding 0.5 rounds to the nearest step: 0.1 gives 6554.1 and is stored as 6554.
        p.floater_margin = Fixed(margin * 65536.0 + 0.5);
        p.session_keep_days = days;
        unsigned char volume_name[prefs_volume_size] = {};
        // Item 1 of an empty menu fails this test, and the stored name stays empty.
        if (volumes && volume_item >= 1 && volume_item <= CountMItems(volumes)) {
            Str255 item_text;
            GetItem(volumes, int16_t(volume_item), item_text);
            // A name too long for the field is stored as empty, not cut short, since a cut name
            // would match no volume.
            const uint8_t n = item_text[0] > prefs_volume_size - 1 ? 0 : item_text[0];
            volume_name[0] = n;
            std::memcpy(volume_name + 1, item_text + 1, n);
        }
        std::memcpy(p.scratch_volume, volume_name, prefs_volume_size);
        p.version = 4;
        // Only the colour mode bits survive from the old flags; the three options are then set
        // again from their check boxes.
        uint8_t flags = uint8_t(p.prefs_flags & prefs_color_mode_mask);
        for (int i = 0; i < 3; ++i)
            if (control_on(d, int16_t(item_first_check + i))) flags |= check_bits[i];
        p.prefs_flags = flags;
        p.brush_cursor = st.chosen;
        for (int i = 0; i < 5; ++i) {
            Str255 t;
            get_item_text(d, int16_t(item_first_name + 2 * i), t);
            prefs_name_from_pstring(t, *fields[i]);
        }
        p.default_units = int16_t(units);
    }
    dispose_dialog_popups(d);
    DisposeDialog(d);
    // The menu goes after the popup that uses it has been disposed of.
    if (volumes) DisposeMenu(volumes);
    adjust_menus();
    if (hit == ok) store_prefs();
}
