#pragma once
// The frame stack palette: the current frame's number, the frame count and a strip of 2 to 5
// frames of the current movie (dialogs 164 to 167 by the number of frames shown).
#include <cstdint>

#include "platform/dialogs/dialogs.h"
#include "platform/events/events.h"

void show_frame_stack_palette();
// Closes the palette, remembering where it stood.
void close_frame_stack_palette();
// Where the palette stands (its content's top-left, global), or where it opens next.
Point frame_stack_palette_place();
void draw_frame_stack_numbers();
void draw_current_frame_number();
// The palette's dialog (null while none is open), for the playback's stop button and tests.
DialogPtr frame_stack_palette_dialog();
// A click on an item: the tape buttons (first, previous and next repeating while held, stop,
// play, last) and the thumbnails, which move the current slot to the frame they show.
void frame_palette_click(int16_t item);
// A mouse-down in the palette's content inside the stop button.
bool frame_stack_stop_hit(const EventRecord& event);
// During playback: a mouse-down on the stop button, tracked; true when let go inside, with
// `stay` set when option was held (the movie stays on the frame shown).
bool frame_stack_stop_pressed(const EventRecord& event, bool* stay);
// The stop and play buttons drawn again (play shows whether a playback runs).
void redraw_frame_stack_buttons();
