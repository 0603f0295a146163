/*
 * Runs dialogs and alerts on top of the window, control and TextEdit layers. Each dialog has a
 * private copy of its 'DITL' bytes, which hold item types and rectangles, and a parallel list of
 * run-time parts (texts, controls, user procedures) in one static table keyed by the dialog
 * record. Item numbers start at 1 and index both. A single TextEdit record per dialog is moved
 * from field to field. ModalDialog fetches events, deals with other windows and shortcut keys, and
 * passes the rest to DialogSelect; alerts build a dialog, run that loop and dispose of it.
 */
#include "platform/dialogs/dialogs.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/regions.h"
#include "platform/draw/shapes.h"
#include "platform/dialogs/popup_controls.h"
#include "platform/draw/text.h"
#include "platform/events/events.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "platform/time/ticks.h"

namespace {

// The item's type decides which part is in use. The text belongs to the dialog and is freed in
// CloseDialog; the user procedure is merely stored.
struct ItemRT {
    Handle text = nullptr;  // static and edit texts
    ControlHandle control = nullptr;
    Handle user = nullptr;  // a user item's procedure, as SetDItem gave it
};

struct DialogRT {
    std::vector<ItemRT> items;
    // True when NewDialog allocated the record itself; DisposeDialog frees the record just in that
    // case.
    bool own_storage = false;
};

struct DialogState {
    // An entry here is what makes a window a dialog for this code. A std::map keeps references to
    // its entries valid while other dialogs come and go.
    std::map<DialogPeek, DialogRT> dialogs;
    std::function<int16_t(const dialogs::AlertShown&)> alert_observer;
    // Idle passes in a row before a modal loop gives up; 0 means no limit.
    int idle_limit = 0;
    std::deque<std::function<void()>> idle_actions;
    std::function<bool(WindowPtr)> background_update;
    std::function<void(WindowPtr)> background_activate;
};

DialogState& st() {
    static DialogState s;
    return s;
}

DialogPeek dpeek(DialogPtr d) { return reinterpret_cast<DialogPeek>(d); }

// Null for a null pointer and for a window that is not in the table, so it doubles as the test for
// being a dialog.
DialogRT* rt(DialogPtr d) {
    if (!d) return nullptr;
    auto it = st().dialogs.find(dpeek(d));
    return it == st().dialogs.end() ? nullptr : &it->second;
}

// Byte offsets of each item in a 'DITL' image; false when the image is damaged.
bool item_offsets(const uint8_t* p, size_t size, std::vector<size_t>* out) {
    out->clear();
    // No bytes at all is a valid list without items; a single byte is damage.
    if (size < 2) return size == 0;
    // The list stores its count less one: 0xFFFF reads as -1 and gives no items.
    int32_t count = int32_t(int16_t(be::get16(p))) + 1;
    size_t at = 2;
    for (int32_t i = 0; i < count; ++i) {
        // The subtraction cannot wrap, because at starts at 2 with size at least 2 and is later
        // clamped to size.
        if (size - at < 14) return false;
        size_t len = p[at + 13];
        // An entry is 4 bytes, a rectangle of 8, a type byte, a length byte and the data padded to
        // an even length: 5 bytes of data make 14 + 5 + 1 = 20.
        size_t next = at + 14 + len + (len & 1);
        if (next > size + (len & 1)) return false;  // the last item's pad byte may be missing
        out->push_back(at);
        at = std::min(next, size);
    }
    return true;
}

// Walks the list afresh on every call and caches nothing. A dialog without a list gives an empty
// result.
std::vector<size_t> offsets_of(DialogPtr d) {
    std::vector<size_t> offs;
    DialogPeek p = dpeek(d);
    if (p->items && *p->items)
        item_offsets(reinterpret_cast<uint8_t*>(*p->items), size_t(GetHandleSize(p->items)), &offs);
    return offs;
}

// On success *entry points into the dialog's own list, so writes through it change the dialog. It
// must not be kept once the list is resized or disposed of.
bool item_at(DialogPtr d, int16_t item, uint8_t** entry) {
    auto offs = offsets_of(d);
    if (item < 1 || size_t(item) > offs.size()) return false;
    *entry = reinterpret_cast<uint8_t*>(*dpeek(d)->items) + offs[size_t(item - 1)];
    return true;
}

Rect rect_of(const uint8_t* e) {
    return Rect{int16_t(be::get16(e + 4)), int16_t(be::get16(e + 6)), int16_t(be::get16(e + 8)),
                int16_t(be::get16(e + 10))};
}

void set_rect(uint8_t* e, const Rect& r) {
    be::put16(e + 4, uint16_t(r.top));
    be::put16(e + 6, uint16_t(r.left));
    be::put16(e + 8, uint16_t(r.bottom));
    be::put16(e + 10, uint16_t(r.right));
}

// Hiding moves an item far to the right instead of setting a flag, so the left edge alone tells
// whether it is hidden.
bool hidden(const Rect& r) { return r.left >= 8192; }

// The disable bit is still in the answer; callers mask it off before comparing kinds, unless
// disabled items should fail the match.
int16_t type_of(const uint8_t* e) { return int16_t(e[12]); }

Handle new_text(const void* data, size_t n) {
    Handle h = NewHandle(Size(n));
    if (h && n) std::memcpy(*h, data, n);
    return h;
}

std::string handle_text(Handle h) {
    if (!h || !*h) return {};
    return std::string(*h, size_t(std::max<Size>(GetHandleSize(h), 0)));
}

// Draws text within r, broken at spaces to fit, lines one font height apart.
void draw_wrapped(const std::string& text, const Rect& r) {
    FontInfo fi;
    GetFontInfo(&fi);
    int16_t line_height = int16_t(fi.ascent + fi.descent + fi.leading);
    int16_t y = int16_t(r.top + fi.ascent);
    int16_t width = int16_t(r.right - r.left);
    size_t start = 0;
    // y is a baseline, so y less the ascent is the top of the line. A line that starts above the
    // bottom edge is drawn even if it reaches past it.
    while (start < text.size() && y - fi.ascent < r.bottom) {
        size_t end = start, last_fit = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') {
            ++end;
            if (end == text.size() || text[end] == ' ' || text[end] == '\r' || text[end] == '\n') {
                // A first word wider than the box is accepted anyway; without that the line would
                // be empty and start would not advance.
                if (TextWidth(text.data(), int16_t(start), int16_t(end - start)) <= width || last_fit == start)
                    last_fit = end;
                else
                    break;
            }
        }
        if (last_fit == start) last_fit = end;
        MoveTo(r.left, y);
        DrawText(text.data(), int16_t(start), int16_t(last_fit - start));
        start = last_fit;
        while (start < text.size() && text[start] == ' ') ++start;
        // One break is consumed per line, so a second one in a row starts an empty line and leaves
        // a gap.
        if (start < text.size() && (text[start] == '\r' || text[start] == '\n')) ++start;
        y = int16_t(y + line_height);
    }
}

