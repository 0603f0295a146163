/*
 * Runs a modal dialog that shows two libraries of one kind next to each other and copies, deletes,
 * renames and previews their items. The entry points at the end find the caller's library, and the
 * row of its file type picks one of three back ends: resource file, block store or script file.
 * The rest works on the single global mover, whose two sides each hold a library and its list.
 * Opening, closing, copying, deleting and renaming end in build_list, which reads the names again,
 * settles which side is active and sets the buttons. run_mover releases both sides after its loop.
 */
#include "materials/library_mover.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "brush/brush_setup.h"
#include "brush/library/brush_icons.h"
#include "colour/colour_libraries.h"
#include "effects/texture/light_library.h"
#include "materials/library_files.h"
#include "materials/library_items.h"
#include "materials/library_kinds.h"
#include "materials/library_openers.h"
#include "materials/library_previews.h"
#include "materials/library_resource_items.h"
#include "materials/library_script_items.h"
#include "materials/library_store.h"
#include "materials/material_libraries.h"
#include "materials/paper_record.h"
#include "materials/paper_texture.h"
#include "materials/portfolio.h"
#include "palette/runtime/palette_drawers.h"
#include "picture/pixelops/quick_pic.h"
#include "platform/controls/controls.h"
#include "platform/controls/lists.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/copybits.h"
#include "platform/draw/devices.h"
#include "platform/draw/pens.h"
#include "platform/draw/pict.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/draw/text.h"
#include "platform/events/events.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "script/library.h"
#include "script/script_file.h"
#include "script/script_setup.h"
#include "selection/path_library.h"
#include "selection/selection_setup.h"
#include "selection/selection_state.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "picture/display/pixel_maps.h"
#include "ui/text_files.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t kDialog = 45, kRenameDialog = 46, kMessages = 1;
enum : int16_t {
    item_done = 1, item_copy = 2, item_delete = 3, item_left_open = 4, item_left_list = 5,
    item_left_name = 6, item_right_open = 7, item_new = 8, item_right_list = 9,
    item_right_name = 10, item_rename = 11, item_icon = 12, item_preview = 13, item_item_name = 14,
    item_title = 15,
};
enum : int16_t { str_closed = 121, str_open = 122, str_copy_right = 123, str_copy_left = 124,
                 msg_cannot_open = 19, msg_same_library = 148, msg_name_long = 335, msg_name_taken = 593,
                 msg_no_memory = 11, alert_no_selection = 47 };
constexpr int kMaxName = 31;
constexpr int16_t kListClick = 100;  // the filter's answer for a click in a list
// Store and script sides have no file reference of their own, so an open one carries 1 in its
// place and is_open can test a single field for all three back ends.
constexpr int16_t kClosed = -1, kOpenStoreOrScript = 1;

// Message numbers of the dialog's texts for one kind, the drawer opened when the dialog ends (0
// for none, as in the ninth row) and the extension for a new file's name. Rows are found by
// position, kind minus 1, so they must stay in kind order.
struct kind_strings {
    int16_t title, open_prompt, new_prompt, rename_prompt, drawer;
    const char* extension;
};
// Kinds 1 to 11. The paper prompt is message 132: 127 is the floater feather message.
constexpr kind_strings kinds[11] = {
    {125, 120, 140, 149, 2, ".BRS"}, {126, 132, 141, 151, 6, ".PAP"}, {130, 131, 142, 150, 8, ".FRS"},
    {200, 202, 204, 206, 13, ".BLK"}, {201, 203, 205, 207, 12, ".SSK"}, {235, 236, 237, 238, 9, ".POR"},
    {320, 317, 323, 326, 7, ".GRD"}, {319, 316, 322, 325, 10, ".WEV"}, {318, 315, 321, 324, 0, ".LIT"},
    {485, 487, 489, 491, 3, ".PTL"}, {486, 488, 490, 492, 4, ".NZL"},
};

enum class back_end : uint8_t { resources, store, scripts };

