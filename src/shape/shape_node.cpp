/*
 * Builds, walks, copies, moves, measures and frees shapes, each a node with its own control points
 * and a ring of child paths. visit_shape_points runs a visitor's callbacks over one path, and the
 * two walks carry it on through the children. A point block has one slot more than point_count; in
 * a closed path it repeats the first point, so that the last segment finds its end like the
 * others. Code that changes points must therefore call refresh_closing_point before the path is
 * flattened, and compute_shape_bounds to bring the bounds up to date.
 */
#include "shape/shape_node.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "base/fixed_math.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "shape/bezier_flatten.h"
#include "shape/shape_services.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

// One record for the whole file, reset by each visit_shape_points call. After a nested walk it
// tells of the last path visited, which need not be the one that was hit.
shape_walk_hit hit;

FixedPoint mapped(const shape_visitor* v, Fixed x, Fixed y) {
    FixedPoint p{x, y};
    if (v->flags & visit_picture_coords) return p;
    FixedPoint w{};
    image_to_window_fixed(v->view, p, &w);
    return w;
}

// The next link is read before f runs, so f may unlink and free the child it is given. A true
// result from f ends the loop.
template <typename F>
void for_each_child(shape_node* node, F&& f) {
    list_node* head = &node->node.children;
    if (!head->next) return;
    for (list_node* n = head->next; n != head;) {
        list_node* next = n->next;
        if (f(shape_of_link(n))) return;
        n = next;
    }
}

}  // namespace

const shape_walk_hit& last_shape_hit() { return hit; }

void init_shape_visitor(shape_visitor* v, uint16_t flags) {
    // Clearing everything leaves the callbacks null, and the walks skip a null callback, so a
    // caller sets just those it needs. This must come before the caller's own settings.
    std::memset(static_cast<void*>(v), 0, sizeof(*v));
    v->flags = flags;
    v->tolerance = 65536;
    v->view = current_picture;
}

// Returns 1 only if this call set the flag. Handing that value to unlock_shape makes nesting work:
// an inner lock gets 0, and its unlock leaves the outer lock in place.
uint8_t lock_shape(shape_node* node) {
    if (node->shape_flags & shape_locked) return 0;
    node->shape_flags |= shape_locked;
    return 1;
}

void unlock_shape(shape_node* node, uint8_t was_set) {
    if (was_set) node->shape_flags &= ~uint32_t(shape_locked);
}

// Visits one path without its children: first or points at the start, then each point or flattened
// segment, then post_points. With visit_stop set, a non-zero callback result ends the visit at
// once, and post_points is not called. The result is the low 16 bits without sign, so -1 comes
// back as 65535 and the walks cast it to int16_t again.
int32_t visit_shape_points(shape_node* node, shape_visitor* v) {
    const uint8_t locked = lock_shape(node);
    const bool closed = shape_is_closed(node);
    hit = shape_walk_hit{};
    control_point* pts = shape_points(node);
    const int n = pts ? node->point_count : 0;
    int16_t result = 0;
    const bool stop = v->flags & visit_stop;
    // Every early exit goes through here, so that the hit is recorded and the lock released.
    auto done = [&](int16_t r, uint16_t index, Fixed t) {
        hit.node = node;
        hit.point = index;
        hit.t = t;
        unlock_shape(node, locked);
        return int32_t(uint16_t(r));
    };
    const bool segments = (v->flags & visit_segments) && v->first;
    if (segments && pts) {
        flat_point start{0, 0, 0};
        FixedPoint p = mapped(v, pts[0].x, pts[0].y);
        start.x = p.x;
        start.y = p.y;
        int16_t r = v->first(v, &start, &pts[0]);
        if (r && stop) return done(r, 0, 0);
    } else if (v->points) {
        v->points(v, node, pts);
    }
    for (int i = 0; i < n; ++i) {
        control_point* c = &pts[i];
        if ((v->flags & visit_per_point) && v->per_point) {
            // Points at the second control of the segment that arrives at this point. For the
            // first point of a closed path that is the last point's segment; in an open path it
            // stays null.
            Fixed* previous = nullptr;
            if (i > 0) previous = &pts[i - 1].c2x;
            else if (closed && n > 0) previous = &pts[n - 1].c2x;
            int16_t r = v->per_point(v, c, previous, &c->x, &c->c1x);
            if (r && stop) return done(r, uint16_t(i), 0);
        } else if ((v->flags & visit_segments) && v->segment && (c->flags & point_segment_mask) == point_segment) {
            // For the last point this is the extra slot at index point_count, which is why the
            // closing copy must be fresh.
            const control_point* next = &pts[i + 1];
            flatten_bezier_t(mapped(v, c->x, c->y), mapped(v, c->c1x, c->c1y), mapped(v, c->c2x, c->c2y),
                             mapped(v, next->x, next->y), v->tolerance);
            const int count = flatten_count();
            // Sample 0 is the start of the segment, already given to the callback as the first
            // point or as the end of the segment before.
            for (int k = 1; k < count; ++k) {
                flat_point fp = flatten_output_t()[k];
                int16_t r = v->segment(v, &fp, c);
                if (r && stop) {
                    end_flatten_segment();
                    return done(r, uint16_t(i), fp.t);
                }
            }
            end_flatten_segment();
        }
    }
    // Adds the straight line back to the first point, so that an open path can be treated as a
    // closed outline. The callback sees it as point 0 with t at 1.0.
    if (!closed && (v->flags & visit_close_open) && (v->flags & visit_segments) && v->segment && pts) {
        FixedPoint p = mapped(v, pts[0].x, pts[0].y);
        flat_point fp{p.x, p.y, 65536};
        int16_t r = v->segment(v, &fp, &pts[0]);
        if (r && stop) return done(r, 0, 65536);
    }
    // Released before post_points, so that callback runs without the lock and takes its own if it
    // needs one, as refresh_closing_point does.
    unlock_shape(node, locked);
    if (v->post_points) result = v->post_points(v, node);
    if (result && stop) hit.node = node;
    return uint16_t(result);
}

