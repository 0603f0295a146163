#pragma once
// Playing the current frame stack in its document window until stopped: Command-period (back
// to the frame that was current), Command-comma (stays on the frame shown), the palette's stop
// button (option held: stays), or the program losing the front.
#include <cstdint>

struct frame_stack_player_state {
    uint8_t playing = 0;       // set while play_frame_stack runs
    int32_t frames_shown = 0;  // frames drawn by the last playback
    int32_t max_frames = 0;    // tests: stop after this many frames (0: no limit)
};
frame_stack_player_state& frame_stack_player();
void reset_frame_stack_player();

void play_frame_stack();
