/*
 * Finds the anchor, curve handle, segment or filled shape under a mouse position, and works out
 * the area to redraw for a shape. hit_point_or_handle and find_segment_at leave their details in
 * two file-wide records, which each later search of the same kind overwrites, so they are to be
 * read straight after a hit. The segment search runs a shape visitor over one path at a time and
 * tests the flattened pieces in picture coordinates. Redraw areas are built from freshly computed
 * bounds, so asking for one also updates the shape.
 */
#include "shape/shape_hit_test.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "floater/layer_walks.h"
#include "picture/tiles/picture.h"
#include "platform/events/events.h"
#include "platform/windows/windows.h"
#include "shape/point_selection.h"
#include "shape/stroke_outline.h"
#include "ui/tool_state.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

point_hit_record point_state;
segment_hit_record segment_state;

constexpr Fixed one = 65536;

int16_t count_of(const shape_node* s) { return shape_points(s) ? s->point_count : 0; }
bool hidden(const shape_node* s) { return (s->shape_flags & shape_hidden) != 0; }

// Anchors first, then the handles of selected segments, then the child paths.
bool node_point_or_handle(picture* p, shape_node* node, FixedPoint m) {
    control_point* pts = shape_points(node);
    const int16_t n = count_of(node);
    // The record names the path that holds the point, which may be a child path and not the top
    // shape.
    auto found = [&](int16_t kind, int16_t i) {
        point_state = point_hit_record{1, kind, i, node, m};
        return true;
    };
    for (int16_t i = 0; i < n; ++i)
        if (point_hit(p, m, {pts[i].x, pts[i].y})) return found(hit_anchor, i);
    for (int16_t i = 0; i < n; ++i) {
        if (!(pts[i].flags & point_segment_mask) || !(pts[i].flags & point_segment_selected)) continue;
        if (point_hit(p, m, {pts[i].c1x, pts[i].c1y})) return found(hit_first_control, i);
        if (point_hit(p, m, {pts[i].c2x, pts[i].c2y})) return found(hit_second_control, i);
    }
    list_node* head = &node->node.children;
    if (head->next)
        for (list_node* c = head->next; c != head; c = c->next)
            if (node_point_or_handle(p, shape_of_link(c), m)) return true;
    return false;
}

// From the last member (top-most) to the first, every group entered.
bool top_most_point_or_handle(picture* p, list_node* head, FixedPoint m) {
    // Null links mean a list that was never set up; an empty list points back to its own head
    // instead.
    if (!head->next) return false;
    for (list_node* n = head->prev; n != head; n = n->prev) {
        // The cast needs the links to stand at the very start of a cruiser.
        cruiser* c = reinterpret_cast<cruiser*>(n);
        if (c->type == cruiser_group && top_most_point_or_handle(p, &c->children, m)) return true;
        if (c->type == cruiser_shape && node_point_or_handle(p, as_shape(c), m)) return true;
    }
    return false;
}

// What the two callbacks carry from one flat point to the next: the mouse, the previous point,
// which begins the piece now tested, and the result. walking must be set before each walk, since a
// callback is given the control point but not the node that owns it.
struct segment_context {
    const picture* view;
    FixedPoint mouse;
    bool found = false, has_previous = false;
    flat_point previous{};
    const control_point* segment = nullptr;
    Fixed t = 0;
    int16_t index = 0;
    shape_node* node = nullptr;
    shape_node* walking = nullptr;
    control_point* base = nullptr;
};

int16_t segment_hit_callback(shape_visitor* v, const flat_point* fp, control_point* cp) {
    auto* c = static_cast<segment_context*>(v->context);
    if (c->found) return 1;
    if (cp != c->segment) {
        // A new segment starts at its anchor, t = 0.
        c->segment = cp;
        // The position in previous still holds, as one segment ends where the next begins, but its
        // t is the 1.0 of the old segment and would spoil the interpolation below.
        c->previous.t = 0;
    }
    auto hit = [&](Fixed t) {
        c->found = true;
        c->t = t;
        c->index = int16_t(cp - shape_points(c->walking));
        c->node = c->walking;
        return int16_t(1);
    };
    const double mx = c->mouse.x / 65536.0, my = c->mouse.y / 65536.0;
    const double cx = fp->x / 65536.0, cy = fp->y / 65536.0;
    if (c->has_previous) {
        const double px = c->previous.x / 65536.0, py = c->previous.y / 65536.0;
        // Pieces shorter than 2 pixels on both axes are left to the point test below. This also
        // keeps len from being zero.
        if (std::abs(px - cx) >= 2.0 || std::abs(py - cy) >= 2.0) {
            const bool beyond_x = (mx > std::max(px, cx) + 1.0) || (mx < std::min(px, cx) - 1.0);
            const bool beyond_y = (my > std::max(py, cy) + 1.0) || (my < std::min(py, cy) - 1.0);
            if (!beyond_x && !beyond_y) {
                const double len = std::hypot(px - cx, py - cy);
                const double ux = (px - cx) / len, uy = (py - cy) / len;
                // The unit vector runs from the current point back to the previous one. along and
                // back are the distances from the two ends to the foot of the mouse on the line,
                // and both are at least 0 when the foot lies on the piece. Previous (0, 0),
                // current (10, 0) and mouse (4, 0.5) give along 6, back 4 and across 0.5.
                const double along = (mx - cx) * ux + (my - cy) * uy;
                const double back = (px - mx) * ux + (py - my) * uy;
                const double across = std::abs(ux * (my - cy) - uy * (mx - cx));
                if (along >= 0 && back >= 0 && across <= 1.0) {
                    const double from_previous = back / len;
                    // The curve parameter is shared out by distance: in the same example, with t
                    // running from 0 to 0x8000, the hit lies at 0.4 of the way, about 13107.
                    const Fixed t = c->previous.t + Fixed(std::lround((fp->t - c->previous.t) * from_previous));
                    return hit(t);
                }
            }
        }
    }
    if (point_hit(c->view, c->mouse, {fp->x, fp->y})) return hit(fp->t);
    c->previous = *fp;
    c->has_previous = true;
    return 0;
}

