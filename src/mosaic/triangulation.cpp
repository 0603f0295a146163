/*
 * Builds a Delaunay triangulation one point at a time and draws it, or the cells round its
 * vertices. make_subdivision lays down the first triangle; insert_site then finds the face with
 * locate_point, joins the point to its corners with connect and restores the in-circle rule with
 * swap_edge. insert_sites feeds it many points in an order that keeps the walks short. The
 * subdivision and its edges come from the pool in the shared state, so that pool must be set
 * first. starting_edge carries over between insertions and must name a live edge.
 */
#include "mosaic/triangulation.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "picture/display/view_geometry.h"
#include "picture/display/pixel_maps.h"

namespace {

triangulation_state state;

constexpr double coincide_distance = 0.000001;
constexpr int32_t locate_steps_max = 1000001;
constexpr int32_t spokes_max = 100;
constexpr int32_t flip_steps_max = 1000000;

// Unlinks first, because the links lie inside the block being given back. It leaves the onext
// rings alone, so the edge must be unspliced already, or its whole subdivision be going.
void free_edge_record(quad_edge* q) {
    list_remove(&q->links);
    VLRFREE(state.edge_pool, q);
}

struct line {
    double a = 0, b = 0, c = 0;
};

// The coefficients are divided by the length, so line_eval gives a signed distance in the points'
// own units. The points must differ; on_edge has returned before this call if they coincide.
line line_through(tri_point p, tri_point q) {
    const double dx = q.x - p.x, dy = q.y - p.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    line l;
    l.a = dy / len;
    l.b = -dx / len;
    l.c = -(l.b * p.y + p.x * l.a);
    return l;
}

double line_eval(const line& l, tri_point x) { return l.b * x.y + l.a * x.x + l.c; }

// A double in picture pixels as 16.16, held to what 16.16 can show (far circumcentres of thin
// triangles are drawn toward the edge of the range rather than wrapped).
Fixed clamped_fixed(double v) {
    const double f = v * 65536.0 + 0.5;
    // Written as a negated comparison so that a NaN lands here too and never reaches the cast.
    if (!(f > -2147483648.0)) return INT32_MIN;
    if (f >= 2147483647.0) return INT32_MAX;
    return Fixed(f);
}

void pen_to(picture* p, tri_point v, bool move) {
    FixedPoint w{};
    image_to_window_fixed(p, FixedPoint{clamped_fixed(v.x), clamped_fixed(v.y)}, &w);
    // The sum is made in 64 bits: adding 0x8000 to 0x7FFFFFFF would overflow 32. That value rounds
    // to 32768 and is then held to 32767.
    const auto whole = [](Fixed f) { return int16_t(std::clamp<int64_t>((int64_t(f) + 0x8000) >> 16, -32768, 32767)); };
    if (move) MoveTo(whole(w.x), whole(w.y));
    else LineTo(whole(w.x), whole(w.y));
}

}  // namespace

triangulation_state& triangulation() { return state; }

quarter_edge* make_edge(subdivision* s) {
    void* block = state.edge_pool ? vlr_alloc_aligned(state.edge_pool, int32_t(sizeof(quad_edge))) : nullptr;
    if (!block) return nullptr;
    quad_edge* q = new (block) quad_edge{};
    for (uint8_t i = 0; i < 4; ++i) {
        q->q[i].index = i;
        q->q[i].owner = q;
    }
    // A lone edge: each end is alone in its origin ring, while the two dual quarters point at each
    // other because the same face lies on both sides.
    q->q[0].onext = &q->q[0];
    q->q[1].onext = &q->q[3];
    q->q[2].onext = &q->q[2];
    q->q[3].onext = &q->q[1];
    list_insert(s->edges.prev, &q->links);
    return &q->q[0];
}

void set_end_points(quarter_edge* e, tri_point origin, tri_point destination) {
    e->origin = origin;
    sym(e)->origin = destination;
}

// Exchanges the ring successors of a and b, and those of the matching dual quarters. Separate
// origin rings are joined and a shared one is split, so the same call made twice undoes itself.
// alpha and beta must be read before any onext changes.
void splice(quarter_edge* a, quarter_edge* b) {
    quarter_edge* alpha = rot(onext(a));
    quarter_edge* beta = rot(onext(b));
    quarter_edge* t = a->onext;
    a->onext = b->onext;
    b->onext = t;
    t = alpha->onext;
    alpha->onext = beta->onext;
    beta->onext = t;
}