// Goes through the node first and then its children, depth first. After a stop neither after_child
// nor post is called for the levels being left, so cleanup must not depend on them. post is also
// left out under visit_no_children.
int16_t walk_shape(shape_node* node, shape_visitor* v) {
    const int16_t r = (v->flags & visit_invert) ? 1 : 0;
    const bool stop = v->flags & visit_stop;
    if (v->pre) v->pre(v, node);
    if (int16_t(visit_shape_points(node, v)) && stop) return int16_t(1 - r);
    if (v->flags & visit_no_children) return r;
    bool stopped = false;
    for_each_child(node, [&](shape_node* child) {
        if (walk_shape(child, v) && stop) {
            stopped = true;
            return true;
        }
        if (v->after_child) v->after_child(v, child, node);
        return false;
    });
    if (stopped) return int16_t(1 - r);
    if (v->post) v->post(v, node);
    return r;
}

// Combines the hits of a path and its children so that holes count. All children are walked even
// with visit_stop, because a later one can change the answer.
int16_t walk_shape_nested(shape_node* node, shape_visitor* v) {
    const int16_t own = int16_t(visit_shape_points(node, v));
    const bool invert = v->flags & visit_invert;
    int16_t s = int16_t((own ? 1 : 0) ^ (invert ? 1 : 0));
    const bool has_children = node->node.children.next && !list_is_empty(&node->node.children);
    if (own && !has_children && (v->flags & visit_stop)) return invert ? 0 : 1;
    if (v->flags & visit_no_children) return s;
    const bool compound = node->shape_flags & shape_compound;
    bool hit_outside = false, hit_inside = false;
    int hole_parity = 0;
    for_each_child(node, [&](shape_node* child) {
        const int16_t c = walk_shape_nested(child, v);
        if (v->after_child) v->after_child(v, child, node);
        if (!c) return false;
        // In a compound shape each child hit flips the state: a hit on the outline and one hole
        // gives 1, then 0, and a further child hit gives 1 again. Otherwise s stays as it is, and
        // child hits inside the path are counted as odd or even.
        if (s == 0) {
            hit_outside = true;
            if (compound) s ^= 1;
        } else {
            hit_inside = true;
            if (compound) s ^= 1;
            else hole_parity ^= 1;
        }
        return false;
    });
    if (v->post) v->post(v, node);
    if (compound) return s;
    // Without the compound flag, a path hit together with one child lies in a hole and gives 0,
    // while two child hits cancel out and give s.
    if (hit_inside && hole_parity) return 0;
    if (hit_outside && !own) return 1;
    return s;
}

// Returns null when memory runs out. The child ring is set up here, so a new node has an empty
// list and not null links.
shape_node* shape_node_new(uint16_t type) {
    Ptr block = NewPtrClear(sizeof(shape_node));
    if (!block) return nullptr;
    auto* s = reinterpret_cast<shape_node*>(block);
    std::memset(static_cast<void*>(s), 0, sizeof(*s));
    s->node.type = type;
    list_init(&s->node.children);
    return s;
}

