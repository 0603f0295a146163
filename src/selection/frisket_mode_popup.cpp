/*
 * Runs a small pop-up window from press to release in one call. The window is placed over the
 * bottom left corner of the picture's port, then the mouse is followed while the button is down.
 * The cell under the mouse at release becomes the new mode, and a release outside leaves the mode
 * alone.
 */
#include "selection/frisket_mode_popup.h"

#include <algorithm>

#include "picture/tiles/picture.h"
#include "platform/core/rects.h"
#include "platform/draw/pens.h"
#include "platform/draw/pict.h"
#include "platform/draw/ports.h"
#include "platform/draw/regions.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "platform/windows/windows.h"
#include "selection/frisket_palette.h"
#include "ui/current_document.h"

namespace {

// Picture numbers of the first cell by kind: kind 0 uses 7 to 9, kind 1 uses 12 to 14.
constexpr int16_t first_picture[2] = {7, 12};
constexpr uint16_t highlight_grey = 0x8080;

// Cell 1 runs from 53 to 105 across and from 1 to 53 down.
Rect cell_rect(int16_t cell) {
    const int16_t left = int16_t(1 + cell * frisket_popup_cell);
    return Rect{1, left, int16_t(frisket_popup_height - 1), int16_t(left + frisket_popup_cell)};
}

void draw_cells(int16_t kind, int16_t lit) {
    RGBColor black{0, 0, 0}, grey{highlight_grey, highlight_grey, highlight_grey};
    for (int16_t c = 0; c < 3; ++c) {
        Rect r = cell_rect(c);
        if (PicHandle pic = GetPicture(int16_t(first_picture[kind] + c))) {
            Rect inner = r;
            InsetRect(&inner, 2, 2);
            DrawPicture(pic, &inner);
        }
        RGBForeColor(c == lit ? &grey : &black);
        PenSize(c == lit ? 2 : 1, c == lit ? 2 : 1);
        FrameRect(&r);
        PenSize(1, 1);
    }
    RGBForeColor(&black);
}

}  // namespace

// The clamp catches the window's edge: h 52 gives cell 0, 53 gives cell 1, and 157 would give 3
// but becomes 2.
int16_t frisket_popup_cell_at(int16_t h) { return int16_t(std::clamp((h - 1) / frisket_popup_cell, 0, 2)); }

void frisket_mode_popup(int16_t kind) {
    picture* p = current_picture;
    if (!p || !p->port || kind < 0 || kind > 1) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(p->port);
    Point corner{p->port->portRect.bottom, p->port->portRect.left};
    LocalToGlobal(&corner);
    Rect bounds{int16_t(corner.v - frisket_popup_height), corner.h, corner.v, int16_t(corner.h + frisket_popup_width)};
    // Moved onto the desktop when it does not lie wholly on it.
    if (RgnHandle desk = GetGrayRgn()) {
        const Rect d = (*desk)->rgnBBox;
        if (bounds.right > d.right) OffsetRect(&bounds, int16_t(d.right - bounds.right), 0);
        // Left is tested after right, and top after bottom, so on a desktop too small for the
        // window its top left corner stays in view.
        if (bounds.left < d.left) OffsetRect(&bounds, int16_t(d.left - bounds.left), 0);
        if (bounds.bottom > d.bottom) OffsetRect(&bounds, 0, int16_t(d.bottom - bounds.bottom));
        if (bounds.top < d.top) OffsetRect(&bounds, 0, int16_t(d.top - bounds.top));
    }
    WindowPtr w = NewCWindow(nullptr, &bounds, reinterpret_cast<const unsigned char*>("\0"), true, plainDBox,
                             reinterpret_cast<WindowPtr>(-1), false, 0);
    if (!w) {
        SetPort(saved);
        return;
    }
    SetPort(w);
    int16_t lit = -1;
    draw_cells(kind, lit);
    Point at{};
    while (StillDown()) {
        GetMouse(&at);
        const bool inside = at.v >= 0 && at.v < frisket_popup_height && at.h >= 0 && at.h < frisket_popup_width;
        const int16_t now = inside ? frisket_popup_cell_at(at.h) : int16_t(-1);
        // Cells are redrawn when the lit one changes, not on each pass.
        if (now != lit) draw_cells(kind, lit = now);
    }
    GetMouse(&at);
    const bool inside = at.v >= 0 && at.v < frisket_popup_height && at.h >= 0 && at.h < frisket_popup_width;
    const int16_t choice = inside ? frisket_popup_cell_at(at.h) : int16_t(-1);
    // The window is gone and the old port restored before the mode is set, because setting it
    // redraws the icon strip and may invalidate the picture's window.
    DisposeWindow(w);
    SetPort(saved);
    if (choice < 0) return;
    if (kind == 0)
        set_frisket_draw_mode(choice);
    else
        set_frisket_display_mode(choice);
}