ControlHandle control_of(DialogPtr d, int16_t item) {
    DialogRT* r = rt(d);
    if (!r || item < 1 || size_t(item) > r->items.size()) return nullptr;
    return r->items[size_t(item - 1)].control;
}

bool enabled(DialogPtr d, int16_t item) {
    uint8_t* e;
    return item_at(d, item, &e) && !(e[12] & itemDisable) && !hidden(rect_of(e));
}

// Makes item the active field by pointing the dialog's one TextEdit record at its rectangle and
// text. editField counts from 0 and item from 1, hence the - 1.
void activate_field(DialogPtr d, int16_t item, bool select_all) {
    DialogPeek p = dpeek(d);
    DialogRT* r = rt(d);
    uint8_t* e;
    if (!r || !p->textH || !item_at(d, item, &e)) return;
    // For the field already active the text and rectangles stay, and without select_all the
    // selection stays as well.
    if (p->editField == item - 1) {
        if (select_all) TESetSelect(0, 32767, p->textH);
        return;
    }
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(d);
    // Deactivated while the record still describes the old field, before its rectangles and text
    // are replaced.
    TEDeactivate(p->textH);
    p->editField = int16_t(item - 1);
    Rect box = rect_of(e);
    (**p->textH).destRect = box;
    (**p->textH).viewRect = box;
    TEUseText(r->items[size_t(item - 1)].text, p->textH);
    TESetSelect(0, 32767, p->textH);
    if (!select_all) TESetSelect(0, 0, p->textH);
    TEActivate(p->textH);
    SetPort(saved);
}

