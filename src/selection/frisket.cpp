/*
 * Builds, copies, measures, locks and frees trees of outlines, recursing through `children` so
 * that holes and group members are treated along with their owner. Points and curve sit in handles
 * that belong to one frisket, so a copy gets handles of its own. Walks end on coming back to the
 * list head, so a head has to be initialised before use. Bounds are stored, so code that moves
 * points must compute them again. Copying is all or nothing: when memory runs out, the part
 * already built is freed.
 */
#include "selection/frisket.h"

#include <cstring>
#include <utility>

#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"

namespace {

// Copies keep this much free beyond their own bytes.
constexpr int32_t copy_cushion = 60000;

template <typename F>
void for_children(const frisket* f, F&& visit) {
    const list_node* head = &f->children;
    for (list_node* n = head->next; n != head;) {
        list_node* next = n->next;
        visit(as_frisket(n));
        n = next;
    }
}

void set_locked(frisket* f, bool on) {
    if (on)
        f->flags |= frisket_locked;
    else
        f->flags &= uint16_t(~frisket_locked);
    for_children(f, [on](frisket* c) { set_locked(c, on); });
}

// Tile memory is given up only after a first failure, and only once; the second try can fail too,
// so callers still test for null.
Handle new_handle_retrying(Size bytes) {
    Handle h = NewHandle(bytes);
    if (!h) {
        release_tile_memory(copy_cushion);
        h = NewHandle(bytes);
    }
    return h;
}

void free_handle(Handle& h) {
    if (h) DisposeHandle(h);
    h = nullptr;
}

// The edges are tested independently, because a single point may have to set two opposite edges of
// an empty rectangle.
void grow(LongRect& b, Fixed x, Fixed y) {
    if (x < b.left) b.left = x;
    if (x > b.right) b.right = x;
    if (y < b.top) b.top = y;
    if (y > b.bottom) b.bottom = y;
}

bool copy_list(list_node* dest, const list_node* src, bool mask_only) {
    // The head is initialised, not emptied: anything it linked before is dropped without being
    // freed, so pass an unused head.
    list_init(dest);
    for (const list_node* n = src->next; n != src; n = n->next) {
        const frisket* f = as_frisket(n);
        // Only top-level entries are filtered. A group with one member in the mask is copied
        // whole, its other members included.
        if (mask_only && !frisket_tree_in_mask(f)) continue;
        frisket* c = copy_frisket(f);
        if (!c) {
            dispose_frisket_list(dest);
            return false;
        }
        list_insert(dest->prev, &c->links);
    }
    return true;
}

}  // namespace

frisket* new_frisket() {
    auto* f = reinterpret_cast<frisket*>(NewPtrClear(sizeof(frisket)));
    if (!f) return nullptr;
    // Zeroed links are not an empty list: the walks would follow a null pointer instead of meeting
    // the head.
    list_init(&f->children);
    list_init(&f->blocks);
    return f;
}

frisket* new_polygon_frisket(const FixedPoint* pts, int16_t n, uint16_t flags) {
    if (n < 1) return nullptr;
    frisket* f = new_frisket();
    if (!f) return nullptr;
    // Room for the closing point: a triangle has n = 3, stores 4 points and keeps `point_count` 3.
    f->points = NewHandle(Size(n + 1) * Size(sizeof(FixedPoint)));
    if (!f->points) {
        dispose_frisket(f);
        return nullptr;
    }
    auto* out = frisket_points(f);
    std::memcpy(out, pts, size_t(n) * sizeof(FixedPoint));
    out[n] = pts[0];
    f->point_count = n;
    f->flags = flags;
    compute_frisket_bounds(f);
    return f;
}

// False means someone else already holds the lock. Passing the result to `unlock_frisket` keeps an
// inner user from releasing the outer user's lock.
bool lock_frisket(frisket* f) {
    if (f->flags & frisket_locked) return false;
    set_locked(f, true);
    return true;
}

void unlock_frisket(frisket* f, bool did_lock) {
    if (did_lock) set_locked(f, false);
}

bool lock_frisket_list(list_node* list) {
    bool last = false;
    for (list_node* n = list->next; n != list; n = n->next) last = lock_frisket(as_frisket(n));
    return last;
}

void unlock_frisket_list(list_node* list, bool did_lock) {
    for (list_node* n = list->next; n != list; n = n->next) unlock_frisket(as_frisket(n), did_lock);
}

