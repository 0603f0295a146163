#pragma once
// The view tools of a document window: the magnifier (zoom about a click or into a dragged
// rectangle), the grabber (the picture follows the hand; a click centres it) and the view
// rotation (drag about the view's centre; shift snaps to quarter turns; a click resets).
struct picture;
#include <cstdint>

#include "base/fixed_math.h"
#include "platform/core/types.h"
#include "platform/events/events.h"

struct window_object;


struct grabber_state {
    bool drag = false;
    window_object* object = nullptr;
    Point start{};    // window-local
    Point current{};
    uint32_t start_tick = 0;
};

struct rotation_tool_state {
    Fixed press_angle = 0;   // of the pressed point about the scroll origin
    Fixed delta = 0;         // the live change, read by the rotation read-out
    Fixed cosine = 0x10000;  // of delta
    Fixed sine = 0;
    bool guide_shown = false;
};

struct view_tools_state {
    grabber_state grabber;
    rotation_tool_state rotation;
};
view_tools_state& view_tools();
void reset_view_tools();
// The view of `p` back to unrotated, redrawn; false when it was not rotated.
bool remove_view_rotation(picture* p);

// The event's point is local to the object's window; each tracks the mouse until release.
void magnifier_press(window_object* self, EventRecord* event);
void rotate_view_press(window_object* self, EventRecord* event);

// The grabber: started by a press, followed from the object's idle, ended by the release.
void grabber_start(window_object* self, EventRecord* event);
void grabber_track();
void grabber_end();
bool grabber_dragging();

// The view's rotation less the live change, in whole degrees 0..359 (0 without a document).
int16_t rotation_readout_degrees();

// An angle in 16.16 radians brought into 0 .. 2 pi; snapped to the nearest quarter turn.
Fixed normalise_angle(Fixed angle);
Fixed snap_to_quarter_turn(Fixed angle);
