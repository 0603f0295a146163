/*
 * Adds, removes, cuts and joins points on shape paths. The edits find their target from a picture
 * position or, for joining, from the point scan, then open an undo step, save the points, change
 * the path and record a script command. Record i holds anchor i and both handles of the segment
 * leaving it, and a spare record after the last point repeats the first, so copy_closing_record
 * follows changes to record 0 or the count. Point pointers are fetched again after resize_points
 * instead of being kept across it.
 */
#include "shape/point_tools.h"

#include <cstring>
#include <utility>
#include <vector>

#include "colour/current_colors.h"
#include "floater/floater_services.h"
#include "floater/layer_walks.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_object_log.h"
#include "picture/tiles/undo_shape_saves.h"
#include "platform/events/events.h"
#include "script/records.h"
#include "shape/control_point_tool.h"
#include "shape/point_deletion.h"
#include "shape/pen_tool.h"
#include "shape/point_edit_records.h"
#include "shape/point_selection.h"
#include "shape/shape_defaults.h"
#include "shape/shape_hit_test.h"
#include "shape/shape_tracking.h"
#include "ui/menu_requests.h"
#include "shell/windows/document_cursor.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

int16_t count_of(const shape_node* s) { return shape_points(s) ? s->point_count : 0; }

// u is a 16.16 fraction, so 65536 stands for the whole way. The product is taken in 64 bits
// because it would overflow 32: from 0 to 131072 with u at 32768 gives 131072 * 32768 / 65536 =
// 65536.
FixedPoint lerp(FixedPoint a, FixedPoint b, Fixed u) {
    return {Fixed(a.x + (int64_t(b.x) - a.x) * u / 65536), Fixed(a.y + (int64_t(b.y) - a.y) * u / 65536)};
}
FixedPoint mid(FixedPoint a, FixedPoint b) { return {Fixed((int64_t(a.x) + b.x) / 2), Fixed((int64_t(a.y) + b.y) / 2)}; }


// The parent shape of a child path, or null for a top shape.
shape_node* parent_of(picture* p, shape_node* path) {
    shape_node* parent = nullptr;
    for_each_shape_in_list(&p->node.children, [&](shape_node* s) {
        for_each_path_of(s, [&](shape_node* node) {
            list_node* head = &node->node.children;
            if (!head->next) return;
            for (list_node* n = head->next; n != head; n = n->next)
                if (shape_of_link(n) == path) parent = node;
        });
    });
    return parent;
}

// A copy of the node's attributes with no points and no children, open.
shape_node* bare_copy(const shape_node* s) {
    shape_node* c = shape_node_new(cruiser_shape);
    if (!c) return nullptr;
    // The raw copy also brings over the original's links, child list, note and points pointer.
    // They are reset below, since otherwise two nodes would share one point array and the copy
    // would appear linked into the original's lists.
    std::memcpy(static_cast<void*>(c), s, sizeof(shape_node));
    c->node.links = list_node{nullptr, nullptr};
    list_init(&c->node.children);
    c->node.note = nullptr;
    c->points = nullptr;
    c->point_count = 0;
    c->shape_flags |= shape_open;
    return c;
}


// A straight segment from the point to the next anchor.
void straight_segment_to(control_point& from, const control_point& to) {
    from.flags = (from.flags & ~uint32_t(point_segment_mask)) | point_segment;
    from.c1x = from.x;
    from.c1y = from.y;
    from.c2x = to.x;
    from.c2y = to.y;
}

void finish_change(picture* p, shape_node* top) {
    compute_shape_bounds(top);
    invalidate_shape(p, top);
    p->modified = 1;
}