// One half of the dialog. Which fields count depends on the back end: store, script or, for a
// resource file, reference alone. When a file is opened, reference is set only after the opening
// has worked, so a failure leaves the side closed.
struct side {
    int16_t reference = kClosed;  // a resource file, 1 for a store or script file, -1 closed
    int16_t volume = 0;
    library_store* store = nullptr;
    script_file* script = nullptr;
    bool borrowed = false;  // the caller's library, never closed here
    ListHandle list = nullptr;
    int16_t list_item = 0, name_item = 0, open_item = 0;
};

// There is a single state, so only one dialog can run, and a non-null d marks it as running.
// caller stays unchanged meanwhile, even when the left side is closed, which lets open_side
// recognise the caller's file when it is chosen again.
struct mover_state {
    DialogPtr d = nullptr;
    int16_t kind = 0;
    OSType item_type = 0, file_type = 0;
    back_end storage = back_end::resources;
    side caller;  // as the caller gave it
    side sides[2];
    int active = -1;  // the side holding the selection, -1 none
} mover;

const kind_strings& strings() { return kinds[mover.kind - 1]; }

void message_text(int16_t n, Str255 out) { GetIndString(out, kMessages, n); }

bool is_open(const side& s) { return s.reference != kClosed; }

// The files the program keeps open for its own libraries: a side that shows one is updated,
// never closed.
bool program_holds(int16_t ref) {
    if (ref <= 0) return false;
    for (int16_t held : {brush_setup().variant_library, library_openers().paper_library, selection_setup().path_library,
                         script_library().brush_look_file, script_library().file, colour_libraries().gradation_library,
                         colour_libraries().weave_library, light_library().file, script_setup().main_support_file,
                         script_setup().session_library})
        if (held == ref) return true;
    return false;
}

// The file a side shows, as a real path ("" when closed or unknown).
std::string side_path(const side& s) {
    // Ends in the same resolved_real_path step as chosen_path, so the two results can be compared
    // as text. A closed side gives an empty string, and so does a choice that cannot be resolved;
    // whoever compares must rule out the empty path first, or those two would match.
    std::string path;
    if (!is_open(s)) return path;
    if (mover.storage == back_end::store && s.store)
        resolve_file_path(s.store->volume, 0, s.store->name, &path);
    else if (mover.storage == back_end::scripts && s.script)
        resolve_file_path(s.script->volume, 0, s.script->name, &path);
    else if (mover.storage == back_end::resources)
        GetResFilePath(s.reference, &path);
    return path.empty() ? path : resolved_real_path(path);
}

std::string chosen_path(const file_reply& reply) {
    std::string path;
    if (!resolve_file_path(reply.volume, 0, reply.name, &path)) return path;
    return resolved_real_path(path);
}

void side_name(const side& s, Str255 out) {
    out[0] = 0;
    const std::string path = side_path(s);
    if (path.empty()) return;
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
    // taken. In /a/b/Oak the last slash is at 4 and the leaf starts at 5.
    const std::string leaf = path.substr(path.find_last_of('/') + 1);
    c_to_pstring(leaf.substr(0, 63).c_str(), out);
}

std::vector<std::string> item_names(const side& s) {
    if (!is_open(s)) return {};
    switch (mover.storage) {
    case back_end::store: return build_store_item_list(s.store);
    case back_end::scripts: return build_script_item_list(s.script);
    case back_end::resources: return build_resource_item_list(mover.kind, s.reference);
    }
    return {};
}

// The part of a list item that holds the rows: the box less 15 pixels at its right edge. The list
// itself, its frame and the click test all take the rectangle from here and so agree.
Rect list_view(int16_t item) {
    Rect r = dialog_item_box(mover.d, item);
    r.right = int16_t(r.right - 15);
    return r;
}

int16_t selected_row(const side& s) {
    int16_t row = 0;
    return s.list && LGetSelect(true, &row, s.list) ? row : int16_t(-1);
}

