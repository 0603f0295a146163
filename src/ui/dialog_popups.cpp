/*
 * Draws and runs pop-up menus inside dialogs, on records whose storage belongs to the caller.
 * Installing a record with an item links it at the head of its dialog's list and makes that item a
 * user item; the default draw procedure then finds the record again by dialog and item number.
 * Tracking writes the choice through the record's value pointer, and drawing and updating read it
 * back from there. Records flagged native pass these steps on to the pop-up control calls.
 * Disposing of a dialog's pop-ups walks the list, then forgets its head.
 */
#include "ui/dialog_popups.h"

#include <algorithm>
#include <map>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/dialogs/popup_controls.h"
#include "platform/draw/quickdraw.h"
#include "platform/menus/screen_popup.h"
#include "platform/resources/resources.h"
#include "ui/dialog_drawing.h"

namespace {

// Each dialog's list, by dialog. (The window's 32-bit reference value cannot hold a pointer
// here, so the heads are kept in the module.)
struct dialog_popups_state {
    std::map<DialogPtr, dialog_popup*> heads;
};

dialog_popups_state& st() {
    static dialog_popups_state s;
    return s;
}

constexpr ResType kAsidType = four_cc("ASID");

// The 'ASID' entry of `item`: flags bit 0 asks for the native control. A missing resource or
// one too short for its count gives the drawn box (entries past the end are not read).
bool asid_native(int16_t asid_id, int16_t item) {
    Handle h = GetResource(kAsidType, asid_id);
    if (!h || !*h) return false;
    Size size = GetHandleSize(h);
    if (size < 4) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(*h);
    int16_t count = int16_t(be::get16(bytes + 2));
    for (int32_t i = 0; i < count; ++i) {
        Size at = 4 + Size(i) * 4;
        // With a size of 12, the entries at 4 and 8 are read; a third would end at 16, so the
        // search stops.
        if (at + 4 > size) break;
        // Only the low byte of the item number is compared, since an entry holds it in one byte.
        if (bytes[at] == uint8_t(item)) return (bytes[at + 3] & 1) != 0;
    }
    return false;
}

int16_t bound_value(const dialog_popup* p) { return p->value ? int16_t(*p->value) : 0; }

// A value outside 1 to n, such as the 0 of an unbound pop-up, leaves no item checked.
void check_only(MenuHandle menu, int16_t value) {
    if (!menu) return;
    int16_t n = CountMItems(menu);
    for (int16_t i = 1; i <= n; ++i) CheckItem(menu, i, i == value);
}

// The dialog's port made current, its pen, colours and text put back afterwards.
class DialogDrawing {
public:
    explicit DialogDrawing(DialogPtr d) {
        GetPort(&saved_);
        SetPort(d);
        GetPenState(&pen_);
        font_ = d->txFont;
        size_ = d->txSize;
        face_ = d->txFace;
    }
    // The port goes back last, because the pen and text calls act on the current port, which must
    // still be the dialog's.
    ~DialogDrawing() {
        SetPenState(&pen_);
        TextFont(font_);
        TextSize(size_);
        TextFace(face_);
        SetPort(saved_);
    }
    DialogDrawing(const DialogDrawing&) = delete;
    DialogDrawing& operator=(const DialogDrawing&) = delete;

private:
    GrafPtr saved_ = nullptr;
    PenState pen_{};
    int16_t font_ = 0, size_ = 0;
    Style face_ = 0;
};

// InvalRect works on the current port in its local coordinates, so the dialog's port is set around
// it.
void inval_box(dialog_popup* p) {
    if (!p->dialog) return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(p->dialog);
    InvalRect(&p->item_rect);
    SetPort(saved);
}

}  // namespace

void clear_dialog_popups(DialogPtr dialog) { st().heads.erase(dialog); }

dialog_popup* dialog_popup_list(DialogPtr dialog) {
    auto it = st().heads.find(dialog);
    return it == st().heads.end() ? nullptr : it->second;
}

dialog_popup* find_dialog_popup(DialogPtr dialog, int16_t item) {
    for (dialog_popup* p = dialog_popup_list(dialog); p; p = p->next)
        if (p->item == item) return p;
    return nullptr;
}