// Both halves keep the cut anchor: with 5 points and k = 2, the original keeps points 0 to 2 and
// the new part takes 2 to 4. The caller rules out the two end points. The part is allocated first,
// so a failure there leaves the path uncut.
void cut_open(picture* p, shape_node* s, int16_t k) {
    const int16_t n = count_of(s);
    shape_node* part = bare_copy(s);
    if (!part || alloc_control_points(part, int16_t(n - k)) != 0) {
        if (part) shape_node_dispose(part);
        SysBeep(1);
        return;
    }
    std::memcpy(shape_points(part), shape_points(s) + k, size_t(n - k) * sizeof(control_point));
    // The last point of an open path has no segment leaving it, so the segment bits go at the end
    // of the new part and, below, at the cut anchor of the original.
    shape_points(part)[n - k - 1].flags &= ~uint32_t(point_segment_mask);
    copy_closing_record(part);
    control_point* pts = shape_points(s);
    pts[k].flags &= ~uint32_t(point_segment_mask);
    // Shortening comes after the tail has been copied out, because the closing record now
    // overwrites old point k + 1.
    s->point_count = int16_t(k + 1);
    copy_closing_record(s);
    resize_points(s, s->point_count);
    list_insert(&s->node.links, &part->node.links);
    undo_log_object_added(&part->node);
    finish_change(p, s);
    finish_change(p, part);
}

// Moves a shape's child paths out to follow it in its list, unfilled.
void move_children_out(shape_node* s) {
    list_node* head = &s->node.children;
    // Moving the insertion place along with each child keeps their order: shape S with children A
    // and B becomes S, A, B.
    list_node* after = &s->node.links;
    while (head->next && !list_is_empty(head)) {
        shape_node* child = shape_of_link(head->next);
        // The position is logged while the child is still linked in its old place.
        undo_log_object_position(&child->node);
        list_remove(&child->node.links);
        list_insert(after, &child->node.links);
        child->shape_flags &= ~uint32_t(shape_filled);
        after = &child->node.links;
    }
}

void cut_closed(picture* p, shape_node* s, int16_t k, bool on_child_segment) {
    // A child path cut on a segment leaves its parent and is placed after the top shape; one cut
    // at an anchor stays where it is.
    if (shape_node* parent = parent_of(p, s); parent && on_child_segment) {
        undo_log_object_position(&s->node);
        list_remove(&s->node.links);
        list_insert(&top_shape_of(p, parent)->node.links, &s->node.links);
    }
    move_children_out(s);
    const int16_t n = count_of(s);
    std::vector<control_point> rotated(size_t(n) + 1);
    control_point* pts = shape_points(s);
    // Turns the ring so that the cut anchor comes first, then repeats it as the end. With 4 points
    // and k = 1 the order becomes 1, 2, 3, 0, 1, so the path has 5 points and its ends lie on the
    // same spot.
    for (int16_t i = 0; i < n; ++i) rotated[size_t(i)] = pts[(i + k) % n];
    rotated[size_t(n)] = rotated[0];
    rotated[size_t(n)].flags &= ~uint32_t(point_segment_mask);
    if (!resize_points(s, int16_t(n + 1))) {
        SysBeep(1);
        return;
    }
    pts = shape_points(s);
    std::memcpy(pts, rotated.data(), size_t(n + 1) * sizeof(control_point));
    s->point_count = int16_t(n + 1);
    copy_closing_record(s);
    s->shape_flags = (s->shape_flags | shape_open) & ~uint32_t(shape_filled);
    finish_change(p, top_shape_of(p, s));
}

}  // namespace

