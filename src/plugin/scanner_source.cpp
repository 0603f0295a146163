/*
 * Finds the current scanner and keeps the Select Source dialog, the palettes' pop-up and the
 * preferences resource in step with it. The search begun by init_twain ends at its own time, so
 * the pop-up's menu is made when twain_available first sees it finished, and again whenever Select
 * Source has refreshed the devices. Devices are matched by name, and positions are worked out
 * afresh from the current list. A stored name whose device is missing stays stored, while the
 * first device found stands in for it.
 */
#include "plugin/scanner_source.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "palette/runtime/palette_popups.h"
#include "palette/runtime/palette_refresh.h"
#include "platform/controls/lists.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "plugin/plugin_host.h"
#include "ui/prefs_file.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_popups.h"

namespace {

constexpr ResType source_type = four_cc("SCNR");
constexpr Size max_name_bytes = 1024;
constexpr int16_t select_dialog = 4710;
enum : int16_t { item_ok = 1, item_cancel = 2, item_list = 3 };
enum : int16_t { no_devices_text = 1, not_listed_text = 11 };

struct source_state {
    bool menu_made = false;  // the pop-up's menu lists the devices of the last search
};
source_state state;

// The current source's item in the pop-up's menu (0 while nothing is known).
int16_t source_position() {
    if (!scanner::search_finished()) return 0;
    const std::vector<scanner::device> list = scanner::devices();
    const std::string current = current_scanner_source();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == current) return int16_t(i + 1);
    return 0;
}

// The pop-up's menu, made again from the devices found; none while none is.
void make_source_menu(const std::vector<scanner::device>& list) {
    if (MenuHandle old = GetMHandle(scanner_source_menu_id)) DisposeMenu(old);
    // Set before the empty-list return, so that a search that found nothing also counts as handled
    // and twain_available does not come back here on each call.
    state.menu_made = true;
    if (list.empty()) return;
    // The \x06 is the Pascal length byte of "Source" and must change with the word.
    MenuHandle m = NewMenu(scanner_source_menu_id, reinterpret_cast<const unsigned char*>("\x06Source"));
    if (!m) return;
    // Items follow device order, so item i + 1 is list[i]; source_position and
    // scanner_source_changed both count on that.
    for (const scanner::device& d : list) append_literal_item(m, scanner_label(d));
    // hierMenu puts the menu in the menu list without showing it in the menu bar, which is what a
    // pop-up needs.
    InsertMenu(m, hierMenu);
    set_palette_popup_menu(scanner_source_popup, scanner_source_menu_id);
}

// The dialog's list, for its user item.
ListHandle shown_list = nullptr;

void draw_list(DialogPtr dialog, int16_t item) {
    Rect box = dialog_item_box(dialog, item);
    // Grown by a pixel on each side, so that the frame lies around the list's view and not over
    // its cells.
    InsetRect(&box, -1, -1);
    FrameRect(&box);
    LUpdate(shown_list);
}

// The devices in the Select Source dialog, `selected` highlighted: the row chosen, or -1.
int16_t source_list_dialog(const std::vector<scanner::device>& list, int16_t selected) {
    DialogPtr d = show_new_dialog(select_dialog, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(11);
        return -1;
    }
    SetPort(d);
    const Rect view = dialog_item_box(d, item_list);
    ListHandle rows = LNew(&view, d, 16);
    if (!rows) {
        DisposeDialog(d);
        message_alert(11);
        return -1;
    }
    SetDItem(d, item_list, userItem, reinterpret_cast<Handle>(&draw_list), &view);
    // Rows are numbered in int16_t, hence the ceiling on the count.
    LAddRow(int16_t(std::min<size_t>(list.size(), 32767)), 0, rows);
    for (int16_t i = 0; i < LCountRows(rows); ++i) {
        // Cut to the row, as the list draws its cells unclipped.
        Str255 label;
        c_to_pstring(scanner_label(list[size_t(i)]).c_str(), label);
        truncate_pstr_with_ellipsis(label, int16_t(view.right - view.left - 8));
        LSetCell(label + 1, label[0], i, rows);
    }
    if (selected >= 0) LSetSelect(true, selected, rows);
    LAutoScroll(rows);
    LUpdate(rows);
    // draw_list has no parameter for the list, so this must be set before ModalDialog can call it
    // for an update.
    shown_list = rows;
    int16_t chosen = -1;
    for (;;) {
        // Starts at 0 on every pass because LGetSelect searches from the row it is given.
        int16_t row = 0;
        const bool any = LGetSelect(true, &row, rows);
        // OK is dimmed (255) while no row is selected, and looked at again after each event.
        if (Handle ok = dialog_item_handle(d, item_ok)) HiliteControl(reinterpret_cast<ControlHandle>(ok), any ? 0 : 255);
        int16_t hit = 0;
        ModalDialog(nullptr, &hit);
        if (hit == item_list) {
            // A press on the list: the row under the mouse; a second press on it is OK.
            SetPort(d);
            Point at{};
            GetMouse(&at);
            const bool twice = LClick(at, 0, rows);
            LUpdate(rows);
            if (!twice) continue;
            hit = item_ok;
        }
        // OK without a selected row falls through, and the dialog stays open.
        if (hit == item_ok && LGetSelect(true, &row, rows)) {
            chosen = row;
            break;
        }
        if (hit == item_cancel || hit <= 0) break;
    }
    shown_list = nullptr;
    LDispose(rows);
    DisposeDialog(d);
    return chosen;
}

