#pragma once
// Pop-up menus in dialogs: a box showing the text of the chosen item of a menu, bound to a
// 16-bit variable of the caller (the 1-based item number). A press pops the menu up; the
// choice is checked in the menu and stored in the variable. Pop-ups that the dialog's 'ASID'
// resource marks are drawn and tracked by the layer's own pop-up control instead.
#include <cstdint>

#include "platform/dialogs/dialogs.h"
#include "platform/menus/menus.h"

constexpr int16_t kNoPopupItem = -1;
constexpr int16_t kPopupMenuByHandle = -1;  // 65535: the menu is given by handle only

// The caller provides the storage; it lives as long as the dialog.
struct dialog_popup {
    dialog_popup* next = nullptr;  // the next pop-up of the same dialog
    DialogPtr dialog = nullptr;
    int16_t item = kNoPopupItem;        // the user item showing the box
    int16_t label_item = kNoPopupItem;  // the static text labelling it
    Rect item_rect{};
    Rect label_rect{};
    MenuHandle menu = nullptr;
    int16_t menu_id = kPopupMenuByHandle;
    uint16_t* value = nullptr;
    uint8_t enabled = 0;
    uint8_t native = 0;
};

// Empties the dialog's pop-up list (before the first install).
void clear_dialog_popups(DialogPtr dialog);
// Fetches the menu by id when no handle is given, puts it into the menu list, reads the 'ASID'
// entry of `item` (native control or drawn box), fills the record and, with an item, links it
// to the dialog and makes the item a user item drawn by `draw` (or draw_dialog_popup_item).
// With `check_items` the menu's check mark follows the bound value.
void install_dialog_popup(dialog_popup* popup, DialogPtr dialog, int16_t asid_id, int16_t item,
                          int16_t label_item, int16_t menu_id, MenuHandle menu, uint16_t* value,
                          UserItemProc draw, bool check_items);
// The user-item procedure: draws the dialog's pop-up of that item.
void draw_dialog_popup_item(DialogPtr dialog, int16_t item);
void draw_dialog_popup(dialog_popup* popup);
// Pops the menu up over the box; the chosen item (stored and checked), 0 when none.
int16_t track_dialog_popup(dialog_popup* popup);
void enable_dialog_popup(dialog_popup* popup);
void disable_dialog_popup(dialog_popup* popup);
// A drawn box takes the menu's width (at least 20, kept 4 pixels inside the dialog).
void fit_dialog_popup(dialog_popup* popup);
// Shows the bound value again: the menu's check mark, or the native control's value.
void update_dialog_popup(dialog_popup* popup);
void dispose_dialog_popup(dialog_popup* popup);
void dispose_dialog_popups(DialogPtr dialog);

// The first pop-up of the dialog's list (the most recently installed), null when none.
dialog_popup* dialog_popup_list(DialogPtr dialog);
// The pop-up of (dialog, item), null when none.
dialog_popup* find_dialog_popup(DialogPtr dialog, int16_t item);

void reset_dialog_popups();