void install_dialog_popup(dialog_popup* popup, DialogPtr dialog, int16_t asid_id, int16_t item,
                          int16_t label_item, int16_t menu_id, MenuHandle menu, uint16_t* value,
                          UserItemProc draw, bool check_items) {
    if (!popup) return;
    if (menu_id != kPopupMenuByHandle && !menu) menu = GetMenu(menu_id);
    // hierMenu puts the menu into the menu list without a title in the bar; PopUpMenuSelect needs
    // it in that list.
    if (menu) InsertMenu(menu, hierMenu);
    bool native = menu && item != kNoPopupItem && asid_native(asid_id, item);

    *popup = dialog_popup{};
    popup->dialog = dialog;
    popup->item = item;
    popup->label_item = label_item;
    popup->menu = menu;
    popup->menu_id = menu_id;
    popup->value = value;
    popup->enabled = 1;
    popup->native = native ? 1 : 0;

    int16_t type = 0;
    Handle h = nullptr;
    if (item != kNoPopupItem && dialog) {
        // The old head is taken before this record replaces it. A record already in the list must
        // not be installed again, or the chain could lead back to itself.
        popup->next = dialog_popup_list(dialog);
        st().heads[dialog] = popup;
        Rect box{};
        GetDItem(dialog, item, &type, &h, &box);
        UserItemProc proc = draw ? draw : draw_dialog_popup_item;
        // A user item keeps its draw procedure where other items keep a handle, hence the casts.
        SetDItem(dialog, item, userItem, reinterpret_cast<Handle>(reinterpret_cast<void*>(proc)), &box);
        popup->item_rect = box;
    }
    if (label_item != kNoPopupItem && dialog) GetDItem(dialog, label_item, &type, &h, &popup->label_rect);
    if (check_items) check_only(menu, bound_value(popup));
    if (popup->native) {
        fit_dialog_popup(popup);
        NewPopUpControl(dialog, item, menu, bound_value(popup));
    }
}

void draw_dialog_popup_item(DialogPtr dialog, int16_t item) {
    if (dialog_popup* p = find_dialog_popup(dialog, item)) draw_dialog_popup(p);
}

void draw_dialog_popup(dialog_popup* p) {
    if (!p || !p->dialog) return;
    if (p->native) {
        // The control keeps its own value, so it is brought level with the caller's variable
        // before each drawing.
        SetPopUpControlValue(p->dialog, p->item, bound_value(p));
        DrawPopUpControl(p->dialog, p->item);
        return;
    }
    DialogDrawing drawing(p->dialog);
    TextFont(0);
    TextSize(12);
    TextFace(0);
    const Rect& r = p->item_rect;
    // The box is one pixel smaller at the right and bottom, which leaves room for the shadow lines
    // drawn below.
    Rect box{r.top, r.left, int16_t(r.bottom - 1), int16_t(r.right - 1)};
    EraseRect(&box);
    PenNormal();
    if (!p->enabled) PenPat(&qd.gray);
    FrameRect(&box);
    MoveTo(int16_t(r.left + 3), int16_t(r.bottom - 1));
    LineTo(int16_t(r.right - 1), int16_t(r.bottom - 1));
    LineTo(int16_t(r.right - 1), int16_t(r.top + 3));
    PenNormal();

    // An item 18 high gives a box 17 high and the 9-point font; from 19 up the 12-point font
    // stays.
    if (box.bottom - box.top < 18) {
        TextFont(3);
        TextSize(9);
    }
    Str255 text{};
    int16_t value = bound_value(p);
    // An unbound or out-of-range value leaves the text empty, and the box is still drawn.
    if (p->menu && value >= 1 && value <= CountMItems(p->menu)) GetItem(p->menu, value, text);
    // The text starts 5 pixels in and keeps 3 free at the right: a box 100 wide leaves 92.
    truncate_pstr_with_ellipsis(text, int16_t(box.right - box.left - 5 - 3));
    FontInfo fi{};
    GetFontInfo(&fi);
    // Centres the line of text: box 10 to 29, ascent 12 and descent 3 give (39 - 15) / 2 + 12 =
    // 24.
    int16_t base = int16_t((box.top + box.bottom - fi.ascent - fi.descent) / 2 + fi.ascent);
    MoveTo(int16_t(r.left + 5), base);
    DrawString(text);
}

