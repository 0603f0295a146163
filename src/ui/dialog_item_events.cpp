/*
 * Routes one event to the items of a dialog and reports which item was hit. The dialog is made the
 * current port before dispatch, and the old port is put back at the single exit after it. Mouse
 * presses and Tab work from a fresh copy of the item list. The current field is shared state in
 * the dialog record: editField and one text-edit record that moves from field to field. Update,
 * activate and idle handling report no hit.
 */
#include "ui/dialog_item_events.h"

#include <vector>

#include "platform/core/rects.h"
#include "platform/draw/ports.h"

namespace {

// Added to the type of a disabled item, so it is masked off before types are compared.
constexpr uint8_t disabled_bit = 0x80;
constexpr uint8_t tab_key = 9;
// HideDItem shifts a box 16384 to the right, so a left edge of 20 becomes 16404 and falls in the
// hidden range.
constexpr int16_t hidden_left = 8192;

struct item_entry {
    Rect box{};
    uint8_t type = 0;
};

// The dialog's items in order, as the dialog layer reads them from its item list.
std::vector<item_entry> item_entries(DialogPtr dialog) {
    std::vector<item_entry> out;
    int16_t n = CountDITL(dialog);
    for (int16_t i = 1; i <= n; ++i) {
        int16_t type = 0;
        Handle h = nullptr;
        item_entry entry;
        GetDItem(dialog, i, &type, &h, &entry.box);
        entry.type = uint8_t(type);
        out.push_back(entry);
    }
    return out;
}

bool is_edit_text(const item_entry& e) { return (e.type & ~disabled_bit) == editText; }
bool is_control(const item_entry& e) {
    int type = e.type & ~disabled_bit;
    return type >= ctrlItem && type <= ctrlItem + resCtrl;
}

// Points the dialog's text-edit record at another field. Here item counts from 1, while editField
// counts from 0 and is negative when no field is current.
void activate_field(DialogPtr dialog, int16_t item, const item_entry& entry) {
    DialogPeek d = reinterpret_cast<DialogPeek>(dialog);
    if (!d->textH || d->editField == item - 1) return;
    // This comes first, while the record still has the old field's box and text, so the highlight
    // is removed there and not in the new field.
    if (d->editField >= 0) TEDeactivate(d->textH);
    int16_t type = 0;
    Handle text = nullptr;
    Rect box{};
    GetDItem(dialog, item, &type, &text, &box);
    d->editField = int16_t(item - 1);
    (**d->textH).destRect = entry.box;
    (**d->textH).viewRect = entry.box;
    if (text) TEUseText(text, d->textH);
    TEActivate(d->textH);
}

bool mouse_down(EventRecord* event, DialogPtr dialog, int16_t* hit) {
    std::vector<item_entry> entries = item_entries(dialog);
    Point local = event->where;
    for (size_t i = 0; i < entries.size(); ++i) {
        const item_entry& e = entries[i];
        if (!PtInRect(local, &e.box)) continue;
        // A disabled item ends the search, so a later item overlapping the same point is not hit.
        if (e.type & disabled_bit) return false;
        auto item = int16_t(i + 1);
        if (is_control(e)) {
            int16_t type = 0;
            Handle h = nullptr;
            Rect box{};
            GetDItem(dialog, item, &type, &h, &box);
            auto control = reinterpret_cast<ControlHandle>(h);
            if (!control || !*control || (**control).contrlHilite == 255) return false;
            // TrackControl follows the mouse until release and gives 0 when that happens outside
            // the control, so a press dragged away is no hit.
            if (!TrackControl(control, local, nullptr)) return false;
        } else if (is_edit_text(e)) {
            activate_field(dialog, item, e);
            DialogPeek d = reinterpret_cast<DialogPeek>(dialog);
            if (d->textH) TEClick(local, (event->modifiers & shiftKey) != 0, d->textH);
        }
        *hit = item;
        return true;
    }
    return false;
}

bool key_down(EventRecord* event, DialogPtr dialog, int16_t* hit) {
    DialogPeek d = reinterpret_cast<DialogPeek>(dialog);
    if (d->editField < 0 || !d->textH) return false;
    auto ch = uint8_t(event->message & charCodeMask);
    if (ch != tab_key) {
        TEKey(ch, d->textH);
        *hit = int16_t(d->editField + 1);
        return true;
    }
    // The next enabled, visible edit field after this one, wrapping round.
    std::vector<item_entry> entries = item_entries(dialog);
    auto n = int16_t(entries.size());
    // With 5 items and editField 3, the indexes tried are 4, 0, 1, 2 and 3. The last step comes
    // back to the current field, so a lone field just has its text selected again.
    for (int16_t step = 1; step <= n; ++step) {
        auto index = int16_t((d->editField + step) % n);
        const item_entry& e = entries[size_t(index)];
        if (!is_edit_text(e) || (e.type & disabled_bit) || e.box.left >= hidden_left) continue;
        activate_field(dialog, int16_t(index + 1), e);
        SelIText(dialog, int16_t(index + 1), 0, 32767);
        break;
    }
    *hit = int16_t(d->editField + 1);
    return true;
}

}  // namespace

bool dialog_item_event(EventRecord* event, DialogPtr dialog, int16_t* item) {
    int16_t hit = 0;
    if (item) *item = 0;
    // Only a dialog of the layer has an item list to walk.
    if (!event || !dialog || CountDITL(dialog) <= 0) return false;
    DialogPeek d = reinterpret_cast<DialogPeek>(dialog);
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(dialog);
    bool result = false;
    switch (event->what) {
    case mouseDown:
        result = mouse_down(event, dialog, &hit);
        break;
    case keyDown:
    case autoKey:
        result = key_down(event, dialog, &hit);
        break;
    case updateEvt:
        // The BeginUpdate and EndUpdate pair clears the update region; without it the same update
        // event would keep coming back.
        BeginUpdate(dialog);
        DrawDialog(dialog);
        EndUpdate(dialog);
        break;
    case activateEvt:
        if (d->editField >= 0 && d->textH) {
            if (event->modifiers & activeFlag)
                TEActivate(d->textH);
            else
                TEDeactivate(d->textH);
        }
        break;
    default:
        if (d->editField >= 0 && d->textH) TEIdle(d->textH);
        break;
    }
    SetPort(saved);
    if (result && item) *item = hit;
    return result;
}
