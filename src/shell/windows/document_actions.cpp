#include "shell/windows/document_actions.h"

#include <algorithm>

#include "network/ring_session.h"
#include "picture/tiles/picture.h"
#include "platform/events/events.h"
#include "platform/windows/windows.h"
#include "platform/draw/devices.h"
#include "platform/time/ticks.h"
#include "script/bare_command.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/alerts.h"
#include "shell/startup/window_procs.h"
#include "ui/current_document.h"
#include "shell/windows/delete_selection.h"

namespace {

constexpr int16_t close_alert = 69;
constexpr int16_t close_button = 1;
constexpr int16_t delay_label = 98;

// A played delay waits as the event loop would: windows are drawn again and the ring is
// served, so a long delay from a script or a peer never freezes the program. A key or a click
// ends it early. Command-period, a press in the menu bar and what the delay has no business
// with (a switch to the background, say) end it too, and go back to the queue for the event
// loop; key and button releases are let go.
void wait_in_event_loop(uint32_t ticks) {
    constexpr uint32_t longest_nap = 6;  // the ring wants a turn at least this often
    constexpr uint16_t taken = everyEvent & ~activMask;  // activations wait for the loop
    const uint32_t end = TickCount() + ticks;
    for (uint32_t now = TickCount(); now < end; now = TickCount()) {
        poll_ring_network();
        EventRecord e{};
        if (!WaitNextEvent(taken, &e, std::min(end - now, longest_nap), nullptr)) continue;
        switch (e.what) {
        case updateEvt:
            // Never left pending, or it would come straight back.
            if (WindowPtr w = EventWindow(e); w && !update_window_object(w)) {
                BeginUpdate(w);
                EndUpdate(w);
            }
            continue;
        case keyUp:
        case mouseUp:
            continue;
        case keyDown:
        case autoKey:
            if ((e.modifiers & cmdKey) && (e.message & charCodeMask) == '.') events::post(e);
            return;
        case mouseDown: {
            WindowPtr w = nullptr;
            if (FindWindow(e.where, &w) == inMenuBar) {
                events::post(e);
                return;
            }
            // The click is over once its button comes up; its mouse-up goes with it.
            while (WaitMouseUp()) {
            }
            return;
        }
        default:
            events::post(e);
            return;
        }
    }
}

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
        if (ticks > 0) wait_in_event_loop(uint32_t(ticks));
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
