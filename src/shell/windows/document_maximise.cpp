/*
 * Moves one document window at a time between its own place and the whole desktop. On the way in,
 * the earlier zoom states go into the picture's counters and the old bounds into the shared state;
 * on the way out they are read back, and after either move the view is rebuilt. While switching is
 * set, note_document_resized and restore_maximised_document return at once, so a move under way
 * cannot be ended or restarted through them.
 */
#include "shell/windows/document_maximise.h"

#include "picture/tiles/picture.h"
#include "platform/controls/controls.h"
#include "platform/draw/ports.h"
#include "platform/draw/regions.h"
#include "ui/current_document.h"
#include "shell/windows/document_frame.h"
#include "shell/windows/document_icons.h"
#include "shell/windows/document_window.h"

namespace {

document_maximise_state state;

// Moves and sizes the window so that its content is `content` (global).
void place_content(WindowPtr w, const Rect& content) {
    MoveWindow(w, content.left, content.top, false);
    SizeWindow(w, int16_t(content.right - content.left), int16_t(content.bottom - content.top), true);
}

// The content of a window whose frame fills the desktop.
Rect desktop_content(WindowPtr w) {
    RgnHandle gray = GetGrayRgn();
    Rect desk = gray ? (*gray)->rgnBBox : Rect{20, 0, 480, 640};
    Rect frame = (*peek(w)->strucRgn)->rgnBBox;
    Rect content = (*peek(w)->contRgn)->rgnBBox;
    // The frame's thickness on each side is measured from the window's present regions. With the
    // content 20 below the frame's top and the desktop starting at 20, the content's top becomes
    // 40.
    Rect r{int16_t(desk.top + (content.top - frame.top)), int16_t(desk.left + (content.left - frame.left)),
           int16_t(desk.bottom - (frame.bottom - content.bottom)),
           int16_t(desk.right - (frame.right - content.right))};
    if (r.bottom - r.top < 32) r.bottom = int16_t(r.top + 32);
    if (r.right - r.left < 32) r.right = int16_t(r.left + 32);
    return r;
}

void show_bars(document_window_record* r, bool show) {
    for (ControlHandle c : {r->v_bar, r->h_bar}) {
        if (!c) continue;
        if (show)
            ShowControl(c);
        else
            HideControl(c);
    }
}

// After a change of size: clip and redraw the content and rebuild the view.
void refresh_after(WindowPtr w, picture* p) {
    SetPort(w);
    Rect content = w->portRect;
    ClipRect(&content);
    InvalRect(&content);
    layout_window_scroll_bars(w);
    refresh_view_geometry(p);
    update_window_scroll_bars(w);
}

}  // namespace

document_maximise_state& document_maximise() { return state; }

void reset_document_maximise() { state = document_maximise_state{}; }

void maximise_document() {
    picture* p = current_picture;
    WindowPtr w = document_windows().current_document_window;
    document_window_record* r = document_record(w);
    if (!p || !r || r->object.picture != p || state.maximised) return;
    state.switching = 1;
    p->counters[kFrameWasZoomedCounter] = state.frame_zoomed;
    state.frame_zoomed = 1;
    p->counters[kChildWasZoomedCounter] = peek(w)->zoomed ? 1 : 0;
    // Zooming in first makes restore_bounds, taken below, the window's unzoomed place. The counter
    // set above remembers that it was zoomed, so the restore can zoom it again.
    if (peek(w)->zoomed) ZoomWindow(w, inZoomIn, false);
    show_bars(r, false);
    state.restore_bounds = global_content(w);
    state.maximising = 1;
    state.maximised = 1;
    state.maximised_child = w;
    place_content(w, desktop_content(w));
    state.maximising = 0;
    state.switching = 0;
    refresh_after(w, p);
}

void restore_document() {
    if (!state.maximised) return;
    WindowPtr w = state.maximised_child;
    document_window_record* r = document_record(w);
    // The window no longer has a record or a picture, so there is nothing to move and only the
    // state is cleared.
    if (!r || !r->object.picture) {
        state.maximised = 0;
        state.maximised_child = nullptr;
        return;
    }
    picture* p = r->object.picture;
    state.switching = 1;
    if (!p->counters[kFrameWasZoomedCounter]) state.frame_zoomed = 0;
    place_content(w, state.restore_bounds);
    show_bars(r, true);
    state.maximised = 0;
    state.maximised_child = nullptr;
    if (p->counters[kChildWasZoomedCounter]) {
        // Back to its own zoomed state.
        fit_zoomed_size(w);
        // Goes to the standard state just computed for the present desktop and picture size,
        // starting from the unzoomed place set above.
        ZoomWindow(w, inZoomOut, false);
    }
    state.switching = 0;
    refresh_after(w, p);
    // Works only because maximised is already 0; the strip drawing returns early while it is set.
    draw_window_icon_strip(w);
}

bool main_window_zoomed() { return state.maximised != 0; }

bool is_maximised_child(WindowPtr window) { return window && state.maximised && window == state.maximised_child; }

void toggle_maximised_document() {
    if (!current_picture) return;
    if (main_window_zoomed())
        restore_document();
    else
        maximise_document();
}

void restore_maximised_document() {
    if (state.maximised && !state.switching) restore_document();
}

void note_document_resized(WindowPtr window) {
    if (state.switching || !state.maximised) return;
    if (state.frame_zoomed && window != state.maximised_child) return;
    // The bars come back on the maximised window even when another one was resized. restore_bounds
    // is not applied, so that window keeps the size it has now.
    if (document_window_record* r = document_record(state.maximised_child)) show_bars(r, true);
    state.maximised = 0;
    state.maximised_child = nullptr;
}
