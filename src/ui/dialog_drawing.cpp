/*
 * Draws dialog decorations and moves values between dialog items and C++ types. A dialog is shown
 * before its button is outlined, because the outline is painted straight into the window. Text and
 * number access goes through the item's handle: without one, a write does nothing and a read sees
 * an empty string. The drawing routines restore the caller's port when they finish.
 */
#include "ui/dialog_drawing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/number_text.h"
#include "platform/controls/controls.h"
#include "platform/core/rects.h"
#include "ui/display_flags.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/draw/text.h"
#include "platform/text/strings.h"
#include "ui/dialog_placement.h"
#include "ui/number_fields.h"

namespace {

// Multiplying by 257 widens 8 bits to 16 evenly: 0xFF becomes 0xFFFF and 0x80 becomes 0x8080.
RGBColor rgb_of(uint32_t c) {
    return RGBColor{uint16_t(((c >> 16) & 0xFF) * 257), uint16_t(((c >> 8) & 0xFF) * 257),
                    uint16_t((c & 0xFF) * 257)};
}

// Makes the dialog the current port for one scope and restores the old port on every way out. A
// copy would restore it twice, so copying is barred.
struct port_scope {
    GrafPtr saved = nullptr;
    explicit port_scope(DialogPtr d) {
        GetPort(&saved);
        SetPort(d);
    }
    ~port_scope() { SetPort(saved); }
    port_scope(const port_scope&) = delete;
    port_scope& operator=(const port_scope&) = delete;
};

}  // namespace

DialogPtr show_new_dialog(int16_t dialog_id, void* storage, WindowPtr behind) {
    DialogPtr d = get_new_dialog_centered(dialog_id, storage, behind);
    if (!d) return nullptr;
    SetCursor(&kArrowCursor);
    ShowWindow(d);
    outline_default_button(d);
    return d;
}

void outline_default_button(DialogPtr dialog) {
    if (!dialog || CountDITL(dialog) < 1) return;
    int16_t type = 0;
    Handle h = nullptr;
    Rect box{};
    GetDItem(dialog, 1, &type, &h, &box);
    // The exact comparison also rules out a disabled button, whose type carries the extra 0x80
    // bit.
    if (type != ctrlItem + btnCtrl) return;
    port_scope scope(dialog);
    InsetRect(&box, -4, -4);
    PenSize(3, 3);
    FrameRoundRect(&box, 16, 16);
    PenNormal();
}

void draw_group_box(DialogPtr dialog, const Rect* box, int16_t item) {
    if (!dialog || !box) return;
    port_scope scope(dialog);
    RGBColor saved;
    GetForeColor(&saved);
    RGBColor c = rgb_of(kButtonShadowColour);
    RGBForeColor(&c);
    Rect r = *box;
    FrameRect(&r);
    // The light frame goes on second, one pixel down and right, and covers the dark one where they
    // cross.
    OffsetRect(&r, 1, 1);
    c = rgb_of(kButtonHighlightColour);
    RGBForeColor(&c);
    FrameRect(&r);

    Str255 title{};
    if (item >= 0 && item + 1 <= CountDITL(dialog)) {
        int16_t type = 0;
        Handle h = nullptr;
        Rect ignored{};
        GetDItem(dialog, int16_t(item + 1), &type, &h, &ignored);
        if (h && ((type & 0x7F) == statText || (type & 0x7F) == editText)) GetIText(h, title);
    }
    // With the box's left at 10 and a title 50 wide, the gap runs from 16 to 72 and the text
    // starts at 19, leaving 3 pixels on either side.
    Rect gap{int16_t(box->top - 6), int16_t(box->left + 6), int16_t(box->top + 6),
             int16_t(box->left + 6 + StringWidth(title) + 6)};
    EraseRect(&gap);
    ForeColor(blackColor);
    MoveTo(int16_t(gap.left + 3), int16_t(gap.bottom - 2));
    DrawString(title);
    RGBForeColor(&saved);
}

