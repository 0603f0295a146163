/*
 * Turns mouse presses into selections, drags and marquees over the points of the current picture's
 * shapes. The control-point tool offers a press first to a single anchor or handle, then to a
 * selected anchor, a segment reshape, a shape and last a marquee; a stage that declines passes it
 * on. Record i of a path holds anchor i, its outgoing handle c1 and, as c2, the handle arriving at
 * anchor i + 1, so moving one anchor touches two records. Group moves depend on the marks set by
 * mark_moving_segments, which pick the shapes to save, redraw and bound.
 */
#include "shape/control_point_tool.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "picture/tiles/picture.h"
#include "picture/tiles/undo_object_log.h"
#include "picture/tiles/undo_records.h"
#include "picture/tiles/undo_shape_saves.h"
#include "floater/layer_walks.h"
#include "platform/core/fixmath.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "shape/bezier_flatten.h"
#include "shape/curve_drag.h"
#include "shape/item_paths.h"
#include "shape/point_edit_records.h"
#include "shape/point_selection.h"
#include "shape/shape_hit_test.h"
#include "shape/shape_outlines.h"
#include "shape/shape_readouts.h"
#include "shape/shape_tracking.h"
#include "ui/menu_requests.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

// Zero for a shape without a point array, so loops bounded by this count skip it.
int16_t count_of(const shape_node* s) { return shape_points(s) ? s->point_count : 0; }

// Gives -1 when no segment arrives at point i, which callers test before touching a record. On a
// closed path of 4 points, point 0 is preceded by 3; a closed path of one point precedes itself.
int16_t predecessor(const shape_node* s, int16_t i) {
    if (i > 0) return int16_t(i - 1);
    return shape_is_closed(s) && s->point_count > 0 ? int16_t(s->point_count - 1) : int16_t(-1);
}
// After the last point of a closed path comes record 0, not the closing copy behind the last
// record, so flags are read from the real anchor.
int16_t successor(const shape_node* s, int16_t i) {
    if (i < s->point_count - 1) return int16_t(i + 1);
    return shape_is_closed(s) ? int16_t(0) : int16_t(-1);
}

FixedPoint add(FixedPoint a, FixedPoint b) { return {a.x + b.x, a.y + b.y}; }
FixedPoint sub(FixedPoint a, FixedPoint b) { return {a.x - b.x, a.y - b.y}; }

// Takes raw 16.16 values and returns a length in the same scale; the double hypot avoids squaring
// them in 32 bits.
Fixed vector_length(FixedPoint v) { return Fixed(std::lround(std::hypot(double(v.x), double(v.y)))); }

// The opposite handle keeps its length and points away from p.
FixedPoint keep_length_away(FixedPoint anchor, FixedPoint p, FixedPoint opposite) {
    // With the anchor at (0,0), p at (3,4) and an opposite handle 10 long, away is (-3,-4) with
    // length 5, the ratio is 2 and the handle lands at (-6,-8).
    const FixedPoint away = sub(anchor, p);
    const Fixed len_away = vector_length(away);
    // With p on the anchor there is no direction to point away from and the ratio would divide by
    // zero, so the handle stays put.
    if (len_away == 0) return opposite;
    const Fixed len = vector_length(sub(opposite, anchor));
    const Fixed ratio = FixDiv(len, len_away);
    return {anchor.x + FixMul(away.x, ratio), anchor.y + FixMul(away.y, ratio)};
}

// f runs once per shape in the list, however many of its paths carry marks, and receives the
// listed shape, not the marked path. It is a plain function pointer, so the lambdas passed here
// cannot capture.
void for_each_marked_shape(picture* p, void (*f)(picture*, shape_node*)) {
    for_each_shape_in_list(&p->node.children, [&](shape_node* s) {
        bool marked = false;
        for_each_path_of(s, [&](shape_node* node) { marked = marked || shape_has_marked_point(node); });
        if (marked) f(p, s);
    });
}

// Drawing the feedback again over unchanged points takes it off, so calls come in pairs around a
// move.
void feedback_of_marked(picture* p) {
    for_each_marked_shape(p, [](picture* q, shape_node* s) { draw_shape_feedback(q, s); });
}

