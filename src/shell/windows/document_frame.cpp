/*
 * Carries out the drag, grow and zoom gestures on a document window, working from its content
 * rectangle: the view plus a 15-pixel strip at the right and bottom. Grow and zoom pass their
 * sizes through the same clamp, so the window stops where the picture ends. After a size change
 * the scroll bars are laid out first, then the view geometry is rebuilt, and the icon strip is
 * drawn last. A grow also tells the maximise state about the new size before that layout.
 */
#include "shell/windows/document_frame.h"

#include <algorithm>

#include "picture/tiles/picture.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/ports.h"
#include "platform/draw/regions.h"
#include "platform/draw/shapes.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "shell/windows/document_icons.h"
#include "shell/windows/document_maximise.h"
#include "shell/windows/document_scroll.h"
#include "shell/windows/document_window.h"
#include "shell/windows/window_objects.h"

namespace {

constexpr int16_t bar = 15;
// DragGrayRgn gives this value when the button is released outside the limit rectangle: a
// cancelled drag, not an offset.
constexpr int32_t drag_outside = int32_t(0x80008000u);

Rect desktop() {
    RgnHandle gray = GetGrayRgn();
    return gray ? (*gray)->rgnBBox : Rect{20, 0, 480, 640};
}

// A window size (content) whose view does not pass the picture's size.
void clamp_to_picture(const picture* p, int16_t* height, int16_t* width) {
    // The strips are taken off first because only the view is compared with the picture. At one to
    // one, a height of 415 over a picture 300 high goes 400, 300, then 315. The last step takes
    // the smaller of old and new, so rounding in the two conversions cannot enlarge the window.
    int16_t dv = int16_t(std::max<int32_t>(*height - bar, 0)), dh = int16_t(std::max<int32_t>(*width - bar, 0));
    window_to_image_extent(p, &dv, &dh);
    dv = std::min(dv, p->height);
    dh = std::min(dh, p->width);
    image_to_window_extent(p, &dv, &dh);
    *height = int16_t(std::min<int32_t>(*height, dv + bar));
    *width = int16_t(std::min<int32_t>(*width, dh + bar));
}

void relayout(WindowPtr w, picture* p) {
    layout_window_scroll_bars(w);
    refresh_view_geometry(p);
    update_window_scroll_bars(w);
}

void document_drag(window_object* self, EventRecord* event) {
    WindowPtr w = self->window;
    if (!w) return;
    SetCursor(&kArrowCursor);
    Rect limit = desktop();
    int32_t moved = DragGrayRgn(peek(w)->strucRgn, event->where, &limit, &limit, 0, nullptr);
    if (moved != drag_outside && moved != 0) {
        Rect c = global_content(w);
        // Both halves are signed: 0x0005FFFD means 5 down and 3 to the left.
        auto dv = int16_t(uint32_t(moved) >> 16), dh = int16_t(uint32_t(moved) & 0xFFFF);
        MoveWindow(w, int16_t(c.left + dh), int16_t(c.top + dv), false);
    }
    if (w != document_windows().current_document_window) activate_document_window(w);
}

void document_grow(window_object* self, EventRecord* event) {
    WindowPtr w = self->window;
    picture* p = self->picture;
    if (!w || !p) return;
    SetCursor(&kArrowCursor);
    Rect desk = desktop();
    // GrowWindow reads this as least height, least width, greatest height and greatest width, not
    // as a place on the screen.
    Rect limits{32, 32, int16_t(desk.bottom - desk.top), int16_t(desk.right - desk.left)};
    int32_t size = GrowWindow(w, event->where, &limits);
    if (size == 0) return;
    SetPort(w);
    Rect content = w->portRect;
    EraseRect(&content);
    auto height = int16_t(uint32_t(size) >> 16), width = int16_t(uint32_t(size) & 0xFFFF);
    clamp_to_picture(p, &height, &width);
    if (document_maximise().maximising) {
        height = int16_t(height + bar);
        width = int16_t(width + bar);
    }
    SizeWindow(w, width, height, true);
    SetPort(w);
    content = w->portRect;
    EraseRect(&content);
    InvalRect(&content);
    // Must come before the layout and the icon strip: it may end the maximised state and show the
    // scroll bars again, and the strip is not drawn while a document is maximised.
    note_document_resized(w);
    relayout(w, p);
    draw_window_icon_strip(w);
}

void document_zoom(window_object* self, bool zoom_out) {
    WindowPtr w = self->window;
    picture* p = self->picture;
    if (!w || !p || p != current_picture) return;
    SetPort(w);
    Rect content = w->portRect;
    InvalRect(&content);
    // ZoomWindow takes the size for inZoomOut from stdState, so that has to be stored first.
    if (zoom_out) fit_zoomed_size(w);
    ZoomWindow(w, zoom_out ? inZoomOut : inZoomIn, false);
    SetPort(w);
    content = w->portRect;
    InvalRect(&content);
    EraseRect(&content);
    layout_window_scroll_bars(w);
    refresh_view_geometry(p);
    center_view_on_picture();
    draw_window_icon_strip(w);
}

}  // namespace

void install_document_frame_handlers(window_methods& d) {
    d.drag = document_drag;
    d.grow = document_grow;
    d.zoom = document_zoom;
}

void fit_zoomed_size(WindowPtr window) {
    document_window_record* r = document_record(window);
    if (!r || !r->object.picture) return;
    const picture* p = r->object.picture;
    Rect room = desktop();
    InsetRect(&room, 2, 2);
    room.top = int16_t(room.top + kTitleBarHeight);
    auto height = int16_t(std::max<int32_t>(room.bottom - room.top, 0));
    auto width = int16_t(std::max<int32_t>(room.right - room.left, 0));
    clamp_to_picture(p, &height, &width);
    peek(window)->stdState = Rect{room.top, room.left, int16_t(room.top + height), int16_t(room.left + width)};
}

Rect global_content(WindowPtr w) {
    GrafPtr saved;
    // LocalToGlobal converts from the current port, so w must be the port here; the caller's port
    // is put back afterwards.
    GetPort(&saved);
    SetPort(w);
    Rect r = w->portRect;
    Point tl{r.top, r.left}, br{r.bottom, r.right};
    LocalToGlobal(&tl);
    LocalToGlobal(&br);
    SetPort(saved);
    return Rect{tl.v, tl.h, br.v, br.h};
}
