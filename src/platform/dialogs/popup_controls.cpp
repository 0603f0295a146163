/*
 * Keeps pop-up menus attached to dialog items, draws them and lets the user choose from them. The
 * entries sit in one list shared by all dialogs and are keyed by dialog and item number, while the
 * rectangle is read from the dialog's item list at each use, so a moved item needs no update here.
 * NewPopUpControl has to come first: for an unregistered pair the other calls do nothing or return
 * 0 or false. Changing the value or the enabled state draws nothing; the caller follows with
 * DrawPopUpControl, which TrackPopUpControl calls itself after a choice.
 */
#include "platform/dialogs/popup_controls.h"

#include <vector>

#include "platform/core/rects.h"
#include "platform/draw/quickdraw.h"

namespace {

struct Control {
    DialogPtr dialog = nullptr;
    int16_t item = 0;
    MenuHandle menu = nullptr;
    int16_t value = 0;
    bool enabled = true;
};

std::vector<Control>& popups() {
    static std::vector<Control> c;
    return c;
}

// The result points into the vector, so it holds only until an entry is added or removed.
Control* find(DialogPtr dialog, int16_t item) {
    for (Control& c : popups())
        if (c.dialog == dialog && c.item == item) return &c;
    return nullptr;
}

// Leaves the box untouched when it returns false, so callers must test the result before using it.
bool item_box(DialogPtr dialog, int16_t item, Rect* box) {
    if (!dialog || item < 1 || item > CountDITL(dialog)) return false;
    int16_t type = 0;
    Handle h = nullptr;
    GetDItem(dialog, item, &type, &h, box);
    return true;
}

}  // namespace

bool NewPopUpControl(DialogPtr dialog, int16_t item, MenuHandle menu, int16_t value) {
    Rect box;
    if (!menu || !item_box(dialog, item, &box)) return false;
    Control* c = find(dialog, item);
    // Registering the same pair again reuses its entry, which keeps pairs unique and lets
    // DisposePopUpControl stop at the first match.
    if (!c) {
        popups().push_back(Control{dialog, item});
        c = &popups().back();
    }
    c->menu = menu;
    c->value = value;
    c->enabled = true;
    return true;
}

void DisposePopUpControl(DialogPtr dialog, int16_t item) {
    auto& all = popups();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it->dialog == dialog && it->item == item) {
            all.erase(it);
            return;
        }
    }
}

bool HasPopUpControl(DialogPtr dialog, int16_t item) { return find(dialog, item) != nullptr; }

// The value is stored unchecked; DrawPopUpControl tests it against the menu's item count.
void SetPopUpControlValue(DialogPtr dialog, int16_t item, int16_t value) {
    if (Control* c = find(dialog, item)) c->value = value;
}

// 0 can also be a stored value; HasPopUpControl tells the two cases apart.
int16_t GetPopUpControlValue(DialogPtr dialog, int16_t item) {
    Control* c = find(dialog, item);
    return c ? c->value : 0;
}

void SetPopUpControlEnabled(DialogPtr dialog, int16_t item, bool enabled) {
    if (Control* c = find(dialog, item)) c->enabled = enabled;
}

void DrawPopUpControl(DialogPtr dialog, int16_t item) {
    Control* c = find(dialog, item);
    Rect box;
    if (!c || !item_box(dialog, item, &box) || EmptyRect(&box)) return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    // The dialog must be the current port before its pen and colors are read, since those calls
    // act on the current port.
    SetPort(dialog);
    PenState pen;
    GetPenState(&pen);
    RGBColor fg, bg;
    GetForeColor(&fg);
    GetBackColor(&bg);
    int16_t font = dialog->txFont, size = dialog->txSize;
    Style face = dialog->txFace;
    PenNormal();
    ForeColor(blackColor);
    BackColor(whiteColor);
    TextFont(0);
    TextSize(12);
    TextFace(0);
    RGBColor grey{0x8888, 0x8888, 0x8888}, black{0, 0, 0};
    const RGBColor& ink = c->enabled ? black : grey;
    EraseRect(&box);
    RGBForeColor(&ink);
    FrameRect(&box);
    // The triangle: 9 wide, 5 high, 6 pixels in from the right.
    int16_t tx = int16_t(box.right - 15), ty = int16_t((box.top + box.bottom) / 2 - 2);
    // Each row loses a pixel at both ends: row 0 spans tx to tx + 8, row 4 is the single pixel tx
    // + 4.
    for (int16_t i = 0; i < 5; ++i) {
        MoveTo(int16_t(tx + i), int16_t(ty + i));
        LineTo(int16_t(tx + 8 - i), int16_t(ty + i));
    }
    Str255 text{};
    // A value outside the menu leaves the text empty, so just the frame and triangle show.
    if (c->value >= 1 && c->value <= CountMItems(c->menu)) GetItem(c->menu, c->value, text);
    // With box.right at 100 the title is clipped at 82, clear of the triangle that starts at 85.
    Rect inside{int16_t(box.top + 1), int16_t(box.left + 1), int16_t(box.bottom - 1), int16_t(box.right - 18)};
    RgnHandle clip = NewRgn();
    GetClip(clip);
    ClipRect(&inside);
    FontInfo fi{};
    GetFontInfo(&fi);
    // Centers the line of text vertically: top 10, bottom 30, ascent 12 and descent 3 give 25 / 2
    // + 12, a baseline at 24.
    MoveTo(int16_t(box.left + 5), int16_t((box.top + box.bottom - fi.ascent - fi.descent) / 2 + fi.ascent));
    DrawString(text);
    SetClip(clip);
    DisposeRgn(clip);
    TextFont(font);
    TextSize(size);
    TextFace(face);
    RGBForeColor(&fg);
    RGBBackColor(&bg);
    SetPenState(&pen);
    SetPort(saved);
}

int16_t TrackPopUpControl(DialogPtr dialog, int16_t item) {
    Control* c = find(dialog, item);
    Rect box;
    if (!c || !c->enabled || !item_box(dialog, item, &box)) return 0;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(dialog);
    Point corner{box.top, box.left};
    LocalToGlobal(&corner);
    SetPort(saved);
    int32_t choice = PopUpMenuSelect(c->menu, corner.v, corner.h, c->value);
    // The low word is the item number and the high word the menu ID, so 0x00800003 means item 3.
    int16_t chosen = int16_t(choice & 0xFFFF);
    if (choice == 0 || chosen == 0) return 0;
    c = find(dialog, item);  // the list may have changed meanwhile
    if (!c) return 0;
    // Picking the current item again also gets here, so a nonzero result means a choice was made,
    // not that the value changed.
    c->value = chosen;
    DrawPopUpControl(dialog, item);
    return chosen;
}

namespace popup_controls {
void reset() { popups().clear(); }
}  // namespace popup_controls
