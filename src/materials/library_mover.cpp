#include "materials/library_mover.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "materials/library_items.h"
#include "materials/library_store.h"
#include "materials/material_libraries.h"
#include "materials/portfolio.h"
#include "palette/runtime/palette_drawers.h"
#include "platform/controls/controls.h"
#include "platform/core/rects.h"
#include "platform/controls/lists.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/draw/text.h"
#include "platform/events/events.h"
#include "platform/files/file_paths.h"
#include "platform/text/strings.h"
#include "shell/services/alerts.h"
#include "shell/services/dialog_drawing.h"
#include "shell/services/stand_in_log.h"
#include "shell/services/text_files.h"

namespace {

constexpr int16_t kDialog = 45, kRenameDialog = 46, kMessages = 1;
enum : int16_t {
    item_done = 1, item_copy = 2, item_delete = 3, item_left_open = 4, item_left_list = 5,
    item_left_name = 6, item_right_open = 7, item_new = 8, item_right_list = 9,
    item_right_name = 10, item_rename = 11, item_icon = 12, item_preview = 13, item_item_name = 14,
    item_title = 15,
};
enum : int16_t { str_closed = 121, str_open = 122, str_copy_right = 123, str_copy_left = 124,
                 msg_same_library = 148, msg_name_long = 335, msg_name_taken = 593 };
constexpr int kMaxName = 31;
constexpr int16_t kListClick = 100;  // the filter's answer for a click in a list

struct kind_strings {
    int16_t title, open_prompt, new_prompt, rename_prompt, drawer;
    const char* extension;
};
// Kinds 1 to 11.
constexpr kind_strings kinds[11] = {
    {125, 120, 140, 149, 2, ".BRS"}, {126, 127, 141, 151, 6, ".PAP"}, {130, 131, 142, 150, 8, ".FRS"},
    {200, 202, 204, 206, 13, ".BLK"}, {201, 203, 205, 207, 12, ".SSK"}, {235, 236, 237, 238, 9, ".POR"},
    {320, 317, 323, 326, 7, ".GRD"}, {319, 316, 322, 325, 10, ".WEV"}, {318, 315, 321, 324, 0, ".LIT"},
    {485, 487, 489, 491, 3, ".PTL"}, {486, 488, 490, 492, 4, ".NZL"},
};

struct side {
    library_store* store = nullptr;  // null: closed
    bool borrowed = false;           // the caller's library, never closed here
    ListHandle list = nullptr;
    int16_t list_item = 0, name_item = 0, open_item = 0;
};

struct mover_state {
    DialogPtr d = nullptr;
    int16_t kind = 0;
    OSType file_type = 0;
    library_store* caller = nullptr;
    side sides[2];
    int active = -1;  // the side holding the selection, -1 none
} mover;

const kind_strings& strings() { return kinds[mover.kind - 1]; }

void message_text(int16_t n, Str255 out) { GetIndString(out, kMessages, n); }

Rect list_view(int16_t item) {
    Rect r = dialog_item_box(mover.d, item);
    r.right = int16_t(r.right - 15);
    return r;
}

int16_t selected_row(const side& s) {
    int16_t row = 0;
    return s.list && LGetSelect(true, &row, s.list) ? row : int16_t(-1);
}

bool selected_name(Str255 name) {
    if (mover.active < 0) return false;
    const side& s = mover.sides[mover.active];
    const int16_t row = selected_row(s);
    if (row < 0) return false;
    const std::string text = LGetCell(row, s.list);
    name[0] = uint8_t(std::min<size_t>(text.size(), 63));
    std::memcpy(name + 1, text.data(), name[0]);
    return true;
}

void set_enabled(int16_t item, bool on) {
    HiliteControl(reinterpret_cast<ControlHandle>(dialog_item_handle(mover.d, item)), on ? 0 : 255);
}

void set_title(int16_t item, int16_t string_id) {
    Str255 text{};
    message_text(string_id, text);
    SetCTitle(reinterpret_cast<ControlHandle>(dialog_item_handle(mover.d, item)), text);
}

void redraw_previews() {
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(mover.d);
    for (int16_t item : {item_preview, item_item_name}) {
        Rect r = dialog_item_box(mover.d, item);
        InvalRect(&r);
    }
    SetPort(saved);
}

// The buttons follow the selection and which sides are open.
void refresh_buttons() {
    const bool any = mover.active >= 0 && selected_row(mover.sides[mover.active]) >= 0;
    if (!any) mover.active = -1;
    const bool both = mover.sides[0].store && mover.sides[1].store;
    set_title(item_copy, mover.active == 1 ? str_copy_left : str_copy_right);
    set_enabled(item_copy, any && both);
    set_enabled(item_delete, any);
    set_enabled(item_rename, any);
    set_enabled(item_icon, false);
    set_enabled(item_new, !mover.sides[1].store);
    redraw_previews();
}

void build_list(int which) {
    side& s = mover.sides[which];
    LDelRow(0, 0, s.list);
    if (s.store)
        for (const std::string& name : build_store_item_list(s.store)) {
            const int16_t row = LAddRow(1, LCountRows(s.list), s.list);
            LSetCell(name.data(), int16_t(std::min<size_t>(name.size(), 63)), row, s.list);
        }
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(mover.d);
    Rect r = dialog_item_box(mover.d, s.list_item);
    EraseRect(&r);
    InvalRect(&r);
    SetPort(saved);
    // One selection: the right side's, else the left side's.
    if (selected_row(mover.sides[1]) >= 0) {
        mover.active = 1;
        const int16_t left = selected_row(mover.sides[0]);
        if (left >= 0) LSetSelect(false, left, mover.sides[0].list);
    } else if (selected_row(mover.sides[0]) >= 0) {
        mover.active = 0;
    } else {
        mover.active = -1;
    }
    refresh_buttons();
}

void show_side(int which) {
    side& s = mover.sides[which];
    Str255 name{};
    if (s.store) std::memcpy(name, s.store->name, size_t(s.store->name[0]) + 1);
    set_item_text(mover.d, s.name_item, name);
    set_title(s.open_item, s.store ? str_open : str_closed);
    build_list(which);
}

void close_side(int which) {
    side& s = mover.sides[which];
    if (mover.active == which) mover.active = -1;
    if (s.store && !s.borrowed) close_library_store(s.store);
    s.store = nullptr;
    s.borrowed = false;
    show_side(which);
}

// Two volume numbers can name one folder: the files are compared by their real paths.
bool same_file(const library_store* a, ConstStr255Param name, int16_t volume) {
    if (!a) return false;
    std::string mine, chosen;
    if (!resolve_file_path(a->volume, 0, a->name, &mine) || !resolve_file_path(volume, 0, name, &chosen))
        return false;
    return resolved_real_path(mine) == resolved_real_path(chosen);
}

void open_side(int which) {
    Str255 prompt{};
    message_text(strings().open_prompt, prompt);
    text_files().types[0] = mover.file_type;
    text_files().types[1] = 0;
    file_reply reply;
    if (!ask_open_file(prompt, &reply)) return;
    side& s = mover.sides[which];
    const library_store* other = mover.sides[1 - which].store;
    if (same_file(other, reply.name, reply.volume)) {
        message_alert(msg_same_library);
        return;
    }
    if (same_file(mover.caller, reply.name, reply.volume)) {
        s.store = mover.caller;
        s.borrowed = true;
    } else {
        s.store = open_library_store(reply.name, reply.volume);
        if (!s.store) return;
        if (s.store->header.file_type != mover.file_type) {
            close_library_store(s.store);
            s.store = nullptr;
            message_alert(19);
            return;
        }
    }
    show_side(which);
}

void new_right_side() {
    Str255 prompt{}, name{};
    message_text(strings().new_prompt, prompt);
    message_text(6, name);
    const char* ext = strings().extension;
    const size_t n = std::min<size_t>(std::strlen(ext), size_t(63 - std::min<int>(name[0], 58)));
    std::memcpy(name + 1 + name[0], ext, n);
    name[0] = uint8_t(name[0] + n);
    file_reply reply;
    if (!ask_save_file(prompt, name, &reply)) return;
    if (same_file(mover.caller, reply.name, reply.volume) || same_file(mover.sides[0].store, reply.name, reply.volume)) {
        message_alert(msg_same_library);
        return;
    }
    if (!create_library_store(reply.name, reply.volume, mover.file_type)) return;
    mover.sides[1].store = open_library_store(reply.name, reply.volume);
    mover.sides[1].borrowed = false;
    show_side(1);
}

void copy_selected() {
    Str255 name{};
    if (!selected_name(name)) return;
    const int from = mover.active;
    if (!mover.sides[0].store || !mover.sides[1].store) return;
    copy_store_item_by_name(mover.sides[from].store, mover.sides[1 - from].store, name);
    build_list(1 - from);
}

void delete_selected() {
    Str255 name{};
    if (!selected_name(name)) return;
    const int which = mover.active;
    delete_library_item_by_name(mover.sides[which].store, name);
    mover.active = -1;
    build_list(which);
}

bool name_in_list(const side& s, ConstStr255Param name, int16_t except_row) {
    const std::string wanted(reinterpret_cast<const char*>(name + 1), name[0]);
    for (int16_t row = 0; row < LCountRows(s.list); ++row)
        if (row != except_row && LGetCell(row, s.list) == wanted) return true;
    return false;
}

// Dialog 46: the new name, or false when cancelled.
bool ask_new_name(ConstStr255Param old_name, Str255 out) {
    DialogPtr r = show_new_dialog(kRenameDialog, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!r) {
        message_alert(11);
        return false;
    }
    Str255 prompt{};
    message_text(strings().rename_prompt, prompt);
    set_item_text(r, 3, old_name);
    set_item_text(r, 4, prompt);
    SelIText(r, 3, 0, 32767);
    bool taken = false;
    for (;;) {
        int16_t hit = 0;
        ModalDialog(nullptr, &hit);
        get_item_text(r, 3, out);
        if (hit == ok) {
            if (out[0] == 0) continue;
            if (out[0] > kMaxName) {
                message_alert(msg_name_long);
                continue;
            }
            taken = true;
            break;
        }
        if (hit == cancel || hit == 0) break;
    }
    DisposeDialog(r);
    SetPort(mover.d);
    return taken;
}

void rename_selected() {
    Str255 name{}, new_name{};
    if (!selected_name(name)) return;
    const int which = mover.active;
    side& s = mover.sides[which];
    if (!ask_new_name(name, new_name)) return;
    // Items are found by their first match: a second item of the name would shadow this one.
    if (name_in_list(s, new_name, selected_row(s))) {
        message_alert(msg_name_taken);
        return;
    }
    const int16_t row = selected_row(s);
    if (!rename_store_item(s.store, name, new_name)) return;
    build_list(which);
    if (row >= 0 && row < LCountRows(s.list)) {
        LSetSelect(true, row, s.list);
        mover.active = which;
        refresh_buttons();
    }
}

void draw_item(DialogPtr d, int16_t item) {
    if (item == item_left_list || item == item_right_list) {
        side& s = mover.sides[item == item_left_list ? 0 : 1];
        Rect frame = list_view(item);
        InsetRect(&frame, -1, -1);
        FrameRect(&frame);
        LUpdate(s.list);
        return;
    }
    Rect box = dialog_item_box(d, item);
    if (item == item_preview) {
        InsetRect(&box, 1, 1);
        FrameRect(&box);
        InsetRect(&box, 1, 1);
        static const Pattern grey{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
        FillRect(&box, &grey);
        return;
    }
    EraseRect(&box);
    Str255 name{};
    if (!selected_name(name)) return;
    truncate_pstr_with_ellipsis(name, int16_t(box.right - box.left - 2));
    const int16_t width = TextWidth(name + 1, 0, name[0]);
    MoveTo(int16_t((box.left + box.right - width) / 2), int16_t(box.bottom - 3));
    DrawString(name);
}

Boolean mover_filter(DialogPtr d, EventRecord* event, int16_t* hit) {
    if (event->what == keyDown) {
        const char c = char(event->message & charCodeMask);
        if (c == 0x1B || c == '\r' || c == 0x03) {
            *hit = item_done;
            return true;
        }
    }
    if (event->what == mouseDown) {
        SetPort(d);
        Point local = event->where;
        GlobalToLocal(&local);
        for (int which = 0; which < 2; ++which) {
            side& s = mover.sides[which];
            const Rect view = list_view(s.list_item);
            if (!PtInRect(local, &view)) continue;
            const bool had = selected_row(s) >= 0;
            LClick(local, event->modifiers, s.list);
            if (selected_row(s) >= 0) {
                side& other = mover.sides[1 - which];
                if (!had && selected_row(other) >= 0) LSetSelect(false, selected_row(other), other.list);
                mover.active = which;
            } else if (mover.active == which) {
                mover.active = -1;
            }
            refresh_buttons();
            *hit = kListClick;
            return true;
        }
    }
    return false;
}

void run_store_mover() {
    mover.d = show_new_dialog(kDialog, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!mover.d) {
        message_alert(11);
        return;
    }
    SetPort(mover.d);
    Str255 title{};
    message_text(strings().title, title);
    set_item_text(mover.d, item_title, title);
    const int16_t items[2][3] = {{item_left_list, item_left_name, item_left_open},
                                 {item_right_list, item_right_name, item_right_open}};
    for (int which = 0; which < 2; ++which) {
        side& s = mover.sides[which];
        s = side{};
        s.list_item = items[which][0];
        s.name_item = items[which][1];
        s.open_item = items[which][2];
        const Rect view = list_view(s.list_item);
        s.list = LNew(&view, mover.d, 16);
    }
    mover.sides[0].store = mover.caller;
    mover.sides[0].borrowed = mover.caller != nullptr;
    for (int16_t item : {item_left_list, item_right_list, item_preview, item_item_name}) {
        int16_t type = 0;
        Handle h = nullptr;
        Rect box{};
        GetDItem(mover.d, item, &type, &h, &box);
        SetDItem(mover.d, item, userItem, reinterpret_cast<Handle>(&draw_item), &box);
    }
    HideDItem(mover.d, item_icon);
    HideDItem(mover.d, 16);
    HideDItem(mover.d, 17);
    show_side(0);
    show_side(1);
    for (;;) {
        int16_t hit = 0;
        ModalDialog(mover_filter, &hit);
        if (hit == item_done || hit <= 0) break;  // 0: a headless run gave up waiting
        switch (hit) {
        case item_copy: copy_selected(); break;
        case item_delete: delete_selected(); break;
        case item_rename: rename_selected(); break;
        case item_left_open: mover.sides[0].store ? close_side(0) : open_side(0); break;
        case item_right_open: mover.sides[1].store ? close_side(1) : open_side(1); break;
        case item_new: if (!mover.sides[1].store) new_right_side(); break;
        default: break;
        }
        SetPort(mover.d);
    }
    for (side& s : mover.sides) {
        if (s.store && !s.borrowed) close_library_store(s.store);
        if (s.list) LDispose(s.list);
        s = side{};
    }
    DisposeDialog(mover.d);
    mover.d = nullptr;
    if (strings().drawer > 0) open_drawer(strings().drawer);
}

bool is_store_kind(int16_t kind) { return kind == 6 || kind == 10 || kind == 11; }

}  // namespace

void library_mover_dialog(int16_t kind, OSType, OSType file_type, int16_t, int16_t, library_store* left_store) {
    if (!is_store_kind(kind)) {
        note_stand_in("library_mover_dialog", {kind});
        return;
    }
    if (mover.d) return;  // one at a time
    mover.kind = kind;
    mover.file_type = file_type;
    mover.caller = left_store;
    run_store_mover();
    mover.caller = nullptr;
}

void store_library_mover(int16_t kind) {
    library_store* store = kind == 6    ? current_portfolio()
                           : kind == 10 ? current_pattern_library()
                           : kind == 11 ? current_nozzle_library()
                                        : nullptr;
    const OSType file_type = four_cc(kind == 6 ? "PICD" : kind == 10 ? "PATL" : "NOZL");
    library_mover_dialog(kind, four_cc("PICT"), file_type, store ? 1 : -1, store ? store->volume : 0, store);
}
