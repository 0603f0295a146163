/*
 * Finds, draws and drags the eight transform handles of the current item. A press is hit-tested in
 * window pixels, then a loop turns each new mouse position into a whole new transform computed
 * from the one at the press, redraws the squares in XOR and, on release, records and commits the
 * result. Shapes and shape groups share the hit test and the squares but hand the drag to their
 * own routines. The hit test passes its point and result through one file-level variable, which is
 * refilled before each search.
 */
#include "floater/floater_handles.h"

#include <cstdlib>

#include "floater/floater_commands.h"
#include "floater/floater_transform.h"
#include "floater/layer_walks.h"
#include "floater/transform_commit.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_object_log.h"
#include "platform/core/fixmath.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/regions.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "platform/windows/windows.h"
#include "selection/selection_state.h"
#include "shape/shape_handle_drags.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "shell/windows/rulers.h"

namespace {

enum : uint16_t { scale_command = 180, rotate_command = 181, skew_command = 182 };
constexpr uint8_t hidden_flag = 0x40;
// Corners are tried before sides, so on a floater so small that the squares overlap a corner wins.
constexpr int16_t hit_order[8] = {2, 4, 0, 6, 3, 1, 5, 7};

// Source points of the handles in halves of the source size: (x, y) with 0, 1 or 2.
constexpr int8_t handle_halves[8][2] = {{0, 2}, {0, 1}, {0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}};

// for_each_selected_item hands its callback nothing but the item, so the point to test and the
// handle found travel through this variable.
struct hit_state {
    Point where{};
    int16_t found = -1;
};
hit_state hits;

// A hidden item has no handles whatever its kind; an image floater has them only with a nonzero
// reference_kind.
bool has_handles(const cruiser* c) {
    if (!c || (c->flags & hidden_flag)) return false;
    if (has_shape_handles(c)) return true;
    return c->type == cruiser_picture && as_picture(const_cast<cruiser*>(c))->reference_kind != 0;
}

// A transformed floater's handles follow its transform; a shape's and a shape group's lie
// on their bounds.
Point handle_window_point(picture* doc, const cruiser* item, int16_t handle) {
    Point w{};
    const FixedPoint at = has_shape_handles(item) ? shape_handle_point(item, handle)
                                                  : transform_handle_point(reinterpret_cast<const picture*>(item), handle);
    image_fixed_to_window_pt(doc, at, &w);
    return w;
}

// The current node when it carries handles: a transformed floater, a shape or a shape group.
cruiser* current_handled_item() {
    picture* doc = current_picture;
    if (!doc || !doc->current_cruiser) return nullptr;
    if (picture* f = current_transformed_floater()) return &f->node;
    return has_shape_handles(doc->current_cruiser) ? doc->current_cruiser : nullptr;
}

// Both ends count, so the target is 8 pixels wide while the painted square is 7, since a Rect
// leaves out its right and bottom edges. For a centre at h = 100 the hit runs from 97 to 104 and
// the paint from 97 to 103.
bool square_holds(Point centre, Point at) {
    return at.h >= centre.h - 3 && at.h <= centre.h + 4 && at.v >= centre.v - 3 && at.v <= centre.v + 4;
}

void hit_transform_handle(cruiser* item) {
    picture* doc = current_picture;
    // Once a handle is found the remaining items are passed over, which is what makes the first
    // hit win.
    if (hits.found >= 0 || !doc || !has_handles(item)) return;
    for (int16_t h : hit_order) {
        if (square_holds(handle_window_point(doc, item, h), hits.where)) {
            hits.found = h;
            return;
        }
    }
}

void paint_handles(picture* doc, const cruiser* f) {
    for (int16_t h = 0; h < 8; ++h) {
        const Point c = handle_window_point(doc, f, h);
        const Rect square{int16_t(c.v - 3), int16_t(c.h - 3), int16_t(c.v + 4), int16_t(c.h + 4)};
        PaintRect(&square);
    }
}

// XOR drawing in the document's window, clipped to its view.
template <typename Draw>
void draw_in_view(picture* doc, Draw draw) {
    // The port's clip is replaced while drawing, so it is saved and put back along with the
    // previous port; the pen returns to normal so that XOR mode does not leak into later drawing.
    // XOR is what lets a second identical call erase the first.
    if (!doc || !doc->port) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(doc->port);
    RgnHandle clip = NewRgn();
    if (clip) GetClip(clip);
    ClipRect(&doc->view.view_rect);
    PenNormal();
    PenMode(patXor);
    draw();
    PenNormal();
    if (clip) {
        SetClip(clip);
        DisposeRgn(clip);
    }
    SetPort(saved);
}

bool same(FixedPoint a, FixedPoint b) { return a.x == b.x && a.y == b.y; }

FixedPoint mouse_in_document(picture* doc, bool snap) {
    Point m;
    GetMouse(&m);
    // Snapping works on the window point, so it has to come before the conversion to document
    // coordinates.
    if (snap && snapping_to_guides(doc)) snap_to_guides(doc, &m);
    FixedPoint at{};
    window_pt_to_image_fixed(doc, m, &at);
    return at;
}

// `none` leaves the floater's transform as it was and the drag goes on, `changed` means a new one
// was stored, and `finish` ends the drag with the last stored one.
enum class step { none, changed, finish };

// Scale: the side or corner opposite the handle stays where it is.
step scale_step(picture* f, const floater_transform& start, int16_t handle, FixedPoint press, FixedPoint mouse,
                bool proportional) {
    int16_t h = 0, w = 0;
    if (!transform_source_size(f, &h, &w)) return step::none;
    // The opposite handle is four places on, and its source point in 16.16 is halves times size <<
    // 15. For handle 1 of a 100 by 50 source the anchor is handle 5, at (100.0, 25.0).
    const int16_t anchor = int16_t((handle + 4) % 8);
    const FixedPoint a{Fixed(handle_halves[anchor][0]) * (Fixed(w) << 15),
                       Fixed(handle_halves[anchor][1]) * (Fixed(h) << 15)};
    // The top and bottom sides leave the width alone, the left and right sides the height; corners
    // change both.
    const bool free_x = handle != 3 && handle != 7, free_y = handle != 1 && handle != 5;
    FixedPoint s = press, p = mouse;
    // Press and mouse are taken back to source space, so the factors are measured along the
    // floater's own axes even when it is already turned or skewed.
    affine_unmap_point(start, &s);
    affine_unmap_point(start, &p);
    if (same(p, a)) return step::finish;
    if (same(s, a)) return step::none;
    Fixed sx = 0x10000, sy = 0x10000;
    if (free_x) {
        if (s.x == a.x) return step::none;
        // The factor is the ratio of distances from the anchor: with the anchor at 0, a press at
        // 100 and the mouse at 150 it is 1.5. Crossing the anchor makes it negative, which mirrors
        // the floater. The equality test above keeps the divisor from being zero.
        sx = FixDiv(p.x - a.x, s.x - a.x);
    }
    if (free_y) {
        if (s.y == a.y) return step::none;
        sy = FixDiv(p.y - a.y, s.y - a.y);
    }
    // The factor along the longer side sets the size for both, while each keeps its own sign so
    // that mirroring survives. With w <= h, sx = -0.5 and sy = 2 become -2 and 2.
    if (proportional && free_x && free_y) {
        if (w <= h)
            sx = sx < 0 ? -std::abs(sy) : std::abs(sy);
        else
            sy = sy < 0 ? -std::abs(sx) : std::abs(sx);
    }
    if (sx == 0 || sy == 0) return step::none;
    floater_transform n = start;
    // The source origin is moved by the scaling about the anchor and then mapped by the old
    // transform, which gives the new destination that keeps the anchor still. With source_x = 50,
    // the anchor at 0 and sx = 2, the point mapped has x = 100.
    FixedPoint origin{free_x ? a.x + FixMul(start.source_x - a.x, sx) : start.source_x,
                      free_y ? a.y + FixMul(start.source_y - a.y, sy) : start.source_y};
    affine_map_point(start, &origin);
    n.dest_x = origin.x;
    n.dest_y = origin.y;
    if (free_x) {
        n.forwards_xx = FixMul(start.forwards_xx, sx);
        n.forwards_yx = FixMul(start.forwards_yx, sx);
    }
    if (free_y) {
        n.forwards_xy = FixMul(start.forwards_xy, sy);
        n.forwards_yy = FixMul(start.forwards_yy, sy);
    }
    // The floater's transform is written only after the new one has been inverted and its hull
    // accepted, so a refused step leaves the previous shape in place.
    if (!invert_transform(&n) || !transform_hull(h, w, n, nullptr)) return step::none;
    f->transform = n;
    return step::changed;
}

// Turn about the centre of the floater's rectangle.
step rotate_step(picture* f, const floater_transform& start, FixedPoint pivot, FixedPoint press, FixedPoint mouse) {
    if (same(mouse, pivot)) return step::finish;
    // The angle is always the whole turn since the press, applied to `start`, so rounding does not
    // build up from step to step.
    const Fixed a = FixATan2(mouse.x - pivot.x, mouse.y - pivot.y) - FixATan2(press.x - pivot.x, press.y - pivot.y);
    const Fract c = FracCos(a), s = FracSin(a);
    floater_transform n = start;
    // The destination origin is turned about the pivot and each column of the matrix about zero.
    // For a quarter turn (c = 0, s = 1) an origin 10 to the right of the pivot lands 10 below it,
    // as y grows downwards.
    const Fixed dx = start.dest_x - pivot.x, dy = start.dest_y - pivot.y;
    n.dest_x = pivot.x + FracMul(dx, c) - FracMul(dy, s);
    n.dest_y = pivot.y + FracMul(dx, s) + FracMul(dy, c);
    n.forwards_xx = FracMul(start.forwards_xx, c) - FracMul(start.forwards_yx, s);
    n.forwards_yx = FracMul(start.forwards_xx, s) + FracMul(start.forwards_yx, c);
    n.forwards_xy = FracMul(start.forwards_xy, c) - FracMul(start.forwards_yy, s);
    n.forwards_yy = FracMul(start.forwards_xy, s) + FracMul(start.forwards_yy, c);
    int16_t h = 0, w = 0;
    if (!transform_source_size(f, &h, &w) || !invert_transform(&n) || !transform_hull(h, w, n, nullptr))
        return step::none;
    f->transform = n;
    return step::changed;
}

// Skew: the dragged side moves with the mouse, the opposite side stays.
step skew_step(picture* f, const floater_transform& start, int16_t handle, FixedPoint press, FixedPoint mouse) {
    int16_t h = 0, w = 0;
    if (!transform_source_size(f, &h, &w)) return step::none;
    const Fixed dx = mouse.x - press.x, dy = mouse.y - press.y;
    floater_transform n = start;
    switch (handle) {
    // The origin moves with the mouse and the matrix column gives the same amount back over the
    // full width. With w = 100 and dx = 10.0, forwards_xx loses 0.1, so a point 100 from the
    // origin stays where it was.
    case 1:
        n.dest_x += dx;
        n.dest_y += dy;
        n.forwards_xx -= dx / w;
        n.forwards_yx -= dy / w;
        break;
    case 3:
        n.dest_x += dx;
        n.dest_y += dy;
        n.forwards_xy -= dx / h;
        n.forwards_yy -= dy / h;
        break;
    // For the right and bottom sides the origin stays and only the column grows, so the movement
    // increases with the distance from it.
    case 5:
        n.forwards_xx += dx / w;
        n.forwards_yx += dy / w;
        break;
    default:
        n.forwards_xy += dx / h;
        n.forwards_yy += dy / h;
        break;
    }
    // A singular step keeps the words of the step before.
    if (!invert_transform(&n) || !transform_hull(h, w, n, nullptr)) return step::none;
    f->transform = n;
    return step::changed;
}

}  // namespace

