#pragma once
// The interface calls the script controls make on the palettes: two-state buttons, push
// buttons, drawers and pop-ups by number. The palettes keep what is drawn; this module keeps
// the state the calls set, so the palette side draws from it and tests read it.
#include <cstdint>
#include <vector>

struct EventRecord;

constexpr int two_state_button_count = 37;  // 0..36; 23 to 27 are the session controls
constexpr int push_button_count = 53;       // 0..52

struct palette_calls_state {
    bool two_state[two_state_button_count] = {};
    bool push_enabled[push_button_count] = {};
    std::vector<int16_t> drawers_opened;  // every open_drawer call, in order
    int popup_refreshes[32] = {};         // refresh_popup_choice calls by pop-up number
    // The sessions palette's own mouse-down method, bound by the palette side.
    bool (*sessions_mouse_down)(const EventRecord* event) = nullptr;
};
palette_calls_state& palette_calls();
void reset_palette_calls();

void set_two_state_button(int16_t number, bool on, bool now);
bool two_state_button(int16_t number);
void enable_push_button(int16_t number, bool now);
void disable_push_button(int16_t number, bool now);
bool push_button_enabled(int16_t number);
void open_drawer(int16_t id);
void refresh_popup_choice(int16_t n);
