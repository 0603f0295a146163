#pragma once
// The interface calls the script controls make on the palettes: two-state buttons, push
// buttons, drawers and pop-ups by number. Each call goes on to the palettes once they are
// built; this module also keeps the state the calls set, which tests read.
#include <cstdint>
#include <vector>

struct EventRecord;
struct GrafPort;
struct Rect;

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

void set_script_button(int16_t number, bool on, bool now);
bool two_state_button(int16_t number);
void enable_script_push_button(int16_t number, bool now);
void disable_script_push_button(int16_t number, bool now);
bool push_button_enabled(int16_t number);
void open_script_drawer(int16_t id);
void refresh_script_popup(int16_t n);

// The script list's pane: quickdraw rect 3 of the scripts palette, with scroll bar 3.
constexpr int16_t script_list_pane = 3;
// The pane's port and rectangle while its palette shows it; false otherwise.
bool script_list_pane_rect(GrafPort** port, Rect* rect);
void show_script_list_scroll_bar(int32_t max, int32_t value, bool dimmed);
