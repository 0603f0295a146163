// The path stage of the Photoshop reader: each subpath of a saved path becomes an outline of
// Bezier points; a closed subpath inside an earlier one of the same path becomes its hole.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/formats/photoshop_stages.h"
#include "platform/core/memory.h"
#include "selection/frisket.h"
#include "selection/frisket_geometry.h"
#include "selection/frisket_inside.h"

namespace {

constexpr int32_t record_bytes = 26;
constexpr int32_t linked_knot = 0x00010000;
constexpr int32_t unlinked_knot = 0x00110000;

// The seven words of one Bezier point: flags, anchor, leaving control, arriving control.
struct bezier_point {
    int32_t flags;
    int32_t pairs[3][2];  // x, y in 16.16 pixels
};

// Points are held within 16,383 pixels of the origin, so that differences of two of them
// still fit the outline code's 32 bits; a saved path reaches that far only when damaged.
constexpr double point_limit = 16383.0 * 65536.0;

// A fraction of the picture in 8.24 to 16.16 pixels, rounded half up.
Fixed fraction_to_fixed(int32_t fraction, int32_t side) {
    double v = std::trunc(double(fraction) / 16777216.0 * double(side) * 65536.0 + 0.5);
    return Fixed(std::clamp(v, -point_limit, point_limit));
}

// One point of a record (vertical first, then horizontal) into a slot of a Bezier point.
void path_point_to_fixed(const uint8_t* point, bezier_point* b, int slot, int32_t rows, int32_t columns) {
    b->pairs[slot][1] = fraction_to_fixed(int32_t(be32(point)), rows);
    b->pairs[slot][0] = fraction_to_fixed(int32_t(be32(point + 4)), columns);
}

bool first_point(const frisket* f, FixedPoint* out) {
    const FixedPoint* p = frisket_points(f);
    if (!p || f->point_count < 1) return false;
    *out = p[0];
    return true;
}

// The new closed outline (last on the list) goes into the first earlier outline of its path
// that holds its first point; else it takes in every earlier one whose first point it holds.
void nest_closed_outline(list_node* list, list_node* mark, frisket* made) {
    FixedPoint start;
    if (!first_point(made, &start)) return;
    for (list_node* n = made->links.prev; n != mark; n = n->prev) {
        frisket* earlier = as_frisket(n);
        if (!point_in_frisket(start, earlier)) continue;
        list_remove(&made->links);
        list_insert(earlier->children.prev, &made->links);
        orient_frisket_tree(earlier, 0);
        return;
    }
    for (list_node* n = mark->next; n != &made->links && n != list;) {
        list_node* next = n->next;
        frisket* earlier = as_frisket(n);
        FixedPoint p;
        if (first_point(earlier, &p) && point_in_frisket(p, made)) {
            list_remove(n);
            list_insert(made->children.prev, n);
            orient_frisket_tree(made, 0);
        }
        n = next;
    }
}

}  // namespace

int16_t read_photoshop_path(photoshop_read& r, int32_t size, const unsigned char* name) {
    picture_source& s = *r.source;
    list_node* mark = r.outlines.prev;
    const int32_t records = size / record_bytes;
    frisket* current = nullptr;
    int32_t knots = 0, next_knot = 0;
    bool closed = false;
    int16_t last_selector = 0;
    auto fail = [&](int16_t alert) {
        if (current) dispose_frisket(current);
        return alert;
    };
    for (int32_t i = 0; i < records; ++i) {
        uint8_t b[record_bytes];
        if (!s.read(b, record_bytes)) return fail(31);
        const int16_t selector = int16_t(be16(b));
        const bool knot = selector == 1 || selector == 2 || selector == 4 || selector == 5;
        if (!current) {
            if (knot) return fail(31);
            if (selector != 0 && selector != 3) continue;
            knots = be16(b + 2);
            if (knots == 0) continue;
            // Every knot must follow within this block.
            if (knots > records - i - 1 || knots > 32767) return fail(31);
            current = new_frisket();
            if (!current) return fail(11);
            current->curve = NewHandleClear(Size(knots) * frisket_curve_point_bytes);
            if (!current->curve) return fail(11);
            closed = selector == 0;
            current->flags = uint16_t(frisket_curve | (closed ? frisket_closed_curve : 0));
            current->curve_count = int16_t(knots);
            next_knot = 0;
            continue;
        }
        if (selector == 0 || selector == 3) return fail(31);
        if (!knot) continue;
        auto* points = reinterpret_cast<bezier_point*>(*current->curve);
        bezier_point& p = points[next_knot];
        p.flags = selector == 2 || selector == 5 ? unlinked_knot : linked_knot;
        path_point_to_fixed(b + 10, &p, 0, r.rows, r.columns);
        path_point_to_fixed(b + 18, &p, 1, r.rows, r.columns);
        bezier_point& before = points[next_knot == 0 ? knots - 1 : next_knot - 1];
        path_point_to_fixed(b + 2, &before, 2, r.rows, r.columns);
        last_selector = selector;
        if (++next_knot < knots) continue;
        if (last_selector == 4 || last_selector == 5) points[knots - 1].flags = linked_knot;
        current->flags = uint16_t((current->flags & ~frisket_curve) | frisket_selected);
        if (!flatten_frisket(current)) return fail(11);
        compute_frisket_bounds(current);
        frisket* made = current;
        current = nullptr;
        list_insert(r.outlines.prev, &made->links);
        orient_frisket_tree(made, 0);
        if (closed) nest_closed_outline(&r.outlines, mark, made);
    }
    if (current) return fail(31);
    if (!list_is_empty(&r.outlines) && name) {
        frisket* last = as_frisket(r.outlines.prev);
        uint8_t n = name[0] > 63 ? 63 : name[0];
        last->name[0] = n;
        std::memcpy(last->name + 1, name + 1, n);
    }
    return 0;
}