// Inserts a point at k + 1, the fraction u along segment k, without changing the curve's course.
// Returns false with the points untouched when k is out of range or the array cannot grow.
bool split_segment(shape_node* s, int16_t k, Fixed u) {
    const int16_t n = count_of(s);
    if (k < 0 || k >= n) return false;
    if (!resize_points(s, int16_t(n + 1))) return false;
    control_point* pts = shape_points(s);
    // The n - k records moved include the closing record. With 3 points and k = 2, record 3 moves
    // to 4, so the closing segment finds its end anchor at k + 2 like any other segment.
    std::memmove(&pts[k + 2], &pts[k + 1], size_t(n - k) * sizeof(control_point));
    control_point& a = pts[k];
    const control_point& b = pts[k + 2];
    control_point c{};
    c.flags = point_segment;
    const FixedPoint p0{a.x, a.y}, h1{a.c1x, a.c1y}, h2{a.c2x, a.c2y}, p3{b.x, b.y};
    // Handles lying on their anchors mean a straight segment. The facing handles go halfway to the
    // new point: from 0 to 100 with u at one half, the point is 50 and those handles are 25 and
    // 75.
    if (h1.x == p0.x && h1.y == p0.y && h2.x == p3.x && h2.y == p3.y) {
        const FixedPoint m = lerp(p0, p3, u);
        const FixedPoint ac2 = mid(p0, m), cc1 = mid(m, p3);
        c.x = m.x;
        c.y = m.y;
        a.c2x = ac2.x;
        a.c2y = ac2.y;
        c.c1x = cc1.x;
        c.c1y = cc1.y;
        c.c2x = p3.x;
        c.c2y = p3.y;
    } else {
        // De Casteljau subdivision: three rounds of interpolation yield the new anchor and the
        // handles of both halves. In one dimension, 0, 0, 100, 100 at one half gives q = 0, 50,
        // 100, r = 25, 75 and the anchor 50.
        const FixedPoint q0 = lerp(p0, h1, u), q1 = lerp(h1, h2, u), q2 = lerp(h2, p3, u);
        const FixedPoint r0 = lerp(q0, q1, u), r1 = lerp(q1, q2, u);
        const FixedPoint at = lerp(r0, r1, u);
        a.c1x = q0.x;
        a.c1y = q0.y;
        a.c2x = r0.x;
        a.c2y = r0.y;
        c.x = at.x;
        c.y = at.y;
        c.c1x = r1.x;
        c.c1y = r1.y;
        c.c2x = q2.x;
        c.c2y = q2.y;
    }
    pts[k + 1] = c;
    s->point_count = int16_t(n + 1);
    copy_closing_record(s);
    return true;
}

void reverse_open_path(shape_node* s) {
    const int16_t n = count_of(s);
    if (n < 2) return;
    control_point* pts = shape_points(s);
    // Swapping whole records reverses the anchors but leaves each segment's handles in the record
    // at its far end; the next loop moves them back by one and exchanges them.
    for (int16_t i = 0; i < n / 2; ++i) std::swap(pts[i], pts[n - 1 - i]);
    for (int16_t i = 0; i + 1 < n; ++i) {
        const control_point& next = pts[i + 1];
        // Going upward reads record i + 1 before the following pass overwrites it. For A, B, C
        // reversed to C, B, A, record C takes B's handles exchanged and B takes A's.
        const Fixed c1x = next.c2x, c1y = next.c2y, c2x = next.c1x, c2y = next.c1y;
        pts[i].c1x = c1x;
        pts[i].c1y = c1y;
        pts[i].c2x = c2x;
        pts[i].c2y = c2y;
    }
    pts[0].flags = (pts[0].flags & ~uint32_t(point_segment_mask)) | point_segment;
    control_point& last = pts[n - 1];
    last.flags &= ~uint32_t(point_segment_mask);
    // No segment leaves the last point, so its first handle mirrors the incoming one through the
    // anchor: an anchor at 10 with a handle at 7 gives 13.
    last.c1x = 2 * last.x - pts[n - 2].c2x;
    last.c1y = 2 * last.y - pts[n - 2].c2y;
    copy_closing_record(s);
}

void add_point_tool_mouse_down(EventRecord* event) {
    if (event->modifiers & cmdKey) return control_point_tool_mouse_down(event);
    if (current_picture) add_control_point(picture_position(current_picture, event->where));
}
void subtract_point_tool_mouse_down(EventRecord* event) {
    if (event->modifiers & cmdKey) return control_point_tool_mouse_down(event);
    if (current_picture) subtract_control_point(picture_position(current_picture, event->where));
}
void scissors_tool_mouse_down(EventRecord* event) {
    if (event->modifiers & cmdKey) return control_point_tool_mouse_down(event);
    if (!current_picture) return;
    // The scissors show while the button is held.
    set_cursor_by_id(scissors_cursor);
    scissors_cut(picture_position(current_picture, event->where));
    // The cut is already made on the press; the loop just holds the cursor until the button is
    // released.
    while (StillDown()) {
    }
    set_cursor_by_id(item_tool_cursor(14));
}