// Cuts the edge out of the ring at each end before freeing it. starting_edge is not looked at, so
// a caller that may delete it has to set another.
void delete_edge(quarter_edge* e) {
    splice(e, oprev(e));
    splice(sym(e), oprev(sym(e)));
    free_edge_record(e->owner);
}

// Runs the new edge from the end of a to the start of b, with the same left face as both.
quarter_edge* connect(subdivision* s, quarter_edge* a, quarter_edge* b) {
    quarter_edge* e = make_edge(s);
    if (!e) return nullptr;
    splice(e, lnext(a));
    splice(sym(e), b);
    set_end_points(e, dest(a), org(b));
    return e;
}

// Turns e into the other diagonal of the quadrilateral formed by its two triangles: unhooks both
// ends, then hooks them on at the far corners. The record is reused, so a flip can't fail for lack
// of room.
void swap_edge(quarter_edge* e) {
    quarter_edge* a = oprev(e);
    quarter_edge* b = oprev(sym(e));
    splice(e, a);
    splice(sym(e), b);
    splice(e, lnext(a));
    splice(sym(e), lnext(b));
    set_end_points(e, dest(a), dest(b));
}

subdivision* make_subdivision(tri_point a, tri_point b, tri_point c) {
    void* block = state.edge_pool ? vlr_alloc_aligned(state.edge_pool, int32_t(sizeof(subdivision))) : nullptr;
    if (!block) return nullptr;
    subdivision* s = new (block) subdivision{};
    list_init(&s->edges);
    quarter_edge* ea = make_edge(s);
    quarter_edge* eb = ea ? make_edge(s) : nullptr;
    quarter_edge* ec = eb ? make_edge(s) : nullptr;
    // ec is null if any of the three edges failed; those already made are in the list and are
    // released from there.
    if (!ec) {
        while (!list_is_empty(&s->edges)) free_edge_record(as_quad_edge(s->edges.next));
        VLRFREE(state.edge_pool, s);
        return nullptr;
    }
    set_end_points(ea, a, b);
    splice(sym(ea), eb);
    set_end_points(eb, b, c);
    splice(sym(eb), ec);
    set_end_points(ec, c, a);
    splice(sym(ec), ea);
    s->starting_edge = ea;
    return s;
}

double point_distance(tri_point p, tri_point q) {
    return std::sqrt((p.y - q.y) * (p.y - q.y) + (p.x - q.x) * (p.x - q.x));
}

bool points_coincide(tri_point p, tri_point q) { return point_distance(p, q) < coincide_distance; }

// With y downward the usual cross product changes sign, hence the minus: (0,0), (0,1), (1,0) gives
// 1.
double tri_area(tri_point a, tri_point b, tri_point c) {
    return -((c.y - a.y) * (b.x - a.x) - (b.y - a.y) * (c.x - a.x));
}

bool ccw(tri_point a, tri_point b, tri_point c) { return tri_area(a, b, c) > 0; }

// The in-circle determinant, expanded by the squared lengths. The test is strict, so a point on
// the circle counts as outside and four corners of a square don't flip for ever: for (0,0), (0,1),
// (1,0) and d = (1,1) the sum is 0.
bool in_circle(tri_point a, tri_point b, tri_point c, tri_point d) {
    auto norm2 = [](tri_point p) { return p.x * p.x + p.y * p.y; };
    double s = norm2(a) * tri_area(b, c, d);
    s = s - norm2(d) * tri_area(a, b, c);
    s = s - norm2(b) * tri_area(a, c, d);
    s = s + norm2(c) * tri_area(a, b, d);
    return s > 0;
}

bool right_of(tri_point x, quarter_edge* e) { return ccw(x, dest(e), org(e)); }

bool on_edge(tri_point x, quarter_edge* e) {
    const double t1 = point_distance(x, org(e));
    if (t1 < coincide_distance) return true;
    const double t2 = point_distance(x, dest(e));
    if (t2 < coincide_distance) return true;
    const double t3 = point_distance(org(e), dest(e));
    // Turns away points beyond either end, which could still lie on the endless line tested next.
    if (t1 > t3 || t2 > t3) return false;
    return std::fabs(line_eval(line_through(org(e), dest(e)), x)) < coincide_distance;
}

