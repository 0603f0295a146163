#include "shell/windows/document_actions.h"

#include "picture/tiles/picture.h"
#include "platform/draw/devices.h"
#include "platform/time/ticks.h"
#include "script/bare_command.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "shell/services/alerts.h"
#include "shell/windows/current_document.h"
#include "shell/windows/delete_selection.h"

namespace {

constexpr int16_t close_alert = 69;
constexpr int16_t close_button = 1;
constexpr int16_t delay_label = 98;

void play_delete() {
    delete_selection(current_picture);
    record_command(id_delete);
}

}  // namespace

// Cancel keeps the document open: closing throws away every change made since it opened, and
// the program has nothing else to keep them.
bool confirm_close(picture*) { return stop_alert_centered(close_alert) == close_button; }

bool frisket_display_usable() {
    const picture* p = current_picture;
    constexpr uint8_t colour_overlay = 1;
    return p && p->frisket_list.next && !list_is_empty(&p->frisket_list) && p->frisket_display_mode != colour_overlay;
}

void screen_bounds(Rect* main, Rect* other, bool* has_other) {
    if (has_other) *has_other = false;
    GDHandle main_device = GetMainDevice();
    for (GDHandle d = GetDeviceList(); d; d = GetNextDevice(d)) {
        if (d == main_device) {
            if (main) *main = (*d)->gdRect;
        } else {
            if (other) *other = (*d)->gdRect;
            if (has_other) *has_other = true;
        }
    }
    if (main_device && main && GetDeviceList() == nullptr) *main = (*main_device)->gdRect;
}

bool delete_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, s, arg, "delete", id_delete, 10, delete_command, "delete\n", play_delete);
}

bool delay_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("delay", delay_command);
        register_setting(delay_setting, delay_command, 0);
        return true;
    case op_parse:
        return read_short_param(s, handler_cursor(arg), delay_setting);
    case op_print:
    case op_play: {
        uint16_t seconds = 0;
        if (session_get_bytes(s, &seconds, 2, 1)) return false;
        if (op == op_print) {
            write_int_text_line("delay", int16_t(seconds));
            return true;
        }
        // A negative count waits nothing.
        const int32_t ticks = int32_t(int16_t(seconds)) * 60;
        uint32_t done = 0;
        if (ticks > 0) Delay(ticks, &done);
        record_setting_short(delay_setting, seconds);
        return true;
    }
    case op_describe: {
        uint32_t address = session_get_address(s);
        if (!describe_param_int16(delay_label, address, 0)) return false;
        return session_get_bytes(s, nullptr, 2, 1) == 0;
    }
    default:
        return true;
    }
}