// Turns the selected cell of the active side into a Pascal string, by which the back ends then
// find the item; the row number means nothing to them. On false the buffer is left as it was.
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
    // active may still name a side whose selection has gone, so it is reset to -1 before the
    // buttons are set from it. Copying needs both sides open, and its title follows the side with
    // the selection. A new library can only go into a closed right side.
    const bool any = mover.active >= 0 && selected_row(mover.sides[mover.active]) >= 0;
    if (!any) mover.active = -1;
    const bool both = is_open(mover.sides[0]) && is_open(mover.sides[1]);
    set_title(item_copy, mover.active == 1 ? str_copy_left : str_copy_right);
    set_enabled(item_copy, any && both);
    set_enabled(item_delete, any);
    set_enabled(item_rename, any);
    set_enabled(item_icon, any && mover.kind == 1);
    set_enabled(item_new, !is_open(mover.sides[1]));
    redraw_previews();
}

void build_list(int which) {
    side& s = mover.sides[which];
    // A count of 0 makes LDelRow remove all rows, and the selection goes with them. After a copy
    // the rebuilt destination therefore has no selection while the source keeps its own and stays
    // active.
    LDelRow(0, 0, s.list);
    for (const std::string& name : item_names(s)) {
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
    side_name(s, name);
    set_item_text(mover.d, s.name_item, name);
    set_title(s.open_item, is_open(s) ? str_open : str_closed);
    build_list(which);
}

// Gives a side's library back: the dialog's own are closed, the program's are kept (a resource
// file written instead), a script file loses the user the dialog took.
void release_library(side& s) {
    // The fields are cleared at the end, so a second call returns here. That lets run_mover
    // release both sides on its way out whether or not they were closed by hand.
    if (!is_open(s)) return;
    switch (mover.storage) {
    case back_end::store:
        if (s.store && !s.borrowed) close_library_store(s.store);
        break;
    case back_end::scripts:
        if (s.script) {
            // Script files are shared by count, so borrowed is not consulted. With the caller
            // counted as 1, taking the file made it 2 and this brings it back to 1, leaving it
            // open; a count that falls from 1 to 0 closes the file.
            if (s.script->user_count > 0) --s.script->user_count;
            if (s.script->user_count == 0) close_script_file(s.script);
        }
        break;
    case back_end::resources:
        // A file can be the program's without being the caller's, for example another of its
        // libraries picked by hand, so program_holds is asked as well. Closing such a file would
        // leave the program with a dead reference.
        if (s.borrowed || program_holds(s.reference))
            UpdateResFile(s.reference);
        else
            CloseResFile(s.reference);
        break;
    }
    FlushVol(nullptr, s.volume);
    s.reference = kClosed;
    s.store = nullptr;
    s.script = nullptr;
    s.borrowed = false;
}

void close_side(int which) {
    if (mover.active == which) mover.active = -1;
    release_library(mover.sides[which]);
    show_side(which);
}

// The open dialog (or with a default name the save dialog) in the library folder last used,
// which then takes the chosen folder.
bool ask_library_file(ConstStr255Param prompt, ConstStr255Param default_name, file_reply* reply) {
    // folder refers to the shared setting itself, so a choice made here is where the next library
    // dialog starts, whatever its kind. A cancelled dialog leaves it alone, and with 0 no folder
    // is set beforehand.
    int16_t& folder = material_libraries().library_folder;
    if (folder) SetVol(nullptr, folder);
    const bool chosen = default_name ? ask_save_file(prompt, default_name, reply) : ask_open_file(prompt, reply);
    if (chosen) folder = reply->volume;
    return chosen;
}

// The caller's library taken by a side.
void take_caller(side& s) {
    s.reference = mover.caller.reference;
    s.volume = mover.caller.volume;
    s.store = mover.caller.store;
    s.script = mover.caller.script;
    s.borrowed = true;
    // Pairs with the decrement in release_library; without it, leaving the dialog could close a
    // script file the caller still uses.
    if (s.script) ++s.script->user_count;
}

void open_side(int which) {
    Str255 prompt{};
    message_text(strings().open_prompt, prompt);
    text_files().types[0] = mover.file_type;
    text_files().types[1] = mover.kind == 4 ? four_cc("QVST") : 0;
    file_reply reply;
    if (!ask_library_file(prompt, nullptr, &reply)) return;
    side& s = mover.sides[which];
    const side& other = mover.sides[1 - which];
    // For stores the paths are compared before anything is opened: one already shown on the other
    // side is refused, and the caller's own is taken over instead of being opened a second time.
    const std::string path = chosen_path(reply);
    const bool is_callers = !path.empty() && path == side_path(mover.caller);
    s.volume = reply.volume;
    switch (mover.storage) {
    case back_end::store:
        if (!path.empty() && path == side_path(other)) {
            message_alert(msg_same_library);
            return;
        }
        if (is_callers) {
            take_caller(s);
            break;
        }
        s.store = open_library_store(reply.name, reply.volume);
        if (!s.store) return;
        // The store's own header must name this kind's file type too. The pointer is cleared after
        // closing, so the side, whose reference is still -1, keeps no dead store.
        if (s.store->header.file_type != mover.file_type) {
            close_library_store(s.store);
            s.store = nullptr;
            message_alert(msg_cannot_open);
            return;
        }
        s.reference = kOpenStoreOrScript;
        break;
    case back_end::scripts:
        // A script file open elsewhere is shared.
        s.script = open_script_file(reply.name, reply.volume, fsRdWrPerm);
        if (!s.script) {
            ParamText(nullptr, nullptr, nullptr, reply.name);
            message_alert(msg_cannot_open);
            return;
        }
        ++s.script->user_count;
        s.reference = kOpenStoreOrScript;
        s.borrowed = s.script == mover.caller.script;
        break;
    case back_end::resources: {
        // A result of 0 or less leaves the side closed. If the reference is the caller's, the file
        // must outlive the dialog, so it is marked borrowed and later written instead of closed.
        const int16_t ref = open_library_resource_file(reply.name, reply.volume, other.reference);
        if (ref <= 0) return;
        s.reference = ref;
        s.borrowed = ref == mover.caller.reference;
        break;
    }
    }
    show_side(which);
}

// Creates a library at the chosen place and opens it on the right. The right side must be closed
// on entry, since its fields are overwritten without a release; run_mover checks this before the
// call.
void new_right_side() {
    Str255 prompt{}, name{};
    message_text(strings().new_prompt, prompt);
    message_text(6, name);
    // Scripts need their own extension because the row of kind 5 holds .SSK, the one for its
    // resource files. The letters go behind the default name and the length byte grows with them:
    // 8 characters and .PAP give 12.
    const char* ext = mover.storage == back_end::scripts ? ".SSD" : strings().extension;
    const size_t n = std::min<size_t>(std::strlen(ext), size_t(63 - std::min<int>(name[0], 58)));
    std::memcpy(name + 1 + name[0], ext, n);
    name[0] = uint8_t(name[0] + n);
    file_reply reply;
    if (!ask_library_file(prompt, name, &reply)) return;
    // A new file replaces the chosen one: never a library open here or the program's own.
    const std::string path = chosen_path(reply);
    if (!path.empty() && (path == side_path(mover.caller) || path == side_path(mover.sides[0]))) {
        message_alert(msg_same_library);
        return;
    }
    side& s = mover.sides[1];
    s.volume = reply.volume;
    s.borrowed = false;
    switch (mover.storage) {
    case back_end::store:
        if (!create_library_store(reply.name, reply.volume, mover.file_type)) return;
        s.store = open_library_store(reply.name, reply.volume);
        if (!s.store) return;
        s.reference = kOpenStoreOrScript;
        break;
    case back_end::scripts:
        FSDelete(reply.name, reply.volume);
        if (create_script_file(reply.name, reply.volume) != noErr) return;
        s.script = open_script_file(reply.name, reply.volume, fsRdWrPerm);
        if (!s.script) return;
        ++s.script->user_count;
        s.reference = kOpenStoreOrScript;
        break;
    case back_end::resources: {
        if (!create_resource_library(reply.name, reply.volume, mover.file_type)) return;
        const int16_t ref = open_library_resource_file(reply.name, reply.volume, mover.sides[0].reference);
        if (ref <= 0) return;
        s.reference = ref;
        break;
    }
    }
    show_side(1);
}

// Copies by name from the active side to the other. The back end's result is not looked at: the
// destination's list is read again either way and so shows what the library now holds.
void copy_selected() {
    Str255 name{};
    if (!selected_name(name)) return;
    const int from = mover.active;
    side& source = mover.sides[from];
    side& destination = mover.sides[1 - from];
    if (!is_open(source) || !is_open(destination)) return;
    switch (mover.storage) {
    case back_end::store: copy_store_item_by_name(source.store, destination.store, name); break;
    case back_end::scripts: copy_script_item(source.script, destination.script, name); break;
    case back_end::resources: copy_resource_item(mover.kind, source.reference, destination.reference, name); break;
    }
    build_list(1 - from);
}

void delete_selected() {
    Str255 name{};
    if (!selected_name(name)) return;
    const int which = mover.active;
    side& s = mover.sides[which];
    switch (mover.storage) {
    case back_end::store: delete_library_item_by_name(s.store, name); break;
    case back_end::scripts: delete_script_item(s.script, name); break;
    case back_end::resources: delete_resource_item(mover.kind, s.reference, name); break;
    }
    // With active reset and no selection in the rebuilt list, the delete button goes off, so
    // pressing it again cannot remove the next item.
    mover.active = -1;
    build_list(which);
}

// except_row is the row being renamed, so giving an item the name it already has is not refused.
// Names are compared byte for byte: Oak and oak are different.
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
        message_alert(msg_no_memory);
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
            // An empty name keeps the dialog open silently, one of more than 31 characters after
            // an alert; 31 itself passes. out is filled on each pass, even before a cancel, so it
            // counts only when the result is true.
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
    // The row is noted before the rename because build_list drops the selection. Afterwards the
    // same row is selected again, if the list is still that long, and active is set by hand, as
    // build_list found nothing selected on this side.
    const int16_t row = selected_row(s);
    bool renamed = false;
    switch (mover.storage) {
    case back_end::store: renamed = rename_store_item(s.store, name, new_name); break;
    case back_end::scripts: renamed = rename_script_item(s.script, name, new_name); break;
    case back_end::resources: renamed = rename_resource_item(mover.kind, s.reference, name, new_name); break;
    }
    if (!renamed) return;
    build_list(which);
    if (row >= 0 && row < LCountRows(s.list)) {
        LSetSelect(true, row, s.list);
        mover.active = which;
        refresh_buttons();
    }
}

