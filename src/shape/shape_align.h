#pragma once
// Lining up the selected items (shapes, groups, image floaters) on the box round them all:
// left edges, centres or right edges, and top edges, centres or bottom edges, or neither.
#include <cstdint>

struct align_choices {
    int16_t h_just = 0, v_just = 3;  // 0 left/top, 1 centres, 2 right/bottom, 3 leave
};
align_choices& align_state();

// Menu 173 item 2: the dialog, then the move, recorded.
void align_command();
// Dialog 308: horizontal 3-6, vertical 7-10, the preview 11 (picture 133 + 4h + v).
bool align_dialog(int16_t* h_out, int16_t* v_out);
// The picture the preview of the open (or last) dialog shows.
int16_t align_preview_picture();
// One undo step (172); each item moved as a whole.
void align_selection(int16_t h_just, int16_t v_just);
// Played align: the move, recorded again.
void play_align(int16_t h_just, int16_t v_just);