void add_control_point(FixedPoint position) {
    picture* p = current_picture;
    if (!p) return;
    // A click on an existing anchor is refused, as is one with no segment in reach. The reach is
    // scaled by the view.
    if (find_anchor_at(p, position, nullptr, nullptr) ||
        !find_segment_at(p, position, 2 * view_image_scale(p), false)) {
        SysBeep(1);
        return;
    }
    const segment_hit_record hit = last_segment_hit();
    begin_object_undo(id_control_point_add);
    undo_save_shape_points(&hit.node->node);
    clear_point_selection();
    if (split_segment(hit.node, hit.index, hit.t)) {
        control_point* pts = shape_points(hit.node);
        // The new anchor becomes the selected point, with the segments on both sides of it
        // selected. The copy afterwards matters when the hit segment starts at record 0.
        pts[hit.index + 1].flags |= point_selected | point_segment_selected;
        pts[hit.index].flags |= point_segment_selected;
        copy_closing_record(hit.node);
    }
    shape_node* top = top_shape_of(p, hit.node);
    finish_change(p, top);
    // The position is recorded, not the point index, so the command describes the click and not
    // the path's numbering.
    record_fixed_command(id_control_point_add, {position.x, position.y});
}

void subtract_control_point(FixedPoint position) {
    picture* p = current_picture;
    if (!p) return;
    shape_node* s = nullptr;
    int16_t i = 0;
    if (!find_anchor_at(p, position, &s, &i)) {
        SysBeep(1);
        return;
    }
    begin_object_undo(id_control_point_sub);
    undo_save_shape_points(&top_shape_of(p, s)->node);
    // delete_selected_points works from the selection, so the old one must be cleared first or
    // other selected points would go as well.
    clear_point_selection();
    shape_points(s)[i].flags |= point_selected;
    copy_closing_record(s);
    delete_selected_points(0);
    record_fixed_command(id_control_point_sub, {position.x, position.y});
    refresh_floater_controls(1);
    p->modified = 1;
}

void scissors_cut(FixedPoint position) {
    picture* p = current_picture;
    if (!p) return;
    shape_node* s = nullptr;
    int16_t k = -1;
    Fixed split_at = 0;
    bool on_segment = false;
    if (find_anchor_at(p, position, &s, &k)) {
        // The end points of an open path have nothing beyond them to cut off.
        if (!shape_is_closed(s) && (k == 0 || k == count_of(s) - 1)) return;
    } else {
        if (!find_segment_at(p, position, 2 * view_image_scale(p), false)) return;
        const segment_hit_record hit = last_segment_hit();
        s = hit.node;
        on_segment = true;
        const int16_t n = count_of(s), i = hit.index;
        const bool open = !shape_is_closed(s);
        // A hit at the very start of a segment cuts at its existing anchor, and no point is added.
        if (hit.t <= 0) {
            k = i;
            if (open && (k == 0 || k == n - 1)) return;
        } else if (hit.t < 65536) {
            split_at = hit.t;
            // The index the new point will have once split_segment has inserted it. A nonzero
            // split_at also serves as the sign that a split is needed.
            k = int16_t(i + 1);
        } else {
            if (open && i == n - 2) return;
            // A hit at the end of a closed path's last segment wraps to the first anchor: with 4
            // points and segment 3, k becomes 0.
            k = (i + 1 >= n) ? int16_t(0) : int16_t(i + 1);
        }
        if (split_at) k = int16_t(i + 1);
    }
    begin_object_undo(id_scissors_click);
    shape_node* top = top_shape_of(p, s);
    undo_save_shape_points(&s->node);
    invalidate_shape(p, top);
    if (split_at && !split_segment(s, int16_t(k - 1), split_at)) return;
    record_fixed_command(id_scissors_click, {position.x, position.y});
    if (!shape_is_closed(s)) cut_open(p, s, k);
    else cut_closed(p, s, k, on_segment);
    refresh_floater_controls(1);
    p->modified = 1;
}

