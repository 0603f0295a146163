/*
 * Draws part of a picture into its own port at once, or only marks the matching window area for
 * the next update.
 */
#include "shell/windows/document_redraw.h"

#include "brush/brush_sample.h"
#include "picture/display/draw_picture.h"
#include "picture/tiles/picture.h"
#include "platform/core/rects.h"
#include "platform/draw/ports.h"
#include "platform/windows/windows.h"
#include "picture/display/view_geometry.h"

void redraw_document_rect(picture* p, const Rect& rect) {
    // The brush sample's picture shows in its window without being a document.
    if (!p || !p->port || (!p->window && p != brush_sample_picture())) return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(p->port);
    draw_picture(p, &rect, nullptr);
    if (saved) SetPort(saved);
}

void inval_picture_rect_outset3(picture* p, const Rect& rect) {
    if (!p || !p->port) return;
    Rect window{};
    image_rect_to_window(p, &rect, &window);
    SetPort(p->port);
    // Negative insets grow the rectangle: 10 to 20 becomes 7 to 23. Done after the mapping, it
    // adds the same margin at every zoom.
    InsetRect(&window, -3, -3);
    InvalRect(&window);
}
