#include "shell/windows/document_clicks.h"

#include "brush/dabs/dab_set.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/variant/brush_variant.h"
#include "brush/variant/rebuild_test.h"
#include "picture/tiles/picture.h"
#include "platform/draw/ports.h"
#include "platform/events/events.h"
#include "platform/time/ticks.h"
#include "platform/windows/windows.h"
#include "shell/commands/tool_selection.h"
#include "shell/services/geometry.h"
#include "shell/windows/current_document.h"
#include "shell/windows/document_window.h"
#include "shell/windows/window_objects.h"

namespace {

document_click_state state;

constexpr Fixed kFullPressure = 0x10000;

// A window-local mouse point as a stroke point in image coordinates; the mouse presses fully.
stroke_point stroke_point_at(const picture* p, Point local, uint32_t when) {
    FixedPoint window{Fixed(int32_t(local.h) * 65536), Fixed(int32_t(local.v) * 65536)};
    FixedPoint image{};
    window_to_image_fixed(p, window, &image);
    stroke_point sp;
    sp.x = image.x;
    sp.y = image.y;
    sp.time = when;
    sp.pressure = kFullPressure;
    return sp;
}

bool same_point(Point a, Point b) { return a.v == b.v && a.h == b.h; }

void add_brush_point(window_object* self, Point local, uint32_t when) {
    if (same_point(local, state.last_mouse) || !self->picture) return;
    state.last_mouse = local;
    stroke_point sp = stroke_point_at(self->picture, local, when);
    stroke_next_point(sp);
}

void brush_press(window_object* self, EventRecord* event) {
    picture* p = self->picture;
    if (brush_needs_rebuild()) build_brush_dabs(current_pen());
    state.window = self->window;
    state.last_mouse = event->where;
    state.brush_press_active = true;
    self->wants_idle = 1;
    stroke_point sp = stroke_point_at(p, event->where, event->when);
    stroke_first_point(sp);
}

void end_brush_press(window_object* self, Point local, uint32_t when) {
    add_brush_point(self, local, when);
    end_stroke();
    state.brush_press_active = false;
    state.window = nullptr;
    self->wants_idle = 0;
}

// The event's point is window-local (the event loop converted it).
void document_mouse_down(window_object* self, EventRecord* event) {
    picture* p = self->picture;
    if (!p || !self->window) return;
    if (state.brush_press_active) {
        // The last press lost its release (an alert took it, say): finish that stroke first.
        window_object* last = state.window ? get_window_object(state.window) : nullptr;
        if (last && last->picture) end_brush_press(last, state.last_mouse, event->when);
        state = document_click_state{};
    }
    if (p != current_picture) make_document_current(p, self->window);
    if (p != current_picture) return;
    Point local = event->where;
    const Rect& view = p->view.view_rect;
    if (local.v < view.top || local.v >= view.bottom || local.h < view.left || local.h >= view.right) return;
    if (current_tool() == tool_brush) brush_press(self, event);
}

// The event's point is global.
void document_mouse_up(window_object* self, EventRecord* event) {
    if (!state.brush_press_active || state.window != self->window) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(self->window);
    Point local = event->where;
    GlobalToLocal(&local);
    SetPort(saved);
    end_brush_press(self, local, event->when);
}

// While the press lasts, each new mouse position goes to the stroke.
int16_t document_idle(window_object* self, EventRecord*) {
    if (!state.brush_press_active || state.window != self->window) return 100;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(self->window);
    Point local;
    GetMouse(&local);
    bool down = StillDown();
    SetPort(saved);
    if (down) add_brush_point(self, local, TickCount());
    return 0;
}

}  // namespace

document_click_state& document_clicks() { return state; }

void reset_document_clicks() { state = document_click_state{}; }

void install_document_click_handlers(window_methods& d) {
    d.mouse_down = document_mouse_down;
    d.mouse_up = document_mouse_up;
    d.idle = document_idle;
}