// Needs exactly two selected points, each an end of an open path; they may be the two ends of one
// path. The answer leaves the shared scan filled, and join_paths reads its entries right
// afterwards.
bool can_join_paths() {
    picture* p = current_picture;
    if (!p || !shape_document_open()) return false;
    scan_selected_points(&p->node);
    if (point_scan().count != 2) return false;
    for (int e = 0; e < 2; ++e) {
        const selected_point_entry& entry = point_scan().entries[e];
        if (!entry.shape || shape_is_closed(entry.shape)) return false;
        if (entry.index != 0 && entry.index != count_of(entry.shape) - 1) return false;
    }
    return true;
}

void join_paths() {
    picture* p = current_picture;
    if (!p || !can_join_paths()) return;
    shape_node* a = point_scan().entries[0].shape;
    shape_node* b = point_scan().entries[1].shape;
    const int16_t ia = point_scan().entries[0].index, ib = point_scan().entries[1].index;
    if ((ia != 0 && ia != count_of(a) - 1) || (ib != 0 && ib != count_of(b) - 1)) return;
    if (a != b) {
        begin_object_undo(id_join);
        undo_save_shape_points(&a->node);
        const int16_t na = count_of(a), nb = count_of(b);
        // Joining runs from the end of a to the start of b, so a is reversed when its first point
        // was chosen and b when its last was.
        if (ia == 0 && na > 1) reverse_open_path(a);
        const bool b_reversed = ib == nb - 1 && nb > 1;
        if (b_reversed) reverse_open_path(b);
        control_point* pa = shape_points(a);
        const control_point* pb = shape_points(b);
        // Ends on exactly the same spot merge into one point: paths of 3 and 4 points give 6,
        // otherwise 7.
        const bool coincide = pa[na - 1].x == pb[0].x && pa[na - 1].y == pb[0].y;
        const int16_t n = int16_t(coincide ? na + nb - 1 : na + nb);
        if (!resize_points(a, n)) {
            if (b_reversed) reverse_open_path(b);
            SysBeep(1);
            return;
        }
        pa = shape_points(a);
        pb = shape_points(b);
        if (coincide) {
            // The first record of b replaces the last of a, because it carries the handles of the
            // segment that continues into b.
            std::memcpy(&pa[na - 1], pb, size_t(nb) * sizeof(control_point));
        } else {
            straight_segment_to(pa[na - 1], pb[0]);
            std::memcpy(&pa[na], pb, size_t(nb) * sizeof(control_point));
        }
        a->point_count = n;
        copy_closing_record(a);
        // b was turned just for copying, so it gets its direction back before it is removed with
        // undo.
        if (b_reversed) reverse_open_path(b);
        invalidate_shape(p, top_shape_of(p, b));
        remove_item_for_undo(&b->node);
        refresh_floater_controls(1);
    } else {
        const int16_t n = count_of(a);
        if (!((ia == 0 && ib == n - 1) || (ib == 0 && ia == n - 1))) return;
        begin_object_undo(id_join);
        undo_save_shape_points(&a->node);
        a->shape_flags &= ~uint32_t(shape_open);
        control_point* pts = shape_points(a);
        // When the ends coincide, the duplicate last point is dropped: 5 points become 4, and
        // record 4 turns into the closing copy of record 0. The segment that led to the dropped
        // point now ends at the first.
        if (n > 1 && pts[n - 1].x == pts[0].x && pts[n - 1].y == pts[0].y) {
            a->point_count = int16_t(n - 1);
            copy_closing_record(a);
            resize_points(a, a->point_count);
        } else {
            straight_segment_to(pts[n - 1], pts[0]);
            copy_closing_record(a);
        }
        apply_path_settings(a, true);
    }
    finish_change(p, top_shape_of(p, a));
    adjust_menus();
    // Joining is recorded without fields, since its input is the point selection and not a
    // position.
    record_command(id_join);
}