bool drag_follows_shape(shape_node* s) { return s && shape_fully_selected(s); }

// The records of a handle: the owning anchor and the opposite handle's record (or -1).
struct handle_parts {
    int16_t anchor = -1;    // the record of the owning anchor
    int16_t opposite = -1;  // the record holding the opposite handle
    // Selects the field to change in the opposite record: c2 of the record before the anchor, or
    // c1 of the anchor's own record.
    bool opposite_is_c2 = false;
};

// The first control of i belongs to anchor i and faces c2 of the record before; the second belongs
// to anchor i + 1 and faces that anchor's own c1. In a closed path of 4, the second control of
// record 3 belongs to anchor 0. On false, *out is untouched.
bool parts_of_handle(const shape_node* s, int16_t i, int16_t kind, handle_parts* out) {
    const int16_t n = count_of(s);
    if (i < 0 || i >= n || (kind != hit_first_control && kind != hit_second_control)) return false;
    const control_point* pts = shape_points(s);
    handle_parts parts;
    if (kind == hit_first_control) {
        parts.anchor = i;
        parts.opposite = predecessor(s, i);
        parts.opposite_is_c2 = true;
    } else {
        int16_t a = int16_t(i + 1);
        if (a >= n) a = shape_is_closed(s) ? int16_t(0) : int16_t(-1);
        // The last record of an open path starts no segment, so its c2 belongs to no anchor.
        if (a < 0) return false;
        parts.anchor = a;
        // An anchor that starts no segment has no outgoing handle to keep in line.
        parts.opposite = (pts[a].flags & point_segment_mask) ? a : int16_t(-1);
        parts.opposite_is_c2 = false;
    }
    *out = parts;
    return true;
}

// The result is read as a pair, [0] for x and [1] for y, so each y must directly follow its x in
// control_point. The index is not checked here; callers run parts_of_handle first.
Fixed* handle_words(control_point* pts, int16_t i, int16_t kind) {
    return kind == hit_first_control ? &pts[i].c1x : &pts[i].c2x;
}

// The first call runs on the old bounds and the second on the new ones, so both the area left and
// the area entered are repainted.
void redraw_and_bound(picture* p, shape_node* s) {
    invalidate_shape(p, s);
    compute_shape_bounds(s);
    invalidate_shape(p, s);
}


// Moves one anchor with both its handles: c1 in its own record and c2 in the record before. The
// caller has already opened the undo step, saved the points and cleared the selection.
void drag_anchor(picture* p, EventRecord* event, shape_node* s, int16_t i) {
    control_point* pts = shape_points(s);
    const int16_t pred = predecessor(s, i);
    pts[i].flags |= point_selected | point_segment_selected;
    if (pred >= 0) pts[pred].flags |= point_segment_selected;
    const bool last_open = !shape_is_closed(s) && i == s->point_count - 1 && pred >= 0;
    FixedPoint offset{};
    // Distance from the incoming handle to the anchor: with the anchor at 10 and the handle at 7
    // it is 3, which later puts c1 at 3 beyond the anchor.
    if (last_open) offset = sub({pts[i].x, pts[i].y}, {pts[pred].c2x, pts[pred].c2y});
    copy_closing_record(s);
    FixedPoint total{0, 0};
    // s may be one path of a compound shape, while feedback and bounds are handled for the whole.
    shape_node* top = top_shape_of(p, s);
    draw_shape_feedback(p, top);
    track_shape_mouse(p, event->where, [&](Point w) {
        const FixedPoint m = snapped_position(p, w);
        show_point_tool_position(m);
        const FixedPoint d = sub(m, {pts[i].x, pts[i].y});
        // Returning before the feedback is touched keeps the erase and redraw calls paired and
        // avoids flicker.
        if (d.x == 0 && d.y == 0) return;
        draw_shape_feedback(p, top);
        pts[i].x = m.x;
        pts[i].y = m.y;
        pts[i].c1x += d.x;
        pts[i].c1y += d.y;
        if (pred >= 0) {
            pts[pred].c2x += d.x;
            pts[pred].c2y += d.y;
        }
        // Segment n - 1 of a closed path ends in the closing record, which has to follow anchor 0
        // during the drag.
        copy_closing_record(s);
        total = add(total, d);
        draw_shape_feedback(p, top);
    });
    draw_shape_feedback(p, top);
    record_control_point_move(total);
    // The incoming handle travelled with the anchor, so the offset taken before the drag still
    // makes c1 its mirror.
    if (last_open) {
        pts[i].c1x = pts[i].x + offset.x;
        pts[i].c1y = pts[i].y + offset.y;
        copy_closing_record(s);
    }
    redraw_and_bound(p, top);
}

