#pragma once
// The area a frisket selection covers: the friskets in the mask (groups entered), their
// bounds and feathers, and the whole-pixel rectangle round them that floating and copying
// take, with the margin kept between the outlines and that rectangle's edges.
#include "base/geometry.h"
#include "base/lists.h"
#include "platform/core/types.h"

struct picture;

struct outline_scan {
    bool any = false;
    LongRect bounds{};
    Fixed least_feather = 0, most_feather = 0;
    bool feathers = false;
};
void scan_outlines(list_node* list, outline_scan& s);

// The outlines' bounds grown by `grow` on every side to whole pixels, within the picture
// (empty when nothing is in the mask).
Rect grown_outline_rect(const picture* p, const outline_scan& s, Fixed grow);
// The least distance from the outlines to the edges of `r`, at most 1000.0, at least `least`.
Fixed outline_margin(const outline_scan& s, const Rect& r, Fixed least);

// Copies of the friskets in the mask at the end of `to`, groups flattened, unselected.
bool copy_outlines(list_node* from, list_node* to);
void offset_all_friskets(list_node* list, FixedPoint by);

Rect clamped_to(const picture* p, Rect r);
inline bool empty_rect(const Rect& r) { return r.bottom <= r.top || r.right <= r.left; }