// Finds the radius from side b-c and the sine of the angle at a, then steps h from the middle of
// a-b at right angles to it. The step goes toward c only for a counter-clockwise triangle, which
// walk_cell checks first. For (0,0), (0,2), (2,0), h is 1 and the centre (1,1).
tri_point circumcentre(tri_point a, tri_point b, tri_point c) {
    const double l1 = point_distance(b, c), l2 = point_distance(a, c), l3 = point_distance(a, b);
    const tri_point u{(b.x - a.x) / l3, (b.y - a.y) / l3};
    const tri_point v{(c.x - a.x) / l2, (c.y - a.y) / l2};
    const double r = l1 / ((u.y * v.x - v.y * u.x) * 2.0);
    // A right angle at c can leave the difference a hair below 0: held at 0, the centre is
    // then the middle of a-b, as it should be. A NaN stays a NaN.
    double q = r * r - l3 * l3 * 0.25;
    if (q < 0) q = 0;
    double h = std::sqrt(q);
    // Positive when the angle at c is obtuse; the centre then lies across a-b from c.
    if (((b.x - c.x) / l1) * v.x + ((b.y - c.y) / l1) * v.y > 0) h = -h;
    return {(b.x + a.x) * 0.5 + u.y * h, (a.y + b.y) * 0.5 - u.x * h};
}

tri_point centroid(tri_point a, tri_point b, tri_point c) {
    return {(c.x + b.x + a.x) * 0.3333333333333333, (c.y + b.y + a.y) * 0.3333333333333333};
}

quarter_edge* locate_point(subdivision* s, tri_point x) {
    quarter_edge* e = s->starting_edge;
    // Each step keeps x on or left of e and moves to a nearer edge. A NaN compares false
    // everywhere, so it circles by onext until the cap gives null.
    for (int32_t step = 0; step < locate_steps_max; ++step) {
        if (points_coincide(x, org(e)) || points_coincide(x, dest(e))) return e;
        if (right_of(x, e)) e = sym(e);
        else if (!right_of(x, onext(e))) e = onext(e);
        else if (!right_of(x, dprev(e))) e = dprev(e);
        else return e;
    }
    return nullptr;
}

bool insert_site(subdivision* s, tri_point x) {
    quarter_edge* e = locate_point(s, x);
    if (!e || points_coincide(x, org(e)) || points_coincide(x, dest(e))) return false;
    // The spokes need at most four records: ask for them first, so that a full pool refuses
    // the point before anything changes.
    quarter_edge* probe[4] = {};
    for (int i = 0; i < 4; ++i) {
        probe[i] = make_edge(s);
        if (!probe[i]) {
            for (int k = 0; k < i; ++k) free_edge_record(probe[k]->owner);
            return false;
        }
    }
    // The probes were never spliced, so freeing their records is enough; the fourth becomes the
    // first spoke.
    for (int k = 0; k < 3; ++k) free_edge_record(probe[k]->owner);
    quarter_edge* base = probe[3];
    if (on_edge(x, e)) {
        // On an edge: the two triangles beside it become one quadrilateral.
        e = oprev(e);
        // e has stepped back one place, so this is the edge x lies on, and e stays valid.
        delete_edge(onext(e));
    }
    set_end_points(base, org(e), x);
    splice(base, e);
    // Set before anything can walk again, as the old starting edge may be the one just deleted.
    s->starting_edge = base;
    int32_t count = 0;
    // Goes round the face, adding a spoke from each further corner to x, until the next side would
    // meet the first spoke.
    do {
        base = connect(s, e, sym(base));
        if (!base) return false;
        ++count;
        e = oprev(base);
        if (count >= spokes_max) return false;
    } while (lnext(e) != s->starting_edge);
    for (int32_t step = 0; step < flip_steps_max; ++step) {
        quarter_edge* t = oprev(e);
        // dest(t) is the corner across e from x. The right_of test gives in_circle the
        // counter-clockwise triangle it needs and fails on the outer triangle's sides, which have
        // nothing beyond them.
        if (right_of(dest(t), e) && in_circle(org(e), dest(t), dest(e), x)) {
            swap_edge(e);
            // A flip exposes two new sides to x; this goes back to the first of them so both get
            // tested.
            e = oprev(e);
        } else if (onext(e) == s->starting_edge) {
            return true;
        } else {
            e = lprev(onext(e));
        }
    }
    return false;
}

