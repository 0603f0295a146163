#pragma once
// The event loop: waits for the next event, hands it to the window object it concerns or to
// the menu and key dispatchers, and does the idle work when nothing happens (script playback
// steps, one window's idle method, the cursor, a deferred tile error, background tile
// write-back after 150 ticks without a real event, the text tool's timed step).
#include <cstdint>

struct picture;

#include "platform/draw/draw_types.h"
#include "platform/events/events.h"
#include "platform/windows/windows.h"

struct window_object;

constexpr uint32_t idle_sleep_ticks = 30;
constexpr uint32_t ring_sleep_ticks = 3;
constexpr uint32_t background_work_delay = 150;

struct event_loop_globals {
    uint32_t event_sleep = 0;
    uint32_t wait_start = 0;
    uint32_t wait_sleep = 0;
    uint8_t real_event_seen = 0;
    uint32_t last_real_event_time = 0;
    uint8_t background_work_allowed = 0;
    uint32_t last_mouse_down_time = 0;
    uint32_t last_mouse_up_time = 0;
    Point last_mouse_position{0, 0};
    WindowPtr window_under_mouse = nullptr;
    RgnHandle mouse_region = nullptr;       // made by start-up
    RgnHandle accumulated_region = nullptr;
    RgnHandle screen_region = nullptr;      // the whole screen, for points off the desktop
    uint8_t app_in_front = 1;
    uint8_t quitting = 0;
    uint8_t tablet_end_flag = 0;  // 1 while the pen end is in use, 0 the eraser end
    Ptr tool_choice_a = nullptr;  // the pen end's tool choice (198 bytes, made when needed)
    Ptr tool_choice_b = nullptr;  // the eraser end's
    bool quit_message = false;   // the program's quit message arrived: the loop ends
    uint32_t passes = 0;
    uint32_t write_back_calls = 0;  // idle tails that asked the tile manager for a write-back
    bool exit_at_first_idle = false;  // TESSARO_EXIT_AT_FIRST_IDLE: end at the first null event
    uint8_t input_queued = 0;         // TESSARO_INPUT was queued at the first null event
};

event_loop_globals& event_loop_state();
void reset_event_loop();

// Runs passes until the quit message arrives.
void event_loop();
// One pass: one wait and what the event (or its absence) calls for.
void event_loop_pass();
// The program's quit message: the loop ends after the current pass.
void post_quit_message();

bool is_document_window(WindowPtr window);
bool is_floating_window(WindowPtr window);
WindowPtr front_document_window();
WindowPtr last_floating_above_documents();

void handle_mouse_down(EventRecord* event, bool focus);
// A mouse-moved message with both pen bits: the tool of the pen end now in use.
void switch_pen_end();
// The picture marks a frisket selection: its mask is rendered and unchanged, and it has
// friskets (the frisket tool) or a selected frisket (any other tool).
bool picture_shows_selection(picture* p);
// Frees the two pens ends' tool choices (quit).
void dispose_tool_choices();
void drain_mouse_events();
void compute_mouse_region(Point global);
int16_t idle_cursor_and_readouts(EventRecord* event);

void suspend_application();
void resume_application(bool check_clipboard);
void hilite_floating_windows(bool flag);