// Control flips the corner bit, and shift makes the opposite handle mirror instead of keeping its
// length. Both are read once, at the press, and go into the record along with the total movement.
void drag_handle(picture* p, EventRecord* event, shape_node* s, int16_t i, int16_t kind) {
    handle_parts parts;
    if (!parts_of_handle(s, i, kind, &parts)) return;
    control_point* pts = shape_points(s);
    pts[parts.anchor].flags |= point_selected | point_segment_selected;
    // The segment arriving at the anchor: the record before it for a first control, record i
    // itself for a second.
    const int16_t other = kind == hit_first_control ? parts.opposite : i;
    if (other >= 0) pts[other].flags |= point_segment_selected;
    const bool toggled = (event->modifiers & controlKey) != 0;
    if (toggled) pts[parts.anchor].flags ^= point_corner;
    copy_closing_record(s);
    const bool shift = (event->modifiers & shiftKey) != 0;
    FixedPoint total{0, 0};
    shape_node* top = top_shape_of(p, s);
    draw_shape_feedback(p, top);
    track_shape_mouse(p, event->where, [&](Point w) {
        const FixedPoint m = snapped_position(p, w);
        show_point_tool_position(m);
        FixedPoint at{};
        shape_handle_position(s, i, kind, &at);
        const FixedPoint d = sub(m, at);
        if (d.x == 0 && d.y == 0) return;
        draw_shape_feedback(p, top);
        // The corner bit was flipped before tracking began; passing true here would flip it again
        // with every mouse step.
        move_shape_handle(s, i, kind, d, false, !shift);
        total = add(total, d);
        draw_shape_feedback(p, top);
    });
    draw_shape_feedback(p, top);
    record_wing_change(total, toggled, !shift, make_point_path(s, i, kind));
    redraw_and_bound(p, top);
}

