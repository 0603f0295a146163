// The name and options dialog of a layer item (dialog 128).
#include <algorithm>
#include <cstring>

#include "floater/floater_commands.h"
#include "floater/floater_tree_commands.h"
#include "picture/tiles/picture.h"
#include "platform/controls/controls.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/strings.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"

namespace {

// The code does arithmetic on these numbers. The three choices are items 8 to 10, and the labels
// 12 to 15 stand in the same order as the fields 3 to 6, so both runs must stay unbroken if the
// dialog's items are renumbered.
enum : int16_t {
    item_ok = 1,
    item_cancel = 2,
    item_name = 3,
    item_top = 4,
    item_left = 5,
    item_note = 6,
    item_role = 7,
    item_first_choice = 8,
    item_role_text = 11,
    item_first_label = 12,
};
// The choice bits can stay set while role_bit is clear, so test role_bit before reading a choice
// from them.
constexpr uint32_t role_bit = 0x400;
constexpr uint32_t choice_bits[3] = {0x800, 0x1000, 0x2000};

ControlHandle control(DialogPtr d, int16_t item) { return reinterpret_cast<ControlHandle>(dialog_item_handle(d, item)); }

void text_of(DialogPtr d, int16_t item, Str255 out) {
    out[0] = 0;
    if (Handle h = dialog_item_handle(d, item)) GetIText(h, out);
}

void put_number(DialogPtr d, int16_t item, int32_t v) {
    Str255 s;
    NumToString(v, s);
    if (Handle h = dialog_item_handle(d, item)) SetIText(h, s);
}

// A decimal number, optionally signed, and nothing else.
bool read_number(const Str255 s, int32_t* out) {
    if (s[0] == 0) return false;
    size_t i = 1;
    if (s[1] == '-' || s[1] == '+') ++i;
    // A sign alone leaves no digits and is refused. The limit of nine digits keeps the value
    // inside 32 bits: -999999999 passes, while a tenth digit could take it beyond 2147483647.
    if (i > s[0] || s[0] - i + 1 > 9) return false;
    for (size_t k = i; k <= s[0]; ++k)
        if (s[k] < '0' || s[k] > '9') return false;
    StringToNum(s, out);
    return true;
}

// Sets the controls from the caller's variables, which hold the real state; the controls are not
// read back. With the role off the choices are dimmed (255) but keep their mark, so turning it on
// again brings back the same choice.
void show_role(DialogPtr d, bool on, int16_t choice) {
    SetCtlValue(control(d, item_role), on ? 1 : 0);
    for (int16_t k = 0; k < 3; ++k) {
        ControlHandle c = control(d, int16_t(item_first_choice + k));
        SetCtlValue(c, k == choice ? 1 : 0);
        HiliteControl(c, on ? 0 : 255);
    }
    Str255 text;
    GetIndString(text, 25, on ? 10 : 9);
    if (Handle h = dialog_item_handle(d, item_role_text)) SetIText(h, text);
}

}  // namespace

