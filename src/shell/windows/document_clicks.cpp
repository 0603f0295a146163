/*
 * Routes mouse events in a document window. A press is tested in turn for a stroke left open, a
 * drag already running, another document, the frame and rulers, the space bar and the ring's
 * permission, and only then reaches the current tool. A tool whose drag outlasts the press sets
 * wants_idle on the window object; the idle handler then feeds the drag and the release handler
 * ends it, each asking the kinds of drag in a fixed order. The brush also notes its window in the
 * shared state, and idle and release serve the stroke only for that window.
 */
#include "shell/windows/document_clicks.h"

#include "shell/commands/clone_source_commands.h"

#include "colour/colour_pick.h"
#include "colour/paint_bucket.h"
#include "floater/floater_handles.h"

#include "brush/commands/size_drag.h"
#include "brush/stroke/stroke_engine.h"
#include "script/stroke_playback.h"
#include "network/ring_session.h"
#include "picture/tiles/picture.h"
#include "platform/draw/ports.h"
#include "platform/events/events.h"
#include "platform/time/ticks.h"
#include "platform/windows/windows.h"
#include "selection/frisket_tool.h"
#include "selection/floater_adjuster.h"
#include "selection/pattern_shift.h"
#include "selection/selection_tool.h"
#include "shape/control_point_tool.h"
#include "shape/curve_drag.h"
#include "shape/pen_tool.h"
#include "shape/point_tools.h"
#include "shape/quick_curve.h"
#include "shape/shape_tool.h"
#include "shape/text_typing.h"
#include "shell/commands/tool_selection.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "shell/windows/brush_press_checks.h"
#include "ui/current_document.h"
#include "shell/windows/document_icons.h"
#include "shell/windows/document_list.h"
#include "shell/windows/document_maximise.h"
#include "shell/windows/document_scroll.h"
#include "shell/windows/document_window.h"
#include "shell/windows/view_tools.h"
#include "shell/windows/window_objects.h"
#include "shell/windows/rulers.h"

