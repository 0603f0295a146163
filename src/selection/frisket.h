#pragma once
// The frisket: a vector outline that masks painting. A closed polygon in 16.16 picture
// coordinates (point n repeats point 0), optionally the Bezier curve it was flattened from,
// with holes on `children`; or a group whose `children` are its members. A picture keeps its
// friskets on `frisket_list`, back to front.
#include <cstdint>

#include "base/geometry.h"
#include "base/lists.h"
#include "platform/core/types.h"

enum : uint16_t {
    frisket_locked = 0x0001,        // the point arrays are in use; never copied
    frisket_selected = 0x0002,
    frisket_inverted = 0x0004,      // takes its area out of the mask
    frisket_curve = 0x0008,         // the curve is the master, the polygon is stale
    frisket_stored = 0x0200,
    frisket_never_hit = 0x0400,
    frisket_pen = 0x0800,           // filled by the nonzero rule
    frisket_traced = 0x1000,        // unchanged since the mask tracer made it
    frisket_in_mask = 0x2000,
    frisket_curve_busy = 0x4000,
    frisket_closed_curve = 0x8000,
};

constexpr int frisket_curve_point_bytes = 28;  // i32 flags, anchor, first and second handle

struct frisket {
    list_node links;
    uint16_t flags;
    int16_t point_count;  // n, without the closing point
    Handle points;        // n + 1 FixedPoint
    list_node children;
    list_node blocks;
    LongRect bounds;      // 16.16; left and top the minimums
    uint16_t depth;
    int16_t curve_count;
    Handle curve;         // curve_count control points of 28 bytes
    Fixed feather;
    uint16_t tag;
    uint8_t is_group;
    uint8_t group_open;
    Str63 name;
};

inline frisket* as_frisket(list_node* n) { return reinterpret_cast<frisket*>(n); }
inline const frisket* as_frisket(const list_node* n) { return reinterpret_cast<const frisket*>(n); }

// A zeroed frisket with empty lists, or null when out of memory.
frisket* new_frisket();
// A frisket of a closed polygon of n points (the closing point is added), bounds computed;
// null when out of memory.
frisket* new_polygon_frisket(const FixedPoint* pts, int16_t n, uint16_t flags);

bool lock_frisket(frisket* f);
void unlock_frisket(frisket* f, bool did_lock);
bool lock_frisket_list(list_node* list);
void unlock_frisket_list(list_node* list, bool did_lock);
void set_frisket_list_locked(list_node* list);
void clear_frisket_list_locked(list_node* list);

// 0 clockwise on the screen, 1 counter-clockwise (and without a polygon).
int frisket_orientation(frisket* f);
void reverse_frisket_points(frisket* f);
void orient_frisket_tree(frisket* f, int wanted);

// True when the frisket has no points, no curve and no children.
bool compute_frisket_bounds(frisket* f);
void compute_frisket_list_bounds(list_node* list);
void frisket_curve_bounds(frisket* f, LongRect* r);

frisket* copy_frisket(const frisket* f);
// The destination ends a full copy or empty; true when full.
bool copy_frisket_list(list_node* dest, const list_node* src);
bool copy_mask_friskets(list_node* dest, const list_node* src);
bool frisket_tree_in_mask(const frisket* f);
// Frees the frisket; the caller unlinks it first.
void dispose_frisket(frisket* f);
void dispose_frisket_list(list_node* head);
bool all_friskets_flagged(const list_node* list);

// The polygon's points, or null.
inline FixedPoint* frisket_points(const frisket* f) {
    return f->points && *f->points ? reinterpret_cast<FixedPoint*>(*f->points) : nullptr;
}

// Visits each child (hole or member) of f in order; the visitor may unlink the one it gets.
template <typename F>
void for_frisket_children(frisket* f, F&& visit) {
    list_node* head = &f->children;
    if (!head->next) return;
    for (list_node* n = head->next; n != head;) {
        list_node* next = n->next;
        visit(as_frisket(n));
        n = next;
    }
}
