/*
 * Swaps, copies, frees and rescales circular linked lists whose links sit inside the elements and
 * whose head is a bare node. A head with a null next was never initialised and is treated as empty
 * throughout. Coordinate changes go through one walker for annotations and one for friskets, each
 * taking the arithmetic as a callable and working in place.
 */
#include "picture/pixelops/layer_neighbours.h"

#include <cstring>
#include <initializer_list>

#include "base/lists.h"
#include "picture/tiles/picture.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "selection/frisket.h"

namespace {

// The cast holds because links is the first member of annotation_record.
annotation_record* as_annotation(list_node* n) { return reinterpret_cast<annotation_record*>(n); }

template <typename F>
void each_annotation(picture* p, F f) {
    if (!p || !p->annotation_list.next) return;
    for (list_node* n = p->annotation_list.next; n != &p->annotation_list; n = n->next) f(*as_annotation(n));
}

int16_t scaled(int16_t v, int16_t from, int16_t to) {
    if (from <= 0) return v;
    // Half the divisor is added before dividing, so 5 taken from size 10 to size 15 gives (75 + 5)
    // / 10 = 8.
    return int16_t((int32_t(v) * to + from / 2) / from);
}

}  // namespace

void swap_list_heads(list_node* a, list_node* b) {
    // Fullness and the old links are saved first, because list_init overwrites both heads.
    const bool a_full = a->next && a->next != a, b_full = b->next && b->next != b;
    list_node old_a = *a, old_b = *b;
    list_init(a);
    list_init(b);
    // The first and last elements still point at their former head, so both are redirected to the
    // new one.
    auto take = [](list_node* head, const list_node& from) {
        head->next = from.next;
        head->prev = from.prev;
        from.next->prev = head;
        from.prev->next = head;
    };
    if (b_full) take(a, old_b);
    if (a_full) take(b, old_a);
}

bool copy_block_list(list_node* dest, const list_node* source) {
    if (!dest->next) list_init(dest);
    if (!source->next) return true;
    // Copies gather on a private list, so a failure halfway leaves the elements of dest as they
    // were.
    list_node first_copied{};
    list_init(&first_copied);
    for (list_node* n = source->next; n != source; n = n->next) {
        const Size size = GetPtrSize(reinterpret_cast<Ptr>(n));
        Ptr copy = NewPtr(size);
        if (!copy) {
            dispose_block_list(&first_copied);
            return false;
        }
        // This also copies the original's links, which are stale until list_insert sets them.
        std::memcpy(copy, n, size_t(size));
        list_insert(first_copied.prev, reinterpret_cast<list_node*>(copy));
    }
    while (!list_is_empty(&first_copied)) {
        list_node* n = first_copied.next;
        list_remove(n);
        list_insert(dest->prev, n);
    }
    return true;
}

void dispose_block_list(list_node* head) {
    if (!head->next) return;
    while (!list_is_empty(head)) {
        // The element is unlinked before it is freed, so the head stays a valid list at every
        // step.
        list_node* n = head->next;
        list_remove(n);
        DisposePtr(reinterpret_cast<Ptr>(n));
    }
}

namespace {

// Every 16.16 coordinate of a frisket, its curve's anchors and handles and its holes or members.
template <typename Map>
void map_frisket_coordinates(frisket* f, Map map) {
    // The loop includes index point_count, so the array must hold point_count + 1 points.
    if (FixedPoint* pt = frisket_points(f))
        for (int i = 0; i <= f->point_count; ++i) map(pt[i].x, pt[i].y);
    if (f->curve && *f->curve && f->curve_count > 0) {
        auto* base = reinterpret_cast<unsigned char*>(*f->curve);
        for (int i = 0; i < f->curve_count; ++i)
            for (int w = 0; w < 6; w += 2) {  // anchor, first and second handle after the flags
                // Within a curve point the x values lie at bytes 4, 12 and 20, each followed by
                // its y.
                unsigned char* at = base + size_t(i) * frisket_curve_point_bytes + 4 + size_t(w) * 4;
                Fixed x, y;
                std::memcpy(&x, at, 4);
                std::memcpy(&y, at + 4, 4);
                map(x, y);
                std::memcpy(at, &x, 4);
                std::memcpy(at + 4, &y, 4);
            }
    }
    // Children are mapped by recursion to any depth, and a null next ends the walk too.
    for (list_node* n = f->children.next; n && n != &f->children; n = n->next) map_frisket_coordinates(as_frisket(n), map);
}

}  // namespace

void scale_frisket_list(list_node* list, Fixed x_factor, Fixed y_factor) {
    if (!list->next) return;
    for (list_node* n = list->next; n != list; n = n->next) {
        frisket* f = as_frisket(n);
        map_frisket_coordinates(f, [&](Fixed& x, Fixed& y) {
            x = FixMul(x, x_factor);
            y = FixMul(y, y_factor);
        });
        // The bounds are worked out from the points, so this has to follow the mapping.
        compute_frisket_bounds(f);
    }
}

void scale_annotations(picture* p, int16_t old_height, int16_t old_width, int16_t new_height, int16_t new_width) {
    each_annotation(p, [&](annotation_record& a) {
        // Heights scale v and widths scale h; an old size of 0 or less leaves that coordinate
        // unchanged.
        for (Point* pt : {&a.source, &a.destination}) {
            pt->v = scaled(pt->v, old_height, new_height);
            pt->h = scaled(pt->h, old_width, new_width);
        }
    });
}

void offset_annotations(picture* p, int16_t dh, int16_t dv) {
    each_annotation(p, [&](annotation_record& a) {
        for (Point* pt : {&a.source, &a.destination}) {
            pt->v = int16_t(pt->v + dv);
            pt->h = int16_t(pt->h + dh);
        }
    });
}