// Runs at the start of each path. Replacing the previous point here keeps a piece from being
// tested between the end of one path and the start of the next.
int16_t segment_first_callback(shape_visitor* v, const flat_point* fp, control_point* cp) {
    auto* c = static_cast<segment_context*>(v->context);
    if (c->found) return 1;
    c->has_previous = false;
    c->segment = cp;
    c->previous = *fp;
    if (point_hit(c->view, c->mouse, {fp->x, fp->y})) {
        c->found = true;
        c->t = 0;
        c->index = 0;
        c->node = c->walking;
        return 1;
    }
    c->has_previous = true;
    return 0;
}

bool shape_segment_hit(picture* p, shape_node* s, FixedPoint m, Fixed tolerance, bool nested) {
    segment_context c{p, m};
    shape_visitor v{};
    init_shape_visitor(&v, visit_stop | visit_segments | visit_picture_coords);
    v.first = segment_first_callback;
    v.segment = segment_hit_callback;
    v.tolerance = tolerance;
    v.view = p;
    v.context = &c;
    // Each path is walked on its own so that the callbacks know the node.
    bool hit = false;
    for_each_path_of(s, [&](shape_node* node) {
        if (hit) return;
        c.walking = node;
        // for_each_path_of already reaches the child paths, so the walk itself must not. Otherwise
        // a child's point would be counted from the start of its parent's point array and give a
        // wrong index.
        shape_visitor one_node = v;
        one_node.flags |= visit_no_children;
        if (nested) walk_shape_nested(node, &one_node);
        else walk_shape(node, &one_node);
        hit = c.found;
    });
    if (!hit) return false;
    // Written on a hit only: s is the top shape, c.node the path that was really hit.
    segment_state = segment_hit_record{s, c.node, c.index, c.t};
    return true;
}

// Reads the stored bounds, so they must be up to date. The extra pixel leaves room for the 1 pixel
// reach of the line test.
bool bounds_hold(const shape_node* s, FixedPoint m) {
    return m.x >= s->fixed_bounds[0] - one && m.x <= s->fixed_bounds[2] + one && m.y >= s->fixed_bounds[1] - one &&
           m.y <= s->fixed_bounds[3] + one;
}

// A group is searched at its own place in the order, so a shape in a higher group wins over one
// below. A hidden or unfilled shape lets the search go on to what lies under it.
shape_node* last_filled_at(list_node* head, FixedPoint m) {
    if (!head->next) return nullptr;
    for (list_node* n = head->prev; n != head; n = n->prev) {
        cruiser* c = reinterpret_cast<cruiser*>(n);
        if (c->type == cruiser_group) {
            if (shape_node* s = last_filled_at(&c->children, m)) return s;
        } else if (c->type == cruiser_shape) {
            shape_node* s = as_shape(c);
            if (!hidden(s) && (s->shape_flags & shape_filled) && point_in_shape_fill(m, s)) return s;
        }
    }
    return nullptr;
}

// The 16.16 box of the shape and its handles, or false when it has no points.
bool shape_box(shape_node* s, Fixed box[4]) {
    if (!shape_points(s) || s->point_count < 1) return false;
    // The handle box is asked for after the bounds are renewed, so the order matters.
    compute_shape_bounds(s);
    shape_handle_bounds(s, box);
    return box[0] <= box[2] && box[1] <= box[3];
}

void invalidate_list(picture* p, list_node* head) {
    if (!head->next) return;
    for (list_node* n = head->next; n != head; n = n->next) {
        cruiser* c = reinterpret_cast<cruiser*>(n);
        if (c->type == cruiser_group) {
            // A selected group is redrawn as one area, while the members of an unselected one are
            // handled one by one.
            if (c->selected) invalidate_floater_area(p, c);
            else invalidate_list(p, &c->children);
        } else if (c->type == cruiser_shape) {
            invalidate_shape(p, as_shape(c));
        }
    }
}

}  // namespace

