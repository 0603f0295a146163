/*
 * Plays the current movie's frames in a loop through its owner picture, then goes to either the
 * last frame shown or the one it started from. After each frame drawn, play_frame_stack learns
 * from queued_stop whether a waiting event asks it to end, and how. The current frame must be
 * stored before the loop starts, because every frame is read into the same picture. The shared
 * state carries the playing flag, the count of frames drawn and an optional limit set beforehand.
 */
#include "document/movie/frame_stack_player.h"

#include "document/movie/frame_stack.h"
#include "document/movie/frame_stack_palette.h"
#include "picture/display/draw_picture.h"
#include "picture/tiles/picture.h"
#include "platform/core/rects.h"
#include "platform/events/events.h"
#include "platform/qt/qt_host.h"
#include "platform/windows/windows.h"
#include "ui/menu_requests.h"

namespace {

frame_stack_player_state state;

enum class stop_kind { none, back, stay };


// Command-period or Command-comma among the queued events; those found empty the queued
// mouse and key events.
stop_kind queued_stop() {
    PumpPlatformEvents();
    stop_kind found = stop_kind::none;
    bool first_mouse_down = true, stop_button = false;
    WalkEventQueue([&](const EventRecord& e) {
        // Only the oldest mouse-down is tested, since that is the one GetNextEvent(mDownMask)
        // takes below.
        if (e.what == mouseDown && first_mouse_down) {
            first_mouse_down = false;
            stop_button = frame_stack_stop_hit(e);
            if (stop_button) return false;
        }
        if (e.what != keyDown || !(e.modifiers & cmdKey)) return true;
        char c = char(e.message & charCodeMask);
        if (c == '.') found = stop_kind::back;
        else if (c == ',') found = stop_kind::stay;
        return found == stop_kind::none;
    });
    if (found != stop_kind::none) {
        EventRecord e;
        while (GetNextEvent(mDownMask | mUpMask | keyDownMask, &e)) {
        }
    } else if (stop_button) {
        // The press on the stop button is taken from the queue and tracked.
        EventRecord e;
        bool stay = false;
        if (GetNextEvent(mDownMask, &e) && frame_stack_stop_pressed(e, &stay))
            found = stay ? stop_kind::stay : stop_kind::back;
    }
    return found;
}

}  // namespace

frame_stack_player_state& frame_stack_player() { return state; }
void reset_frame_stack_player() { state = frame_stack_player_state{}; }

void play_frame_stack() {
    frame_stack* s = frame_stacks().current;
    if (!s || !frame_stack_is_current() || !frame_stack_store_frame(s)) return;
    state.frames_shown = 0;
    const int32_t count = int32_t(s->header.frame_count);
    // No frames: nothing to show, and nothing would ever end the loop.
    if (count <= 0) return;
    const int32_t remembered = s->current;
    display_state& d = display();
    const bool tracing = d.tracing_view_on;
    d.tracing_view_on = false;
    int32_t shown = remembered;
    stop_kind stop = stop_kind::none;
    state.playing = 1;
    redraw_frame_stack_buttons();
    for (int32_t f = 0; stop == stop_kind::none; f = (f + 1) % count) {
        s->current = int16_t(f);
        if (!frame_stack_read_frame(s, f, s->owner)) {
            if (f == 0) break;  // not even the first frame reads
            // A later frame that cannot be read restarts the loop: the step turns -1 into frame 0.
            f = -1;
            continue;
        }
        shown = f;
        draw_current_frame_number();
        draw_picture(s->owner, nullptr, nullptr);
        ++state.frames_shown;
        // Minimised, or another program made active: stop and go back, as Command-period does.
        stop = host::main_window_minimised() || !host::application_active() ? stop_kind::back : queued_stop();
        // With max_frames 5 and a movie of 3 frames, 0, 1, 2, 0, 1 are drawn and the movie stays
        // on frame 1.
        if (stop == stop_kind::none && state.max_frames && state.frames_shown >= state.max_frames)
            stop = stop_kind::stay;
    }
    state.playing = 0;
    redraw_frame_stack_buttons();
    if (tracing) d.tracing_view_on = true;
    s->current = int16_t(remembered);
    // The picture now holds a frame read from the file, not edits, so it must not count as
    // modified when the stack moves.
    s->owner->modified = 0;
    frame_stack_go_to(s, stop == stop_kind::stay ? shown : remembered, false);
    adjust_menus();
}