namespace {

// The distance along a Hilbert curve of order 16 of the cell (x, y), each below 65536.
uint64_t hilbert_distance(uint32_t x, uint32_t y) {
    uint64_t d = 0;
    for (uint32_t half = 1u << 15; half > 0; half >>= 1) {
        const uint32_t rx = (x & half) ? 1 : 0, ry = (y & half) ? 1 : 0;
        // Quadrants are numbered 0 for (0,0), 1 for (0,1), 2 for (1,1) and 3 for (1,0), and each
        // one passed adds half * half cells. Cell (65535, 0) takes 3 at every level and so comes
        // last, at 4294967295.
        d += uint64_t(half) * half * ((3 * rx) ^ ry);
        if (ry == 0) {
            // Turn the quadrant so that the curve enters and leaves it at the right corners.
            if (rx == 1) {
                x = half - 1 - (x & (half - 1));
                y = half - 1 - (y & (half - 1));
            }
            std::swap(x, y);
        }
        x &= half - 1;
        y &= half - 1;
    }
    return d;
}

}  // namespace

int32_t insert_sites(subdivision* s, const tri_point* sites, int32_t count) {
    if (!s || !sites || count <= 0) return 0;
    double x0 = sites[0].x, y0 = sites[0].y, x1 = x0, y1 = y0;
    for (int32_t i = 1; i < count; ++i) {
        x0 = std::min(x0, sites[i].x);
        x1 = std::max(x1, sites[i].x);
        y0 = std::min(y0, sites[i].y);
        y1 = std::max(y1, sites[i].y);
    }
    // Cells of the box's longer side over 65535; a NaN or an infinity lands in cell 0, and
    // insert_site refuses such a point as it always did.
    const double extent = std::max(x1 - x0, y1 - y0);
    // One scale serves both axes. A box 100 by 50 gives 655.35, so x = 50 from the low side falls
    // in cell 32767. Sites that all coincide give 0.
    const double scale = extent > 0 && std::isfinite(extent) ? 65535.0 / extent : 0;
    const auto cell = [&](double v, double low) {
        const double c = (v - low) * scale;
        return c >= 0 && c <= 65535 ? uint32_t(c) : 0u;
    };
    std::vector<std::pair<uint64_t, int32_t>> order(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        order[size_t(i)] = {hilbert_distance(cell(sites[i].x, x0), cell(sites[i].y, y0)), i};
    // Equal distances are ordered by index, so the result doesn't depend on how the sort treats
    // ties.
    std::sort(order.begin(), order.end());
    int32_t inserted = 0;
    for (const auto& [distance, i] : order) inserted += insert_site(s, sites[i]) ? 1 : 0;
    return inserted;
}

int32_t clear_edge_marks(subdivision* s) {
    int32_t n = 0;
    for (list_node* l = s->edges.next; l != &s->edges; l = l->next, ++n)
        for (quarter_edge& q : as_quad_edge(l)->q) q.mark = 0;
    return n;
}

// Takes the triangle left of each edge out of the vertex, its third corner being the end of the
// next edge. At a hull vertex the walk stops at the outer face, leaving later edges unmarked, so
// one of them can start its own walk.
bool walk_cell(quarter_edge* start, int16_t mode, std::vector<tri_point>* corners) {
    corners->clear();
    quarter_edge* f = start;
    do {
        f->mark = 1;
        const tri_point& a = org(f);
        const tri_point& b = org(lnext(f));
        const tri_point& c = org(lprev(f));
        if (!ccw(a, b, c)) return false;
        corners->push_back(mode == 2 ? circumcentre(a, b, c) : centroid(a, b, c));
        f = onext(f);
    } while (f != start);
    return true;
}

void draw_subdivision(picture* p, subdivision* s, int16_t mode) {
    if (!p || !s) return;
    if (mode == 1) {
        set_fore_color_rgb(0x800000);
        for (list_node* l = s->edges.next; l != &s->edges; l = l->next) {
            quarter_edge* e = &as_quad_edge(l)->q[0];
            pen_to(p, org(e), true);
            pen_to(p, dest(e), false);
        }
        set_fore_color_rgb(0x000000);
        return;
    }
    set_fore_color_rgb(0x000080);
    // An earlier drawing leaves its marks set, and those cells would be skipped.
    clear_edge_marks(s);
    std::vector<tri_point> corners;
    for (list_node* l = s->edges.next; l != &s->edges; l = l->next) {
        // Quarters 0 and 2 start at the edge's two ends, so both vertices get their cell; the dual
        // quarters have no origin.
        for (int k : {0, 2}) {
            quarter_edge* e = &as_quad_edge(l)->q[k];
            if (e->mark) continue;
            // A vertex on the hull is drawn up to its first face that is not a triangle, open.
            const bool closed = walk_cell(e, mode, &corners);
            for (size_t i = 0; i < corners.size(); ++i) pen_to(p, corners[i], i == 0);
            if (closed && !corners.empty()) pen_to(p, corners[0], false);
        }
    }
    set_fore_color_rgb(0x000000);
}
