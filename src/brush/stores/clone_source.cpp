/*
 * Keeps the single clone source and supplies its pixels and its on-screen cross-hair. Setting a
 * point arms clone_first_dab, and the next call of fix_clone_offsets turns that point and the dab
 * position into offsets. Row reads add the offsets, then pad or repeat at the picture's edges, and
 * take the pixels from the compositor. The cross-hair is drawn in XOR, so the state remembers
 * where it stands and the same lines are drawn again to remove it.
 */
#include "brush/stores/clone_source.h"

#include <algorithm>

#include "brush/dabs/dab_set.h"
#include "floater/composite_row.h"
#include "picture/display/draw_picture.h"
#include "picture/pixelops/sampler.h"
#include "picture/tiles/picture.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/regions.h"
#include "picture/display/view_geometry.h"

namespace {

clone_source_state state{};
clone_buffer buffer{};

constexpr int16_t kMarkerArm = 8;
constexpr int16_t kPatXor = 10;
constexpr int16_t kPatCopy = 8;
constexpr Rect kWideOpen{-32767, -32767, 32767, 32767};

void fill(uint32_t* out, int32_t count, uint32_t value) {
    for (int32_t i = 0; i < count; ++i) out[i] = value;
}

// A source row read through the compositor in pieces a 16-bit count can hold.
void composite_span(picture* p, int32_t y, int32_t x, int32_t count, uint32_t* out) {
    // A count of 40000 is read as 32767 and then 7233 pixels. A count of 0 reads nothing, which
    // lets callers pass empty middle parts.
    while (count > 0) {
        int32_t n = std::min(count, int32_t(0x7FFF));
        composite_document_row(p, int16_t(y), int16_t(x), int16_t(n), out);
        x += n;
        out += n;
        count -= n;
    }
}

// Draws (or, drawn again, erases) the cross-hair at window point w, within `image`; true
// when some of it lies inside.
bool xor_cross_hair(Point w, const Rect& image) {
    const int32_t v = w.v, h = w.h;
    if (v + kMarkerArm < image.top || v - kMarkerArm >= image.bottom || h + kMarkerArm < image.left ||
        h - kMarkerArm >= image.right)
        return false;
    bool drew = false;
    if (h >= image.left && h < image.right) {
        // The far end stops at bottom - 1 because LineTo paints its end point too. With the image
        // top at 0 and v = 3 the line runs from 0 to 11. Each line needs its own fixed coordinate
        // inside the image, so near an edge one of the two may be missing.
        int32_t a = std::max<int32_t>(v - kMarkerArm, image.top), b = std::min<int32_t>(v + kMarkerArm, image.bottom - 1);
        MoveTo(int16_t(h), int16_t(a));
        LineTo(int16_t(h), int16_t(b));
        drew = true;
    }
    if (v >= image.top && v < image.bottom) {
        int32_t a = std::max<int32_t>(h - kMarkerArm, image.left), b = std::min<int32_t>(h + kMarkerArm, image.right - 1);
        MoveTo(int16_t(a), int16_t(v));
        LineTo(int16_t(b), int16_t(v));
        drew = true;
    }
    return drew;
}

// The source's port when its window shows something.
GrafPtr marker_port() {
    // An empty visible region means that no part of the window shows, so callers treat it like
    // having no window.
    picture* p = state.clone_source;
    if (!p || !p->port || !p->port->visRgn || EmptyRgn(p->port->visRgn)) return nullptr;
    return p->port;
}

}  // namespace

clone_source_state& clone_state() { return state; }

void choose_clone_source(picture* source, bool explicit_source) {
    // clone_aligned follows the explicit flag alone and decides in fix_clone_offsets whether the
    // offsets come from the chosen point or become 0. The display's copy is written here as well,
    // so assigning state.clone_source directly would leave the two apart.
    state.clone_source = source;
    state.clone_aligned = explicit_source ? 1 : 0;
    display().clone_source = source;
    display().clone_source_active = source && explicit_source;
}

void reset_clone_source() {
    state = clone_source_state{};
    choose_clone_source(nullptr, false);
    // The other buffer fields are refilled by clone_source_buffer, so the rectangle is the one
    // that needs clearing.
    buffer.rect = {0, 0, 0, 0};
}

void set_clone_source_point(picture* source, int16_t h, int16_t v) {
    // Passing false clears clone_aligned, without which the next dab would ignore the point stored
    // below.
    choose_clone_source(source, false);
    state.source_h = h;
    state.source_v = v;
    state.clone_first_dab = 1;
    state.further_flags[0] = state.further_flags[1] = 0;
}

void forget_clone_source(picture* p) {
    if (!p || state.clone_source != p) return;
    choose_clone_source(nullptr, false);
    // The cross-hair is forgotten without being drawn over, so nothing is drawn into the window of
    // a picture that is going away.
    state.marker_drawn = 0;
}