const point_hit_record& last_point_hit() { return point_state; }
const segment_hit_record& last_segment_hit() { return segment_state; }

bool point_hit(const picture* p, FixedPoint mouse, FixedPoint target) {
    // The scale is 16.16: at one picture pixel per window pixel the limit is 0x30000, and a
    // distance of exactly 3 pixels misses. The 64-bit sums keep two far apart coordinates from
    // overflowing.
    const int64_t limit = 3 * int64_t(view_image_scale(p));
    return std::llabs(int64_t(mouse.x) - target.x) < limit && std::llabs(int64_t(mouse.y) - target.y) < limit;
}

bool hit_point_or_handle(picture* p, FixedPoint mouse) {
    point_state = point_hit_record{};
    // Stored before the search, so the position can be read after a miss too, when found is 0.
    point_state.mouse = mouse;
    return p && top_most_point_or_handle(p, &p->node.children, mouse);
}

bool find_anchor_at(picture* p, FixedPoint mouse, shape_node** shape, int16_t* index) {
    if (!p) return false;
    bool found = false;
    for_each_shape_in_list(&p->node.children, [&](shape_node* s) {
        // The callback cannot end the walk, so found turns the remaining calls into no-ops and the
        // first hit is kept.
        if (found || hidden(s)) return;
        for_each_path_of(s, [&](shape_node* node) {
            if (found) return;
            const control_point* pts = shape_points(node);
            for (int16_t i = 0; i < count_of(node); ++i) {
                if (!point_hit(p, mouse, {pts[i].x, pts[i].y})) continue;
                found = true;
                // Either result pointer may be null, and on a miss both targets are left
                // untouched.
                if (shape) *shape = node;
                if (index) *index = i;
                return;
            }
        });
    });
    return found;
}

bool find_segment_at(picture* p, FixedPoint mouse, Fixed tolerance, bool nested) {
    // Cleared before the null check, so a failed search never shows the hit of an earlier one.
    segment_state = segment_hit_record{};
    if (!p) return false;
    bool found = false;
    for_each_shape_in_list(&p->node.children, [&](shape_node* s) {
        if (found || hidden(s) || !bounds_hold(s, mouse)) return;
        found = shape_segment_hit(p, s, mouse, tolerance, nested);
    });
    return found;
}

shape_node* find_filled_shape_at(picture* p, FixedPoint mouse) {
    return p ? last_filled_at(&p->node.children, mouse) : nullptr;
}

bool shape_window_rect(picture* p, shape_node* s, Rect* r) {
    Fixed box[4];
    // On this path *r is not written, so the caller must test the result before using it.
    if (!p || !shape_box(s, box)) return true;
    FixedPoint corners[4] = {{box[0], box[1]}, {box[2], box[1]}, {box[2], box[3]}, {box[0], box[3]}};
    Fixed l = INT32_MAX, t = INT32_MAX, rr = INT32_MIN, b = INT32_MIN;
    // All four corners are mapped and the extremes taken, so the rectangle is right even where the
    // view swaps or mirrors the axes.
    for (FixedPoint c : corners) {
        FixedPoint w{};
        image_to_window_fixed(p, c, &w);
        l = std::min(l, w.x);
        t = std::min(t, w.y);
        rr = std::max(rr, w.x);
        b = std::max(b, w.y);
    }
    *r = Rect{int16_t((t >> 16) - 4), int16_t((l >> 16) - 4), int16_t(((b + 0xFFFF) >> 16) + 4),
              int16_t(((rr + 0xFFFF) >> 16) + 4)};
    return r->bottom <= r->top || r->right <= r->left;
}

void invalidate_shape(picture* p, shape_node* s) {
    Fixed box[4];
    if (!p || !shape_box(s, box)) return;
    // Left and top round down, right and bottom round up, so part pixels are covered: a right edge
    // at 10.25 becomes 11, and 15 with the margin. These are picture pixels, while
    // shape_window_rect gives window pixels.
    const Rect r{int16_t((box[1] >> 16) - 4), int16_t((box[0] >> 16) - 4), int16_t(((box[3] + 0xFFFF) >> 16) + 4),
                 int16_t(((box[2] + 0xFFFF) >> 16) + 4)};
    invalidate_image_rect(p, &r);
}

void invalidate_all_shapes(picture* p) {
    if (p) invalidate_list(p, &p->node.children);
}

bool is_shape_edit_mode(uint16_t modifiers) {
    const int16_t tool = current_tool();
    if (tool == 10) return true;
    return (modifiers & cmdKey) && (tool == 9 || tool == 11 || tool == 13 || tool == 14);
}
