#pragma once
// A script or the recorded brush stroke laid on every frame of the current movie in turn,
// each frame stored before the next; the paper grain moves between frames as the grain
// options say.
#include <cstdint>

// The windows of recorded points each frame replays: frame f takes [first, end).
struct stroke_window {
    int32_t first, end;
};
// `share` is 16.16 (a quarter overlaps consecutive frames by about a seventh of an advance).
stroke_window stroke_window_of(int32_t frame, int32_t frames, int32_t points, int32_t share);

// Menu 184 item 9: the script chosen in the script library; false when cancelled or stopped.
bool apply_script_to_frames(uint16_t script);
// Menu 184 item 10: the recorded stroke spread over the frames.
bool apply_stroke_to_frames(int32_t share);