void fix_clone_offsets(int16_t v, int16_t h, bool live_aligned) {
    if (!state.clone_first_dab) return;
    if (!state.clone_aligned) {
        // With the source point at column 300 and the first dab at 100 the offset is 200, so a
        // later dab at 110 reads around column 310. The base copy stays put while jitter moves the
        // live one.
        state.clone_offset_h = int16_t(state.source_h - h);
        state.clone_offset_v = int16_t(state.source_v - v);
        state.base_offset_h = state.clone_offset_h;
        state.base_offset_v = state.clone_offset_v;
    } else {
        state.base_offset_h = state.base_offset_v = 0;
        if (live_aligned) state.clone_offset_h = state.clone_offset_v = 0;
    }
    state.clone_first_dab = 0;
}

bool picture_wraps(const picture* p) {
    // The size test lets the repeating read rely on a width and height above 0.
    return p && p->wrap && p->wrap_mode >= 1 && p->wrap_mode <= 3 && p->width > 0 && p->height > 0;
}

void read_clone_source_row(int32_t row, int32_t column, int32_t count, uint32_t* out) {
    read_clone_source_row_at(row, column, count, out, state.clone_offset_v, state.clone_offset_h);
}

namespace {

// The clone source's pixels at (y, x) on; where a non-repeating source ends, its paper colour
// or 0.
void read_source_span(int32_t y, int32_t x, int32_t count, uint32_t* out, bool paper_outside) {
    picture* p = state.clone_source;
    if (!p || !out || count < 1) return;
    const int32_t w = p->width, h = p->height;
    if (!picture_wraps(p)) {
        const uint32_t outside = paper_outside ? p->paper_colour : 0;
        if (y < 0 || y >= h || w <= 0) {
            fill(out, count, outside);
            return;
        }
        // Splits the row into padding, picture and padding. For a width of 100, x = -10 and count
        // = 150 that is 10 pixels outside, 100 read and 40 outside. A start beyond the right edge
        // clamps n to 0, so the whole row is padding.
        int32_t lead = std::clamp(-x, 0, count);
        fill(out, lead, outside);
        int32_t from = x + lead;
        int32_t n = std::clamp(w - from, 0, count - lead);
        composite_span(p, y, from, n, out + lead);
        fill(out + lead + n, count - lead - n, outside);
        return;
    }
    // Repeats: each piece runs to the right edge of one repeat of the picture.
    for (int32_t i = 0; i < count;) {
        // The position is worked out afresh for each piece, since pattern_position may change the
        // row as well as the column. The loop relies on px coming back within 0 to w - 1: n is
        // then at least 1 and i advances.
        int32_t px = x + i, py = y;
        pattern_position(p, px, py);
        int32_t n = std::min(count - i, w - px);
        composite_span(p, py, px, n, out + i);
        i += n;
    }
}

}  // namespace

void read_clone_source_row_at(int32_t row, int32_t column, int32_t count, uint32_t* out, int32_t offset_v,
                              int32_t offset_h) {
    read_source_span(row + offset_v, column + offset_h, count, out, true);
}

void read_source_row(int32_t row, int32_t column, int32_t count, uint32_t* out) {
    read_source_span(row, column, count, out, true);
}

void read_source_row_clear(int32_t row, int32_t column, int32_t count, uint32_t* out) {
    read_source_span(row, column, count, out, false);
}

clone_buffer& clone_source_buffer() {
    // The pointers and sizes are fetched again on each call, so they follow the dab build. The
    // rectangle is left as the last store set it.
    const dab_set_state& sets = dab_sets();
    buffer.pixels = sets.dab_pixel_buffer;
    buffer.second_row = sets.dab_row_buffer;
    buffer.stride = sets.max_dab_columns;
    buffer.rows = sets.max_dab_rows;
    return buffer;
}

void draw_clone_source_marker(int16_t column, int16_t row) {
    GrafPtr port = marker_port();
    if (!port) return;
    picture* p = state.clone_source;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(port);
    Rect image;
    image_rect_to_window(p, nullptr, &image);
    ClipRect(&image);
    PenMode(kPatXor);
    // The old cross-hair has to go first, at its remembered window point, because a second XOR is
    // what removes it. The new one is recorded only if part of it was drawn, so a later erase
    // never draws lines that were not there.
    if (state.marker_drawn) {
        xor_cross_hair(state.marker_point, image);
        state.marker_drawn = 0;
    }
    Point w;
    // Point takes the row first, the reverse of this function's parameters.
    image_to_window_pt(p, Point{row, column}, &w);
    if (xor_cross_hair(w, image)) {
        state.marker_drawn = 1;
        state.marker_point = w;
    }
    PenMode(kPatCopy);
    ClipRect(&kWideOpen);
    SetPort(saved);
}

void forget_clone_source_marker() { state.marker_drawn = 0; }

void erase_clone_source_marker() {
    if (!state.marker_drawn) return;
    GrafPtr port = marker_port();
    // Cleared before the port test, so a cross-hair whose window no longer shows is dropped too
    // and is not drawn over later.
    state.marker_drawn = 0;
    if (!port) return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(port);
    Rect image;
    image_rect_to_window(state.clone_source, nullptr, &image);
    ClipRect(&image);
    PenMode(kPatXor);
    xor_cross_hair(state.marker_point, image);
    PenMode(kPatCopy);
    ClipRect(&kWideOpen);
    SetPort(saved);
}