// Draws into the current port, so callers must have set it to d first. Hidden items and items out
// of range draw nothing.
void draw_item(DialogPtr d, int16_t item) {
    uint8_t* e;
    DialogRT* r = rt(d);
    if (!r || !item_at(d, item, &e)) return;
    Rect box = rect_of(e);
    if (hidden(box)) return;
    const ItemRT& it = r->items[size_t(item - 1)];
    DialogPeek p = dpeek(d);
    int16_t type = int16_t(type_of(e) & ~itemDisable);
    // Colour, pen and font are set again for each item, since a control or user procedure drawn
    // before may have changed them.
    RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    PenNormal();
    TextFont(0);
    TextSize(12);
    TextFace(normal);
    TextMode(srcOr);
    // ctrlItem is tested as a bit because the low bits carry the kind of control; the other types
    // are compared whole.
    if (type & ctrlItem) {
        if (it.control) Draw1Control(it.control);
    } else if (type == statText) {
        EraseRect(&box);
        draw_wrapped(dialogs::item_text(d, item), box);
    } else if (type == editText) {
        Rect frame = box;
        // The frame lies 3 pixels outside the item's box; HideDItem has to erase at least that far
        // out.
        InsetRect(&frame, -3, -3);
        FrameRect(&frame);
        // TextEdit draws the active field, with its selection. The others are drawn as one plain
        // line from their stored text.
        if (p->editField == item - 1 && p->textH) {
            TEUpdate(&box, p->textH);
        } else {
            EraseRect(&box);
            TextFont(0);
            std::string text = handle_text(it.text);
            FontInfo fi;
            GetFontInfo(&fi);
            MoveTo(box.left, int16_t(box.top + fi.ascent));
            DrawText(text.data(), 0, int16_t(text.size()));
        }
    } else if (type == userItem) {
        if (it.user) reinterpret_cast<UserItemProc>(it.user)(d, item);
    }
}

void flash_button(DialogPtr d, int16_t item) {
    ControlHandle c = control_of(d, item);
    if (!c) return;
    HiliteControl(c, inButton);
    uint32_t t;
    Delay(8, &t);
    HiliteControl(c, 0);
}

// The disable bit is ignored and the rest must match exactly, so check boxes, radio buttons and
// resource controls are not buttons here.
bool is_button(DialogPtr d, int16_t item) {
    uint8_t* e;
    return item_at(d, item, &e) && (type_of(e) & ~itemDisable) == (ctrlItem | btnCtrl);
}

// Looks past floating windows first, then accepts a dialog that is itself the frontmost window.
DialogPtr front_dialog() {
    WindowPtr w = FrontNonFloatingWindow();
    if (rt(w)) return w;
    w = FrontWindow();
    return rt(w) ? w : nullptr;
}

// Returns the item hit, -1 when a resource is missing or short or the dialog cannot be made, and 0
// when the modal loop gave up.
int16_t run_alert(int16_t alertID, ModalFilterProc filter, int16_t kind) {
    Handle a = GetResource(four_cc("ALRT"), alertID);
    if (!a || !*a || GetHandleSize(a) < 10) return -1;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*a);
    Rect box{int16_t(be::get16(p)), int16_t(be::get16(p + 2)), int16_t(be::get16(p + 4)),
             int16_t(be::get16(p + 6))};
    int16_t items_id = int16_t(be::get16(p + 8));
    Handle ditl = GetResource(four_cc("DITL"), items_id);
    if (!ditl) return -1;
    Str255 none = {0};
    DialogPtr d = NewDialog(nullptr, &box, none, true, dBoxProc, kFirstWindowOfClass, false, 0, ditl);
    if (!d) return -1;
    DrawDialog(d);
    int16_t hit = 0;
    // The observer sees the alert already drawn, and a positive answer from it is taken as the
    // hit, skipping the loop. Zero or less leaves the alert to ModalDialog.
    if (auto& observer = st().alert_observer) {
        dialogs::AlertShown shown;
        shown.id = alertID;
        shown.kind = kind;
        shown.dialog = d;
        for (int16_t i = 1; i <= CountDITL(d); ++i) {
            uint8_t* e;
            if (item_at(d, i, &e) && (type_of(e) & ~itemDisable) == statText)
                shown.texts.push_back(dialogs::item_text(d, i));
        }
        hit = observer(shown);
    }
    while (hit <= 0) {
        ModalDialog(filter, &hit);
        if (hit == 0) break;  // a headless run gave up
        // A filter may report any number. One that is neither a push button nor an enabled,
        // visible item is dropped, and the loop runs again.
        if (!is_button(d, hit) && !(hit > 0 && enabled(d, hit))) hit = 0;
    }
    DisposeDialog(d);
    return hit;
}

}  // namespace