// Item 12: the selected brush shown by a new icon of the current document's selection.
void replace_icon_of_selected() {
    Str255 name{};
    if (mover.kind != 1 || !selected_name(name)) return;
    picture* p = current_picture;
    bool rect = false, floating = false;
    if (!p || !get_selection_kind(p, &rect, &floating)) {
        stop_alert_centered(alert_no_selection);
        return;
    }
    Handle icon = make_brush_icon();
    if (!icon) {
        message_alert(msg_no_memory);
        return;
    }
    replace_brush_icon_dialog(mover.sides[mover.active].reference, name, icon);
    SetPort(mover.d);
    redraw_previews();
}

// ---- Previews -------------------------------------------------------------------------------

// 32-bit pixels scaled and dithered into the rectangle.
void draw_pixels(const uint32_t* pixels, int16_t width, int16_t height, const Rect& into) {
    // draw_rgb_pixels takes the row count before the column count, the other way round from this
    // function.
    draw_rgb_pixels(pixels, height, width, &into, 64);
}

// A resource of the open side's file, loaded and the caller's (null when there is none).
Handle side_resource(const side& s, OSType type, ConstStr255Param name, int16_t* id = nullptr) {
    return read_library_item(s.reference, type, name, id);
}

// Draws the item by the preview rule of its file type's row. False makes draw_item fill the box
// with grey; true means the box has been dealt with, even if it stays blank. The handles loaded on
// the way are disposed here, on failure too.
bool draw_resource_preview(const side& s, ConstStr255Param name, const Rect& box) {
    const library_kind* row = library_kind_for_file_type(mover.file_type);
    if (!row) return false;
    Rect inner = box;
    switch (row->preview) {
    case library_preview::item_picture:
    case library_preview::picture_by_name: {
        Handle pic = side_resource(s, row->preview == library_preview::item_picture ? four_cc("PICT") : row->preview_type,
                                   name);
        if (!pic) return false;
        EraseRect(&inner);
        DrawPicture(pic, &inner);
        DisposeHandle(pic);
        return true;
    }
    case library_preview::paper_grain: {
        Handle paper = side_resource(s, row->item_type, name);
        if (!paper) return false;
        paper_record header{};
        std::vector<uint8_t> grain;
        const bool read = read_paper_grain(reinterpret_cast<const uint8_t*>(*paper), size_t(GetHandleSize(paper)),
                                           false, &header, &grain);
        DisposeHandle(paper);
        if (!read || header.width < 1 || header.height < 1) return false;
        PixMapHandle map = new_pixmap_gray8();
        if (!map) return false;
        bool drawn = false;
        // The pixmap only borrows the bytes of the grain vector. Its base address is cleared
        // before it is disposed, so the map no longer points at memory the vector owns and frees
        // itself.
        if (set_pixmap8_size_and_base(map, header.height, header.width, reinterpret_cast<Ptr>(grain.data()))) {
            draw_tiled_pixmap(map, &inner);
            drawn = true;
        }
        (*map)->baseAddr = nullptr;
        DisposePixMap(map);
        return drawn;
    }
    case library_preview::frisket_outlines: {
        Handle path = side_resource(s, row->item_type, name);
        if (!path) return false;
        EraseRect(&inner);
        InsetRect(&inner, 2, 2);
        // The thumbnail is a square with the shorter side of the inset box: an area of 56 by 36
        // gives 36, placed at the top left and not centred. The lower limit of 1 keeps a tiny box
        // from giving a size of 0 or less.
        const int16_t side_px = int16_t(std::max(1, std::min(inner.right - inner.left, inner.bottom - inner.top)));
        std::vector<uint8_t> bits;
        const bool read = draw_path_thumbnail(reinterpret_cast<const uint8_t*>(*path), size_t(GetHandleSize(path)),
                                              bits, side_px);
        DisposeHandle(path);
        // Outlines that cannot be read leave the box erased and still count as drawn. The size
        // test also stops draw_pixels from reading past the end of a short result, as it takes
        // side_px times side_px pixels.
        if (!read || bits.size() < size_t(side_px) * size_t(side_px)) return true;
        std::vector<uint32_t> pixels(bits.size());
        for (size_t i = 0; i < bits.size(); ++i) pixels[i] = bits[i] ? 0x000000u : 0xFFFFFFu;
        Rect square{inner.top, inner.left, int16_t(inner.top + side_px), int16_t(inner.left + side_px)};
        draw_pixels(pixels.data(), side_px, side_px, square);
        return true;
    }
    case library_preview::image_by_id: {
        int16_t id = 0;
        // The preview resource is found by the item's id, not by its name, so the id is looked up
        // first.
        if (!find_resource_item(mover.kind, s.reference, name, &id)) return false;
        Handle q = load_image_preview(s.reference, *row, id);
        if (!q) return false;
        draw_pixels(quick_pic_pixels(q), quick_pic_columns(q), quick_pic_rows(q), inner);
        DisposeHandle(q);
        return true;
    }
    // Script image blocks and icon records belong to the other two back ends, which draw_preview
    // handles itself.
    default: return false;
    }
}