// Does a segment's flattening meet the rectangle?
bool segment_touches(const control_point& a, const control_point& b, const Fixed r[4]) {
    Fixed box[4];
    control_point_bounds(&a, &b, box);
    // The two box tests settle the clear cases, wholly apart or wholly inside, without the cost of
    // flattening.
    if (box[2] < r[0] || box[0] > r[2] || box[3] < r[1] || box[1] > r[3]) return false;
    if (box[0] >= r[0] && box[2] <= r[2] && box[1] >= r[1] && box[3] <= r[3]) return true;
    flatten_bezier({a.x, a.y}, {a.c1x, a.c1y}, {a.c2x, a.c2y}, {b.x, b.y}, 16384);
    const FixedPoint* pts = flatten_output();
    const int n = flatten_count();
    bool hit = false;
    auto inside = [&](FixedPoint q) { return q.x >= r[0] && q.x <= r[2] && q.y >= r[1] && q.y <= r[3]; };
    for (int k = 1; k < n && !hit; ++k) {
        const FixedPoint u = pts[k - 1], v = pts[k];
        if (inside(u) || inside(v)) {
            hit = true;
            break;
        }
        // Without this test a chord that stops short of the rectangle would count when its
        // extended line crosses it.
        if (std::max(u.x, v.x) < r[0] || std::min(u.x, v.x) > r[2] || std::max(u.y, v.y) < r[1] ||
            std::min(u.y, v.y) > r[3])
            continue;
        // The chord crosses when the rectangle's corners lie on both sides of its line.
        int sides = 0;
        // For a chord from (-1,1) to (3,1) and the rectangle 0,0 to 2,2, both ends lie outside,
        // but the top corners give -4 and the bottom ones 4, so sides becomes 3.
        const FixedPoint corners[4] = {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
        for (FixedPoint c : corners) {
            const double cross = double(v.x - u.x) * double(c.y - u.y) - double(v.y - u.y) * double(c.x - u.x);
            // A corner exactly on the line sets both bits, so grazing it is a hit. The products
            // are taken in double because they would overflow 32 bits.
            sides |= cross > 0 ? 1 : (cross < 0 ? 2 : 3);
        }
        hit = sides == 3;
    }
    // The loop leaves by break and not by return, so the flattening is ended on a hit as well as
    // on a miss.
    end_flatten_segment();
    return hit;
}

// With whole_shapes, one touched point or segment in any path selects the complete shape, once the
// walk over its paths is done. Otherwise points and segments are selected one by one.
void select_in_rect(picture* p, const Fixed r[4], bool whole_shapes) {
    for_each_shape_in_list(&p->node.children, [&](shape_node* s) {
        if (s->shape_flags & shape_hidden) return;
        const Fixed* b = s->fixed_bounds;
        // This quick rejection relies on bounds being recomputed after edits; a stale box would
        // hide a shape from the marquee.
        if (b[2] < r[0] || b[0] > r[2] || b[3] < r[1] || b[1] > r[3]) return;
        bool any = false;
        for_each_path_of(s, [&](shape_node* node) {
            control_point* pts = shape_points(node);
            for (int16_t i = 0; i < count_of(node); ++i) {
                const bool inside = pts[i].x >= r[0] && pts[i].x <= r[2] && pts[i].y >= r[1] && pts[i].y <= r[3];
                // For the last record of a closed path, i + 1 is the closing record. The flags are
                // tested first, so a record that starts no segment does not read its neighbour.
                const bool seg = (pts[i].flags & point_segment_mask) && segment_touches(pts[i], pts[i + 1], r);
                if (whole_shapes) {
                    any = any || inside || seg;
                    continue;
                }
                if (inside) select_point(&pts[i]);
                if (seg) select_segment(&pts[i]);
            }
            copy_closing_record(node);
        });
        if (whole_shapes && any) select_shape_points(s);
    });
}

// Takes the corners in any order. The extra 1 keeps the frame at least one pixel wide and high
// when the corners meet.
void xor_rect(picture* p, FixedPoint a, FixedPoint b) {
    overlay_pen pen(p, true);
    if (!pen.ok()) return;
    Point wa{}, wb{};
    image_fixed_to_window_pt(p, a, &wa);
    image_fixed_to_window_pt(p, b, &wb);
    const Rect r{std::min(wa.v, wb.v), std::min(wa.h, wb.h), int16_t(std::max(wa.v, wb.v) + 1),
                 int16_t(std::max(wa.h, wb.h) + 1)};
    FrameRect(&r);
}

// Has to run after marking and before the points move, or undo would miss shapes or restore moved
// ones.
void save_marked_shapes(picture* p) {
    for_each_marked_shape(p, [](picture*, shape_node* s) { undo_save_shape_points(&s->node); });
}

void invalidate_marked(picture* p) {
    for_each_marked_shape(p, [](picture* q, shape_node* s) { invalidate_shape(q, s); });
}

}  // namespace

// Checks through parts_of_handle, so it accepts the same handles as move_shape_handle; on false,
// *at is untouched.
bool shape_handle_position(shape_node* s, int16_t index, int16_t kind, FixedPoint* at) {
    handle_parts parts;
    if (!parts_of_handle(s, index, kind, &parts)) return false;
    const Fixed* w = handle_words(shape_points(s), index, kind);
    *at = {w[0], w[1]};
    return true;
}

