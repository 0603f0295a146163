/*
 * Measures and copies the friskets that make up a mask. A scan walks a list and its groups and
 * gathers bounds and feathers into an outline_scan; the rectangle and margin functions work from
 * that record, so the scan has to come first. An unset list head (null next) counts as an empty
 * list. Outline values are 16.16 fixed point, rectangle sides whole pixels.
 */
#include "selection/outline_area.h"

#include <algorithm>
#include <cstdint>

#include "picture/tiles/picture.h"
#include "selection/frisket.h"
#include "selection/frisket_services.h"

namespace {

constexpr Fixed most_margin = Fixed(1000) << 16;

// Rounds toward minus infinity on both sides of zero: the raw values -1 and -65536 both give -1,
// and 1.5 gives 1.
int64_t floor_pixel(int64_t v) { return v >= 0 ? v >> 16 : -((-v + 0xFFFF) >> 16); }
int64_t ceil_pixel(int64_t v) { return -floor_pixel(-v); }
int16_t side(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32767, 32767)); }

}  // namespace

// A rectangle wholly outside the picture comes out with its sides crossed, which empty_rect
// detects.
Rect clamped_to(const picture* p, Rect r) {
    r.top = std::max<int16_t>(r.top, 0);
    r.left = std::max<int16_t>(r.left, 0);
    r.bottom = std::min(r.bottom, p->height);
    r.right = std::min(r.right, p->width);
    return r;
}

void scan_outlines(list_node* list, outline_scan& s) {
    if (!list->next) return;
    for (list_node* n = list->next; n != list; n = n->next) {
        frisket* f = as_frisket(n);
        if (f->is_group) {
            scan_outlines(&f->children, s);
            continue;
        }
        if (!(f->flags & frisket_in_mask)) continue;
        if (!s.any) {
            s.bounds = f->bounds;
            s.any = true;
        } else {
            s.bounds.left = std::min(s.bounds.left, f->bounds.left);
            s.bounds.top = std::min(s.bounds.top, f->bounds.top);
            s.bounds.right = std::max(s.bounds.right, f->bounds.right);
            s.bounds.bottom = std::max(s.bounds.bottom, f->bounds.bottom);
        }
        if (!s.feathers) {
            s.least_feather = s.most_feather = f->feather;
            s.feathers = true;
        } else {
            s.least_feather = std::min(s.least_feather, f->feather);
            s.most_feather = std::max(s.most_feather, f->feather);
        }
    }
}

// Bounds from 10.25 to 20.25 grown by 2.0 give the sides 8 and 23. The sums are made in 64 bits,
// since a bound near the 32-bit limit would overflow.
Rect grown_outline_rect(const picture* p, const outline_scan& s, Fixed grow) {
    if (!s.any) return Rect{};
    Rect r{side(floor_pixel(int64_t(s.bounds.top) - grow)), side(floor_pixel(int64_t(s.bounds.left) - grow)),
           side(ceil_pixel(int64_t(s.bounds.bottom) + grow)), side(ceil_pixel(int64_t(s.bounds.right) + grow))};
    return clamped_to(p, r);
}

// The nearest edge decides: a left bound at 10.25 with the rectangle's left side at 8 leaves 2.25.
// Outlines past an edge give a negative distance.
Fixed outline_margin(const outline_scan& s, const Rect& r, Fixed least) {
    if (!s.any) return least;
    int64_t m = most_margin;
    m = std::min<int64_t>(m, int64_t(s.bounds.left) - (int64_t(r.left) << 16));
    m = std::min<int64_t>(m, int64_t(s.bounds.top) - (int64_t(r.top) << 16));
    m = std::min<int64_t>(m, (int64_t(r.right) << 16) - s.bounds.right);
    m = std::min<int64_t>(m, (int64_t(r.bottom) << 16) - s.bounds.bottom);
    return Fixed(std::max<int64_t>(m, least));
}

bool copy_outlines(list_node* from, list_node* to) {
    if (!from->next) return true;
    for (list_node* n = from->next; n != from; n = n->next) {
        frisket* f = as_frisket(n);
        if (f->is_group) {
            if (!copy_outlines(&f->children, to)) return false;
            continue;
        }
        if (!(f->flags & frisket_in_mask)) continue;
        frisket* c = copy_frisket(f);
        // The copies made so far stay in `to`, for the caller to dispose of.
        if (!c) return false;
        c->flags = uint16_t(c->flags & ~frisket_selected);
        list_insert(to->prev, &c->links);
    }
    return true;
}

void offset_all_friskets(list_node* list, FixedPoint by) {
    if (!list->next) return;
    for (list_node* n = list->next; n != list; n = n->next) offset_frisket(as_frisket(n), by);
}