// A one-character text is not cut but still gains the ellipsis, so the buffer needs room for that
// extra byte.
bool truncate_pstr_with_ellipsis(unsigned char* text, int16_t width) {
    if (!text || StringWidth(text) <= width) return false;
    const int room = width - CharWidth(kEllipsisChar);
    while (text[0] > 1 && StringWidth(text) > room) --text[0];
    // At length 255 the increment below would wrap the length byte to 0.
    if (text[0] == 255) --text[0];
    text[++text[0]] = kEllipsisChar;
    return true;
}

Rect dialog_item_box(DialogPtr dialog, int16_t item) {
    int16_t type = 0;
    Handle h = nullptr;
    Rect box{};
    GetDItem(dialog, item, &type, &h, &box);
    return box;
}

Handle dialog_item_handle(DialogPtr dialog, int16_t item) {
    int16_t type = 0;
    Handle h = nullptr;
    GetDItem(dialog, item, &type, &h, nullptr);
    return h;
}

void set_item_text(DialogPtr dialog, int16_t item, ConstStr255Param text) {
    if (Handle h = dialog_item_handle(dialog, item)) SetIText(h, text);
}

void get_item_text(DialogPtr dialog, int16_t item, Str255 text) {
    text[0] = 0;
    if (Handle h = dialog_item_handle(dialog, item)) GetIText(h, text);
}

void set_item_number(DialogPtr dialog, int16_t item, int32_t value) {
    Str255 text;
    NumToString(value, text);
    set_item_text(dialog, item, text);
}

bool get_item_short(DialogPtr dialog, int16_t item, int16_t* value, int16_t min, int16_t max) {
    Str255 text;
    get_item_text(dialog, item, text);
    return parse_short_text(text, value, min, max);
}

void set_item_double(DialogPtr d, int16_t item, const char* format, double v) {
    char t[48];
    int n = std::snprintf(t, sizeof t, format, v);
    // snprintf returns the length it wanted, so a 60-character result is clamped to the 47 that
    // were stored, and a negative error gives an empty text.
    n = std::max(0, std::min(n, 47));
    Str255 p;
    p[0] = uint8_t(n);
    std::memcpy(p + 1, t, size_t(n));
    set_item_text(d, item, p);
}

bool get_item_double(DialogPtr d, int16_t item, double* v) {
    Str255 text;
    get_item_text(d, item, text);
    return read_double_in_range(text, v, 1, 0) == number_read::ok;
}

void set_item_control(DialogPtr d, int16_t item, int16_t value) {
    // The item must be a control, as its handle is cast without a look at its type.
    if (Handle h = dialog_item_handle(d, item)) SetCtlValue(reinterpret_cast<ControlHandle>(h), value);
}

namespace {
void draw_framed_item(DialogPtr dialog, int16_t item) {
    Rect box = dialog_item_box(dialog, item);
    draw_group_box(dialog, &box, item);
}
}  // namespace

// Each listed item needs its title item right after it: 5 is framed and titled by 6. Hiding 6
// keeps it from being drawn as an ordinary item, while draw_group_box still reads its text through
// the handle.
void frame_group_items(DialogPtr d, const int16_t* items, int count) {
    for (int i = 0; i < count; ++i) {
        Rect box = dialog_item_box(d, items[i]);
        SetDItem(d, items[i], userItem, reinterpret_cast<Handle>(reinterpret_cast<void*>(&draw_framed_item)), &box);
        HideDItem(d, int16_t(items[i] + 1));
    }
}

void present_modal_dialog(DialogPtr d) {
    ShowWindow(d);
    outline_default_button(d);
    SetCursor(&kArrowCursor);
}

int16_t next_modal_hit() {
    int16_t hit = 0;
    display_flags().modal_dialog_up = 1;
    ModalDialog(nullptr, &hit);
    display_flags().modal_dialog_up = 0;
    return hit;
}