bool move_shape_handle(shape_node* s, int16_t index, int16_t kind, FixedPoint delta, bool toggle_corner,
                       bool preserve) {
    handle_parts parts;
    if (!parts_of_handle(s, index, kind, &parts)) return false;
    control_point* pts = shape_points(s);
    control_point& a = pts[parts.anchor];
    // Flipped before the corner test below, so the new state decides whether the opposite handle
    // follows.
    if (toggle_corner) a.flags ^= point_corner;
    Fixed* moved = handle_words(pts, index, kind);
    const FixedPoint anchor{a.x, a.y};
    const FixedPoint target = add({moved[0], moved[1]}, delta);
    if (!(a.flags & point_corner) && parts.opposite >= 0) {
        Fixed* opp = parts.opposite_is_c2 ? &pts[parts.opposite].c2x : &pts[parts.opposite].c1x;
        // Without preserve the target is reflected through the anchor: anchor 10 and target 14 put
        // the opposite handle at 6.
        const FixedPoint o = preserve ? keep_length_away(anchor, target, {opp[0], opp[1]})
                                      : FixedPoint{2 * anchor.x - target.x, 2 * anchor.y - target.y};
        opp[0] = o.x;
        opp[1] = o.y;
    }
    moved[0] = target.x;
    moved[1] = target.y;
    // The last point of an open path keeps its outgoing handle the mirror of the incoming one.
    if (kind == hit_second_control && !shape_is_closed(s) && !(a.flags & point_segment_mask)) {
        // This holds for corners too, since the condition looks at the end of the path and not at
        // the corner bit.
        a.c1x = 2 * a.x - target.x;
        a.c1y = 2 * a.y - target.y;
    }
    copy_closing_record(s);
    return true;
}

// The point and handle are checked before the undo step opens, so a path that does not fit changes
// nothing. No record is made here.
void play_wing_change(const char* path, FixedPoint delta, bool corner, bool preserve) {
    picture* p = current_picture;
    shape_node* s = nullptr;
    int16_t i = 0, kind = 0;
    if (!p || !parse_point_path(path, &s, &i, &kind)) return;
    handle_parts parts;
    if (!parts_of_handle(s, i, kind, &parts)) return;  // past the count, or not a handle
    const uint8_t locked = lock_shape(s);
    begin_object_undo(id_control_point_wing_change);
    undo_save_shape_points(&s->node);
    control_point* pts = shape_points(s);
    pts[parts.anchor].flags |= point_segment_selected;
    shape_node* top = top_shape_of(p, s);
    invalidate_shape(p, top);
    move_shape_handle(s, i, kind, delta, corner, preserve);
    unlock_shape(s, locked);
    compute_shape_bounds(top);
    invalidate_shape(p, top);
    p->modified = 1;
    adjust_menus();
}

// A segment moves when either of its ends is selected, so the record before a selected anchor is
// marked too: with just point 2 selected, records 1 and 2 are marked. Marks from an earlier
// selection are cleared in the same walk.
void mark_moving_segments(picture* p) {
    for_each_shape_in_list(&p->node.children, [](shape_node* s) {
        for_each_path_of(s, [](shape_node* node) {
            control_point* pts = shape_points(node);
            const int16_t n = count_of(node);
            for (int16_t i = 0; i < n; ++i) {
                const int16_t next = successor(node, i);
                const bool moving = (pts[i].flags & point_selected) || (next >= 0 && (pts[next].flags & point_selected));
                if (moving) pts[i].flags |= point_marked;
                else pts[i].flags &= ~uint32_t(point_marked);
            }
            copy_closing_record(node);
        });
    });
}

// Goes by the selected flags, not by the marks. The loop leaves out the closing record, which is
// copied afterwards, so anchor 0 of a closed path is not shifted twice.
void move_selected_points(picture* p, FixedPoint d) {
    for_each_shape_in_list(&p->node.children, [d](shape_node* s) {
        for_each_path_of(s, [d](shape_node* node) {
            control_point* pts = shape_points(node);
            const int16_t n = count_of(node);
            for (int16_t i = 0; i < n; ++i) {
                if (pts[i].flags & point_selected) {
                    pts[i].x += d.x;
                    pts[i].y += d.y;
                    pts[i].c1x += d.x;
                    pts[i].c1y += d.y;
                }
                const int16_t next = successor(node, i);
                // c2 belongs to the next anchor, so it moves even when anchor i stays; with both
                // ends selected the whole segment shifts rigidly.
                if (next >= 0 && (pts[next].flags & point_selected)) {
                    pts[i].c2x += d.x;
                    pts[i].c2y += d.y;
                }
            }
            copy_closing_record(node);
        });
    });
}