// Checks the list, then takes the record, the list copy and the window in that order, each failure
// undoing the steps before it. Returns null without a table entry when any of them fails.
DialogPtr NewDialog(void* storage, const Rect* bounds, ConstStr255Param title, Boolean visible,
                    int16_t procID, WindowPtr behind, Boolean goAwayFlag, int32_t refCon, Handle items) {
    std::vector<size_t> offs;
    const uint8_t* src = items && *items ? reinterpret_cast<const uint8_t*>(*items) : nullptr;
    size_t size = src ? size_t(GetHandleSize(items)) : 0;
    // Checked before anything is allocated, and the offsets found here serve the copy too, as its
    // bytes are the same.
    if (!item_offsets(src, size, &offs)) return nullptr;  // a damaged item list
    bool own = !storage;
    auto* rec = static_cast<DialogPeek>(storage);
    if (own) {
        rec = reinterpret_cast<DialogPeek>(NewPtrClear(Size(sizeof(DialogRecord))));
        if (!rec) return nullptr;
    }
    // A copy, because hiding, moving and retyping items write into the list; the caller's handle
    // stays as it was and can serve further dialogs.
    Handle copy = NewHandle(Size(size));
    if (!copy) {
        if (own) DisposePtr(reinterpret_cast<Ptr>(rec));
        return nullptr;
    }
    if (size) std::memcpy(*copy, src, size);
    // Built hidden, shown once its items exist.
    WindowPtr w = NewCWindow(rec, bounds, title, false, procID, behind, goAwayFlag, refCon);
    if (!w) {
        DisposeHandle(copy);
        if (own) DisposePtr(reinterpret_cast<Ptr>(rec));
        return nullptr;
    }
    rec->window.windowKind = dialogKind;
    rec->items = copy;
    // No field is active yet. With 0 here, activate_field would take the first item for the active
    // one and skip setting it up.
    rec->editField = -1;
    rec->aDefItem = 1;
    DialogRT& r = st().dialogs[rec];
    r.own_storage = own;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(w);
    Rect none{0, 0, 0, 0};
    rec->textH = TENew(&none, &none);
    int16_t first_edit = 0;
    for (size_t i = 0; i < offs.size(); ++i) {
        uint8_t* e = reinterpret_cast<uint8_t*>(*rec->items) + offs[i];
        ItemRT it;
        int16_t type = int16_t(type_of(e) & ~itemDisable);
        size_t len = e[13];
        const uint8_t* data = e + 14;
        Rect box = rect_of(e);
        if (type & ctrlItem) {
            // The low two bits choose between button, check box, radio button and a control from a
            // resource.
            int16_t sub = int16_t(type & 3);
            if (sub == resCtrl) {
                // A resource control's data is its 2-byte id; shorter data falls back to id 0.
                int16_t id = len >= 2 ? int16_t(be::get16(data)) : 0;
                it.control = GetNewControl(id, w);
                // The item's rectangle replaces the one the control's own resource gave.
                if (it.control) (**it.control).contrlRect = box;
            } else {
                unsigned char t[256];
                // Made into a Pascal string. The length came from one byte, so it is at most 255
                // and fits beside its length byte.
                t[0] = uint8_t(len);
                std::memcpy(t + 1, data, len);
                int16_t proc = sub == btnCtrl ? pushButProc : sub == chkCtrl ? checkBoxProc : radioButProc;
                it.control = NewControl(w, &box, t, !hidden(box), 0, 0, 1, proc, 0);
            }
        } else if (type == statText || type == editText) {
            it.text = new_text(data, len);
            if (type == editText && !first_edit) first_edit = int16_t(i + 1);
        }
        // Pushed for every item, even one with no run-time part, so that position i here matches
        // entry i of the list.
        r.items.push_back(it);
    }
    SetPort(saved);
    // Must wait until the loop is done, since activate_field looks the field up in the finished
    // item list.
    if (first_edit) activate_field(w, first_edit, true);
    if (visible) ShowWindow(w);
    return w;
}

DialogPtr GetNewDialog(int16_t dialogID, void* storage, WindowPtr behind) {
    Handle h = GetResource(four_cc("DLOG"), dialogID);
    if (!h || !*h) return nullptr;
    be::Reader r(*h, size_t(GetHandleSize(h)));
    WindowTemplate t = read_window_template(r);
    int16_t items_id = r.i16();
    unsigned char title[256];
    // The title follows the items id as a length byte and that many characters, at most 255, so
    // the buffer cannot overflow. A short resource is caught by the one test after the reads.
    title[0] = r.u8();
    r.bytes(title + 1, title[0]);
    if (r.failed()) return nullptr;
    Handle items = GetResource(four_cc("DITL"), items_id);
    if (!items) return nullptr;
    return NewDialog(storage, &t.bounds, title, t.visible, t.procID, behind, t.goAway, t.refCon, items);
}

void CloseDialog(DialogPtr d) {
    DialogRT* r = rt(d);
    if (!r) return;
    DialogPeek p = dpeek(d);
    for (auto& it : r->items)
        if (it.text) DisposeHandle(it.text);
    TEDispose(p->textH);
    p->textH = nullptr;
    KillControls(d);
    for (int16_t i = 1; i <= int16_t(r->items.size()); ++i) DisposePopUpControl(d, i);
    DisposeHandle(p->items);
    p->items = nullptr;
    CloseWindow(d);
}

