/*
 * Holds one playback state for the whole program and turns each play or step call into a note in
 * the log. The playing flag only decides which of two notes play_frame_stack leaves.
 */
#include "document/frame_stack_player.h"

#include "shell/services/stand_in_log.h"

namespace {
frame_stack_player_state state;
}

frame_stack_player_state& frame_stack_player() { return state; }
void reset_frame_stack_player() { state = frame_stack_player_state{}; }

void play_frame_stack() { note_stand_in(state.playing ? "play_frame_stack playing" : "play_frame_stack"); }
void frame_stack_first_frame() { note_stand_in("frame_stack_first_frame"); }
void frame_stack_last_frame() { note_stand_in("frame_stack_last_frame"); }
void frame_stack_previous_frame() { note_stand_in("frame_stack_previous_frame"); }