void tell(int16_t n, const std::vector<std::string>& values = {}) { text_alert(scanner_message(n, values).c_str()); }

}  // namespace

void init_twain() {
    // From here on the pop-up shows what source_position answers, so a change of source needs only
    // a refresh.
    follow_popup_value(scanner_source_popup, source_position);
    scanner::begin_search();
}

bool twain_available() {
    if (!scanner::search_finished()) return false;
    const std::vector<scanner::device> list = scanner::devices();
    if (!state.menu_made) make_source_menu(list);
    return !list.empty();
}

void twain_select_source() {
    show_watch_cursor();
    const scanner::status listed = scanner::refresh_devices();
    SetCursor(&kArrowCursor);
    const std::vector<scanner::device> list = scanner::devices();
    // Made again before the status is looked at, so that the pop-up agrees with the devices now
    // known even when the listing failed.
    make_source_menu(list);
    if (listed != scanner::status::good) {
        tell(not_listed_text, {scanner_status_words(listed)});
        return;
    }
    if (list.empty()) {
        tell(no_devices_text);
        return;
    }
    // Turns the 1-based menu item into a 0-based row; with no current source, 0 becomes -1 and
    // nothing is highlighted.
    const int16_t row = source_list_dialog(list, int16_t(source_position() - 1));
    if (row < 0 || size_t(row) >= list.size()) return;
    // Stored before the refresh, because source_position reads the stored name back to find the
    // item.
    store_chosen_scanner_name(list[size_t(row)].name);
    refresh_popup(scanner_source_popup, false);
}

void scanner_source_changed() {
    dialog_popup* p = palette_popup(scanner_source_popup);
    if (!p || !p->value || !scanner::search_finished()) return;
    const std::vector<scanner::device> list = scanner::devices();
    // Items count from 1: item 2 stores list[1].name. Item 0 and items past the end are ignored.
    const uint16_t item = *p->value;
    if (item >= 1 && item <= list.size()) store_chosen_scanner_name(list[item - 1].name);
}

std::string current_scanner_source() {
    const std::vector<scanner::device> list = scanner::devices();
    if (list.empty()) return {};
    const std::string chosen = chosen_scanner_name();
    for (const scanner::device& d : list)
        if (d.name == chosen) return chosen;
    // The fallback is not stored, so the user's choice returns by itself once its device is found
    // again.
    return list.front().name;
}

std::string chosen_scanner_name() {
    prefs_file_scope scope;
    Handle h = Get1Resource(source_type, 0);
    if (!h) return {};
    std::string name;
    const Size n = GetHandleSize(h);
    // The resource is the bare name, its length being the handle's size. An empty, overlong or
    // zero-containing one is taken as no choice.
    if (*h && n > 0 && n <= max_name_bytes && !std::memchr(*h, 0, size_t(n))) name.assign(*h, size_t(n));
    ReleaseResource(h);
    return name;
}

bool store_chosen_scanner_name(const std::string& name) {
    // The same limits as the reading side, so that a name refused there for its length is never
    // written.
    if (name.empty() || Size(name.size()) > max_name_bytes) return false;
    const unsigned char no_name[1] = {0};
    return replace_prefs_resource(source_type, 0, no_name, name.data(), Size(name.size()));
}

std::string scanner_label(const scanner::device& d) {
    std::string label;
    for (const std::string* part : {&d.vendor, &d.model, &d.type}) {
        // Empty parts leave no double space: "Noname", "" and "flatbed" named "test:0" give
        // "Noname flatbed (test:0)". With all three empty the bare name is returned.
        if (part->empty()) continue;
        if (!label.empty()) label += ' ';
        label += *part;
    }
    return label.empty() ? d.name : label + " (" + d.name + ")";
}

std::string scanner_status_words(scanner::status s) {
    std::string words = scanner::status_text(s);
    // The second letter tells a word from an abbreviation: "I/O error" keeps its capital because
    // '/' is not lower case.
    if (words.size() > 1 && std::isupper(static_cast<unsigned char>(words[0])) &&
        std::islower(static_cast<unsigned char>(words[1])))
        words[0] = char(std::tolower(static_cast<unsigned char>(words[0])));
    return words;
}

std::string scanner_message(int16_t n, const std::vector<std::string>& values) {
    Str255 format;
    GetIndString(format, scanner_strings, n);
    std::string text;
    for (int i = 1; i <= format[0]; ++i) {
        // The digit's value when a ^ is followed by another character, else -1. With one value,
        // "^0" is replaced, while "^1" is out of range and copied as it stands. Inserted text is
        // not searched for further marks.
        const int k = i < format[0] && format[i] == '^' ? format[i + 1] - '0' : -1;
        if (k >= 0 && size_t(k) < values.size()) {
            text += values[size_t(k)];
            ++i;
        } else {
            text += char(format[i]);
        }
    }
    return text;
}

void shutdown_twain() {
    scanner::shutdown();
    if (MenuHandle m = GetMHandle(scanner_source_menu_id)) DisposeMenu(m);
    follow_popup_value(scanner_source_popup, nullptr);
    // Clears menu_made, so that the next finished search makes its menu anew.
    state = source_state{};
}