void set_frisket_list_locked(list_node* list) {
    for (list_node* n = list->next; n != list; n = n->next) set_locked(as_frisket(n), true);
}

// Clears the flag whatever its earlier state, so locks taken elsewhere on these friskets end too.
void clear_frisket_list_locked(list_node* list) {
    for (list_node* n = list->next; n != list; n = n->next) set_locked(as_frisket(n), false);
}

int frisket_orientation(frisket* f) {
    const FixedPoint* p = frisket_points(f);
    if (!p || f->point_count < 1) return 1;
    bool locked = lock_frisket(f);
    // Trapezoids against the first point's y keep the terms small; in pixels, in double.
    const double y0 = p[0].y / 65536.0;
    // Twice the signed area, with y growing downwards. The unit square (0,0), (1,0), (1,1), (0,1)
    // sums to -2 and gives 0, clockwise; a zero area counts as 1.
    double s = 0;
    for (int i = 0; i < f->point_count; ++i)
        s += (p[i + 1].x - p[i].x) / 65536.0 * (p[i].y / 65536.0 + p[i + 1].y / 65536.0 - 2 * y0);
    unlock_frisket(f, locked);
    return s >= 0 ? 1 : 0;
}

void reverse_frisket_points(frisket* f) {
    FixedPoint* p = frisket_points(f);
    if (!p || f->point_count < 1) return;
    bool locked = lock_frisket(f);
    // Starting j at the closing point keeps the outline closed and its start in place: with n = 4,
    // 0 swaps with 4 and 1 with 3, while 2 stays.
    for (int i = 0, j = f->point_count; i < j; ++i, --j) std::swap(p[i], p[j]);
    unlock_frisket(f, locked);
}

void orient_frisket_tree(frisket* f, int wanted) {
    if (frisket_orientation(f) != wanted) reverse_frisket_points(f);
    // The wanted direction flips at each level, so a hole runs against the outline around it.
    for_children(f, [wanted](frisket* c) { orient_frisket_tree(c, 1 - wanted); });
}

bool compute_frisket_bounds(frisket* f) {
    lrect_set_empty(f->bounds);
    bool own = false;
    if (!f->is_group) {
        if (const FixedPoint* p = frisket_points(f); p && f->point_count >= 1) {
            own = true;
            for (int i = 0; i < f->point_count; ++i) grow(f->bounds, p[i].x, p[i].y);
        }
        if (f->curve_count >= 1 && f->curve) {
            own = true;
            LongRect c;
            frisket_curve_bounds(f, &c);
            // Polygon and curve both count, so the result covers the two even when they differ.
            lrect_union_into(c, f->bounds);
        }
    }
    bool children = false;
    for_children(f, [&](frisket* c) {
        children = true;
        compute_frisket_bounds(c);
        lrect_union_into(c->bounds, f->bounds);
    });
    return !own && !children;
}

void compute_frisket_list_bounds(list_node* list) {
    for (list_node* n = list->next; n != list; n = n->next) compute_frisket_bounds(as_frisket(n));
}

void frisket_curve_bounds(frisket* f, LongRect* r) {
    lrect_set_empty(*r);
    if (!f->curve || !*f->curve || f->curve_count < 1) return;
    bool set_busy = !(f->flags & frisket_curve_busy);
    if (set_busy) f->flags |= frisket_curve_busy;
    const auto* base = reinterpret_cast<const unsigned char*>(*f->curve);
    // Skips the 4 flag bytes of a record: point 2, word 3 is at 2 * 28 + 4 + 12 = 72.
    auto at = [base](int i, int word) {
        int32_t v;
        std::memcpy(&v, base + size_t(i) * frisket_curve_point_bytes + 4 + size_t(word) * 4, 4);
        return v;
    };
    const int m = f->curve_count;
    for (int i = 0; i < m; ++i) {
        grow(*r, at(i, 0), at(i, 1));
        // Both handles of a point shape the segment leaving it, so the last point of an open curve
        // adds only its anchor. The box encloses the control points and hence the curve, but can
        // be larger than the curve itself.
        if (i == m - 1 && !(f->flags & frisket_closed_curve)) break;
        grow(*r, at(i, 2), at(i, 3));
        grow(*r, at(i, 4), at(i, 5));
        int next = (i + 1) % m;
        grow(*r, at(next, 0), at(next, 1));
    }
    if (set_busy) f->flags &= uint16_t(~frisket_curve_busy);
}

