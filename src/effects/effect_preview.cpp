/*
 * Shows a movable part of a picture in a dialog frame, with an effect computed on a copy of the
 * visible pixels. One static state links the functions: preview_begin sets it up,
 * preview_fetch_source fills the work map, preview_finish_result turns the computed rows into the
 * display map, and preview_draw copies that to the frame. Fetching, finishing and dragging take
 * their rectangle from preview_source_rect, which also keeps the offsets in range. A drag skips
 * the work map and puts plain source pixels into the display map, then invalidates the frame.
 */
#include "effects/effect_preview.h"

#include <algorithm>

#include "floater/composite_row.h"
#include "network/ring_session.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/copybits.h"
#include "platform/draw/devices.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/windows/windows.h"
#include "picture/display/pixel_maps.h"
#include "ui/current_document.h"
#include "shell/windows/document_cursor.h"

namespace {

constexpr int16_t hand_cursor = 205;

preview_state& st() {
    static preview_state s;
    return s;
}

int16_t height_of(const Rect& r) { return int16_t(r.bottom - r.top); }
int16_t width_of(const Rect& r) { return int16_t(r.right - r.left); }

// The pixel block is a separate allocation that DisposePixMap leaves alone, so it goes first,
// while the handle can still reach it. Clearing the caller's handle makes a second call harmless.
void free_map(PixMapHandle& map) {
    if (!map) return;
    if ((*map)->baseAddr) DisposePtr((*map)->baseAddr);
    (*map)->baseAddr = nullptr;
    DisposePixMap(map);
    map = nullptr;
}

uint32_t* map_row(PixMapHandle map, int32_t y) {
    return reinterpret_cast<uint32_t*>((*map)->baseAddr + int64_t(y) * row_bytes_of(**map));
}
int16_t map_width(PixMapHandle map) { return width_of((*map)->bounds); }
int16_t map_height(PixMapHandle map) { return height_of((*map)->bounds); }

// The event's point in the dialog's port.
Point local_point(const EventRecord* event) {
    GrafPtr saved;
    GetPort(&saved);
    SetPort(st().dialog);
    Point p = event->where;
    // GlobalToLocal converts for the current port, so the dialog's port has to be set before it
    // and the caller's port restored after it.
    GlobalToLocal(&p);
    SetPort(saved);
    return p;
}

bool in_frame(const EventRecord* event) {
    return st().previewed && st().dialog && event && PtInRect(local_point(event), &st().frame);
}

}  // namespace

const preview_state& preview() { return st(); }

void reset_preview() {
    preview_state& s = st();
    free_map(s.display);
    free_map(s.work);
    s = preview_state{};
}

// Frees the former preview's maps before the state is overwritten. The dialog and frame are stored
// even when no picture is given or a map cannot be had, so preview_draw can still paint the frame
// grey; previewed is set last, once both maps exist.
bool preview_begin(DialogPtr dialog, picture* p, const Rect* area, const Rect* frame) {
    reset_preview();
    preview_state& s = st();
    s.dialog = dialog;
    s.frame = *frame;
    s.area = *area;
    // Centred: the area's middle in the frame's middle where the area is the larger.
    const int16_t aw = width_of(s.area), ah = height_of(s.area), fw = width_of(s.frame), fh = height_of(s.frame);
    // An area 300 wide in a frame 100 wide starts at offset (300 - 100) / 2 = 100; an area
    // narrower than the frame starts at 0.
    s.offset_h = aw >= fw ? int16_t((aw - fw) / 2) : 0;
    s.offset_v = ah >= fh ? int16_t((ah - fh) / 2) : 0;
    s.blank = 0;
    if (!p) return true;
    s.display = new_pixmap_32(fh, fw);
    s.work = s.display ? new_pixmap_32(fh, fw) : nullptr;
    if (!s.work) {
        free_map(s.display);
        return false;
    }
    s.previewed = p;
    return true;
}

bool preview_on() { return st().previewed != nullptr; }

void preview_set_blank(bool blank) { st().blank = blank ? 1 : 0; }

