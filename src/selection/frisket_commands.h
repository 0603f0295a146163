#pragma once
// Frisket operations that the shell's keys call: the frisket tool's handles and dialogs, the
// recording of the frisket selection, and the draw and display modes kept in the picture.
#include <cstdint>

#include "platform/core/types.h"

struct picture;

void frisket_options_dialog();
// Erases or draws (exclusive-or) the handles of the selected friskets.
void draw_frisket_handles();
// Records the current picture's friskets in the mask or selected as one frisket_selection
// record over its mask bounds; with `flag` 1 the record carries create-undo.
void record_current_frisket_selection(int16_t flag);

// Mode 0 off, 1 restricted drawing, 2 restricted drawing with the inverted sense (others
// are ignored), for the current picture.
void set_frisket_draw_mode(int16_t mode);
// Mode 0 hidden, 1 colour overlay, 2 traced outlines (others are ignored).
void set_frisket_display_mode(int16_t mode);