// The ownership flag is copied out first because erasing the entry destroys r. The record is freed
// last, as CloseDialog and the table lookup still use it.
void DisposeDialog(DialogPtr d) {
    DialogRT* r = rt(d);
    if (!r) return;
    bool own = r->own_storage;
    CloseDialog(d);
    st().dialogs.erase(dpeek(d));
    if (own) DisposePtr(reinterpret_cast<Ptr>(d));
}

void DisposDialog(DialogPtr d) { DisposeDialog(d); }

void DrawDialog(DialogPtr d) {
    if (!rt(d)) return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(d);
    for (int16_t i = 1; i <= CountDITL(d); ++i) draw_item(d, i);
    SetPort(saved);
}

// The region is ignored: all visible items are drawn again.
void UpdtDialog(DialogPtr d, RgnHandle) { DrawDialog(d); }

Boolean IsDialogEvent(const EventRecord* e) {
    if (!e) return false;
    switch (e->what) {
    case updateEvt:
    case activateEvt:
        return rt(EventWindow(*e)) != nullptr;
    case mouseDown: {
        WindowPtr w = nullptr;
        // Clicks in a title bar or other window part are not the dialog's, even when the window is
        // one.
        return FindWindow(e->where, &w) == inContent && rt(w);
    }
    default:
        // Keys and null events carry no window, so they go to the dialog in front, if there is
        // one.
        return front_dialog() != nullptr;
    }
}

// Picks the dialog from the event, acts on it, and returns true when an item was hit. *dialog is
// filled in even when the answer is false, for instance after an update.
Boolean DialogSelect(const EventRecord* e, DialogPtr* dialog, int16_t* itemHit) {
    if (dialog) *dialog = nullptr;
    if (itemHit) *itemHit = 0;
    if (!e) return false;
    DialogPtr d = nullptr;
    if (e->what == updateEvt || e->what == activateEvt) {
        d = EventWindow(*e);
    } else if (e->what == mouseDown) {
        FindWindow(e->where, &d);
    } else {
        d = front_dialog();
    }
    DialogRT* r = rt(d);
    if (!r) return false;
    DialogPeek p = dpeek(d);
    if (dialog) *dialog = d;
    auto hit = [&](int16_t item) {
        if (itemHit) *itemHit = item;
        return true;
    };
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(d);
    Boolean result = false;
    switch (e->what) {
    case mouseDown: {
        Point local = e->where;
        GlobalToLocal(&local);
        // FindDItem counts from 0, while the rest of this code counts items from 1.
        int16_t index = FindDItem(d, local);
        if (index < 0) break;
        int16_t item = int16_t(index + 1);
        uint8_t* entry;
        item_at(d, item, &entry);
        // A click on a disabled item stops here: the control is not tracked and the field not
        // activated.
        if (entry[12] & itemDisable) break;
        int16_t type = type_of(entry);
        if (type & ctrlItem) {
            ControlHandle c = r->items[size_t(index)].control;
            // A highlight of 255 marks an inactive control. TrackControl answers 0 when the mouse
            // is released outside the part, and that is no hit.
            if (c && (**c).contrlHilite != 255 && TrackControl(c, local, nullptr)) result = hit(item);
        } else if (type == editText) {
            // The field must be active before TEClick, which works on whatever text the shared
            // record holds.
            activate_field(d, item, false);
            TEClick(local, (e->modifiers & shiftKey) != 0, p->textH);
            result = hit(item);
        } else {
            result = hit(item);
        }
        break;
    }
    case keyDown:
    case autoKey: {
        if (p->editField < 0) break;
        uint8_t ch = uint8_t(e->message & charCodeMask);
        int16_t field = int16_t(p->editField + 1);
        if (ch == 9) {
            // The next visible, enabled edit field, wrapping round.
            int16_t n = CountDITL(d);
            for (int16_t step = 1; step <= n; ++step) {
                // With 5 items and field 4 the steps try 5, 1, 2, 3 and finally 4 itself, so a
                // lone field is selected again.
                int16_t item = int16_t((field - 1 + step) % n + 1);
                uint8_t* entry;
                // Compared without masking the disable bit, so disabled fields are passed over.
                if (item_at(d, item, &entry) && type_of(entry) == editText && !hidden(rect_of(entry))) {
                    activate_field(d, item, true);
                    break;
                }
            }
            result = hit(int16_t(p->editField + 1));
            break;
        }
        if (e->modifiers & cmdKey) {
            // Setting bit 0x20 makes letters lower case. Other command keys leave with no hit and
            // are not typed into the field.
            switch (ch | 0x20) {
            case 'x': TECut(p->textH); break;
            case 'c': TECopy(p->textH); break;
            case 'v': TEPaste(p->textH); break;
            default: goto done;
            }
        } else {
            TEKey(ch, p->textH);
        }
        // A disabled field still takes the typing but is not reported to the caller.
        if (enabled(d, field)) result = hit(field);
        break;
    }
    case updateEvt:
        // BeginUpdate and EndUpdate clear the window's pending update; without them the same event
        // would keep coming.
        BeginUpdate(d);
        DrawDialog(d);
        EndUpdate(d);
        break;
    case activateEvt:
        if (p->editField >= 0) {
            if (e->modifiers & activeFlag)
                TEActivate(p->textH);
            else
                TEDeactivate(p->textH);
        }
        break;
    default:
        if (p->editField >= 0) TEIdle(p->textH);
        break;
    }
done:
    SetPort(saved);
    return result;
}

