#pragma once
// The frame stack palette: the current frame's number, the frame count and a strip of 2 to 5
// frames of the current movie (dialogs 164 to 167 by the number of frames shown).
#include <cstdint>

#include "platform/dialogs/dialogs.h"

void show_frame_stack_palette();
void close_frame_stack_palette();
void draw_frame_stack_numbers();
void draw_current_frame_number();
// The palette's dialog (null while none is open), for the playback's stop button and tests.
DialogPtr frame_stack_palette_dialog();