// The image is read from the library at each redraw and not kept between calls, so marking the
// item for redrawing is enough to show a new icon.
bool draw_preview(const Rect& box) {
    Str255 name{};
    if (!selected_name(name)) return false;
    const side& s = mover.sides[mover.active];
    switch (mover.storage) {
    case back_end::store: {
        Handle icon = read_library_item_icon(s.store, name);
        if (!icon) return false;
        draw_pixels(reinterpret_cast<const uint32_t*>(*icon), 32, 32, box);
        DisposeHandle(icon);
        return true;
    }
    case back_end::scripts: {
        const int16_t n = find_script_by_name(s.script, name);
        // A name that is not found and a lack of memory both end in the null test. Pixels are
        // drawn only after a good read, but the block is disposed either way.
        Handle block = n >= 0 ? NewHandle(Size(script_block_size)) : nullptr;
        if (!block) return false;
        const bool read = read_script_block(s.script, n, block);
        if (read) draw_pixels(reinterpret_cast<const script_picture_block*>(*block)->pixels, 64, 64, box);
        DisposeHandle(block);
        return read;
    }
    case back_end::resources: return draw_resource_preview(s, name, box);
    }
    return false;
}

// run_mover installs this as the drawing procedure of the two lists, the preview and the item
// name. What remains after the first two cases is the name.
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
        if (!draw_preview(box)) {
            static const Pattern grey{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
            FillRect(&box, &grey);
        }
        return;
    }
    EraseRect(&box);
    Str255 name{};
    if (!selected_name(name)) return;
    truncate_pstr_with_ellipsis(name, int16_t(box.right - box.left - 2));
    const int16_t width = TextWidth(name + 1, 0, name[0]);
    // Centres the name: in a box from 10 to 110 a width of 40 starts at (120 - 40) / 2 = 40, which
    // leaves 30 pixels on each side.
    MoveTo(int16_t((box.left + box.right - width) / 2), int16_t(box.bottom - 3));
    DrawString(name);
}

