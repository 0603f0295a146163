#pragma once
// Playing and stepping the current frame stack from the keys. Frame-stack files are not
// written yet, so there is never a current frame stack to move: the steps only note their
// calls. (The step to the next frame is the script engine's frame_stack_next_frame.)
#include <cstdint>

struct frame_stack_player_state {
    uint8_t playing = 0;  // set while play_frame_stack runs
};
frame_stack_player_state& frame_stack_player();
void reset_frame_stack_player();

// Plays the current frame stack until stopped from the keyboard or the mouse.
void play_frame_stack();
void frame_stack_first_frame();
void frame_stack_last_frame();
void frame_stack_previous_frame();