void update_marked_bounds(picture* p) {
    for_each_marked_shape(p, [](picture* q, shape_node* s) {
        compute_shape_bounds(s);
        // The enclosing group follows its shape's new bounds; the picture's own root node is
        // passed over.
        if (cruiser* group = find_cruiser_parent(q, &s->node); group && group != &q->node) update_group_bounds(group);
    });
}

// The record carries the delta and names no points, so the points it means depend on the
// selection.
void record_control_point_move(FixedPoint delta) { record_fixed_command(id_control_point_move, {delta.x, delta.y}); }

// Marking comes first because the other steps find their shapes by the marks. Invalidation runs on
// the old bounds before the move and on the new ones after it.
void nudge_selected_points(FixedPoint delta) {
    picture* p = current_picture;
    if (!p) return;
    mark_moving_segments(p);
    invalidate_marked(p);
    save_marked_shapes(p);
    move_selected_points(p, delta);
    record_control_point_move(delta);
    update_marked_bounds(p);
    invalidate_marked(p);
    p->modified = 1;
}

// Steps are differences between successive unsnapped mouse positions, so the selected points keep
// their spacing. They are summed as integers, so total is exactly the distance moved.
void drag_selected_points(EventRecord* event) {
    picture* p = current_picture;
    if (!p) return;
    mark_moving_segments(p);
    invalidate_marked(p);
    begin_object_undo(id_control_point_move);
    save_marked_shapes(p);
    FixedPoint last = picture_position(p, event->where), total{0, 0};
    feedback_of_marked(p);
    track_shape_mouse(p, event->where, [&](Point w) {
        const FixedPoint m = picture_position(p, w);
        const FixedPoint d = sub(m, last);
        if (d.x == 0 && d.y == 0) return;
        last = m;
        total = add(total, d);
        feedback_of_marked(p);
        move_selected_points(p, d);
        feedback_of_marked(p);
    });
    feedback_of_marked(p);
    // The total is also zero when the mouse comes back to its starting place; the points are then
    // where they began, so the old bounds still hold.
    if (total.x == 0 && total.y == 0) {
        // Nothing moved: no undo step, no record.
        if (undo_record* r = newest_undo_record(p)) {
            list_remove(&r->links);
            free_undo_record(r);
        }
        return;
    }
    record_control_point_move(total);
    update_marked_bounds(p);
    invalidate_marked(p);
    p->modified = 1;
}

// Declines before the undo step opens or the selection changes, so the caller can still read the
// press another way.
bool drag_point_or_handle(EventRecord* event, bool pen_mode) {
    picture* p = current_picture;
    if (!p) return false;
    const FixedPoint m = picture_position(p, event->where);
    if (!hit_point_or_handle(p, m)) return false;
    const point_hit_record hit = last_point_hit();
    shape_node* s = hit.shape;
    const int16_t n = count_of(s);
    // On an open path the pen keeps a press on the first anchor, and one with option on the last,
    // for itself.
    if (pen_mode && hit.kind == hit_anchor && !shape_is_closed(s)) {
        if (hit.index == 0) return false;
        if (hit.index == n - 1 && (event->modifiers & optionKey)) return false;
    }
    // A selected anchor is declined because clearing the selection below would reduce a group drag
    // to one point. With shift the press is left to the selection code.
    if (!pen_mode && hit.kind == hit_anchor &&
        ((shape_points(s)[hit.index].flags & point_selected) || (event->modifiers & shiftKey)))
        return false;
    begin_object_undo(id_control_point_wing_change);
    undo_save_shape_points(&top_shape_of(p, s)->node);
    clear_point_selection();
    if (hit.kind == hit_anchor) drag_anchor(p, event, s, hit.index);
    else drag_handle(p, event, s, hit.index, hit.kind);
    p->modified = 1;
    return true;
}