int16_t alloc_control_points(shape_node* node, int16_t n) {
    if (n < 0) n = 0;
    // One slot more than asked for holds the closing copy, so 4 points take 5 records.
    Handle h = NewHandleClear(Size(n + 1) * Size(sizeof(control_point)));
    if (!h) {
        // On failure the old block stays attached but the count is 0, so loops over the points do
        // nothing.
        node->point_count = 0;
        return -1;
    }
    // The old block is given up only once the new one exists. Its points are not carried over: the
    // new records are all zero.
    if (node->points) DisposeHandle(node->points);
    node->points = h;
    node->point_count = n;
    return 0;
}

// Frees the children first, then the points, the note and the node itself. Children are unlinked
// here, but the node given by the caller is not, so it must already be out of its list.
void shape_node_dispose(shape_node* node) {
    if (!node) return;
    for_each_child(node, [](shape_node* child) {
        list_remove(&child->node.links);
        shape_node_dispose(child);
        return false;
    });
    if (node->points) DisposeHandle(node->points);
    free_note_text(&node->node);
    DisposePtr(reinterpret_cast<Ptr>(node));
}

void shape_node_dispose(cruiser* node) { shape_node_dispose(as_shape(node)); }

shape_node* duplicate_shape(const shape_node* node) {
    if (!node) return nullptr;
    shape_node* copy = shape_node_new(node->node.type);
    if (!copy) return nullptr;
    std::memcpy(static_cast<void*>(copy), node, sizeof(*copy));
    // The byte copy also took over the original's links, note, points and child ring. They are
    // reset before anything can fail, or disposing of a half-made copy would free what the
    // original still owns.
    copy->node.links = list_node{nullptr, nullptr};
    copy->node.note = nullptr;
    copy->points = nullptr;
    list_init(&copy->node.children);
    bool failed = false;
    if (node->node.note) {
        allocate_note_text(&copy->node);
        if (copy->node.note) std::memcpy(copy->node.note, node->node.note, 256);
        else failed = true;
    }
    if (!failed && node->points) {
        // The closing slot is copied too. Both handles are dereferenced after the allocation,
        // since NewHandle may move blocks in memory.
        const Size bytes = Size(node->point_count + 1) * Size(sizeof(control_point));
        copy->points = NewHandle(bytes);
        if (copy->points) std::memcpy(*copy->points, *node->points, size_t(bytes));
        else failed = true;
    }
    if (!failed) {
        for_each_child(const_cast<shape_node*>(node), [&](shape_node* child) {
            shape_node* c = duplicate_shape(child);
            if (!c) {
                failed = true;
                return true;
            }
            list_insert(copy->node.children.prev, &c->node.links);
            return false;
        });
    }
    // A copy is whole or not made at all: disposing of it also frees the children attached so far.
    if (failed) {
        shape_node_dispose(copy);
        return nullptr;
    }
    return copy;
}

int16_t refresh_closing_point(shape_node* node) {
    if (!shape_is_closed(node) || !node->points || node->point_count <= 0) return 0;
    const uint8_t locked = lock_shape(node);
    control_point* p = shape_points(node);
    // With 4 points, p[4] becomes p[0] with its flags and controls.
    p[node->point_count] = p[0];
    unlock_shape(node, locked);
    return 0;
}

// Shifts the whole tree by changing the points in place. The fixed bounds are shifted along and
// not measured again, and the whole-pixel rectangle is not touched, so move_shape_points renews it
// afterwards.
void offset_shape(shape_node* node, Fixed dx, Fixed dy) {
    struct delta {
        Fixed dx, dy;
    } d{dx, dy};
    shape_visitor v;
    init_shape_visitor(&v, visit_per_point | visit_picture_coords);
    v.context = &d;
    v.per_point = [](shape_visitor* w, control_point* c, Fixed*, Fixed*, Fixed*) -> int16_t {
        const delta& e = *static_cast<delta*>(w->context);
        c->x += e.dx, c->y += e.dy;
        c->c1x += e.dx, c->c1y += e.dy;
        c->c2x += e.dx, c->c2y += e.dy;
        return 0;
    };
    v.post_points = [](shape_visitor* w, shape_node* s) -> int16_t {
        // The visit loop reaches only point_count points, so the closing copy would otherwise stay
        // at the old place.
        refresh_closing_point(s);
        const delta& e = *static_cast<delta*>(w->context);
        s->fixed_bounds[0] += e.dx, s->fixed_bounds[1] += e.dy;
        s->fixed_bounds[2] += e.dx, s->fixed_bounds[3] += e.dy;
        return 0;
    };
    walk_shape(node, &v);
}

