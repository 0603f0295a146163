// Ring > Ring Session (host or join with the session's passphrase) and Ring > Ring Settings.
#include <cstring>
#include <string>

#include "network/ring_session.h"
#include "network/ring_session_data.h"
#include "network/ring_state.h"
#include "platform/controls/controls.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/strings.h"
#include "ui/display_flags.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"

namespace {

constexpr int16_t settings_dialog_id = 151;
// Item numbers within the dialog's item list; they must agree with the dialog resource.
enum : int16_t { item_name = 4, item_port = 6, item_everyone = 7, item_float = 8 };
constexpr int16_t session_dialog_id = 152;
enum : int16_t {
    item_done = 1, item_host = 2, item_join = 3, item_address = 5, item_join_port = 7, item_leave = 8, item_sites = 9,
    item_passphrase = 11,
};

// An item without a handle is passed over.
void set_check(DialogPtr d, int16_t item, bool on) {
    if (Handle h = dialog_item_handle(d, item)) SetCtlValue(reinterpret_cast<ControlHandle>(h), on ? 1 : 0);
}

// Builds a Pascal string, a length byte and then the characters, so anything past 255 bytes is
// cut.
void set_text(DialogPtr d, int16_t item, const std::string& s) {
    unsigned char p[256];
    p[0] = uint8_t(std::min<size_t>(s.size(), 255));
    std::memcpy(p + 1, s.data(), p[0]);
    set_item_text(d, item, p);
}

std::string get_text(DialogPtr d, int16_t item) {
    Str255 t;
    get_item_text(d, item, t);
    return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
}

// A port typed in a field: digits only, 1024 to 65535.
bool read_port(const std::string& text, uint16_t* port) {
    // Five digits at most keep the value under 100000, so the sum below cannot overflow.
    if (text.empty() || text.size() > 5) return false;
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint32_t(c - '0');
    }
    // 70000 passes the digit test and is stopped here; 01024 is accepted as 1024.
    if (v < 1024 || v > 65535) return false;
    *port = uint16_t(v);
    return true;
}

// A hit of 0 means ModalDialog reported no item, and both dialogs close on it. The flag is up only
// during the call, so notices shown between hits run with it down.
int16_t modal_hit() {
    int16_t hit = 0;
    display_flags().modal_dialog_up = 1;
    ModalDialog(nullptr, &hit);
    display_flags().modal_dialog_up = 0;
    return hit;
}

// Shows the session's state, or its sites as in "Ann, Bo (token)", where the mark goes to the site
// holding the token.
void show_sites(DialogPtr d) {
    const ring_session_data& data = ring_data();
    std::string text;
    if (!ring().ring_session_open) {
        text = ring().ring_session_state == ring_state_joining ? "Joining..." : "No session.";
    } else {
        for (const ring_site_entry& s : data.sites) {
            if (!text.empty()) text += ", ";
            text += s.name + (s.site == data.holder ? " (token)" : "");
        }
        // Keeps the list short enough for the length byte of the Pascal string below.
        if (text.size() > 200) text.resize(200);
    }
    Str255 p;
    p[0] = uint8_t(text.size());
    std::memcpy(p + 1, text.data(), text.size());
    // The same line is set both as the ^0 parameter and as the text of the item itself.
    ParamText(p, nullptr, nullptr, nullptr);
    set_text(d, item_sites, text);
}

}  // namespace

// Edits a copy of the settings, so closing by Cancel leaves the current ones untouched.
void ring_settings_dialog() {
    ring_settings s = ring_settings_now();
    DialogPtr d = get_new_dialog_centered(settings_dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return;
    set_item_text(d, item_name, s.site_name);
    set_text(d, item_port, std::to_string(s.port));
    set_check(d, item_everyone, s.everyone_draws);
    set_check(d, item_float, s.float_effects);
    ShowWindow(d);
    outline_default_button(d);
    for (;;) {
        const int16_t hit = modal_hit();
        if (hit == cancel || hit == 0) break;
        // The flip changes the copy, and its new value sets the check box.
        if (hit == item_everyone) set_check(d, item_everyone, s.everyone_draws ^= 1);
        if (hit == item_float) set_check(d, item_float, s.float_effects ^= 1);
        if (hit != ok) continue;
        uint16_t port = 0;
        if (!read_port(get_text(d, item_port), &port)) {
            // The dialog stays open with what was typed, and no setting has been taken over yet.
            ring_notice(ring_text_bad_port);
            continue;
        }
        std::string name = get_text(d, item_name);
        // Control characters become spaces. The cast matters where char is signed: without it,
        // bytes from 0x80 up would count as negative and be blanked too.
        for (char& c : name)
            if (uint8_t(c) < 0x20) c = ' ';
        // Cut before the length byte is set, so at most 32 bytes go into site_name. Only an empty
        // name gets the default; one made of spaces is kept.
        if (name.size() > 31) name.resize(31);
        if (name.empty()) name = "Site";
        s.port = port;
        s.site_name[0] = uint8_t(name.size());
        std::memcpy(s.site_name + 1, name.data(), name.size());
        // Name, port and both switches take effect together, and only then are they stored.
        ring_settings_now() = s;
        store_ring_settings();
        break;
    }
    DisposeDialog(d);
}

// Hosting uses the port from the settings, while joining uses the one typed here. The dialog
// closes on Done, on no hit, or when hosting or joining succeeds; after a failure or after leaving
// it stays up.
void ring_session_dialog() {
    const ring_settings& s = ring_settings_now();
    DialogPtr d = get_new_dialog_centered(session_dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return;
    // The loopback address, which reaches a session hosted on the same machine.
    set_text(d, item_address, "127.0.0.1");
    set_text(d, item_join_port, std::to_string(s.port));
    show_sites(d);
    ShowWindow(d);
    outline_default_button(d);
    for (;;) {
        const int16_t hit = modal_hit();
        if (hit == item_done || hit == 0) break;
        if (hit == item_host) {
            if (ring_host_session(s.port, get_text(d, item_passphrase))) break;
        } else if (hit == item_join) {
            uint16_t port = 0;
            if (!read_port(get_text(d, item_join_port), &port)) {
                ring_notice(ring_text_bad_port);
            } else if (ring_join_session(get_text(d, item_address).c_str(), port, get_text(d, item_passphrase))) {
                break;
            }
        } else if (hit == item_leave) {
            stop_ring_session();
        }
        // Hosting, joining or leaving may have changed the session, so the line is rebuilt after
        // each hit that keeps the dialog open.
        show_sites(d);
    }
    DisposeDialog(d);
}
