#include "script/neighbours.h"

#include <cstdio>
#include <string>

#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "shell/windows/clipboard.h"

void script_beep() { SysBeep(1); }

void debug_text(const char* text) {
    if (text) std::fprintf(stderr, "%s\n", text);
}

void get_ind_string(int16_t list, int16_t index, unsigned char* out) { GetIndString(out, list, index); }

void show_parse_error(uint16_t code, int32_t line, const char* expected, const char* found) {
    Str255 message, number, p2, p3;
    get_ind_string(10, int16_t(code), message);
    NumToString(line, number);
    c_to_pstring(expected ? expected : "", p2);
    c_to_pstring(found ? found : "", p3);
    ParamText(message, number, p2, p3);
    stop_alert_centered(129);
}

uint16_t menu_item_count(int16_t id, unsigned char* name) {
    name[0] = 0;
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

int16_t app_res_file() { return 0; }


bool clipboard_holds_picture() {
    const clipboard_state& c = clipboard();
    return c.clipboard_picture || c.clipboard_shapes;
}

// Nothing waits to be redrawn until the document windows redraw synchronously.
void redraw_pending_windows(picture*) {}