// Sees events before ModalDialog handles them; true ends that call with the number in hit. Escape,
// Return and Enter all count as Done, since copies, deletions and renames take effect at once and
// leave nothing to cancel.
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
            // If this side had the selection already, the other has none, so the other needs
            // clearing only when the selection has just moved here. This keeps at most one row
            // selected in the whole dialog.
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
            // The answer 100 matches no case in run_mover's switch, so the loop simply goes round
            // again.
            return true;
        }
    }
    return false;
}

void run_mover() {
    InitCursor();
    mover.d = show_new_dialog(kDialog, nullptr, reinterpret_cast<WindowPtr>(-1));
    // No library has been taken yet at this point, so this exit has nothing to give back.
    if (!mover.d) {
        message_alert(msg_no_memory);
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
        // Both lists must exist before the first show_side: build_list uses them unchecked and
        // looks at the selection of both sides, whichever one it rebuilds.
        s.list = LNew(&view, mover.d, 16);
    }
    if (is_open(mover.caller)) take_caller(mover.sides[0]);
    for (int16_t item : {item_left_list, item_right_list, item_preview, item_item_name}) {
        int16_t type = 0;
        Handle h = nullptr;
        Rect box{};
        GetDItem(mover.d, item, &type, &h, &box);
        SetDItem(mover.d, item, userItem, reinterpret_cast<Handle>(&draw_item), &box);
    }
    if (mover.kind != 1) HideDItem(mover.d, item_icon);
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
        case item_icon: replace_icon_of_selected(); break;
        case item_left_open: is_open(mover.sides[0]) ? close_side(0) : open_side(0); break;
        case item_right_open: is_open(mover.sides[1]) ? close_side(1) : open_side(1); break;
        case item_new: if (!is_open(mover.sides[1])) new_right_side(); break;
        default: break;
        }
        SetPort(mover.d);
    }
    // The libraries go back first, then the lists, then the dialog they are drawn in. Setting d to
    // null allows the next start, while kind stays set because strings() still needs it for the
    // drawer.
    for (side& s : mover.sides) {
        release_library(s);
        if (s.list) LDispose(s.list);
        s = side{};
    }
    DisposeDialog(mover.d);
    mover.d = nullptr;
    if (strings().drawer > 0) open_drawer(strings().drawer);
}

}  // namespace

