/*
 * Builds open paths point by point from mouse clicks or recorded positions, and closes or corners
 * them. pen_tool_click continues the path found by current_pen_path, switches to another open path
 * whose end was clicked, or starts a new one, and arranges for the working end to be the last
 * point. One of three branches then edits the points, with the shared track step moving handles
 * during a drag. The point scan and the last hit are shared state, read right after the call that
 * fills them.
 */
#include "shape/pen_tool.h"

#include <cmath>

#include "colour/current_colors.h"
#include "floater/floater_services.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_object_log.h"
#include "picture/tiles/undo_shape_saves.h"
#include "platform/core/fixmath.h"
#include "platform/events/events.h"
#include "script/recording.h"
#include "selection/selection_state.h"
#include "shape/control_point_tool.h"
#include "shape/point_deletion.h"
#include "shape/point_edit_records.h"
#include "shape/point_selection.h"
#include "shape/point_tools.h"
#include "shape/shape_creation.h"
#include "shape/shape_defaults.h"
#include "shape/shape_hit_test.h"
#include "shape/shape_outlines.h"
#include "shape/shape_readouts.h"
#include "shape/shape_tracking.h"
#include "ui/menu_requests.h"
#include "ui/tool_state.h"
#include "ui/current_document.h"

namespace {

constexpr uint16_t id_new_pen_path = 189;

int16_t count_of(const shape_node* s) { return shape_points(s) ? s->point_count : 0; }
bool same(FixedPoint a, FixedPoint b) { return a.x == b.x && a.y == b.y; }

shape_node* new_pen_path(picture* p) {
    shape_node* s = make_shape_node(nullptr, shape_type_path, 0, shape_open);
    if (!s) return nullptr;
    apply_path_settings(s, false);
    // The list is circular, so inserting after the head's prev puts the path last among the
    // picture's children.
    list_insert(p->node.children.prev, &s->node.links);
    return s;
}

}  // namespace

void apply_path_settings(shape_node* s, bool closed) {
    const shape_settings& settings = current_shape_settings();
    const uint32_t fill = closed ? settings_fill_closed : settings_fill_open;
    const uint32_t stroke = closed ? settings_stroke_closed : settings_stroke_open;
    const uint32_t colour = current_colors().current_color;
    if (settings.flags & fill) {
        s->shape_flags |= shape_filled;
        s->fill_colour = colour;
    } else {
        s->shape_flags &= ~uint32_t(shape_filled);
    }
    if (settings.flags & stroke) {
        s->shape_flags |= shape_stroked;
        s->stroke_colour = colour;
    } else {
        s->shape_flags &= ~uint32_t(shape_stroked);
    }
}

shape_node* current_pen_path(int16_t* index) {
    picture* p = current_picture;
    if (!p) return nullptr;
    scan_selected_points(&p->node);
    if (point_scan().count != 1) return nullptr;
    shape_node* s = point_scan().entries[0].shape;
    const int16_t i = point_scan().entries[0].index;
    // For a path of 4 points only index 0 or 3 passes; a lone point is both ends at once. index is
    // written on success only.
    if (!s || shape_is_closed(s) || (i != 0 && i != count_of(s) - 1)) return nullptr;
    if (index) *index = i;
    return s;
}

int16_t choose_pen_cursor(picture* p, Point local) {
    const bool quick = tool9_variant() == 1;
    if (!p || !shape_document_open()) return quick ? quick_curve_cursor : pen_plain_cursor;
    int16_t end = 0;
    shape_node* path = current_pen_path(&end);
    if (hit_point_or_handle(p, picture_position(p, local))) {
        const point_hit_record hit = last_point_hit();
        const int16_t n = count_of(hit.shape);
        if (hit.kind == hit_anchor && !shape_is_closed(hit.shape) && (hit.index == 0 || hit.index == n - 1)) {
            // An end of another path would be continued; on the current path the selected end
            // makes a corner and the other end closes. With 5 points and end 4, a hit on 4 gives
            // pen_corner_cursor and a hit on 0 pen_connect_cursor.
            if (hit.shape != path) return quick ? quick_curve_cursor : pen_connect_cursor;
            if (quick) return quick_curve_connect_cursor;
            return hit.index == end ? pen_corner_cursor : pen_connect_cursor;
        }
    }
    return quick ? quick_curve_cursor : pen_plain_cursor;
}