namespace {

document_click_state state;

constexpr uint8_t kSpaceKeyCode = 0x31;
constexpr int16_t kInputRefused = 521;

bool brush_tracking() { return stroke_playback().brush_press_active != 0; }

// The brush tool takes the press; while it tracks, the window's idle runs its drag.
void brush_press(window_object* self, EventRecord* event) {
    picture* p = self->picture;
    if (!brush_press_checks(p)) return;
    // The window is noted before the click is handed on and forgotten again if no stroke starts,
    // so state.window is left set only for a stroke that began.
    state.window = self->window;
    if (stroke_playback_click(event)) {
        self->wants_idle = 1;
        return;
    }
    state.window = nullptr;
}

// Besides the release handler, document_mouse_down calls this to finish a stroke whose release
// never came, so the object may belong to a window other than the one now pressed.
void end_brush_press(window_object* self, const EventRecord* event) {
    stroke_playback_release(event);
    state.window = nullptr;
    self->wants_idle = 0;
}

bool space_down() {
    KeyMap keys;
    GetKeys(keys);
    // The key map holds one bit for each key code: 0x31 >> 3 is 6 and 0x31 & 7 is 1, so the space
    // bar is bit 1 of element 6.
    return (keys[kSpaceKeyCode >> 3] >> (kSpaceKeyCode & 7)) & 1;
}

// The right and bottom edges lie outside, so two areas that share an edge never both claim a
// point.
bool in_rect(Point p, const Rect& r) { return p.v >= r.top && p.v < r.bottom && p.h >= r.left && p.h < r.right; }

// The colour pick takes the press; the window's idle runs its drag until the release.
void start_colour_pick(window_object* self, const EventRecord* event) {
    colour_pick_press(event, self->picture);
    self->wants_idle = 1;
}

// A press in a document that is not current brings it forward; the press ends there. The
// colour-picking presses pick from it and leave it behind.
void press_in_other_document(window_object* self, const EventRecord* event) {
    // The ring is asked first, so while it refuses input a press neither picks a colour nor brings
    // the document forward.
    if (!ring_allows_input()) {
        message_alert(kInputRefused);
        return;
    }
    // Only the scroll bar strips are taken off. The rulers stay in, so a colour can also be picked
    // where they lie.
    Rect view = self->window->portRect;
    view.bottom = int16_t(view.bottom - 15);
    view.right = int16_t(view.right - 15);
    const uint16_t m = event->modifiers;
    const int16_t tool = current_tool();
    // Tool 5 picks with any modifiers; the brush, tool 6 and tool 8 pick only with command held
    // and shift up.
    const bool picks = tool == 5 || ((tool == tool_brush || tool == 6 || tool == 8) && (m & cmdKey) && !(m & shiftKey));
    if (picks && in_rect(event->where, view)) {
        start_colour_pick(self, event);
        return;
    }
    bring_document_to_front(self->picture);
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
        // The pattern shift gets no idle turns, unlike the grabber, whose drag goes on between
        // events and needs them.
        if (shift && self->picture->wrap) {
            self->wants_idle = 0;
            shift_pattern_drag(self->picture, event->where);
        } else {
            grabber_start(self, event);
            self->wants_idle = 1;
        }
        break;
    case 3:
        rotate_view_press(self, event);
        break;
    case tool_brush:
        // Command alone picks a colour or sizes the brush, shift alone sets the clone source
        // point; both together, or neither, are the brush's press.
        if (command != shift) {
            // With command down, option decides between sizing and picking. With shift down,
            // option makes no difference.
            if (shift) set_clone_source_by_click(self, event);
            else if (m & optionKey) size_by_drag(self->picture, event->where);
            else start_colour_pick(self, event);
            break;
        }
        brush_press(self, event);
        break;
    case 5:
        start_colour_pick(self, event);
        break;
    case 6:
        if (command && !shift) {
            start_colour_pick(self, event);
            break;
        }
        if (tool6_variant() == 0)
            track_selection_tool(event);
        else
            track_selection_tool_alt(event);
        break;
    case 9:
        // Command sends the press to the pen even when the variant would otherwise draw a quick
        // curve.
        if (tool9_variant() == 0 || command) pen_tool_mouse_down(event);
        else quick_curve_track(event);
        break;
    case 10:
        if (tool10_variant() == 0) control_point_tool_mouse_down(event);
        else shape_select_tool_mouse_down(event);
        break;
    case 11:
        track_shape_tool(self, event, 11);
        break;
    case tool_text:
        text_tool_click(event);
        break;
    case 13:
        quick_curve_track(event);
        break;
    case 14:
        switch (tool14_variant()) {
        case 1: add_point_tool_mouse_down(event); break;
        case 2: subtract_point_tool_mouse_down(event); break;
        case 3: corner_tool_mouse_down(event); break;
        default: scissors_tool_mouse_down(event); break;
        }
        break;
    case 7:
        // Variant 0 tries the transform handles, then the colour pick, then the floater tool.
        // Variant 1 asks for idle turns only if the frisket tool accepted the press; any other
        // variant ignores it.
        if (tool7_variant() == 0) {
            // The free-transform handles take the press first.
            if (track_transform(event)) break;
            if (command && !shift) {
                start_colour_pick(self, event);
                break;
            }
            track_floater_tool(event);
        } else if (tool7_variant() == 1 && frisket_tool_press(event)) {
            self->wants_idle = 1;
        }
        break;
    case 8:
        // Idle turns are asked for only when the bucket accepts the press, as a leftover
        // wants_idle would block later presses.
        if (command && !shift) start_colour_pick(self, event);
        else if (paint_bucket_press(event)) self->wants_idle = 1;
        break;
    default:
        break;
    }
}