// Loops until an item of d, the dialog in front on entry, is hit or the filter answers true.
// *itemHit is 0 when there is no dialog or the idle limit ran out.
void ModalDialog(ModalFilterProc filter, int16_t* itemHit) {
    int16_t dummy = 0;
    if (!itemHit) itemHit = &dummy;
    *itemHit = 0;
    DialogPtr d = front_dialog();
    if (!d) return;
    int idle = 0;
    for (;;) {
        EventRecord e;
        bool got = GetNextEvent(everyEvent, &e);
        // Queued actions run one per pass and just when no event waits. Each is taken off the
        // queue before it runs, so it may queue another.
        if (!got && !st().idle_actions.empty()) {
            auto action = std::move(st().idle_actions.front());
            st().idle_actions.pop_front();
            action();
            continue;
        }
        if (!got) {
            if (st().idle_limit && ++idle >= st().idle_limit) return;
        } else {
            idle = 0;
        }
        int16_t hit = 0;
        // The filter comes before the dialog's own handling and also gets null events, so it can
        // animate or time out.
        if (filter && filter(d, &e, &hit)) {
            *itemHit = hit;
            return;
        }
        if (e.what == updateEvt && EventWindow(e) != d) {
            // Not the dialog's: another dialog draws its items again, other windows are
            // redrawn by the program when it can, else served blank so that they do not come
            // back at once.
            if (WindowPtr w = EventWindow(e)) {
                bool drawn = false;
                if (rt(w)) {
                    BeginUpdate(w);
                    DrawDialog(w);
                    EndUpdate(w);
                    drawn = true;
                } else if (st().background_update && reinterpret_cast<WindowPeek>(w)->windowKind != dialogKind) {
                    drawn = st().background_update(w);
                }
                if (!drawn) {
                    BeginUpdate(w);
                    EndUpdate(w);
                }
            }
            continue;
        }
        // Another dialog's activate event is not caught here: it goes on to DialogSelect, and the
        // which == d test keeps it from ending this loop.
        if (e.what == activateEvt && EventWindow(e) && EventWindow(e) != d && !rt(EventWindow(e))) {
            WindowPtr w = EventWindow(e);
            if (st().background_activate && reinterpret_cast<WindowPeek>(w)->windowKind != dialogKind)
                st().background_activate(w);
            continue;
        }
        if (e.what == keyDown || e.what == autoKey) {
            uint8_t ch = uint8_t(e.message & charCodeMask);
            int16_t def = dpeek(d)->aDefItem;
            // Return (13) and Enter (3) choose the default item on a fresh press, not on
            // auto-repeat. If that item is disabled, the key goes on to DialogSelect.
            if ((ch == 13 || ch == 3) && e.what == keyDown && enabled(d, def)) {
                flash_button(d, def);
                *itemHit = def;
                return;
            }
            // Escape or Command-period chooses the cancel item, provided it is an enabled push
            // button; in other dialogs the key is handled as usual.
            if ((ch == 27 || (ch == '.' && (e.modifiers & cmdKey))) && is_button(d, cancel) &&
                enabled(d, cancel)) {
                flash_button(d, cancel);
                *itemHit = cancel;
                return;
            }
        }
        if (e.what == mouseDown) {
            WindowPtr w = nullptr;
            int16_t part = FindWindow(e.where, &w);
            // Clicks outside the dialog get a beep and go no further, which is what makes it
            // modal.
            if (w != d) {
                SysBeep(1);
                continue;
            }
            if (part == inDrag) {
                DragWindow(d, e.where, nullptr);
                continue;
            }
        }
        DialogPtr which = nullptr;
        if (IsDialogEvent(&e) && DialogSelect(&e, &which, &hit) && which == d) {
            *itemHit = hit;
            return;
        }
        // Waits a tick after an empty pass, so the loop does not spin at full speed.
        if (!got) {
            uint32_t t;
            Delay(1, &t);
        }
    }
}

