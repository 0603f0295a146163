/*
 * Gives the script code small entry points into the rest of the program: beeps, messages, menu and
 * clipboard queries, and window redrawing. Most pass a request on to the platform or read shared
 * state; the menu count and the redraw take more care over resource loading and pending updates.
 */
#include "script/neighbours.h"

#include <cstdio>
#include <string>

#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "platform/draw/regions.h"
#include "platform/windows/windows.h"
#include "shell/startup/startup.h"
#include "shell/startup/window_procs.h"
#include "shell/windows/clipboard.h"

void script_beep() { SysBeep(1); }

void debug_text(const char* text) {
    if (text) std::fprintf(stderr, "%s\n", text);
}

void get_ind_string(int16_t list, int16_t index, unsigned char* out) { GetIndString(out, list, index); }

void show_parse_error(uint16_t code, int32_t line, const char* expected, const char* found) {
    Str255 message, number, p2, p3;
    // The error code is itself the index of its message in string list 10.
    get_ind_string(10, int16_t(code), message);
    NumToString(line, number);
    c_to_pstring(expected ? expected : "", p2);
    c_to_pstring(found ? found : "", p3);
    ParamText(message, number, p2, p3);
    stop_alert_centered(129);
}

uint16_t menu_item_count(int16_t id, unsigned char* name) {
    name[0] = 0;
    // With loading off, the resource can be found for its name without reading its data. It is
    // turned on again at once, because GetMenu below needs the menu's contents.
    SetResLoad(false);
    Handle h = GetResource(four_cc("MENU"), id);
    SetResLoad(true);
    if (!h) return 0;
    GetResInfo(h, nullptr, nullptr, name);
    MenuHandle menu = GetMenu(id);
    if (!menu) return 0;
    int16_t count = CountMItems(menu);
    DisposeMenu(menu);
    return count < 0 ? 0 : uint16_t(count);
}

int16_t app_res_file() { return startup().app_resource_file; }


bool clipboard_holds_picture() {
    const clipboard_state& c = clipboard();
    return c.clipboard_picture || c.clipboard_shapes;
}

void redraw_pending_windows(picture* target) {
    // The target's window first, then each window an update event waits for.
    if (WindowPtr w = target && target->window ? target->port : nullptr; w && !EmptyRgn(peek(w)->updateRgn))
        update_window_object(w);
    EventRecord e;
    // Each update empties its window's update region; the bound keeps a window that keeps
    // asking from holding the playback.
    for (int n = 0; n < 256 && GetNextEvent(updateMask, &e); ++n) {
        WindowPtr w = EventWindow(e);
        if (!w || update_window_object(w)) continue;
        // For a window update_window_object did not handle, this pair clears the update region;
        // otherwise the same event would keep coming back.
        BeginUpdate(w);
        EndUpdate(w);
    }
}