// The other entry points end here. A kind outside 1 to 11, a file type whose row has another kind,
// or a dialog already running makes it return without effect. For kind 5 the file type decides:
// QVSE goes to the resource back end, T4SD to the script one.
void library_mover_dialog(int16_t kind, OSType item_type, OSType file_type, int16_t left_reference,
                          int16_t left_volume, library_store* left_store, script_file* left_script) {
    if (kind < 1 || kind > 11 || mover.d) return;  // one at a time
    // The file type names the kind's row, which says how its items are kept.
    const library_kind* row = library_kind_for_file_type(file_type);
    if (!row || row->kind != kind) return;
    mover.kind = kind;
    mover.item_type = item_type;
    mover.file_type = file_type;
    mover.storage = row->storage == library_storage::block_store         ? back_end::store
                    : row->storage == library_storage::paged_script_file ? back_end::scripts
                                                                         : back_end::resources;
    mover.caller = side{};
    // Only the argument that fits the back end counts: left_reference for resources, otherwise the
    // store or script pointer. Without it the caller stays closed and the dialog starts with an
    // empty left side.
    const bool given = mover.storage == back_end::store     ? left_store != nullptr
                       : mover.storage == back_end::scripts ? left_script != nullptr
                                                            : left_reference > 0;
    if (given) {
        mover.caller.reference = mover.storage == back_end::resources ? left_reference : kOpenStoreOrScript;
        mover.caller.volume = left_volume;
        mover.caller.store = left_store;
        mover.caller.script = left_script;
    }
    run_mover();
    mover.caller = side{};
}

