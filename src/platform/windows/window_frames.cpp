/*
 * Works out where the parts of a window's frame lie, in global coordinates, and paints the frame.
 * style_of turns procID into sizes and a set of boxes; structure_rect grows the content rectangle
 * by those sizes, and the title bar and its boxes are measured from the result. Nothing is cached,
 * so a moved window gets new rectangles at the next call. A part the style lacks comes back as an
 * empty rectangle, which draw_frame and title_room test for.
 */
#include "platform/windows/window_frames.h"

#include <algorithm>

#include "platform/core/rects.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/regions.h"
#include "platform/draw/shapes.h"
#include "platform/draw/text.h"

namespace wm {

// Fields a case does not set keep FrameStyle's defaults, and an unlisted procID gets the document
// frame.
FrameStyle style_of(const WindowRecord* w) {
    FrameStyle s;
    switch (w->procID) {
    case dBoxProc: s.border = 4; s.dialog = true; break;
    case plainDBox: s.dialog = true; break;
    case altDBoxProc: s.border = 2; s.dialog = true; break;
    case movableDBoxProc: s.title = kTitleBarHeight; s.dialog = true; break;
    case noGrowDocProc:
    case rDocProc: s.title = kTitleBarHeight; s.close = true; break;
    case zoomDocProc: s.title = kTitleBarHeight; s.close = s.zoom = s.grow = true; break;
    case zoomNoGrow: s.title = kTitleBarHeight; s.close = s.zoom = true; break;
    case floatZoomProc: s.title = kFloatTitleHeight; s.close = s.zoom = s.floating = true; break;
    case floatProc: s.title = kFloatTitleHeight; s.close = s.floating = true; break;
    default: s.title = kTitleBarHeight; s.close = s.grow = true; break;  // documentProc
    }
    // goAwayFlag can take the close box away but never adds one to a style without it.
    s.close = s.close && w->goAwayFlag;
    return s;
}

// Only the difference from bounds counts: portRect.left 0 with bounds.left -50, and 10 with -40,
// both give 50.
Rect content_rect(const WindowRecord* w) {
    const Rect& pr = w->port.portRect;
    const Rect& b = (*w->port.portPixMap)->bounds;
    // Local (0, 0) of the port is global (-bounds.top, -bounds.left).
    Rect r{int16_t(pr.top - b.top), int16_t(pr.left - b.left), int16_t(pr.bottom - b.top),
           int16_t(pr.right - b.left)};
    return r;
}

Rect structure_rect(const WindowRecord* w) {
    FrameStyle s = style_of(w);
    Rect c = content_rect(w);
    // A title bar takes the place of the top border and is not added to it; the other sides keep
    // s.border.
    int16_t top = int16_t(s.title ? s.title : s.border);
    return Rect{int16_t(c.top - top), int16_t(c.left - s.border), int16_t(c.bottom + s.border),
                int16_t(c.right + s.border)};
}

Rect title_rect(const WindowRecord* w) {
    FrameStyle s = style_of(w);
    Rect st = structure_rect(w);
    if (!s.title) return Rect{0, 0, 0, 0};
    return Rect{st.top, st.left, int16_t(st.top + s.title), st.right};
}

Rect close_box(const WindowRecord* w) {
    if (!style_of(w).close) return Rect{0, 0, 0, 0};
    Rect t = title_rect(w);
    // Four pixels stay free above and below, and the box is square: a bar 20 high gives a box of
    // 12.
    int16_t size = int16_t(t.bottom - t.top - 8);
    int16_t top = int16_t(t.top + 4);
    return Rect{top, int16_t(t.left + 8), int16_t(top + size), int16_t(t.left + 8 + size)};
}

Rect zoom_box(const WindowRecord* w) {
    if (!style_of(w).zoom) return Rect{0, 0, 0, 0};
    Rect t = title_rect(w);
    int16_t size = int16_t(t.bottom - t.top - 8);
    int16_t top = int16_t(t.top + 4);
    return Rect{top, int16_t(t.right - 8 - size), int16_t(top + size), int16_t(t.right - 8)};
}

Rect title_room(const WindowRecord* w) {
    const Rect t = title_rect(w);
    if (EmptyRect(&t)) return t;
    const Rect close = close_box(w), zoom = zoom_box(w);
    const int16_t left = int16_t((EmptyRect(&close) ? t.left + 4 : close.right) + kTitleMargin);
    const int16_t right = int16_t((EmptyRect(&zoom) ? t.right - 4 : zoom.left) - kTitleMargin);
    // When the boxes leave no room, right is raised to left, so the width is 0 and never negative;
    // draw_frame then draws no title.
    return Rect{t.top, left, t.bottom, std::max(left, right)};
}

// The grow box lies inside the content, not in the frame, and draw_frame does not paint it.
Rect grow_box(const WindowRecord* w) {
    if (!style_of(w).grow) return Rect{0, 0, 0, 0};
    Rect c = content_rect(w);
    return Rect{int16_t(c.bottom - kGrowBoxSize), int16_t(c.right - kGrowBoxSize), c.bottom, c.right};
}

void draw_frame(const WindowRecord* w, RgnHandle clip) {
    FrameStyle s = style_of(w);
    SetClip(clip);
    PenNormal();
    RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF}, grey{0x8000, 0x8000, 0x8000};
    RGBForeColor(&black);
    RGBBackColor(&white);
    Rect st = structure_rect(w);
    Rect c = content_rect(w);
    // The border: white between the outer line and the content, the outer line black.
    RgnHandle frame = NewRgn(), inner = NewRgn();
    RectRgn(frame, &st);
    RectRgn(inner, &c);
    // The content is cut out before the erase, so what the window shows is not wiped.
    DiffRgn(frame, inner, frame);
    EraseRgn(frame);
    DisposeRgn(frame);
    DisposeRgn(inner);
    FrameRect(&st);
    // With border 4 the second line falls on the fourth pixel, right against the content, with two
    // white pixels between the lines.
    if (s.border > 2 && !s.title) {
        Rect in = st;
        InsetRect(&in, 3, 3);
        FrameRect(&in);
    }
    if (!s.title) return;
    Rect t = title_rect(w);
    MoveTo(t.left, int16_t(t.bottom - 1));
    LineTo(int16_t(t.right - 1), int16_t(t.bottom - 1));
    if (w->hilited) {
        // Stripes across the title bar, behind the boxes and the title.
        for (int16_t v = int16_t(t.top + 3); v < t.bottom - 3; v = int16_t(v + 2)) {
            MoveTo(int16_t(t.left + 2), v);
            LineTo(int16_t(t.right - 3), v);
        }
    }
    const Rect boxes[2] = {close_box(w), zoom_box(w)};
    for (int i = 0; i < 2; ++i) {
        const Rect& box = boxes[i];
        // Boxes are painted only while the window is hilited, though close_box and zoom_box give
        // their rectangles either way.
        if (EmptyRect(&box) || !w->hilited) continue;
        Rect around = box;
        InsetRect(&around, -1, 0);
        EraseRect(&around);
        FrameRect(&box);
        if (i == 1) {  // the zoom box holds a smaller box
            Rect small{box.top, box.left, int16_t(box.top + (box.bottom - box.top) / 2 + 1),
                       int16_t(box.left + (box.right - box.left) / 2 + 1)};
            FrameRect(&small);
        }
    }
    // The title, centred, cut only where it is wider than the room between the boxes.
    TextFont(0);
    TextSize(s.title == kTitleBarHeight ? 12 : 9);
    TextFace(normal);
    TextMode(srcOr);
    int16_t width = StringWidth(w->title);
    const Rect room = title_room(w);
    if (w->title[0] && room.right > room.left) {
        width = std::min<int16_t>(width, int16_t(room.right - room.left));
        // Centred on the whole bar, then pushed into the room: bar 0 to 200, room 30 to 150 and
        // width 110 give 45, limited to 40.
        const int16_t left = std::clamp<int16_t>(int16_t(t.left + (t.right - t.left - width) / 2), room.left,
                                                 int16_t(room.right - width));
        // The stripes give way around it, up to the boxes' edges.
        const int16_t pad_left = std::min<int16_t>(6, int16_t(left - room.left + kTitleMargin - 1));
        const int16_t pad_right = std::min<int16_t>(6, int16_t(room.right + kTitleMargin - 1 - (left + width)));
        Rect behind{int16_t(t.top + 1), int16_t(left - pad_left), int16_t(t.bottom - 1), int16_t(left + width + pad_right)};
        EraseRect(&behind);
        if (!w->hilited) RGBForeColor(&grey);
        FontInfo fi;
        GetFontInfo(&fi);
        // Centres ascent plus descent in the bar: height 20, ascent 12 and descent 3 put the
        // baseline 14 below the top.
        int16_t base = int16_t(t.top + (t.bottom - t.top + fi.ascent - fi.descent) / 2);
        RgnHandle title_clip = NewRgn(), sect = NewRgn();
        RectRgn(title_clip, &behind);
        // Intersecting with the caller's clip cuts a long title at the cleared area without
        // letting it draw outside clip.
        SectRgn(title_clip, clip, sect);
        SetClip(sect);
        MoveTo(left, base);
        DrawString(w->title);
        DisposeRgn(title_clip);
        DisposeRgn(sect);
        RGBForeColor(&black);
    }
}

}  // namespace wm
