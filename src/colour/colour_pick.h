#pragma once
// The colour pick: a press in a document takes the colour the user sees under the pointer
// (canvas and layers composited) into the colour being edited, and follows the drag pixel by
// pixel; the release records the colour once. The picture picked from may be a document
// behind the front one: it stays behind.
#include <cstdint>

#include "platform/events/events.h"

struct picture;

struct colour_pick_state {
    picture* source = nullptr;  // the picture picked from while the drag lasts
    uint8_t dragging = 0;       // the colour-pick drag flag
    uint8_t picked = 0;         // a pixel was taken since the press
    int32_t last_h = 0, last_v = 0;
};
colour_pick_state& colour_pick();
void reset_colour_pick();

// The press, with the event's point local to the picture's window; starts the drag.
void colour_pick_press(const EventRecord* event, picture* source);
// Each idle of the drag: the pixel under the mouse, when it is a new one.
void colour_pick_drag();
// The release (global point): the last pixel, then `color` or `background_color` recorded.
void colour_pick_release(const EventRecord* event);
bool colour_pick_dragging();
// Forgets a drag whose picture goes away.
void cancel_colour_pick(const picture* source);
