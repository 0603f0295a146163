/*
 * Finds which way an outline turns from its signed area, reverses points in place, and uses both
 * to alternate direction down a tree of nested paths. path_is_clockwise gives the shape walker an
 * area_walk as context, and the callbacks add one trapezoid per segment to it. orient_nested_paths
 * compares that answer with the wanted one and calls reverse_path on a mismatch.
 */
#include "shape/path_direction.h"

#include <utility>

#include "shape/point_selection.h"

namespace {

struct area_walk {
    Fixed y0 = 0;
    Fixed px = 0, py = 0;
    double sum = 0.0;
};

int16_t area_first(shape_visitor* v, const flat_point* p, control_point*) {
    auto* a = static_cast<area_walk*>(v->context);
    a->px = p->x;
    a->py = p->y;
    return 0;
}

int16_t area_segment(shape_visitor* v, const flat_point* p, control_point*) {
    auto* a = static_cast<area_walk*>(v->context);
    // Twice the signed trapezoid, with y measured from y0. The square (0,0), (1,0), (1,1), (0,1)
    // sums to -2 and counts as clockwise, as does a sum of zero.
    a->sum += (double(p->x) - a->px) / 65536.0 * ((double(p->y) - 2.0 * a->y0 + a->py) / 65536.0);
    a->px = p->x;
    a->py = p->y;
    return 0;
}

}  // namespace

void reverse_path(shape_node* node) {
    control_point* pts = node ? shape_points(node) : nullptr;
    const int16_t n = pts ? node->point_count : 0;
    if (n < 2) return;
    const uint8_t locked = lock_shape(node);
    for (int i = 0; i < n - 1 - i; ++i) std::swap(pts[i], pts[n - 1 - i]);
    const Fixed c1x = pts[0].c1x, c1y = pts[0].c1y, c2x = pts[0].c2x, c2y = pts[0].c2y;
    // After the swap, record j + 1 holds the controls of the segment now leaving j, in the
    // opposite order. Going upwards reads each record before it is overwritten; record 0 is saved
    // first for the last point.
    for (int j = 0; j + 1 < n; ++j) {
        const control_point& next = pts[j + 1];
        pts[j].c1x = next.c2x;
        pts[j].c1y = next.c2y;
        pts[j].c2x = next.c1x;
        pts[j].c2y = next.c1y;
    }
    pts[n - 1].c1x = c2x;
    pts[n - 1].c1y = c2y;
    pts[n - 1].c2x = c1x;
    pts[n - 1].c2y = c1y;
    pts[n] = pts[0];
    unlock_shape(node, locked);
}

int16_t path_is_clockwise(shape_node* node) {
    control_point* pts = node ? shape_points(node) : nullptr;
    if (!pts || node->point_count < 1) return 1;
    area_walk a;
    a.y0 = pts[0].y;
    shape_visitor v;
    init_shape_visitor(&v, visit_segments | visit_picture_coords | visit_no_children);
    v.tolerance = 4 << 16;
    v.first = area_first;
    v.segment = area_segment;
    v.context = &a;
    walk_shape(node, &v);
    return a.sum <= 0.0 ? 1 : 0;
}

void orient_nested_paths(shape_node* node, int16_t orientation) {
    if (!node || (node->shape_flags & shape_open)) return;
    if (path_is_clockwise(node) != orientation) reverse_path(node);
    list_node* head = &node->node.children;
    if (!head->next) return;
    for (list_node* n = head->next; n != head; n = n->next) orient_nested_paths(shape_of_link(n), int16_t(1 - orientation));
}