void GetDItem(DialogPtr d, int16_t item, int16_t* type, Handle* handle, Rect* box) {
    uint8_t* e;
    DialogRT* r = rt(d);
    if (!r || !item_at(d, item, &e)) {
        if (type) *type = 0;
        if (handle) *handle = nullptr;
        if (box) *box = Rect{0, 0, 0, 0};
        return;
    }
    const ItemRT& it = r->items[size_t(item - 1)];
    if (type) *type = type_of(e);
    if (box) *box = rect_of(e);
    // What the handle is depends on the type: the control, the dialog's own text or the user
    // procedure. The text is not a copy, so SetIText can recognise it.
    if (handle) {
        int16_t t = int16_t(type_of(e) & ~itemDisable);
        *handle = (t & ctrlItem) ? reinterpret_cast<Handle>(it.control)
                  : (t == statText || t == editText) ? it.text
                                                     : it.user;
    }
}

void SetDItem(DialogPtr d, int16_t item, int16_t type, Handle handle, const Rect* box) {
    uint8_t* e;
    DialogRT* r = rt(d);
    if (!r || !item_at(d, item, &e)) return;
    ItemRT& it = r->items[size_t(item - 1)];
    int16_t t = int16_t(type & ~itemDisable);
    // An item that stops being a control has its old control hidden, not disposed of; it stays
    // with the window until CloseDialog.
    if (it.control && !(t & ctrlItem)) HideControl(it.control);
    e[12] = uint8_t(type);
    if (box) set_rect(e, *box);
    if (t == userItem) it.user = handle;
    if (t & ctrlItem) it.control = reinterpret_cast<ControlHandle>(handle);
    // Passing back the handle GetDItem gave changes nothing here, which lets callers alter just
    // the type or box.
    if ((t == statText || t == editText) && handle && handle != it.text) {
        // The dialog keeps a copy; the text is the caller's handle's text.
        std::string text = handle_text(handle);
        if (it.text) DisposeHandle(it.text);
        it.text = new_text(text.data(), text.size());
    }
}

void HideDItem(DialogPtr d, int16_t item) {
    uint8_t* e;
    if (!rt(d) || !item_at(d, item, &e)) return;
    Rect box = rect_of(e);
    // Hiding twice must do nothing, or the offset would be added twice and one ShowDItem would not
    // bring the item back.
    if (hidden(box)) return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(d);
    Rect around = box;
    // Four pixels out covers the frame drawn 3 pixels around an edit field.
    InsetRect(&around, -4, -4);
    EraseRect(&around);
    InvalRect(&around);
    if (ControlHandle c = control_of(d, item)) HideControl(c);
    if (dpeek(d)->editField == item - 1) {
        TEDeactivate(dpeek(d)->textH);
        // A hidden field must not go on taking keys; DialogSelect ignores typing while editField
        // is negative.
        dpeek(d)->editField = -1;
    }
    SetPort(saved);
    OffsetRect(&box, kHiddenItemOffset, 0);
    set_rect(e, box);
}

void ShowDItem(DialogPtr d, int16_t item) {
    uint8_t* e;
    if (!rt(d) || !item_at(d, item, &e)) return;
    Rect box = rect_of(e);
    if (!hidden(box)) return;
    OffsetRect(&box, int16_t(-kHiddenItemOffset), 0);
    // The rectangle goes back first, because draw_item skips items that still look hidden.
    set_rect(e, box);
    if (ControlHandle c = control_of(d, item)) ShowControl(c);
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(d);
    draw_item(d, item);
    SetPort(saved);
}

int16_t CountDITL(DialogPtr d) { return rt(d) ? int16_t(offsets_of(d).size()) : 0; }

// Answers from 0, or -1 for no item. Where boxes overlap, the one earliest in the list wins, and
// disabled items are found too.
int16_t FindDItem(DialogPtr d, Point local) {
    for (int16_t i = 1; i <= CountDITL(d); ++i) {
        uint8_t* e;
        if (!item_at(d, i, &e)) break;
        Rect box = rect_of(e);
        if (!hidden(box) && PtInRect(local, &box)) return int16_t(i - 1);
    }
    return -1;
}

void GetIText(Handle item, Str255 text) {
    if (!text) return;
    std_to_pstring(handle_text(item), text);
}