void store_library_mover(int16_t kind) {
    library_store* store = kind == 6    ? current_portfolio()
                           : kind == 10 ? current_pattern_library()
                           : kind == 11 ? current_nozzle_library()
                                        : nullptr;
    library_mover_dialog(kind, four_cc("PICT"), library_file_type(kind), store ? 1 : -1, store ? store->volume : 0, store);
}

void library_mover_for_kind(int16_t kind) {
    if (kind == 6 || kind == 10 || kind == 11) {
        store_library_mover(kind);
        return;
    }
    // Handled before the switch, which knows only the resource file of kind 5. A null script file
    // is passed as -1 with volume 0, and the left side starts closed.
    if (kind == 5 && script_library().kind == 1) {
        script_file* f = paged_script_library();
        library_mover_dialog(5, four_cc("RECS"), four_cc("T4SD"), f ? 1 : -1, f ? f->volume : 0, nullptr, f);
        return;
    }
    struct caller {
        int16_t file, volume;
    };
    caller c{0, 0};
    switch (kind) {
    case 1: c = {brush_setup().variant_library, 0}; break;
    case 2: c = {library_openers().paper_library, 0}; break;
    case 3: c = {selection_setup().path_library, selection_setup().path_library_volume}; break;
    case 4: c = {script_library().brush_look_file, 0}; break;
    case 5: c = {script_library().file, script_library().volume}; break;
    case 7: c = {colour_libraries().gradation_library, 0}; break;
    case 8: c = {colour_libraries().weave_library, 0}; break;
    case 9: c = {light_library().file, light_library().volume}; break;
    default: return;
    }
    const library_kind* row = nullptr;
    int count = 0;
    const library_kind* rows = library_kinds(&count);
    // Only resource rows are considered, so kind 5 finds QVSE and not T4SD, whatever their order
    // in the table. The search stops at the first match because row is then set.
    for (int i = 0; i < count && !row; ++i)
        if (rows[i].kind == kind && rows[i].storage == library_storage::resource_file) row = &rows[i];
    if (!row) return;
    library_mover_dialog(kind, row->item_type, row->file_type, c.file > 0 ? c.file : -1, c.volume, nullptr);
}