// The event's point is window-local (the event loop converted it).
void document_mouse_down(window_object* self, EventRecord* event) {
    picture* p = self->picture;
    if (!p || !self->window) return;
    if (brush_tracking()) {
        // The last press lost its release (an alert took it, say): finish that stroke first.
        window_object* last = state.window ? get_window_object(state.window) : nullptr;
        // If the stroke's window no longer has an object with a picture, there is nothing to
        // finish it on, so it is cancelled.
        if (last && last->picture) end_brush_press(last, event);
        else cancel_brush_press();
        // The new press is not used up by this: it goes on through the checks below. Finishing the
        // old stroke cleared wants_idle on its window, so a press in that same window is not
        // turned away.
        state = document_click_state{};
    }
    if (self->wants_idle) return;  // a drag is running
    if (p != current_picture || self->window != document_windows().current_document_window) {
        press_in_other_document(self, event);
        return;
    }
    Point local = event->where;
    if (!in_rect(local, document_view_area(p, self->window, true))) {
        // A point outside the view less its rulers but inside the view with them can only be on a
        // ruler. Anything still further out belongs to the frame.
        if (rulers_shown(p) && in_rect(local, document_view_area(p, self->window, false))) {
            rulers_mouse_down(event);
            return;
        }
        frame_click(self, event);
        return;
    }
    // These view tools come before the ring check, so that check does not hold them back. The text
    // tool is left out because there the space bar types a character. Command wins over option,
    // and option over shift.
    if (space_down() && current_tool() != tool_text) {
        const uint16_t m = event->modifiers;
        if (m & cmdKey) {
            magnifier_press(self, event);
        } else if (m & optionKey) {
            rotate_view_press(self, event);
        } else if ((m & shiftKey) && p->wrap) {
            self->wants_idle = 0;
            shift_pattern_drag(p, event->where);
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
    if (colour_pick_dragging()) {
        colour_pick_release(event);
        self->wants_idle = 0;
        return;
    }
    if (paint_bucket_dragging()) {
        self->wants_idle = 0;
        paint_bucket_release(event);
        return;
    }
    // Cleared even when no drag is found below, because document_mouse_down ignores presses while
    // it is set.
    self->wants_idle = 0;
    if (frisket_scale_dragging()) {
        end_frisket_transform();
        return;
    }
    // A release in a window other than the stroke's leaves the stroke open; the next press in a
    // document then finishes it.
    if (!brush_tracking() || state.window != self->window) return;
    end_brush_press(self, event);
}

// While a drag lasts, each new mouse position goes to it.
int16_t document_idle(window_object* self, EventRecord* event) {
    if (grabber_dragging()) {
        grabber_track();
        return 0;
    }
    if (colour_pick_dragging()) {
        colour_pick_drag();
        return 0;
    }
    if (paint_bucket_dragging()) {
        paint_bucket_drag();
        return 0;
    }
    if (frisket_scale_dragging()) {
        frisket_scale_track(event);
        return 0;
    }
    // With no drag to feed, 100 goes back instead of the 0 that each drag branch returns.
    if (!brush_tracking() || state.window != self->window) return 100;
    stroke_playback_drag(event);
    return 0;
}

}  // namespace

Rect document_view_area(const picture* p, WindowPtr w, bool less_rulers) {
    Rect a = w->portRect;
    // For a port of 300 by 400 at the origin, the scroll bars leave bottom 285 and right 385. With
    // rulers shown and less_rulers set, top and left become 15.
    if (!is_maximised_child(w)) {
        a.bottom = int16_t(a.bottom - 15);
        a.right = int16_t(a.right - 15);
    }
    if (less_rulers && rulers_shown(p)) {
        a.top = int16_t(a.top + 15);
        a.left = int16_t(a.left + 15);
    }
    return a;
}

document_click_state& document_clicks() { return state; }

void reset_document_clicks() { state = document_click_state{}; }

// Brush strokes and frisket transforms are not counted, though they too are fed from idle.
bool drag_in_progress() { return grabber_dragging() || colour_pick_dragging() || paint_bucket_dragging(); }

// The grabber and brush states are reset only when they belong to this object, so closing one
// window leaves a grab or stroke in another alone. A null object is ignored.
void end_document_press(window_object* self) {
    if (!self) return;
    grabber_state& g = view_tools().grabber;
    if (g.object == self) g = grabber_state{};
    if (self->picture) {
        cancel_colour_pick(self->picture);
        cancel_paint_bucket(self->picture);
    }
    if (self->window && state.window == self->window) {
        cancel_brush_press();
        state = document_click_state{};
    }
    if (self->window && self->window == document_windows().current_document_window) clear_stroke_playback_marker();
    self->wants_idle = 0;
}

void install_document_click_handlers(window_methods& d) {
    d.mouse_down = document_mouse_down;
    d.mouse_up = document_mouse_up;
    d.idle = document_idle;
}