// Returns true after OK has passed its checks; until then neither the item nor the caller's
// buffers are touched. The name buffer needs 33 bytes and the note buffer 256, both as Pascal
// strings. The position comes back as an offset from the present top left, not as new coordinates.
// The role flags are then already stored in the item, while the name, note and move are left to
// the caller.
bool floater_options_dialog(cruiser* item, unsigned char* name, unsigned char* note, int16_t*, Point* position) {
    if (!item || !name || !note || !position) return false;
    DialogPtr d = get_new_dialog_centered(128, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(11);
        return false;
    }
    Str255 text;
    std::memcpy(text, item->name, size_t(std::min<uint8_t>(item->name[0], 32)) + 1);
    if (Handle h = dialog_item_handle(d, item_name)) SetIText(h, text);
    put_number(d, item_top, item->bounds.top);
    put_number(d, item_left, item->bounds.left);
    Str255 note_text{};
    if (item->note) std::memcpy(note_text, item->note, size_t(item->note[0]) + 1);
    if (Handle h = dialog_item_handle(d, item_note)) SetIText(h, note_text);
    bool role = (item->node_flags & role_bit) != 0;
    int16_t choice = 0;
    // With several bits set the highest one wins, and with none the first choice is marked. Flags
    // of 0x1400 show the role on with choice 1.
    for (int16_t k = 0; k < 3; ++k)
        if (item->node_flags & choice_bits[k]) choice = k;
    show_role(d, role, choice);
    SelIText(d, item_name, 0, 32767);
    ShowWindow(d);
    outline_default_button(d);
    bool accepted = false;
    for (;;) {
        // Done on each pass, so that OK is dimmed or enabled by the name as it stood when
        // ModalDialog last returned.
        text_of(d, item_name, text);
        HiliteControl(control(d, item_ok), text[0] ? 0 : 255);
        int16_t hit = 0;
        ModalDialog(nullptr, &hit);
        if (hit <= 0 || hit == item_cancel) break;
        if (hit == item_role) {
            role = !role;
            show_role(d, role, choice);
        } else if (hit >= item_first_choice && hit < item_first_choice + 3 && role) {
            choice = int16_t(hit - item_first_choice);
            show_role(d, role, choice);
        } else if (hit >= item_first_label && hit < item_first_label + 4) {
            // A click on a label selects the whole field beside it: label 13 gives 3 + (13 - 12) =
            // 4, the top field.
            SelIText(d, int16_t(item_name + (hit - item_first_label)), 0, 32767);
        } else if (hit == item_ok) {
            // Read afresh, so that an empty name is refused whatever state the button was left in
            // before the event.
            text_of(d, item_name, text);
            if (text[0] == 0) continue;
            Str255 top_text, left_text;
            text_of(d, item_top, top_text);
            text_of(d, item_left, left_text);
            int32_t top = 0, left = 0;
            if (!read_number(top_text, &top) || !read_number(left_text, &left)) {
                message_alert(12);
                continue;
            }
            // The moved bounds must stay within the coordinate range.
            const int64_t dv = int64_t(top) - item->bounds.top, dh = int64_t(left) - item->bounds.left;
            // The far edges are tested too, since they move with the typed corner. For an item
            // from 10 to 110, a typed top of 32700 is an offset of 32690 and puts the bottom at
            // 32800, so the entry is refused and the dialog stays open.
            const int64_t lows[2] = {item->bounds.top + dv, item->bounds.left + dh};
            const int64_t highs[2] = {item->bounds.bottom + dv, item->bounds.right + dh};
            if (std::min(lows[0], lows[1]) < -32767 || std::max(highs[0], highs[1]) > 32767) {
                message_alert(13);
                continue;
            }
            const size_t n = std::min<size_t>(text[0], 32);
            name[0] = uint8_t(n);
            std::memcpy(name + 1, text + 1, n);
            text_of(d, item_note, note_text);
            std::memcpy(note, note_text, size_t(note_text[0]) + 1);
            position->v = int16_t(dv);
            position->h = int16_t(dh);
            if (role)
                item->node_flags |= role_bit;
            else
                item->node_flags &= ~role_bit;
            // The old choice is cleared first, so that one choice bit remains. With the role off
            // the bits are left as they were and the next opening still marks that choice.
            if (role) {
                item->node_flags &= ~(choice_bits[0] | choice_bits[1] | choice_bits[2]);
                item->node_flags |= choice_bits[choice];
            }
            accepted = true;
            break;
        }
    }
    DisposeDialog(d);
    return accepted;
}

namespace {
enum : int16_t { info_ok = 1, info_cancel = 2, info_note = 3, info_file = 4, info_box = 5 };
// Has the same value as the first choice bit above, but is read and written on the document's own
// node.
constexpr uint32_t note_flag = 0x800;
}  // namespace

// Edits the document's note and its flag. OK marks the document modified even if nothing was
// changed; leaving any other way writes nothing.
bool document_info_dialog(picture* p) {
    if (!p) return false;
    DialogPtr d = get_new_dialog_centered(1002, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(11);
        return false;
    }
    Str255 note{};
    if (p->node.note) std::memcpy(note, p->node.note, size_t(p->node.note[0]) + 1);
    if (Handle h = dialog_item_handle(d, info_note)) SetIText(h, note);
    Str255 file{};
    std::memcpy(file, p->file_name, size_t(std::min<uint8_t>(p->file_name[0], 63)) + 1);
    if (Handle h = dialog_item_handle(d, info_file)) SetIText(h, file);
    // A document that has a note shows the box checked even when its flag is clear.
    bool box = (p->node.node_flags & note_flag) != 0 || note[0] != 0;
    SetCtlValue(control(d, info_box), box ? 1 : 0);
    SelIText(d, info_note, 0, 32767);
    ShowWindow(d);
    outline_default_button(d);
    bool accepted = false;
    for (;;) {
        int16_t hit = 0;
        ModalDialog(nullptr, &hit);
        if (hit <= 0 || hit == info_cancel) break;
        if (hit == info_box) {
            box = !box;
            SetCtlValue(control(d, info_box), box ? 1 : 0);
        } else if (hit == info_ok) {
            text_of(d, info_note, note);
            set_item_note(&p->node, note);
            if (box)
                p->node.node_flags |= note_flag;
            else
                p->node.node_flags &= ~note_flag;
            p->modified = 1;
            accepted = true;
            break;
        }
    }
    DisposeDialog(d);
    return accepted;
}
