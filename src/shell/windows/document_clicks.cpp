#include "shell/windows/document_clicks.h"

#include "brush/stroke/stroke_engine.h"
#include "network/ring_session.h"
#include "picture/tiles/picture.h"
#include "platform/draw/ports.h"
#include "platform/events/events.h"
#include "platform/time/ticks.h"
#include "platform/windows/windows.h"
#include "shape/shape_tool.h"
#include "shell/commands/tool_selection.h"
#include "shell/services/alerts.h"
#include "shell/services/geometry.h"
#include "shell/windows/brush_press_checks.h"
#include "shell/windows/current_document.h"
#include "shell/windows/document_icons.h"
#include "shell/windows/document_list.h"
#include "shell/windows/document_maximise.h"
#include "shell/windows/document_scroll.h"
#include "shell/windows/document_window.h"
#include "shell/windows/view_tools.h"
#include "shell/windows/window_objects.h"

namespace {

document_click_state state;

constexpr Fixed kFullPressure = 0x10000;
constexpr uint8_t kSpaceKeyCode = 0x31;
constexpr int16_t kInputRefused = 521;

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
    if (!brush_press_checks(p)) return;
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

bool space_down() {
    KeyMap keys;
    GetKeys(keys);
    return (keys[kSpaceKeyCode >> 3] >> (kSpaceKeyCode & 7)) & 1;
}

bool in_rect(Point p, const Rect& r) { return p.v >= r.top && p.v < r.bottom && p.h >= r.left && p.h < r.right; }

// A press in a document that is not current brings it forward; the press ends there. The
// colour-picking presses pick from it without bringing it forward (the picker is not here).
void press_in_other_document(window_object* self, const EventRecord* event) {
    if (!ring_allows_input()) {
        message_alert(kInputRefused);
        return;
    }
    Rect view = self->window->portRect;
    view.bottom = int16_t(view.bottom - 15);
    view.right = int16_t(view.right - 15);
    const uint16_t m = event->modifiers;
    const int16_t tool = current_tool();
    const bool picks = tool == 5 || ((tool == tool_brush || tool == 6 || tool == 8) && (m & cmdKey) && !(m & shiftKey));
    if (picks && in_rect(event->where, view)) return;
    bring_document_to_front(self->picture);
    activate_document_window(self->window);
}

// The tools whose subsystems are not here take the press and do nothing with it.
void tool_press(window_object* self, EventRecord* event) {
    const uint16_t m = event->modifiers;
    const bool command = (m & cmdKey) != 0, shift = (m & shiftKey) != 0;
    switch (current_tool()) {
    case 1:
        magnifier_press(self, event);
        break;
    case 2:
        if (shift && self->picture->wrap) {
            self->wants_idle = 0;  // the pattern offset drag
        } else {
            grabber_start(self, event);
            self->wants_idle = 1;
        }
        break;
    case 3:
        rotate_view_press(self, event);
        break;
    case tool_brush:
        if (command || shift) break;  // colour pick, brush size, clone source point
        brush_press(self, event);
        break;
    case 11:
        track_shape_tool(self, event, 11);
        break;
    default:
        break;
    }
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
    if (self->wants_idle) return;  // a drag is running
    if (p != current_picture || self->window != document_windows().current_document_window) {
        press_in_other_document(self, event);
        return;
    }
    Point local = event->where;
    if (!in_rect(local, document_view_area(p, self->window, true))) {
        frame_click(self, event);
        return;
    }
    if (space_down() && current_tool() != tool_text) {
        const uint16_t m = event->modifiers;
        if (m & cmdKey) {
            magnifier_press(self, event);
        } else if (m & optionKey) {
            rotate_view_press(self, event);
        } else if ((m & shiftKey) && p->wrap) {
            self->wants_idle = 0;  // the pattern offset drag
        } else {
            grabber_start(self, event);
            self->wants_idle = 1;
        }
        return;
    }
    if (!ring_allows_input()) {
        message_alert(kInputRefused);
        return;
    }
    tool_press(self, event);
}

// The event's point is global.
void document_mouse_up(window_object* self, EventRecord* event) {
    if (grabber_dragging()) {
        grabber_end();
        self->wants_idle = 0;
        return;
    }
    self->wants_idle = 0;
    if (!state.brush_press_active || state.window != self->window) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(self->window);
    Point local = event->where;
    GlobalToLocal(&local);
    SetPort(saved);
    end_brush_press(self, local, event->when);
}

// While a drag lasts, each new mouse position goes to it.
int16_t document_idle(window_object* self, EventRecord*) {
    if (grabber_dragging()) {
        grabber_track();
        return 0;
    }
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

Rect document_view_area(const picture* p, WindowPtr w, bool less_rulers) {
    Rect a = w->portRect;
    if (!is_maximised_child(w)) {
        a.bottom = int16_t(a.bottom - 15);
        a.right = int16_t(a.right - 15);
    }
    if (less_rulers && p->rulers && *static_cast<const uint8_t*>(p->rulers)) {
        a.top = int16_t(a.top + 15);
        a.left = int16_t(a.left + 15);
    }
    return a;
}

document_click_state& document_clicks() { return state; }

void reset_document_clicks() { state = document_click_state{}; }

bool drag_in_progress() { return grabber_dragging(); }

void end_document_press(window_object* self) {
    if (!self) return;
    grabber_state& g = view_tools().grabber;
    if (g.object == self) g = grabber_state{};
    if (self->window && state.window == self->window) {
        if (state.brush_press_active) end_stroke();
        state = document_click_state{};
    }
    self->wants_idle = 0;
}

void install_document_click_handlers(window_methods& d) {
    d.mouse_down = document_mouse_down;
    d.mouse_up = document_mouse_up;
    d.idle = document_idle;
}