void marquee_select_points(EventRecord* event, bool whole_shapes) {
    picture* p = current_picture;
    if (!p) return;
    const FixedPoint start = picture_position(p, event->where);
    FixedPoint at = start;
    bool shown = false;
    show_point_tool_position(start);
    track_shape_mouse(p, event->where, [&](Point w) {
        const FixedPoint m = picture_position(p, w);
        if (m.x == at.x && m.y == at.y) return;
        show_point_tool_position(m);
        // The old frame is removed with the same corners that drew it, so this has to happen
        // before at changes; shown tells whether a frame is up.
        if (shown) xor_rect(p, start, at);
        at = m;
        shown = !(m.x == start.x && m.y == start.y);
        if (shown) xor_rect(p, start, at);
    });
    if (shown) xor_rect(p, start, at);
    const Fixed small = 3 * view_image_scale(p);
    // Both sides must be small for the marquee to be dropped as a mere click, so a long thin one
    // still selects.
    if (std::abs(at.x - start.x) < small && std::abs(at.y - start.y) < small) return;
    const Fixed r[4] = {std::min(start.x, at.x), std::min(start.y, at.y), std::max(start.x, at.x),
                        std::max(start.y, at.y)};
    select_in_rect(p, r, whole_shapes);
}

void control_point_tool_mouse_down(EventRecord* event) {
    picture* p = current_picture;
    if (!p) return;
    const bool shift = (event->modifiers & shiftKey) != 0;
    // This goes first; an anchor that is already selected, or pressed with shift, is declined and
    // reaches the branch below.
    if (drag_point_or_handle(event, false)) {
        sync_shape_selection();
        return;
    }
    const FixedPoint m = picture_position(p, event->where);
    bool drag = false;
    shape_node* anchor_shape = nullptr;
    int16_t anchor = 0;
    if (find_anchor_at(p, m, &anchor_shape, &anchor)) {
        control_point* pt = &shape_points(anchor_shape)[anchor];
        begin_point_selection(shift, (pt->flags & point_selected) != 0);
        select_point(pt);
        copy_closing_record(anchor_shape);
        // Read back after select_point, so a press that leaves the anchor unselected starts no
        // drag.
        drag = (pt->flags & point_selected) != 0;
    } else {
        FixedPoint from{}, to{};
        // A successful reshape has done its own undo saving and recording, so just the selection
        // sync remains.
        if (curve_drag(event, &from, &to)) {
            sync_shape_selection();
            return;
        }
        shape_node* s = nullptr;
        if (find_segment_at(p, m, 2 * view_image_scale(p), true)) s = last_segment_hit().shape;
        const bool by_fill = !s;
        if (!s) s = find_filled_shape_at(p, m);
        // The fully selected state is passed on for a press in the fill; a press on the outline
        // passes false.
        begin_point_selection(shift, by_fill && s && shape_fully_selected(s));
        if (s) {
            select_shape_points(s);
            drag = drag_follows_shape(s);
        } else {
            marquee_select_points(event, false);
        }
    }
    sync_shape_selection();
    invalidate_marked_shapes(p);
    // The selection is recorded ahead of the drag, whose own record holds just a delta.
    record_full_selection_path();
    if (drag) drag_selected_points(event);
    adjust_menus();
}

// Works on whole shapes: an anchor hit is lifted from its path to the top shape, then the outline
// and the fill are tried. A press on nothing becomes a marquee that selects complete shapes.
void shape_select_tool_mouse_down(EventRecord* event) {
    picture* p = current_picture;
    if (!p) return;
    const bool shift = (event->modifiers & shiftKey) != 0;
    const FixedPoint m = picture_position(p, event->where);
    shape_node* s = nullptr;
    int16_t index = 0;
    if (find_anchor_at(p, m, &s, &index)) s = top_shape_of(p, s);
    else if (find_segment_at(p, m, 2 * view_image_scale(p), true)) s = last_segment_hit().shape;
    else s = find_filled_shape_at(p, m);
    if (!s) {
        begin_point_selection(shift, false);
        marquee_select_points(event, true);
        sync_shape_selection();
        invalidate_marked_shapes(p);
        record_full_selection_path();
        return;
    }
    begin_point_selection(shift, shape_fully_selected(s));
    select_shape_points(s);
    sync_shape_selection();
    invalidate_marked_shapes(p);
    record_full_selection_path();
    // Tested again after selecting, since the press may have left the shape unselected, and then
    // there is nothing to drag.
    if (shape_fully_selected(s)) drag_selected_points(event);
}