FixedPoint transform_handle_point(const picture* f, int16_t handle) {
    int16_t h = 0, w = 0;
    FixedPoint p{};
    // A bad handle number or a floater without a source size gives the point (0, 0), which a
    // caller cannot tell from a real handle there.
    if (!f || handle < 0 || handle > 7 || !transform_source_size(f, &h, &w)) return p;
    p.x = Fixed(handle_halves[handle][0]) * (Fixed(w) << 15);
    p.y = Fixed(handle_halves[handle][1]) * (Fixed(h) << 15);
    affine_map_point(f->transform, &p);
    return p;
}

bool find_transform_handle(Point window_point, int16_t* handle) {
    hits = hit_state{window_point, -1};
    for_each_selected_item(hit_transform_handle);
    if (handle) *handle = hits.found;
    return hits.found >= 0;
}

void draw_transform_handles() {
    picture* doc = current_picture;
    cruiser* item = current_handled_item();
    if (!item || !has_handles(item)) return;
    draw_in_view(doc, [&] { paint_handles(doc, item); });
}

void draw_transform_frame(picture* doc) {
    // The item to frame is looked up from the current picture, so a call for another document
    // draws nothing.
    if (!doc || doc != current_picture) return;
    cruiser* item = current_handled_item();
    if (!item || !has_handles(item)) return;
    if (has_shape_handles(item)) {
        draw_in_view(doc, [&] { paint_handles(doc, item); });
        return;
    }
    picture* f = as_picture(item);
    draw_in_view(doc, [&] {
        const Point c0 = handle_window_point(doc, &f->node, 0), c2 = handle_window_point(doc, &f->node, 2);
        const Point c4 = handle_window_point(doc, &f->node, 4), c6 = handle_window_point(doc, &f->node, 6);
        MoveTo(c0.h, c0.v);
        LineTo(c2.h, c2.v);
        LineTo(c4.h, c4.v);
        LineTo(c6.h, c6.v);
        LineTo(c0.h, c0.v);
        paint_handles(doc, &f->node);
    });
}

