/*
 * Stores, lists, loads and deletes named blocks of bytes as resources of a given type in the
 * settings file, and runs the dialog that picks one by name. The resource work happens inside a
 * scope on that file and gives up quietly when the file is not available. Changes are written out
 * with UpdateResFile after the scope has closed. The list dialog shares its list with its draw and
 * event callbacks through a static pointer, so only one can be open at a time.
 */
#include "effects/texture/named_effect_settings.h"

#include <algorithm>
#include <cstring>

#include "platform/controls/lists.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "script/brush_looks.h"
#include "script/chunks.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "ui/name_dialog.h"

namespace {

constexpr int16_t list_item = 4;

void to_pstring(const std::string& s, Str255 out) {
    // A Pascal string holds at most 255 bytes after its length byte; a longer name is cut.
    const size_t n = std::min<size_t>(s.size(), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, s.data(), n);
}

std::string of_pstring(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// The resource of the name in the current file, compared byte for byte; the first in file order.
Handle find_named(ResType type, const std::string& name) {
    const int16_t n = Count1Resources(type);
    for (int16_t i = 1; i <= n; ++i) {
        Handle h = Get1IndResource(type, i);
        if (!h) continue;
        Str255 got{};
        GetResInfo(h, nullptr, nullptr, got);
        // The match stays loaded for the caller to release or remove; the others are released as
        // the search passes them.
        if (of_pstring(got) == name) return h;
        ReleaseResource(h);
    }
    return nullptr;
}

int16_t ask(int16_t alert, const std::string& name) {
    Str255 p;
    to_pstring(name, p);
    ParamText(p, nullptr, nullptr, nullptr);
    return caution_alert_centered(alert);
}

// The open list dialog's list; its filter marks a double click.
struct list_view {
    ListHandle list = nullptr;
    bool double_click = false;
};
list_view* open_view = nullptr;

void draw_list(DialogPtr d, int16_t item) {
    if (!open_view || !open_view->list) return;
    Rect box = dialog_item_box(d, item);
    FrameRect(&box);
    LUpdate(open_view->list);
}

Boolean list_filter(DialogPtr d, EventRecord* e, int16_t* item) {
    if (!open_view) return false;
    if (e->what == mouseDown) {
        // Events carry global coordinates, while rView is compared in the dialog's own.
        Point local = e->where;
        GrafPtr saved = current_port();
        SetPort(d);
        GlobalToLocal(&local);
        SetPort(saved);
        const Rect& r = open_view->list->rView;
        if (local.v >= r.top && local.v < r.bottom && local.h >= r.left && local.h < r.right) {
            // The dialog's port is current while the list handles the click and redraws. Returning
            // true with the list's item makes ModalDialog report it to choose_named_setting, which
            // then reads double_click.
            SetPort(d);
            open_view->double_click = LClick(local, e->modifiers, open_view->list);
            LUpdate(open_view->list);
            SetPort(saved);
            *item = list_item;
            return true;
        }
        return false;
    }
    if (e->what == keyDown || e->what == autoKey) {
        const uint8_t ch = uint8_t(e->message & charCodeMask);
        // Return and Enter report item 1 even while its button is disabled; the dialog loop checks
        // the selection itself.
        if (ch == 13 || ch == 3) {
            *item = 1;
            return true;
        }
        if (ch == 27) {
            *item = 2;
            return true;
        }
    }
    return false;
}

void set_enabled(DialogPtr d, int16_t item, bool on) {
    if (Handle h = dialog_item_handle(d, item)) HiliteControl(reinterpret_cast<ControlHandle>(h), on ? 0 : 255);
}

}  // namespace

std::vector<std::string> named_setting_names(ResType type) {
    std::vector<std::string> names;
    const int16_t file = settings_res_file();
    if (file <= 0) return names;
    res_file_scope use(file, false);
    const int16_t n = Count1Resources(type);
    for (int16_t i = 1; i <= n; ++i) {
        Handle h = Get1IndResource(type, i);
        if (!h) continue;
        Str255 got{};
        GetResInfo(h, nullptr, nullptr, got);
        names.push_back(of_pstring(got));
    }
    // std::string compares its chars as unsigned bytes through char_traits: byte-wise.
    std::sort(names.begin(), names.end());
    return names;
}

bool load_named_setting(ResType type, const std::string& name, std::vector<uint8_t>* bytes) {
    const int16_t file = settings_res_file();
    if (file <= 0) return false;
    res_file_scope use(file, true);
    Handle h = find_named(type, name);
    if (!h) return false;
    // The bytes are copied because releasing the resource frees its memory.
    const Size size = GetHandleSize(h);
    bytes->assign(reinterpret_cast<const uint8_t*>(*h), reinterpret_cast<const uint8_t*>(*h) + std::max<Size>(size, 0));
    ReleaseResource(h);
    return true;
}

bool save_named_setting(ResType type, const std::string& name, const std::vector<uint8_t>& bytes,
                        int16_t replace_alert) {
    const int16_t file = settings_res_file();
    if (file <= 0) return false;
    {
        res_file_scope use(file, true);
        if (Handle old = find_named(type, name)) {
            if (ask(replace_alert, name) == 2) {
                ReleaseResource(old);
                return false;
            }
            // RemoveResource only takes the resource out of the map; the memory is then an
            // ordinary handle to dispose.
            RemoveResource(old);
            DisposeHandle(old);
        }
        Handle h = NewHandle(Size(bytes.size()));
        if (!h) return false;
        if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
        Str255 p;
        to_pstring(name, p);
        // Once added, the handle belongs to the resource map, so success ends in ReleaseResource
        // and failure in DisposeHandle. WriteResource has to come before the release, which drops
        // the memory.
        AddResource(h, type, UniqueID(type), p);
        if (ResError() != noErr) {
            DisposeHandle(h);
            return false;
        }
        WriteResource(h);
        ReleaseResource(h);
    }
    UpdateResFile(file);
    return true;
}

bool delete_named_setting(ResType type, const std::string& name, int16_t ask_alert) {
    const int16_t file = settings_res_file();
    if (file <= 0) return false;
    {
        res_file_scope use(file, true);
        Handle h = find_named(type, name);
        if (!h) return false;
        // Only answer 1 deletes, whereas in save_named_setting only answer 2 refuses. An ask_alert
        // of 0 or less skips the question.
        if (ask_alert > 0 && ask(ask_alert, name) != 1) {
            ReleaseResource(h);
            return false;
        }
        RemoveResource(h);
        DisposeHandle(h);
    }
    UpdateResFile(file);
    return true;
}

bool save_named_setting_as(int16_t name_dialog, ResType type, const std::vector<uint8_t>& bytes,
                           int16_t replace_alert) {
    Str255 initial, name;
    GetIndString(initial, 1, 6);
    if (!ask_short_name(name_dialog, initial, name)) return false;
    return save_named_setting(type, of_pstring(name), bytes, replace_alert);
}

int16_t choose_named_setting(int16_t dialog_id, ResType type, std::string* name) {
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return -1;
    // Row k of the list shows names[k], so rows have to be added in this order and left in it.
    const std::vector<std::string> names = named_setting_names(type);
    const Rect box = dialog_item_box(d, list_item);
    Rect cells = box;
    // One pixel is left on each side for the frame that draw_list paints around the cells.
    InsetRect(&cells, 1, 1);
    list_view view;
    view.list = LNew(&cells, d, 16);
    // Set before the dialog is shown, since both callbacks do nothing without it.
    open_view = &view;
    SetDItem(d, list_item, userItem, reinterpret_cast<Handle>(&draw_list), &box);
    for (const std::string& n : names) {
        const int16_t at = LAddRow(1, LCountRows(view.list), view.list);
        LSetCell(n.data(), int16_t(n.size()), at, view.list);
    }
    // False when no row is selected; with a null out it only tests, which is how the state of
    // button 1 is found.
    auto selected = [&](std::string* out) {
        int16_t row = 0;
        if (!LGetSelect(true, &row, view.list) || row < 0 || size_t(row) >= names.size()) return false;
        if (out) *out = names[size_t(row)];
        return true;
    };
    set_enabled(d, 1, false);
    ShowWindow(d);
    outline_default_button(d);
    int16_t result = 0;
    for (;;) {
        int16_t hit = 0;
        // Cleared each round so that an earlier double click cannot answer a later event.
        view.double_click = false;
        ModalDialog(&list_filter, &hit);
        if (hit == list_item && view.double_click && selected(name)) {
            result = 1;
            break;
        }
        set_enabled(d, 1, selected(nullptr));
        if (hit == 1 && selected(name)) {
            result = 1;
            break;
        }
        if (hit == 3) {
            // Item 3 closes the dialog even with nothing selected, and then reports 0 like a
            // cancel.
            result = selected(name) ? 3 : 0;
            break;
        }
        if (hit == 2 || hit == 0) break;
    }
    // Cleared first so that no redraw can reach the disposed list.
    open_view = nullptr;
    LDispose(view.list);
    DisposeDialog(d);
    return result;
}
