#pragma once
// The brush's stroke playback option: while it is on, enter or return plays the recorded
// stroke at the placed marker. Stroke playback itself is not built yet: playing notes the
// call, and no marker is drawn.
#include <cstdint>

struct EventRecord;

struct stroke_playback_state {
    uint8_t option = 0;         // the brush plays strokes at a marker
    uint8_t marker_placed = 0;
};
stroke_playback_state& stroke_playback();
void reset_stroke_playback();

void clear_stroke_playback_marker();
void play_stroke_at_marker(const EventRecord* event);