// Finds the handle, picks the kind of drag and polls the mouse until release. Once a drag has
// started the result is true even if nothing changed, because the press has been used up.
bool track_transform(EventRecord* event) {
    picture* doc = current_picture;
    if (!doc || !event || !doc->current_cruiser) return false;
    int16_t handle = -1;
    if (!find_transform_handle(event->where, &handle)) return false;
    const bool command = (event->modifiers & cmdKey) != 0;
    if (has_shape_handles(doc->current_cruiser)) {
        if (!command)
            scale_shapes_drag(event, handle);
        else if (handle & 1)
            skew_shapes_drag(event, handle);
        else
            rotate_shapes_drag(event);
        return true;
    }
    picture* f = current_transformed_floater();
    if (!f) return false;
    const bool proportional = (event->modifiers & shiftKey) != 0;
    const uint16_t code = !command ? scale_command : (handle & 1) ? skew_command : rotate_command;
    const bool snap = code != rotate_command;
    const floater_transform start = f->transform;
    FixedPoint press{};
    window_pt_to_image_fixed(doc, event->where, &press);
    // The sum of two edges shifted by 15 is their mean in 16.16: left 10 and right 31 give 20.5.
    // It is taken once, before the drag, so the centre does not wander as the floater turns.
    const FixedPoint pivot{Fixed(int32_t(f->node.bounds.left) + f->node.bounds.right) << 15,
                           Fixed(int32_t(f->node.bounds.top) + f->node.bounds.bottom) << 15};
    if (doc->port) SetPort(doc->port);
    FixedPoint last = press;
    bool changed = false, begun = false;
    do {
        const FixedPoint m = mouse_in_document(doc, snap);
        // In a do-while, `continue` goes on to the StillDown test, so a resting mouse only polls.
        if (same(m, last)) continue;
        last = m;
        const floater_transform before = f->transform;
        step result = step::none;
        if (code == scale_command)
            result = scale_step(f, start, handle, press, m, proportional);
        else if (code == rotate_command)
            result = rotate_step(f, start, pivot, press, m);
        else
            result = skew_step(f, start, handle, press, m);
        if (result == step::finish) break;  // onto the anchor or pivot: done, as on release
        if (result != step::changed) continue;
        if (!begun) {
            // The undo record saves the words as they were before the first change.
            const floater_transform now = f->transform;
            f->transform = before;
            // `begun` is set whether or not a record was obtained, so undo is tried once per drag
            // and all its steps share one record.
            if (begin_object_undo(code)) undo_save_floater_transform(f);
            f->transform = now;
            begun = true;
        }
        // The squares' positions are read from f->transform, so the old words must be back in
        // place while the old squares are erased.
        draw_in_view(doc, [&] {
            const floater_transform drawn = f->transform;
            f->transform = before;
            paint_handles(doc, &f->node);  // the previous step's squares away
            f->transform = drawn;
            paint_handles(doc, &f->node);
        });
        changed = true;
    } while (StillDown());
    if (changed) {
        // Drawn once more in XOR to take away the squares of the last step before the change is
        // committed.
        draw_transform_handles();
        record_set_transform(f->transform, f->retain_mask, f->interpolation);
        finish_transform_change(f, start, code != scale_command);
    }
    invalidate_floater_area(doc, &f->node);
    return true;
}