frisket* copy_frisket(const frisket* f) {
    auto* c = reinterpret_cast<frisket*>(NewPtr(sizeof(frisket)));
    if (!c) return nullptr;
    std::memcpy(c, f, sizeof(frisket));
    // After the raw copy these still name the source's handles; they must be null before `fail`
    // can run, or it would free the source's data.
    c->points = nullptr;
    c->curve = nullptr;
    Size np = 0, nc = 0;
    if (!f->is_group) {
        if (f->point_count >= 1 && f->points) np = Size(f->point_count + 1) * Size(sizeof(FixedPoint));
        if (f->curve_count >= 1 && f->curve) nc = Size(f->curve_count) * frisket_curve_point_bytes;
        // A plain 100-point polygon, at 8 bytes a point, asks for 101 * 8 + 60000 = 60808 bytes.
        Size want = nc + np + copy_cushion;
        if (want > FreeMem()) release_tile_memory(int32_t(want - FreeMem()));
    }
    auto fail = [&c]() {
        free_handle(c->points);
        free_handle(c->curve);
        DisposePtr(reinterpret_cast<Ptr>(c));
        return nullptr;
    };
    if (np > 0) {
        c->points = new_handle_retrying(np);
        if (!c->points) return fail();
        std::memcpy(*c->points, *f->points, size_t(np));
    } else {
        c->point_count = 0;
    }
    if (nc > 0) {
        c->curve = new_handle_retrying(nc);
        if (!c->curve) return fail();
        std::memcpy(*c->curve, *f->curve, size_t(nc));
    } else {
        c->curve_count = 0;
    }
    // The copied heads still point into the source's lists. Blocks are not duplicated; children
    // are copied one by one below. `links` stays stale until the caller inserts the copy.
    list_init(&c->blocks);
    list_init(&c->children);
    c->flags &= uint16_t(~frisket_locked);
    for (const list_node* n = f->children.next; n != &f->children; n = n->next) {
        frisket* child = copy_frisket(as_frisket(n));
        if (!child) {
            dispose_frisket_list(&c->children);
            return fail();
        }
        list_insert(c->children.prev, &child->links);
    }
    return c;
}

bool copy_frisket_list(list_node* dest, const list_node* src) { return copy_list(dest, src, false); }
bool copy_mask_friskets(list_node* dest, const list_node* src) { return copy_list(dest, src, true); }

bool frisket_tree_in_mask(const frisket* f) {
    // A hole's own flag is not consulted; a group counts as soon as one member does, and an empty
    // group does not.
    if (!f->is_group) return (f->flags & frisket_in_mask) != 0;
    bool any = false;
    for_children(f, [&any](frisket* c) { any = any || frisket_tree_in_mask(c); });
    return any;
}

void dispose_frisket(frisket* f) {
    if (!f) return;
    if (!f->is_group) {
        free_handle(f->points);
        free_handle(f->curve);
    }
    while (!list_is_empty(&f->children)) {
        list_node* c = f->children.next;
        // Unlinking first keeps the list valid while the child frees its own subtree.
        list_remove(c);
        dispose_frisket(as_frisket(c));
    }
    if (!f->is_group) {
        while (!list_is_empty(&f->blocks)) {
            list_node* b = f->blocks.next;
            list_remove(b);
            DisposePtr(reinterpret_cast<Ptr>(b));
        }
    }
    DisposePtr(reinterpret_cast<Ptr>(f));
}

void dispose_frisket_list(list_node* head) {
    // A zeroed head that was never initialised is accepted as empty.
    if (!head || !head->next) return;
    while (!list_is_empty(head)) {
        list_node* f = head->next;
        list_remove(f);
        dispose_frisket(as_frisket(f));
    }
}

// An empty list or group passes, and the holes of an outline are not examined.
bool all_friskets_flagged(const list_node* list) {
    for (const list_node* n = list->next; n != list; n = n->next) {
        const frisket* f = as_frisket(n);
        if (f->is_group) {
            if (!all_friskets_flagged(&f->children)) return false;
        } else if (!(f->flags & frisket_traced)) {
            return false;
        }
    }
    return true;
}
