#include "network/ring_windows.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "network/ring_session.h"
#include "network/ring_session_data.h"
#include "network/ring_state.h"
#include "network/ring_typing.h"
#include "network/ring_wire.h"
#include "palette/model/palette_records.h"
#include "platform/draw/pens.h"
#include "platform/events/events.h"
#include "platform/draw/shapes.h"
#include "platform/draw/text.h"

namespace {

constexpr int16_t kLineHeight = 12;
int scroll_top = 0;

void draw_lines(const Rect& r, const std::vector<std::string>& lines) {
    EraseRect(&r);
    int16_t v = int16_t(r.top + kLineHeight - 2);
    for (const std::string& line : lines) {
        if (v > r.bottom) break;
        unsigned char p[256];
        p[0] = uint8_t(std::min<size_t>(line.size(), 255));
        std::memcpy(p + 1, line.data(), p[0]);
        MoveTo(int16_t(r.left + 3), v);
        DrawString(p);
        v = int16_t(v + kLineHeight);
    }
}

}  // namespace

void ring_toggle(int16_t number, uint8_t state) {
    switch (number) {
    case 1:
        state ? request_ring_token() : release_ring_token();
        break;
    case 2:
        ring_typing().takes_typing = (state && ring().ring_session_open) ? 1 : 0;
        break;
    case 3:
        if (!ring().ring_session_open || ring_data().hosting) ring_settings_now().everyone_draws = state ? 1 : 0;
        break;
    default:
        break;
    }
}

void ring_status_draw(palette_object* object, const Rect*) {
    if (!object) return;
    const ring_status s = ring_session_status();
    std::vector<std::string> lines;
    if (!ring().ring_session_open) {
        lines.push_back("No ring session");
    } else {
        lines.push_back(std::string(s.hosting ? "Hosting" : "Joined") + " on port " + std::to_string(s.port));
        lines.push_back(std::to_string(s.sites) + " sites, token at site " + std::to_string(s.holder));
        lines.push_back(std::to_string(s.garbage) + " datagrams dropped");
    }
    draw_lines(object->rect, lines);
}

void ring_messages_draw(palette_object* object, const Rect*) {
    if (!object) return;
    std::vector<std::string> lines = ring_message_lines();
    const int first = std::clamp(scroll_top, 0, std::max(0, int(lines.size()) - 1));
    lines.erase(lines.begin(), lines.begin() + std::min<size_t>(size_t(first), lines.size()));
    lines.push_back("> " + ring_typed_line());
    draw_lines(object->rect, lines);
}

bool ring_pane_click(palette_object*, EventRecord*) {
    ring_typing().takes_typing = ring().ring_session_open ? 1 : 0;
    return true;
}

bool ring_scroll_click(palette_object* object, EventRecord* event) {
    if (!object || !event) return false;
    const int middle = (object->rect.top + object->rect.bottom) / 2;
    const int lines = int(ring_message_lines().size());
    scroll_top = std::clamp(scroll_top + (event->where.v < middle ? -1 : 1), 0, std::max(0, lines - 1));
    return true;
}

int ring_messages_scroll() { return scroll_top; }