int16_t track_dialog_popup(dialog_popup* p) {
    if (!p || !p->enabled || !p->dialog) return 0;
    if (p->native) {
        int16_t chosen = TrackPopUpControl(p->dialog, p->item);
        if (chosen && p->value) *p->value = uint16_t(chosen);
        return chosen;
    }
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(p->dialog);
    bool label = p->label_item != kNoPopupItem;
    // Inverting the label twice restores it, so the second InvertRect below has to run whether or
    // not something was chosen.
    if (label) InvertRect(&p->label_rect);
    Point corner{p->item_rect.top, p->item_rect.left};
    // PopUpMenuSelect takes global coordinates; the conversion relies on the dialog's port being
    // current.
    LocalToGlobal(&corner);
    int32_t choice = p->menu ? PopUpMenuSelect(p->menu, corner.v, corner.h, bound_value(p)) : 0;
    // The low word of the result is the item number and the high word the menu's id; 0 means
    // nothing was chosen.
    int16_t chosen = int16_t(choice & 0xFFFF);
    SetPort(p->dialog);
    if (choice != 0 && chosen > 0) {
        // The old mark is removed while the variable still holds the old value. Choosing the same
        // item again leaves it checked, because the new mark is set second.
        CheckItem(p->menu, bound_value(p), false);
        CheckItem(p->menu, chosen, true);
        if (p->value) *p->value = uint16_t(chosen);
        InvalRect(&p->item_rect);
    } else {
        chosen = 0;
    }
    if (label) InvertRect(&p->label_rect);
    SetPort(saved);
    return chosen;
}

void enable_dialog_popup(dialog_popup* p) {
    if (!p || p->enabled) return;
    p->enabled = 1;
    if (p->native) SetPopUpControlEnabled(p->dialog, p->item, true);
    inval_box(p);
}

void disable_dialog_popup(dialog_popup* p) {
    if (!p || !p->enabled) return;
    p->enabled = 0;
    if (p->native) SetPopUpControlEnabled(p->dialog, p->item, false);
    inval_box(p);
}

void fit_dialog_popup(dialog_popup* p) {
    if (!p || p->native || !p->menu || !p->dialog || p->item == kNoPopupItem) return;
    CalcMenuSize(p->menu);
    int32_t width = std::max<int32_t>((**p->menu).menuWidth, 20);
    // With left 100, a menu 150 wide and a dialog 240 wide, the right edge is 236 rather than 250.
    int32_t right = std::min<int32_t>(p->item_rect.left + width, p->dialog->portRect.right - 4);
    // A box that starts beyond that limit gets zero width, never a negative one.
    p->item_rect.right = int16_t(std::max<int32_t>(right, p->item_rect.left));
    int16_t type = 0;
    Handle h = nullptr;
    Rect old{};
    GetDItem(p->dialog, p->item, &type, &h, &old);
    // Type and handle go back as they were read, so the item keeps its draw procedure and only its
    // rectangle changes.
    SetDItem(p->dialog, p->item, type, h, &p->item_rect);
    draw_dialog_popup(p);
}

void update_dialog_popup(dialog_popup* p) {
    if (!p) return;
    if (p->native) {
        // The control is redrawn only when its value differs, so repeated updates cause no
        // needless drawing.
        if (GetPopUpControlValue(p->dialog, p->item) != bound_value(p)) {
            SetPopUpControlValue(p->dialog, p->item, bound_value(p));
            DrawPopUpControl(p->dialog, p->item);
        }
        return;
    }
    check_only(p->menu, bound_value(p));
}

// The record stays linked and keeps its `next`, which dispose_dialog_popups reads after this call.
void dispose_dialog_popup(dialog_popup* p) {
    if (!p) return;
    if (p->native) DisposePopUpControl(p->dialog, p->item);
    // A menu installed under a real id is given up here even if the caller passed its handle; one
    // given by handle only is left to the caller.
    if (p->menu_id != kPopupMenuByHandle && p->menu) {
        DeleteMenu(p->menu_id);
        Handle h = reinterpret_cast<Handle>(p->menu);
        // HomeResFile answers -1 for a handle that is no resource; such a menu was built in memory
        // and needs DisposeMenu.
        if (HomeResFile(h) >= 0)
            ReleaseResource(h);
        else
            DisposeMenu(p->menu);
        p->menu = nullptr;
    }
}

void dispose_dialog_popups(DialogPtr dialog) {
    for (dialog_popup* p = dialog_popup_list(dialog); p; p = p->next) dispose_dialog_popup(p);
    clear_dialog_popups(dialog);
}

void reset_dialog_popups() { st() = dialog_popups_state{}; }
