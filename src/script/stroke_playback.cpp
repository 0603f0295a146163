#include "script/stroke_playback.h"

#include "shell/services/stand_in_log.h"

namespace {
stroke_playback_state state;
}

stroke_playback_state& stroke_playback() { return state; }
void reset_stroke_playback() { state = stroke_playback_state{}; }

void clear_stroke_playback_marker() { note_stand_in("clear_stroke_playback_marker"); }
void play_stroke_at_marker(const EventRecord*) { note_stand_in("play_stroke_at_marker"); }
