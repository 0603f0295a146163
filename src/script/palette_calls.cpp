/*
 * Keeps one shared state for the script controls' palette calls and passes the calls on once the
 * palette list has entries. The setters write the state first and then call the palette side, so
 * the getters answer from this state alone, with or without palettes. The list pane functions keep
 * nothing and act only on built palettes.
 */
#include "script/palette_calls.h"

#include "palette/palette_table.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/row_list_hosts.h"

#include <algorithm>

namespace {

// The palettes draw the calls once they are built; tests without them read the state alone.
bool palettes_built() { return !palette_list().empty(); }

}  // namespace

palette_calls_state& palette_calls() {
    static palette_calls_state s;
    return s;
}

void reset_palette_calls() { palette_calls() = palette_calls_state{}; }

// A number outside the table leaves the state unchanged but still goes on to the palettes, so the
// range check guards the array alone. The push button setters and the pop-up refresh work the same
// way.
void set_script_button(int16_t number, bool on, bool now) {
    if (number >= 0 && number < two_state_button_count) palette_calls().two_state[number] = on;
    if (palettes_built()) set_two_state_button(number, on, now);
}

bool two_state_button(int16_t number) {
    return number >= 0 && number < two_state_button_count && palette_calls().two_state[number];
}

void enable_script_push_button(int16_t number, bool now) {
    if (number >= 0 && number < push_button_count) palette_calls().push_enabled[number] = true;
    if (palettes_built()) enable_push_button(number, now);
}

void disable_script_push_button(int16_t number, bool now) {
    if (number >= 0 && number < push_button_count) palette_calls().push_enabled[number] = false;
    if (palettes_built()) disable_push_button(number, now);
}

bool push_button_enabled(int16_t number) {
    return number >= 0 && number < push_button_count && palette_calls().push_enabled[number];
}

void open_script_drawer(int16_t id) {
    // The call is kept before the drawer is looked up, so an id that no palette holds is in the
    // list too.
    palette_calls().drawers_opened.push_back(id);
    // Only a drawer a palette holds: without the palettes the call is kept alone.
    palette_record* palette = nullptr;
    palette_state* state = nullptr;
    if (palettes_built() && find_drawer(id, &palette, &state)) open_drawer(id);
}

void refresh_script_popup(int16_t n) {
    if (n >= 0 && n < 32) ++palette_calls().popup_refreshes[n];
    if (palettes_built()) refresh_popup_choice(n);
}

// Without palettes this returns false and leaves port and rect untouched.
bool script_list_pane_rect(GrafPort** port, Rect* rect) {
    return palettes_built() && showing_list_rect(script_list_pane, port, rect);
}

void show_script_list_scroll_bar(int32_t max, int32_t value, bool dimmed) {
    // The control holds 16 bits: past 32,767 the thumb stays at the bar's end.
    auto fit = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, 0, 32767)); };
    if (palettes_built()) show_palette_scroll_bar(script_list_pane, fit(max), fit(value), dimmed);
}
