#include "script/palette_calls.h"

palette_calls_state& palette_calls() {
    static palette_calls_state s;
    return s;
}

void reset_palette_calls() { palette_calls() = palette_calls_state{}; }

void set_two_state_button(int16_t number, bool on, bool) {
    if (number >= 0 && number < two_state_button_count) palette_calls().two_state[number] = on;
}

bool two_state_button(int16_t number) {
    return number >= 0 && number < two_state_button_count && palette_calls().two_state[number];
}

void enable_push_button(int16_t number, bool) {
    if (number >= 0 && number < push_button_count) palette_calls().push_enabled[number] = true;
}

void disable_push_button(int16_t number, bool) {
    if (number >= 0 && number < push_button_count) palette_calls().push_enabled[number] = false;
}

bool push_button_enabled(int16_t number) {
    return number >= 0 && number < push_button_count && palette_calls().push_enabled[number];
}

void open_drawer(int16_t id) { palette_calls().drawers_opened.push_back(id); }

void refresh_popup_choice(int16_t n) {
    if (n >= 0 && n < 32) ++palette_calls().popup_refreshes[n];
}
