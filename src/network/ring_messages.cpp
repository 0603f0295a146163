/*
 * Holds the conversation between the sites: a log of finished lines and the line being typed here,
 * both kept in ring_data(). A line ended here goes to the peers while a session is open and into
 * the log in either case. A peer's line is parsed, relayed by the host to the other sites, then
 * logged with control characters blanked. Additions to the log redraw the messages window.
 */
#include <cstring>

#include "network/ring_session.h"
#include "network/ring_session_data.h"
#include "network/ring_state.h"
#include "network/ring_typing.h"
#include "network/ring_windows.h"
#include "network/ring_wire.h"
#include "platform/text/strings.h"
#include "platform/time/ticks.h"

namespace {

ring_typing_state typing;
constexpr size_t kLinesKept = 100;
constexpr uint32_t kStatusTicks = 60;

void add_line(const std::string& line) {
    auto& lines = ring_data().lines;
    lines.push_back(line);
    while (lines.size() > kLinesKept) lines.pop_front();
    refresh_ring_messages();
}

std::string name_of_site(uint16_t site) {
    for (const ring_site_entry& s : ring_data().sites)
        if (s.site == site) return s.name;
    return "Site " + std::to_string(site);
}

// Shown as text: control characters become blanks.
std::string shown(const unsigned char* p) {
    std::string s(reinterpret_cast<const char*>(p + 1), p[0]);
    // Bytes are compared unsigned, since a signed char of 0x80 or more would fall below 0x20 and
    // be blanked.
    for (char& c : s)
        if (uint8_t(c) < 0x20 || c == 0x7F) c = ' ';
    return s;
}

}  // namespace

void ring_note_line(int16_t index, const std::string& detail) {
    Str255 text;
    GetIndString(text, ring_strings, index);
    add_line(std::string(reinterpret_cast<const char*>(text + 1), text[0]) + " " + detail);
}

ring_typing_state& ring_typing() { return typing; }
void reset_ring_typing() { typing = ring_typing_state{}; }

void ring_type_char(uint8_t ch, uint8_t second) {
    std::string& line = ring_data().typing;
    if (ch < 0x20 || ch == 0x7F) return;
    // A two-byte character goes in whole or not at all, so the limit cannot cut one in half.
    const size_t room = second ? 2 : 1;
    if (line.size() + room > ring_message_max) return;
    line.push_back(char(ch));
    if (second) line.push_back(char(second));
    refresh_ring_messages();
}

void ring_delete_char() {
    std::string& line = ring_data().typing;
    if (line.empty()) return;
    line.pop_back();
    refresh_ring_messages();
}

void ring_end_line() {
    ring_session_data& d = ring_data();
    if (d.typing.empty()) return;
    unsigned char text[256];
    // The length has to fit one byte, so this relies on ring_message_max being at most 255.
    text[0] = uint8_t(d.typing.size());
    std::memcpy(text + 1, d.typing.data(), d.typing.size());
    if (ring().ring_session_open) {
        ring_writer w;
        w.pstring(text);
        ring_send_all(ring_message, w.bytes);
    }
    // Sending reaches peers alone, so this site logs its own line itself.
    add_line(name_of_site(d.site) + ": " + d.typing);
    d.typing.clear();
}

std::vector<std::string> ring_message_lines() {
    const auto& lines = ring_data().lines;
    return std::vector<std::string>(lines.begin(), lines.end());
}

std::string ring_typed_line() { return ring_data().typing; }

void ring_message_packet(const ring_delivery& p) {
    unsigned char text[256];
    if (!parse_message(p.payload.data(), p.payload.size(), text)) return ring_end_peer(p.site, ring_text_torn_record);
    if (ring_data().hosting) ring_send_all(ring_message, p.payload, p.site);
    add_line(name_of_site(p.site) + ": " + shown(text));
}

void reset_ring_messages() { typing = ring_typing_state{}; }

bool ring_windows_open() { return ring().ring_session_open != 0; }

void ring_windows_idle() {
    ring_session_data& d = ring_data();
    const uint32_t now = TickCount();
    // Unsigned subtraction holds across the counter's wrap: from 0xFFFFFFF0 to 0x2C is 60 ticks,
    // so a refresh is due.
    if (now - d.status_tick < kStatusTicks) return;
    d.status_tick = now;
    ++d.status_refreshes;
    refresh_ring_status();
}