// Writes the clamped offsets back to the state, so callers may move them freely beforehand. With
// an area 300 wide and a frame 100 wide the offset stays within 0 to 200; with an area 60 wide the
// rectangle is 60 wide and the offset 0. With the preview off, out is left untouched.
picture* preview_source_rect(Rect* out) {
    preview_state& s = st();
    if (!s.previewed) return nullptr;
    const int16_t w = std::min(width_of(s.frame), width_of(s.area));
    const int16_t h = std::min(height_of(s.frame), height_of(s.area));
    // Right and bottom edges first, then left and top: a smaller area stays at the top-left.
    s.offset_h = std::max<int16_t>(0, std::min<int16_t>(s.offset_h, int16_t(width_of(s.area) - w)));
    s.offset_v = std::max<int16_t>(0, std::min<int16_t>(s.offset_v, int16_t(height_of(s.area) - h)));
    out->top = int16_t(s.area.top + s.offset_v);
    out->left = int16_t(s.area.left + s.offset_h);
    out->bottom = int16_t(out->top + h);
    out->right = int16_t(out->left + w);
    return s.previewed;
}

uint32_t* preview_fetch_source() {
    preview_state& s = st();
    Rect r;
    picture* p = preview_source_rect(&r);
    if (!p) return nullptr;
    // preview_pad_row and preview_finish_result step through the buffer by this width, so a fetch
    // has to come before either of them.
    s.work_row_width = map_width(s.work);
    preview_fill(p, &r, s.work);
    return map_row(s.work, 0);
}

void preview_fill(picture* p, const Rect* rect, PixMapHandle map) {
    if (!p || !rect || !map || !(*map)->baseAddr) return;
    const int16_t w = std::max<int16_t>(0, width_of(*rect)), h = std::max<int16_t>(0, height_of(*rect));
    // At least one pixel is asked for, so an empty rectangle still gets a block and the map is
    // still filled with white. If this or the composite row cannot be had, the map keeps its old
    // contents.
    Ptr block = NewPtr(Size(std::max<int16_t>(w, 1)) * 4);
    if (!block) return;
    auto* row = reinterpret_cast<uint32_t*>(block);
    const bool canvas = p == current_picture;
    if (!canvas && !alloc_composite_row(p)) {
        DisposePtr(block);
        return;
    }
    const int16_t mh = map_height(map), mw = map_width(map);
    for (int16_t y = 0; y < mh; ++y) {
        uint32_t* out = map_row(map, y);
        int16_t done = 0;
        if (y < h) {
            const auto sy = int16_t(rect->top + y);
            if (canvas)
                read_tile_row(&p->canvas, sy, rect->left, w, row);
            else
                composite_document_row(p, sy, rect->left, w, row);
            done = std::min(w, mw);
            for (int16_t x = 0; x < done; ++x) {
                uint32_t v = row[x];
                // In mask view the top byte is repeated in the three colour bytes, so a mask value
                // of 0x80 shows as 0x808080. Otherwise the top byte is dropped and the colour
                // kept.
                out[x] = p->mask_view ? (v >> 24) * 0x010101u : v & 0x00FFFFFFu;
            }
        }
        // For rows below the rectangle done is still 0, so the whole row turns white; for the
        // others only the part right of the copied pixels does.
        fill_pixels_long(out + done, mw - done, preview_white);
    }
    if (!canvas) free_composite_row();
    DisposePtr(block);
}

// A negative column counts as 0, and a column at or past the width writes nothing. A null row
// writes nothing either and just returns the width.
int16_t preview_pad_row(uint32_t* row, int16_t column) {
    const int16_t width = st().work_row_width;
    if (row && column < width) fill_pixels_long(row + std::max<int16_t>(column, 0), width - std::max<int16_t>(column, 0), preview_white);
    return width;
}