void pen_tool_mouse_down(EventRecord* event) {
    if (event->modifiers & cmdKey) {
        control_point_tool_mouse_down(event);
        return;
    }
    FixedPoint click{}, release{};
    pen_tool_click(event, &click, &release);
}

void pen_tool_click(EventRecord* event, FixedPoint* click, FixedPoint* release) {
    picture* p = current_picture;
    if (!p) return;
    // The helpers run with recording suspended, and each return from here on must resume it. The
    // click itself is recorded once, after resuming.
    const uint8_t recording_was = suspend_recording();
    int16_t end = 0;
    shape_node* path = current_pen_path(&end);
    // Points are appended at the high end, so a path selected at index 0 is turned round first.
    if (path && end == 0) reverse_open_path(path);
    // A hit on this path must not turn it again: its point 0 is for closing and its last point for
    // cornering.
    const shape_node* reversed = path;
    // The unsnapped position decides whether another path is taken over; the tests for closing and
    // cornering use the snapped one.
    if (event) *click = picture_position(p, event->where);
    if (hit_point_or_handle(p, *click)) {
        const point_hit_record hit = last_point_hit();
        const int16_t n = count_of(hit.shape);
        if (hit.kind == hit_anchor && !shape_is_closed(hit.shape) && (hit.index == 0 || hit.index == n - 1) &&
            hit.shape != reversed) {
            path = hit.shape;
            if (hit.index == 0) reverse_open_path(path);
        }
    }
    bool is_new = false;
    if (!path) {
        if (get_selection_kind(p, nullptr, nullptr)) deselect_picture(p);
        path = new_pen_path(p);
        if (!path) {
            resume_recording(recording_was);
            return;
        }
        begin_object_undo(id_new_pen_path);
        // A new path is logged as an added object, while an existing one has its points saved
        // before the branches below change them.
        undo_log_object_added(&path->node);
        refresh_floater_controls(1);
        is_new = true;
    }
    if (event) *click = snapped_position(p, event->where);
    show_pen_position(*click);
    if (!is_new) {
        begin_object_undo(id_pen_point_existing);
        undo_save_shape_points(&path->node);
    }
    if (get_selection_kind(p, nullptr, nullptr)) deselect_picture(p);
    clear_point_selection();
    invalidate_shape(p, path);
    const uint8_t locked = lock_shape(path);
    int16_t n = count_of(path);
    control_point* pts = shape_points(path);
    bool closed_now = false, moved = false;
    // Play back applies step once, and only if release differs from click. With the mouse, the
    // feedback is drawn before tracking, on both sides of each step and once after, an even number
    // of calls that an early exit would upset. A press without movement sets release to exactly
    // the click.
    auto track = [&](auto&& step) {
        if (!event) {
            if (!same(*release, *click)) step(*release);
            return;
        }
        draw_shape_feedback(p, path);
        const Point up = track_shape_mouse(p, event->where, [&](Point w) {
            const FixedPoint m = snapped_position(p, w);
            show_pen_position(m);
            moved = true;
            draw_shape_feedback(p, path);
            step(m);
            draw_shape_feedback(p, path);
        });
        draw_shape_feedback(p, path);
        *release = moved ? snapped_position(p, up) : *click;
    };
    if (n > 1 && point_hit(p, *click, {pts[0].x, pts[0].y})) {
        control_point& first = pts[0];
        control_point& last = pts[n - 1];
        first.flags |= point_selected | point_segment_selected;
        last.flags = (last.flags & ~uint32_t(point_segment_mask)) | point_segment_selected | point_segment;
        path->shape_flags &= ~uint32_t(shape_open);
        // Mirrors the first point's outgoing handle: with first.x 100 and c1x 130, c2x becomes 70.
        last.c2x = 2 * first.x - first.c1x;
        last.c2y = 2 * first.y - first.c1y;
        // The first point's handle keeps this length while it turns towards the mouse. With l 30
        // and the mouse 60 to the right, ratio is 0.5 and c1x ends 30 to the right, while
        // last.c2x, unless first is a corner, lies 60 to the left.
        const Fixed l = Fixed(std::lround(std::hypot(double(first.c1x - first.x), double(first.c1y - first.y))));
        copy_closing_record(path);
        track([&](FixedPoint m) {
            if (!(first.flags & point_corner)) {
                last.c2x = 2 * first.x - m.x;
                last.c2y = 2 * first.y - m.y;
            }
            const double d = std::hypot(double(m.x - first.x), double(m.y - first.y));
            // At zero distance there is no direction to follow, so the handle stays. The
            // differences are whole numbers, so any other distance is at least 1 and does not
            // round to a zero divisor.
            if (d > 0) {
                const Fixed ratio = FixDiv(l, Fixed(std::lround(d)));
                first.c1x = first.x + FixMul(m.x - first.x, ratio);
                first.c1y = first.y + FixMul(m.y - first.y, ratio);
            }
            copy_closing_record(path);
        });
        closed_now = true;
    } else if (n >= 1 && point_hit(p, *click, {pts[n - 1].x, pts[n - 1].y})) {
        control_point& last = pts[n - 1];
        if (n == 1) {
            unlock_shape(path, locked);
            resume_recording(recording_was);
            if (event) *release = *click;
            record_fixed_command(id_pen_point, {click->x, click->y, release->x, release->y});
            return;
        }
        last.flags = (last.flags & ~uint32_t(point_segment_mask)) | point_corner | point_selected |
                     point_segment_selected | point_segment;
        track([&](FixedPoint m) {
            last.c1x = m.x;
            last.c1y = m.y;
        });
        // A plain click pulls the outgoing handle back onto the point. The incoming one, held in
        // the previous point's c2, is not touched in this branch.
        if (!event ? same(*release, *click) : !moved) {
            last.c1x = last.x;
            last.c1y = last.y;
        }
        // The segment flags stand only while tracking: the last point of an open path has no
        // segment leaving it.
        last.flags &= ~uint32_t(point_segment_mask | point_segment_selected);
    } else {
        if (n >= 1) {
            control_point& former = pts[n - 1];
            former.flags = (former.flags & ~uint32_t(point_selected | point_segment_mask)) | point_segment |
                           point_segment_selected;
        }
        path->shape_flags |= shape_open;
        const uint8_t was_locked = (path->shape_flags & shape_locked) ? 1 : 0;
        path->shape_flags &= ~uint32_t(shape_locked);
        // Makes room for n + 1 points and the closing record, so 3 points grow to 5 records. The
        // block may move, which is why pts is fetched again below.
        const bool grown = resize_points(path, int16_t(n + 1));
        if (was_locked) path->shape_flags |= shape_locked;
        if (!grown) {
            unlock_shape(path, locked);
            resume_recording(recording_was);
            return;
        }
        pts = shape_points(path);
        ++n;
        path->point_count = n;
        control_point& point = pts[n - 1];
        point = control_point{};
        point.flags = point_selected | point_segment_selected | point_segment;
        point.x = point.c1x = point.c2x = click->x;
        point.y = point.c1y = point.c2y = click->y;
        // A point's c2 is the control by which its segment enters the next point, so the previous
        // point holds the new point's incoming handle.
        if (n > 1) {
            pts[n - 2].c2x = click->x;
            pts[n - 2].c2y = click->y;
        }
        copy_closing_record(path);
        track([&](FixedPoint m) {
            control_point& now = shape_points(path)[n - 1];
            if (!(now.flags & point_corner) && n > 1) {
                control_point& previous = shape_points(path)[n - 2];
                // Keeps the two handles opposite: a point at x 100 dragged to 130 gets c1x 130,
                // and the previous point's c2x becomes 70.
                previous.c2x = 2 * now.x - m.x;
                previous.c2y = 2 * now.y - m.y;
            }
            now.c1x = m.x;
            now.c1y = m.y;
            copy_closing_record(path);
        });
        // There is no next point yet; c2 rests on c1 until a later append or closing overwrites
        // it.
        control_point& done = shape_points(path)[n - 1];
        done.c2x = done.c1x;
        done.c2y = done.c1y;
        done.flags &= ~uint32_t(point_segment_mask);
    }
    copy_closing_record(path);
    unlock_shape(path, locked);
    compute_shape_bounds(path);
    invalidate_shape(p, path);
    if (closed_now) apply_path_settings(path, true);
    path->node.selected = 1;
    if (n == 1) refresh_floater_controls(1);
    p->modified = 1;
    p->selection_floating = 1;
    set_current_cruiser(p, &path->node);
    resume_recording(recording_was);
    record_fixed_command(id_pen_point, {click->x, click->y, release->x, release->y});
    adjust_menus();
}
