#pragma once
// The tape-recorder controls of the stored-sessions drawer: stop (button 23), play (24),
// record (25), pause (26) and step (27), the record item of the Script menu, the list of stored
// sessions with their pictures, and what the event loop does with a playback between records.
#include <cstdint>
#include <vector>

#include "platform/core/types.h"

struct EventRecord;

// One entry of the sessions drawer: the stored session's name and its framed 30 x 30 picture
// (a quick pic, null when it could not be made).
struct session_list_item {
    Str255 name = {0};
    Handle icon = nullptr;
};

struct playback_controls_state {
    Str255 chosen_name = {0};  // the session picked in the drawer's list
    std::vector<session_list_item> items;
};
playback_controls_state& playback_controls();
void reset_playback_controls_state();  // frees the list items

constexpr int16_t stop_button_number = 23;
constexpr int16_t play_button_number = 24;
constexpr int16_t record_button_number = 25;
constexpr int16_t pause_button_number = 26;
constexpr int16_t step_button_number = 27;
constexpr int16_t sessions_drawer = 12;

// The five button actions (pressed: the button went on).
void stop_button(bool pressed);
void play_button(bool pressed);
void record_button(bool pressed);
void pause_button(bool pressed);
void step_button(bool pressed);
// Script menu item 1: starts the user's recording, or ends and stores it.
void toggle_script_recording();
bool script_recording();

bool play_chosen_session();
void pause_after_step();
void clear_step_and_pause();
void reset_playback_controls();
void choose_session(int index);
// A mouse-down while a script plays: only a click in the sessions drawer reaches its palette.
bool playback_mouse_down(const EventRecord* event);
void open_script_file_command();
void refresh_sessions_popup();
// Rebuilds the drawer's list from the library; the number of items.
int sessions_list_items();
// A stored thumbnail with 32-bit pixels (16-bit 5-5-5 ones widened); null when memory runs
// out, the old handle freed then.
Handle thumbnail_to_32bit(Handle thumbnail);