void SetIText(Handle item, ConstStr255Param text) {
    if (!item || !text) return;
    SetHandleSize(item, text[0]);
    // When the text cannot grow, the old text is kept and nothing is redrawn.
    if (MemError() != noErr) return;
    if (text[0]) std::memcpy(*item, text + 1, text[0]);
    // Redraw it where it shows.
    for (auto& [d, r] : st().dialogs) {
        for (size_t i = 0; i < r.items.size(); ++i) {
            if (r.items[i].text != item) continue;
            DialogPtr dp = reinterpret_cast<DialogPtr>(d);
            // The length may have changed under the active field, so TextEdit is given the text
            // again before drawing.
            if (d->editField == int16_t(i) && d->textH) TEUseText(item, d->textH);
            GrafPtr saved = nullptr;
            GetPort(&saved);
            SetPort(dp);
            draw_item(dp, int16_t(i + 1));
            SetPort(saved);
        }
    }
}

void SelIText(DialogPtr d, int16_t item, int16_t strtSel, int16_t endSel) {
    uint8_t* e;
    if (!rt(d) || !item_at(d, item, &e) || (type_of(e) & ~itemDisable) != editText) return;
    // The selection belongs to the shared TextEdit record, so the field has to be active before it
    // is set.
    activate_field(d, item, false);
    TESetSelect(strtSel, endSel, dpeek(d)->textH);
}

void DlgCut(DialogPtr d) {
    if (rt(d) && dpeek(d)->editField >= 0) TECut(dpeek(d)->textH);
}
void DlgCopy(DialogPtr d) {
    if (rt(d) && dpeek(d)->editField >= 0) TECopy(dpeek(d)->textH);
}
void DlgPaste(DialogPtr d) {
    if (rt(d) && dpeek(d)->editField >= 0) TEPaste(dpeek(d)->textH);
}
void DlgDelete(DialogPtr d) {
    if (rt(d) && dpeek(d)->editField >= 0) TEDelete(dpeek(d)->textH);
}

// The four alerts behave alike; the last number merely tells the observer which was called.
int16_t Alert(int16_t alertID, ModalFilterProc filter) { return run_alert(alertID, filter, 0); }
int16_t StopAlert(int16_t alertID, ModalFilterProc filter) { return run_alert(alertID, filter, 1); }
int16_t NoteAlert(int16_t alertID, ModalFilterProc filter) { return run_alert(alertID, filter, 2); }
int16_t CautionAlert(int16_t alertID, ModalFilterProc filter) { return run_alert(alertID, filter, 3); }

namespace dialogs {

void set_alert_observer(std::function<int16_t(const AlertShown&)> observer) {
    st().alert_observer = std::move(observer);
}

std::string item_text(DialogPtr d, int16_t item) {
    uint8_t* e;
    DialogRT* r = rt(d);
    if (!r || !item_at(d, item, &e)) return {};
    std::string text = handle_text(r->items[size_t(item - 1)].text);
    // Parameters are put in when a static text is read, so the stored text keeps its placeholders
    // and later values show at the next drawing. Edit texts are returned as typed.
    if ((type_of(e) & ~itemDisable) == statText)
        return substitute_param_text(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return text;
}

void set_modal_idle_limit(int passes) { st().idle_limit = passes; }

// One idle pass by ModalDialog's rules, with the count held by the caller; true means give up.
// With a limit of 3 and nothing queued, the third pass in a row answers true, and a queued action
// starts the count again.
bool modal_idle_pass(int* idle) {
    if (!st().idle_actions.empty()) {
        auto action = std::move(st().idle_actions.front());
        st().idle_actions.pop_front();
        action();
        *idle = 0;
        return false;
    }
    return st().idle_limit && ++*idle >= st().idle_limit;
}

void queue_modal_idle_action(std::function<void()> action) {
    // An empty function is dropped here, since calling one would throw.
    if (action) st().idle_actions.push_back(std::move(action));
}

void set_background_update(std::function<bool(WindowPtr)> redraw) {
    st().background_update = std::move(redraw);
}

void set_background_activate(std::function<void(WindowPtr)> refresh) {
    st().background_activate = std::move(refresh);
}

void reset() {
    auto& s = st();
    // The background callbacks go first, so they are no longer in place while the dialogs are
    // taken down. DisposeDialog erases its entry, which is what moves the loop below to its end.
    s.background_update = nullptr;
    s.background_activate = nullptr;
    while (!s.dialogs.empty()) DisposeDialog(reinterpret_cast<DialogPtr>(s.dialogs.begin()->first));
    s.alert_observer = nullptr;
    s.idle_limit = 0;
    s.idle_actions.clear();
    popup_controls::reset();
}

}  // namespace dialogs
