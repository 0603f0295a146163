/*
 * Turns a mouse drag on a handle of the selected shapes into a scale, a turn or a skew. The three
 * public drags share one loop, drag, and differ in the step they hand it: from the press, the
 * present mouse position and the run's box, a step builds a point mapping and the six values of
 * its record. Each mapping is measured from the press, not from the previous position, so rounding
 * does not build up. The undo copy is saved before the first mapping, and the record is written
 * after the run has ended.
 */
#include "shape/shape_handle_drags.h"

#include <cstdlib>

#include "floater/floater_commands.h"
#include "platform/core/fixmath.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "shape/shape_node.h"
#include "shape/shape_operation_records.h"
#include "shape/shape_tracking.h"
#include "shape/shape_transforms.h"
#include "ui/menu_requests.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

// Handle places in halves of the box: (x, y) with 0, 1 or 2.
constexpr int8_t handle_halves[8][2] = {{0, 2}, {0, 1}, {0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}};

// The box is left, top, right, bottom. Handle 1 on the box 0, 0, 100, 40 has the halves (0, 1) and
// so lies at (0, 20).
FixedPoint point_on(const Fixed box[4], int16_t handle) {
    auto at = [](Fixed lo, Fixed hi, int8_t half) { return half == 0 ? lo : half == 2 ? hi : lo + (hi - lo) / 2; };
    return {at(box[0], box[2], handle_halves[handle][0]), at(box[1], box[3], handle_halves[handle][1])};
}

// The eight handle marks of the moved selection bounds in XOR (7 by 7, from 3 left of and
// above each point); drawing the same marks twice takes them away.
void draw_moved_marks(picture* p, const Fixed box[4], const shape_point_map& map) {
    if (!p || !p->port) return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(p->port);
    PenNormal();
    PenMode(patXor);
    for (int16_t h = 0; h < 8; ++h) {
        Point w{};
        image_fixed_to_window_pt(p, map(point_on(box, h)), &w);
        // The right and bottom edges of a Rect lie outside it, so 3 before and 4 after the point
        // make 7 pixels.
        const Rect square{int16_t(w.v - 3), int16_t(w.h - 3), int16_t(w.v + 4), int16_t(w.h + 4)};
        PaintRect(&square);
    }
    // The XOR mode must come off the picture's port before the old port returns, or later drawing
    // there would still invert pixels.
    PenNormal();
    SetPort(saved);
}

// The common drag: the run collected and saved, the mapping of each new mouse position applied
// to the untouched points, the record written on release when anything changed.
template <typename Step>
void drag(EventRecord* event, uint16_t code, Step&& step) {
    picture* p = current_picture;
    if (!p || !event) return;
    shape_transform_run run;
    if (!collect_selected_shapes(&run)) return;
    const FixedPoint press = snapped_position(p, event->where);
    shape_record_value values[6];
    bool changed = false;
    shape_point_map marks;  // the mapping whose marks are on the screen
    track_shape_mouse(p, event->where, [&](Point window) {
        const FixedPoint mouse = snapped_position(p, window);
        shape_point_map map;
        // A refused position leaves the shapes, the marks and the values as the last accepted one
        // made them, because the steps fill values only when they return true.
        if (!step(run, press, mouse, &map, values)) return;
        // The undo step opens at the first change: a press without a move leaves none.
        if (!changed) save_run_for_undo(&run, code);
        // XOR takes the old marks away only if they are drawn with the same box and mapping as
        // before, so this comes before marks is replaced.
        if (marks) draw_moved_marks(p, run.bounds, marks);
        map_run(&run, map);
        // The mapping outlives the step call that made it, which is why the steps capture their
        // numbers by value.
        marks = map;
        draw_moved_marks(p, run.bounds, marks);
        changed = true;
    });
    if (marks) draw_moved_marks(p, run.bounds, marks);
    end_run(&run);
    if (changed) {
        p->modified = 1;
        record_shape_operation(code, values);
    }
    adjust_menus();
}

// The size of magnitude with the sign of like, zero counting as positive: -0x8000 and 0x18000 give
// -0x18000.
Fixed sign_of(Fixed like, Fixed magnitude) { return like < 0 ? -std::abs(magnitude) : std::abs(magnitude); }

}  // namespace

bool has_shape_handles(const cruiser* item) {
    return item && (item->type == cruiser_shape || group_holds_only_shapes(item));
}

FixedPoint shape_handle_point(const cruiser* item, int16_t handle) {
    // The point (0, 0) returned here looks the same as a real handle at the origin, so test
    // has_shape_handles first.
    if (!has_shape_handles(item) || handle < 0 || handle > 7) return {};
    Fixed box[4];
    if (item->type == cruiser_shape) {
        const Fixed* b = as_shape(item)->fixed_bounds;
        for (int i = 0; i < 4; ++i) box[i] = b[i];
    } else {
        const Rect& r = item->bounds;
        box[0] = Fixed(r.left) << 16;
        box[1] = Fixed(r.top) << 16;
        box[2] = Fixed(r.right - 1) << 16;
        box[3] = Fixed(r.bottom - 1) << 16;
    }
    return point_on(box, handle);
}