// The box of the two ends and both controls. A Bezier curve stays inside it but need not fill it:
// heights 0, 10, 10, 0 give a box up to 10, while the curve reaches 7.5.
void control_point_bounds(const control_point* p, const control_point* next, Fixed box[4]) {
    const Fixed xs[4] = {p->x, p->c1x, p->c2x, next->x};
    const Fixed ys[4] = {p->y, p->c1y, p->c2y, next->y};
    box[0] = box[2] = xs[0];
    box[1] = box[3] = ys[0];
    for (int i = 1; i < 4; ++i) {
        if (xs[i] < box[0]) box[0] = xs[i];
        if (xs[i] > box[2]) box[2] = xs[i];
        if (ys[i] < box[1]) box[1] = ys[i];
        if (ys[i] > box[3]) box[3] = ys[i];
    }
}

namespace {

void add_to_bounds(shape_node* s, Fixed x, Fixed y) {
    Fixed* b = s->fixed_bounds;
    if (x < b[0]) b[0] = x;
    if (x > b[2]) b[2] = x;
    if (y < b[1]) b[1] = y;
    if (y > b[3]) b[3] = y;
}

// An inside-out box: the first point added sets all four sides, and left greater than right still
// marks a box that got no point. Merging such a box into a parent changes nothing.
void set_bounds_empty(shape_node* s) {
    s->fixed_bounds[0] = s->fixed_bounds[1] = 0x7FFFFFFF;
    s->fixed_bounds[2] = s->fixed_bounds[3] = Fixed(0x80000001);
}

// The miter tip at a point, added to the bounds when within the miter limit.
void add_miter_tip(shape_node* s, const control_point* c, const Fixed* previous_c2, const control_point* previous) {
    if (!previous_c2 || !previous) return;
    double px, py, qx, qy;
    const Fixed pc2x = previous_c2[0], pc2y = previous_c2[1];
    // p is the direction arriving at the point and q the one leaving it. A control lying on the
    // anchor gives no direction, so the segment's other control is used.
    if (c->flags & point_corner) {
        if (pc2x == c->x && pc2y == c->y) {
            px = double(c->x) - previous->c1x, py = double(c->y) - previous->c1y;
        } else {
            px = double(c->x) - pc2x, py = double(c->y) - pc2y;
        }
        if (c->c1x == c->x && c->c1y == c->y) {
            qx = double(c->c2x) - c->x, qy = double(c->c2y) - c->y;
        } else {
            qx = double(c->c1x) - c->x, qy = double(c->c1y) - c->y;
        }
    } else {
        // Without the corner flag, a tip is looked for only where the controls on both sides lie
        // on the anchor.
        if (!(pc2x == c->x && pc2y == c->y && c->c1x == c->x && c->c1y == c->y)) return;
        px = double(c->x) - previous->c1x, py = double(c->y) - previous->c1y;
        qx = double(c->c2x) - c->x, qy = double(c->c2y) - c->y;
    }
    const double pl = std::hypot(px, py), ql = std::hypot(qx, qy);
    if (pl == 0 || ql == 0) return;
    px /= pl, py /= pl, qx /= ql, qy /= ql;
    const double den = px * qy - py * qx;
    // The cross product is zero when the path goes straight on or turns right back, and then there
    // is no tip to find.
    if (den == 0) return;
    // k is minus the tangent of half the turn, and the root below is the miter length over the
    // stroke width. Directions (1, 0) and (0, 1) give den 1, k -1 and a ratio of 1.414, or about
    // 92682 to compare with the 16.16 limit.
    const double k = (px * qx + py * qy - 1) / den;
    if (std::sqrt(1 + k * k) * 65536.0 > double(s->miter_limit)) return;
    // Half the width plus half a pixel. In the right-angle example a width of 3.0 gives h = 2.0,
    // ox = -2, oy = 2 and sign -1, so the tip lies 2 right of and 2 above the point, on the outer
    // side of the bend.
    const double h = (double(s->stroke_width) + 65536.0) / 2;
    const double ox = (k * px - py) * h, oy = (k * py + px) * h;
    const double sign = k > 0 ? 1 : -1;
    // Held to the 32-bit range before rounding, as a far tip could not be stored in a Fixed.
    auto held = [](double v) { return Fixed(std::lround(std::clamp(v, double(INT32_MIN), double(INT32_MAX)))); };
    add_to_bounds(s, held(c->x + sign * ox), held(c->y + sign * oy));
}

// Measures the bare path, without stroke, and joins in the boxes of all child paths. Sampling the
// flattened curve keeps the box close to the line itself, where the controls could make it too
// large. The children's stored bounds are rewritten as well.
void bound_node(shape_node* s) {
    set_bounds_empty(s);
    control_point* pts = shape_points(s);
    const int n = pts ? s->point_count : 0;
    if (pts && n >= 0) add_to_bounds(s, pts[0].x, pts[0].y);
    if (n == 1) add_to_bounds(s, pts[0].c1x, pts[0].c1y);
    for (int i = 0; i < n; ++i) {
        const control_point& c = pts[i];
        if ((c.flags & point_segment_mask) != point_segment) continue;
        const control_point& next = pts[i + 1];
        flatten_bezier_t(FixedPoint{c.x, c.y}, FixedPoint{c.c1x, c.c1y}, FixedPoint{c.c2x, c.c2y},
                         FixedPoint{next.x, next.y}, 65536);
        const flat_point* f = flatten_output_t();
        for (int k = 1; k < flatten_count(); ++k) add_to_bounds(s, f[k].x, f[k].y);
    }
    for_each_child(s, [&](shape_node* child) {
        bound_node(child);
        if (child->fixed_bounds[0] < s->fixed_bounds[0]) s->fixed_bounds[0] = child->fixed_bounds[0];
        if (child->fixed_bounds[1] < s->fixed_bounds[1]) s->fixed_bounds[1] = child->fixed_bounds[1];
        if (child->fixed_bounds[2] > s->fixed_bounds[2]) s->fixed_bounds[2] = child->fixed_bounds[2];
        if (child->fixed_bounds[3] > s->fixed_bounds[3]) s->fixed_bounds[3] = child->fixed_bounds[3];
        return false;
    });
}

int16_t floor_16(Fixed v) { return int16_t(v >> 16); }
// Held to 16 bits: the right or bottom edge of a shape reaching the end of the range.
int16_t ceil_16(Fixed v) { return int16_t(std::min<int64_t>((int64_t(v) + 0xFFFF) >> 16, INT16_MAX)); }

}  // namespace