void preview_finish_result(uint32_t* buffer, int16_t rows_done) {
    preview_state& s = st();
    if (!s.previewed || !buffer) return;
    const int16_t rows = map_height(s.work), width = s.work_row_width;
    for (int16_t y = std::max<int16_t>(rows_done, 0); y < rows; ++y)
        fill_pixels_long(buffer + int64_t(y) * width, width, preview_white);
    for (int16_t y = 0; y < rows; ++y)
        copy_pixels_long(map_row(s.display, y), buffer + int64_t(y) * width, std::min(width, map_width(s.display)));
    // The current floater's result shows as the document would: over the layers under it,
    // under those above it.
    picture* document = current_picture;
    Rect shown{};
    picture* p = preview_source_rect(&shown);
    // Further compositing is needed only when the previewed picture is the document's current
    // floater. In the other cases the plain copy above is already the result.
    if (!document || !p || p == document || document->current_cruiser != &p->node) return;
    // Rows past rows_done hold white padding and no result, so they are kept out of the
    // compositing.
    const int16_t h = std::min<int16_t>(height_of(shown), std::min<int16_t>(rows_done, map_height(s.display)));
    const int16_t w = std::min<int16_t>(width_of(shown), std::min(width, map_width(s.display)));
    if (h <= 0 || w <= 0) return;
    // The shown rectangle is in the floater's own pixels; adding the floater's position gives
    // document pixels. A shown top of 10 in a floater at 40 becomes 50.
    const Rect in_document{int16_t(shown.top + p->node.bounds.top), int16_t(shown.left + p->node.bounds.left),
                           int16_t(shown.top + p->node.bounds.top + h), int16_t(shown.left + p->node.bounds.left + w)};
    uint32_t* out = map_row(s.display, 0);
    const int32_t out_pixels = row_bytes_of(**s.display) / 4;
    composite_document_rect_preview(document, in_document, out, out_pixels, &p->node, buffer, width, preview_white);
    for (int16_t y = 0; y < h; ++y) {
        uint32_t* row = map_row(s.display, y);
        // Clears the top byte, as preview_fill does, so the display map holds plain colour.
        for (int16_t x = 0; x < w; ++x) row[x] &= 0x00FFFFFFu;
    }
}

void preview_draw() {
    preview_state& s = st();
    if (!s.dialog) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(s.dialog);
    if (s.previewed && !s.blank) {
        CopyBits(*s.display, GetPortBitMapForCopyBits(s.dialog), &(*s.display)->bounds, &s.frame, ditherCopy,
                 nullptr);
    } else {
        set_fore_color_rgb(preview_grey);
        PaintRect(&s.frame);
        // The foreground colour belongs to the port, so the grey would carry over into the
        // dialog's later drawing if black were not put back.
        ForeColor(blackColor);
    }
    SetPort(saved);
}

void preview_invalidate() {
    preview_state& s = st();
    if (!s.previewed || !s.dialog) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(s.dialog);
    InvalRect(&s.frame);
    SetPort(saved);
}

void preview_end() { reset_preview(); }

void preview_set_cursor(EventRecord* event) {
    if (!st().previewed || !event) return;
    if (in_frame(event))
        set_cursor_by_id(hand_cursor);
    else
        SetCursor(&kArrowCursor);
    poll_ring_network();
}

void preview_track_drag(EventRecord* event) {
    preview_state& s = st();
    if (!in_frame(event)) return;
    set_cursor_by_id(hand_cursor);
    GrafPtr saved;
    GetPort(&saved);
    SetPort(s.dialog);
    Point last = local_point(event);
    // The mouse is read at least once, so that a press already over still moves the picture;
    // the release is taken from the queue.
    do {
        Point now;
        GetMouse(&now);
        // In a do loop, continue goes to the WaitMouseUp test, so a mouse at rest skips the redraw
        // but still notices the release.
        if (now.h == last.h && now.v == last.v) continue;
        // The picture follows the hand.
        s.offset_h = int16_t(s.offset_h - (now.h - last.h));
        s.offset_v = int16_t(s.offset_v - (now.v - last.v));
        // The last point follows the mouse even when the offset is stopped at the area's edge, so
        // the picture moves again as soon as the hand turns back.
        last = now;
        Rect r;
        if (picture* p = preview_source_rect(&r)) preview_fill(p, &r, s.display);
        preview_draw();
    } while (WaitMouseUp());
    SetPort(saved);
    SetCursor(&kArrowCursor);
    preview_invalidate();
}

void preview_stub() {}