void scale_shapes_drag(EventRecord* event, int16_t handle) {
    // Side handles work on one axis: 3 and 7 (top and bottom) leave x alone, 1 and 5 (left and
    // right) leave y alone.
    const bool x_on = handle != 3 && handle != 7, y_on = handle != 1 && handle != 5;
    const bool proportional = (event->modifiers & shiftKey) && !(handle & 1);
    drag(event, id_adjust_shape_handles,
         [&](const shape_transform_run& run, FixedPoint press, FixedPoint mouse, shape_point_map* map,
             shape_record_value* v) {
             // The opposite handle stays in place, four steps on round the ring: 2 (top left)
             // gives 6 (bottom right), and 6 gives 10 % 8 = 2.
             const FixedPoint anchor = point_on(run.bounds, int16_t((handle + 4) % 8));
             // An axis of no extent keeps its size.
             Fixed sx = 0x10000, sy = 0x10000;
             // The scale is the distance from the anchor now over that at the press: anchor 10,
             // press 110 and mouse 160 give 150 / 100, or 0x18000. A mouse beyond the anchor gives
             // a negative scale, which mirrors.
             if (x_on && press.x != anchor.x) sx = FixDiv(mouse.x - anchor.x, press.x - anchor.x);
             if (y_on && press.y != anchor.y) sy = FixDiv(mouse.y - anchor.y, press.y - anchor.y);
             if (proportional) {
                 // The longer side decides, the height on a tie. The other axis takes over the
                 // size but keeps its own sign, so it can still be mirrored alone.
                 if (run.bounds[3] - run.bounds[1] >= run.bounds[2] - run.bounds[0])
                     sx = sign_of(sx, sy);
                 else
                     sy = sign_of(sy, sx);
             }
             *map = [=](FixedPoint q) { return scale_point(q, x_on, y_on, sx, sy, anchor); };
             const shape_record_value r[6] = {{x_on}, {y_on}, {sx}, {sy}, {anchor.x}, {anchor.y}};
             std::copy(r, r + 6, v);
             return true;
         });
}

void rotate_shapes_drag(EventRecord* event) {
    drag(event, id_rotate_shapes,
         [&](const shape_transform_run& run, FixedPoint press, FixedPoint mouse, shape_point_map* map,
             shape_record_value* v) {
             const FixedPoint c{run.bounds[0] + (run.bounds[2] - run.bounds[0]) / 2,
                                run.bounds[1] + (run.bounds[3] - run.bounds[1]) / 2};
             // There is no angle from the centre to itself, so such a position is passed over.
             if ((mouse.x == c.x && mouse.y == c.y) || (press.x == c.x && press.y == c.y)) return false;
             // Taking the difference of two angles keeps the shapes from jumping at the press.
             // With y growing downwards, a press right of the centre and a mouse straight below it
             // give a quarter turn: a is about 1.5708, cs about 0 and sn about 1.
             const Fixed a = FixATan2(mouse.x - c.x, mouse.y - c.y) - FixATan2(press.x - c.x, press.y - c.y);
             const Fract cs = FracCos(a), sn = FracSin(a);
             *map = [=](FixedPoint q) { return rotate_point(q, cs, -sn, sn, cs, c); };
             const shape_record_value r[6] = {{cs}, {-sn}, {sn}, {cs}, {c.x}, {c.y}};
             std::copy(r, r + 6, v);
             return true;
         });
}

void skew_shapes_drag(EventRecord* event, int16_t handle) {
    if (!(handle & 1)) return;
    drag(event, id_skew_shapes,
         [&](const shape_transform_run& run, FixedPoint press, FixedPoint mouse, shape_point_map* map,
             shape_record_value* v) {
             const Fixed l = run.bounds[0], t = run.bounds[1], r = run.bounds[2], b = run.bounds[3];
             const Fixed w = r - l, h = b - t, dx = mouse.x - press.x, dy = mouse.y - press.y;
             // Both are divisors below, and a box without extent cannot be skewed.
             if (w == 0 || h == 0) return false;
             Fixed xx = 0x10000, xy = 0, yx = 0, yy = 0x10000;
             // The point the skew leaves in place is the anchor of the record.
             FixedPoint anchor{l, t};
             switch (handle) {
             // Left side: seen from the anchor on the right it lies at -w, hence the minus signs.
             // With w = 100 and dx = 20, xx is 0.8, so -100 becomes -80 and the side has moved by
             // 20.
             case 1:
                 xx = 0x10000 - FixDiv(dx, w);
                 yx = -FixDiv(dy, w);
                 anchor = {r, t};
                 break;
             case 3:
                 xy = -FixDiv(dx, h);
                 yy = 0x10000 - FixDiv(dy, h);
                 anchor = {l, b};
                 break;
             // The right side lies at +w from the left top anchor set above, so the signs are
             // positive.
             case 5:
                 xx = 0x10000 + FixDiv(dx, w);
                 yx = FixDiv(dy, w);
                 break;
             default:
                 xy = FixDiv(dx, h);
                 yy = 0x10000 + FixDiv(dy, h);
                 break;
             }
             // A zero determinant would flatten the shapes onto a line. Dragging handle 5 left by
             // the full width gives xx = 0 and xy = 0, so both products are 0 and the position is
             // refused. The products need 64 bits: 1.0 times 1.0 in 16.16 is already 2 to the
             // power 32.
             if (int64_t(xx) * yy == int64_t(xy) * yx) return false;
             *map = [=](FixedPoint q) { return skew_point(q, xx, xy, yx, yy, anchor); };
             const shape_record_value rv[6] = {{xx}, {xy}, {yx}, {yy}, {anchor.x}, {anchor.y}};
             std::copy(rv, rv + 6, v);
             return true;
         });
}
