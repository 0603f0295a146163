/*
 * Follows one colour pick from press to release through a single shared state. Press, drag and
 * release each hand a window point to pick_at, which maps it to a picture pixel and stores its
 * composited colour as the edited one. Drag and release do nothing unless a press came first.
 */
#include "colour/colour_pick.h"

#include "colour/colour_editing.h"
#include "floater/composite_row.h"
#include "picture/tiles/picture.h"
#include "platform/draw/ports.h"
#include "platform/windows/windows.h"
#include "script/color_command.h"
#include "picture/display/view_geometry.h"

namespace {

colour_pick_state state;

// Takes the pixel under a window point of the source, once per pixel; outside the picture
// there is nothing to take.
void pick_at(Point window_point) {
    picture* p = state.source;
    if (!p) return;
    Point image{};
    window_to_image_pt(p, window_point, &image);
    if (image.h < 0 || image.v < 0 || image.h >= p->width || image.v >= p->height) return;
    // The flag matters because the last position starts at (0, 0): without it a first pick of that
    // pixel would pass for a repeat.
    if (state.picked && image.h == state.last_h && image.v == state.last_v) return;
    state.picked = 1;
    state.last_h = image.h;
    state.last_v = image.v;
    set_edited_colour(composite_pixel_at(p, image.h, image.v) & 0xFFFFFF);
}

}  // namespace

colour_pick_state& colour_pick() { return state; }
void reset_colour_pick() { state = colour_pick_state{}; }

void colour_pick_press(const EventRecord* event, picture* source) {
    state = colour_pick_state{};
    if (!event || !source || !source->port) return;
    state.source = source;
    state.dragging = 1;
    pick_at(event->where);
}

void colour_pick_drag() {
    if (!state.dragging || !state.source) return;
    GrafPtr saved;
    GetPort(&saved);
    // GetMouse answers in the current port's coordinates, so the source's port is set for the call
    // and the caller's put back.
    SetPort(state.source->port);
    Point now;
    GetMouse(&now);
    pick_at(now);
    SetPort(saved);
}

void colour_pick_release(const EventRecord* event) {
    if (!state.dragging) return;
    if (event && state.source) {
        GrafPtr saved;
        GetPort(&saved);
        SetPort(state.source->port);
        Point local = event->where;
        GlobalToLocal(&local);
        pick_at(local);
        SetPort(saved);
    }
    // A drag that never touched the picture changed no colour, so nothing is recorded.
    if (state.picked)
        record_color(nullptr, colour_editing().which == edited_colour::current ? 1 : 0, edited_colour_value());
    state = colour_pick_state{};
}

bool colour_pick_dragging() { return state.dragging != 0; }

void cancel_colour_pick(const picture* source) {
    if (state.source == source) state = colour_pick_state{};
}
