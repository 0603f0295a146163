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
#include "palette/palette_table.h"
#include "palette/runtime/palette_refresh.h"
#include "shell/windows/floating_windows.h"
#include "shell/windows/window_objects.h"
#include "platform/draw/pens.h"
#include "platform/events/events.h"
#include "platform/draw/shapes.h"
#include "platform/draw/text.h"

namespace {

constexpr int16_t kLineHeight = 12;
constexpr int kObjectsPalette = 6;
constexpr int16_t kRingState = 11;
constexpr int16_t kStatusPane = 4, kMessagePane = 5;
int scroll_top = 0;

// In the palettes' small face, as their text objects are.
void draw_lines(const Rect& r, const std::vector<std::string>& lines) {
    EraseRect(&r);
    TextFont(3);
    TextSize(9);
    int16_t v = int16_t(r.top + kLineHeight);
    for (const std::string& line : lines) {
        if (v > r.bottom - 2) break;
        unsigned char p[256];
        p[0] = uint8_t(std::min<size_t>(line.size(), 255));
        std::memcpy(p + 1, line.data(), p[0]);
        MoveTo(int16_t(r.left + 3), v);
        DrawString(p);
        v = int16_t(v + kLineHeight);
    }
    TextFont(0);
    TextSize(12);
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
    refresh_ring_windows();  // a refused change shows the button as it was
}

std::vector<std::string> ring_status_lines() {
    if (!ring().ring_session_open) return {"No ring session"};
    const ring_status s = ring_session_status();
    return {std::string(s.hosting ? "Hosting" : "Joined") + " on port " + std::to_string(s.port),
            std::to_string(s.sites) + (s.sites == 1 ? " site" : " sites") + ", token at site " + std::to_string(s.holder),
            std::to_string(s.garbage) + " datagrams dropped"};
}

void ring_status_draw(palette_object* object, const Rect*) {
    if (object) draw_lines(object->rect, ring_status_lines());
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
    refresh_ring_windows();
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

void refresh_ring_windows() {
    const ring_status s = ring_session_status();
    const bool open = ring().ring_session_open != 0;
    set_two_state_button(1, open && s.holder == s.site, false);
    set_two_state_button(2, open && ring_typing().takes_typing, false);
    // (Read from the preferences only once something asks for them, not at start-up.)
    if (ring_settings_loaded()) set_two_state_button(3, ring_settings_now().everyone_draws != 0, false);
    refresh_quickdraw_rect(kStatusPane, false);
    refresh_quickdraw_rect(kMessagePane, false);
}

void refresh_ring_status() { refresh_quickdraw_rect(kStatusPane, false); }
void refresh_ring_messages() { refresh_quickdraw_rect(kMessagePane, false); }

void show_ring_windows() {
    palette_record* palette = palette_table_entry(kObjectsPalette);
    if (!palette || !palette->window) return;
    if (window_object* o = get_window_object(palette->window); o && !o->shown && o->methods.toggle) o->methods.toggle(o);
    if (palette->current_state != kRingState) set_palette_state(palette, kRingState, true);
    else select_app_window(palette->window);
    refresh_ring_windows();
}