// Renews both the fixed bounds and the whole-pixel rectangle. The return value is the right edge
// of that rectangle, not an error code.
int16_t compute_shape_bounds(shape_node* node) {
    const uint8_t locked = lock_shape(node);
    bound_node(node);
    Fixed* b = node->fixed_bounds;
    if (b[0] > b[2]) {
        // A shape without points gets a zero box, so the inside-out mark never leaves this
        // function.
        b[0] = b[1] = b[2] = b[3] = 0;
    } else if ((node->shape_flags & shape_stroked) && node->stroke_width >= 1) {
        Fixed w = node->stroke_width / 2;
        // An open path with this cap value reaches further at its ends: a width of 4.0 gives 2.0
        // and then 3.0 on each side.
        if (!shape_is_closed(node) && (node->cap_join & 0xF) == 2) w += w / 2;
        // Added in 64 bits and held to the range, so a box near the edge cannot wrap round to the
        // other side.
        auto widen = [](Fixed v, int64_t by) { return Fixed(std::clamp<int64_t>(int64_t(v) + by, INT32_MIN, INT32_MAX)); };
        b[0] = widen(b[0], -w), b[1] = widen(b[1], -w), b[2] = widen(b[2], w), b[3] = widen(b[3], w);
        control_point* pts = shape_points(node);
        if (node->cap_join < 16 && pts) {
            const int n = node->point_count;
            const bool closed = shape_is_closed(node);
            for (int i = 0; i < n; ++i) {
                // The first point of an open path has no segment before it and so no join.
                const int prev = i > 0 ? i - 1 : (closed ? n - 1 : -1);
                if (prev < 0) continue;
                // Tips come after the widening because they already include half the stroke width
                // and would otherwise be widened twice.
                add_miter_tip(node, &pts[i], &pts[prev].c2x, &pts[prev]);
            }
        }
    }
    unlock_shape(node, locked);
    // Rounded outwards, so the rectangle covers every pixel touched: 10.25 to 20.25 becomes 10 to
    // 21.
    node->node.bounds = Rect{floor_16(b[1]), floor_16(b[0]), ceil_16(b[3]), ceil_16(b[2])};
    return node->node.bounds.right;
}

void move_shape_points(shape_node* s, Fixed dx, Fixed dy) {
    if (!s) return;
    offset_shape(s, dx, dy);
    compute_shape_bounds(s);
}

// Null and items of other types, groups among them, are left unchanged.
void offset_shape_fixed(cruiser* shape, Fixed dh, Fixed dv) {
    if (shape && shape->type == cruiser_shape) move_shape_points(as_shape(shape), dh, dv);
}
