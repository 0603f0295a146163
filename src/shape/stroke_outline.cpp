/*
 * Builds the outline of a stroked path as two chains of points, one on each side, and delivers it
 * as scan edges, a frisket or a crossing count; it also tests points against fills. A caller
 * resets the shared state with begin_stroke, then a shape walk feeds flattened points through
 * pe_begin, pe_segment and pe_last, which place caps and joins through pe_point. The mode decides
 * there where the outline goes. The state is one static object, so a stroke has to be finished
 * before the next begins. Scan edges are cached, so a repeated render skips the walk.
 */
#include "shape/stroke_outline.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/events/events.h"
#include "selection/frisket.h"
#include "shape/bezier_flatten.h"
#include "shape/shape_render.h"
#include "ui/alerts.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
enum stroke_mode { mode_hit = 1, mode_scan = 2, mode_frisket = 3 };

// (ox, oy) is the segment's unit vector times the radius, in 16.16. With radius 2, a segment along
// +x has ox = 2.0 and oy = 0; turning that pair a quarter either way gives the side offsets.
struct segment_dir {
    double dx = 0, dy = 0;  // raw 16.16 units: far-apart points overflow 32 bits
    double len = 0;
    Fixed ox = 0, oy = 0;
    double angle = 0;
};

// `r` is half the width in whole units, not 16.16, and `q` is the last distinct point. `counter`
// is 1 after the first point and rises with each segment of nonzero length, which tells the first
// segment from later ones.
struct stroke_state {
    int mode = 0;
    shape_node* node = nullptr;
    double r = 0;
    double step = 0;
    FixedPoint start{}, q{}, second{};
    segment_dir cur, prev;
    int counter = 0;
    bool closed = false;
    FixedPoint chain_first[2]{}, chain_cur[2]{};
    int chain_count[2] = {};
    std::vector<std::pair<FixedPoint, FixedPoint>>* edges = nullptr;  // mode 2's output
    FixedPoint test{};
    int32_t sum = 0;
    int32_t magnitude = 0;
    std::vector<FixedPoint> chains[2];  // mode 3's output
};
stroke_state st;

enum side { left = 0, right = 1 };

// Held to the 16.16 range: a point at the edge of the picture space plus the stroke's radius.
Fixed add_held(Fixed a, Fixed b) {
    return Fixed(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
}
FixedPoint add(FixedPoint q, Fixed x, Fixed y) { return FixedPoint{add_held(q.x, x), add_held(q.y, y)}; }

// The first point of a chain makes no edge; in the scan and hit modes each later one makes the
// edge from chain_cur. Points must therefore come in path order within a chain, while the order
// between the two chains does not matter.
void pe_point(FixedPoint p, int s) {
    if (st.mode == mode_frisket) st.chains[s].push_back(p);
    if (st.chain_count[s]++ == 0) {
        st.chain_first[s] = st.chain_cur[s] = p;
        return;
    }
    const FixedPoint from = st.chain_cur[s];
    st.chain_cur[s] = p;
    // The left chain runs backwards, so that the two chains bound the stroke.
    if (st.mode == mode_frisket) {
        return;
    } else if (st.mode == mode_scan) {
        if (s == left) st.edges->push_back({p, from});
        else st.edges->push_back({from, p});
    } else {
        // With the left edges reversed, a point in the hole of a ring gets +1 from one chain and
        // -1 from the other, which cancel, while a point in the band gets a single crossing.
        const int c = s == left ? crossing_contribution(p, from, st.test) : crossing_contribution(from, p, st.test);
        st.sum += c;
        st.magnitude += std::abs(c);
    }
}

FixedPoint on_circle(FixedPoint q, double b) {
    return add(q, Fixed(std::lround(st.r * std::cos(b) * 65536.0)), Fixed(std::lround(st.r * std::sin(b) * 65536.0)));
}

// Decreasing angle from a0 to a1, on the left chain.
void pe_left_arc(FixedPoint q, FixedPoint from, FixedPoint to, double a0, double a1) {
    // A turn is taken off, then added until a0 is no longer below a1, so the sweep is less than a
    // full turn. From 0 to -pi/2, a0 goes to -2pi and back to 0: a quarter turn.
    a0 -= 2 * kPi;
    while (a0 < a1) a0 += 2 * kPi;
    // At least one piece, so the division below has no zero divisor. The end points are passed in,
    // not computed, so the arc meets its neighbours exactly.
    const int count = std::max(1, int(std::lround((a0 - a1) / st.step)));
    const double sub = (a0 - a1) / count;
    pe_point(from, left);
    for (int k = 1; k < count; ++k) pe_point(on_circle(q, a0 - k * sub + kPi / 2), left);
    pe_point(to, left);
}

// Increasing angle from a0 to a1, on the right chain.
void pe_right_arc(FixedPoint q, FixedPoint from, FixedPoint to, double a0, double a1) {
    a0 += 2 * kPi;
    while (a0 > a1) a0 -= 2 * kPi;
    const int count = std::max(1, int(std::lround((a1 - a0) / st.step)));
    const double sub = (a1 - a0) / count;
    pe_point(from, right);
    for (int k = 1; k < count; ++k) pe_point(on_circle(q, a0 + k * sub - kPi / 2), right);
    pe_point(to, right);
}

int cap_style() { return st.node->cap_join & 0xF; }
int join_style() {
    const int j = st.node->cap_join >> 4;
    return j == 1 || j == 2 ? j : 0;
}

// The two points must differ, because the length is a divisor; pe_segment_to drops repeated points
// before it calls this.
segment_dir direction(FixedPoint from, FixedPoint to) {
    segment_dir d;
    d.dx = double(to.x) - double(from.x);
    d.dy = double(to.y) - double(from.y);
    d.len = std::hypot(d.dx, d.dy);
    d.ox = Fixed(std::floor(d.dx * st.r * 65536.0 / d.len + 0.5));
    d.oy = Fixed(std::floor(d.dy * st.r * 65536.0 / d.len + 0.5));
    d.angle = std::atan2(d.dy, d.dx);
    return d;
}

FixedPoint left_of(FixedPoint q, const segment_dir& d) { return add(q, -d.oy, d.ox); }
FixedPoint right_of(FixedPoint q, const segment_dir& d) { return add(q, d.oy, -d.ox); }

// Puts the corner at q on both chains. When `cross` is above zero the angle falls and the left
// chain is the outer side, otherwise the right one. The outer side gets the arc, bevel or miter,
// the inner side the point where its two offset lines meet.
void join_at(FixedPoint q) {
    const segment_dir& p = st.prev;
    const segment_dir& n = st.cur;
    const double pdx = p.dx / 65536.0, pdy = p.dy / 65536.0, ndx = n.dx / 65536.0, ndy = n.dy / 65536.0;
    const double cross = ndx * pdy - pdx * ndy;
    // Offset lines of parallel segments have no single meeting point, and `t` below would divide
    // by zero.
    if (cross == 0) {
        pe_point(left_of(q, n), left);
        pe_point(right_of(q, n), right);
        return;
    }
    // The miter vector: from Q along the previous left offset line to where it meets the new one.
    const double t = ((p.len / 65536.0) * (n.len / 65536.0) - (pdx * ndx + pdy * ndy)) / cross;
    // A segment that nearly doubles back puts the miter point very far out: held to 16.16.
    auto held = [](double v) { return Fixed(std::lround(std::clamp(v, -1073741824.0, 1073741824.0))); };
    // `t` is the tangent of half the turn. For segments (10, 0) then (0, -10), cross is 100 and t
    // is 1; with radius 2 the vector is (2, 2), which lies on both left offset lines.
    const Fixed mx = held(t * p.ox - p.oy), my = held(t * p.oy + p.ox);
    const FixedPoint plus = add(q, mx, my), minus = add(q, -mx, -my);
    switch (join_style()) {
    case 1:
        if (cross > 0) {
            pe_point(minus, right);
            pe_left_arc(q, left_of(q, p), left_of(q, n), p.angle, n.angle);
        } else {
            pe_point(plus, left);
            pe_right_arc(q, right_of(q, p), right_of(q, n), p.angle, n.angle);
        }
        break;
    case 2:
        if (cross > 0) {
            pe_point(left_of(q, p), left);
            pe_point(left_of(q, n), left);
            pe_point(minus, right);
        } else {
            pe_point(right_of(q, p), right);
            pe_point(right_of(q, n), right);
            pe_point(plus, left);
        }
        break;
    default: {
        // Miter length over stroke width, in 16.16. A right-angled turn gives sqrt(2), or 92682; a
        // lower limit cuts that corner to a bevel.
        const Fixed ratio = Fixed(std::lround(std::sqrt(t * t + 1) * 65536.0));
        const bool within = st.node->miter_limit >= ratio;
        if (cross > 0) {
            if (within) {
                pe_point(plus, left);
            } else {
                pe_point(left_of(q, p), left);
                pe_point(left_of(q, n), left);
            }
            pe_point(minus, right);
        } else {
            if (within) {
                pe_point(minus, right);
            } else {
                pe_point(right_of(q, p), right);
                pe_point(right_of(q, n), right);
            }
            pe_point(plus, left);
        }
    }
    }
}

void pe_segment_to(FixedPoint p) {
    const FixedPoint q = st.q;
    if (p.x == q.x && p.y == q.y) return;
    ++st.counter;
    st.prev = st.cur;
    st.cur = direction(q, p);
    st.q = p;
    if (st.counter == 2) {
        // The corner at the start of a closed path also needs the last segment, so nothing is put
        // down yet; pe_last returns to `second` to make it.
        if (st.closed) {
            st.second = p;
            return;
        }
        FixedPoint s = q;
        const segment_dir& d = st.cur;
        // Style 2 first moves the end back by the radius; style 1 runs an arc round it. Both
        // chains begin at rs, so they meet at this end.
        if (cap_style() == 2) s = add(s, -d.ox, -d.oy);
        const FixedPoint rs = right_of(s, d), ls = left_of(s, d);
        pe_point(rs, right);
        if (cap_style() == 1) {
            pe_left_arc(s, rs, ls, d.angle + kPi, d.angle);
        } else {
            pe_point(rs, left);
            pe_point(ls, left);
        }
        return;
    }
    join_at(q);
}

// Zeroing the counts makes the next pe_point open a new chain instead of joining it to the
// previous sub-path.
int16_t pe_begin(shape_visitor*, const flat_point* p, control_point*) {
    st.start = st.q = FixedPoint{p->x, p->y};
    st.chain_count[0] = st.chain_count[1] = 0;
    st.chains[0].clear();
    st.chains[1].clear();
    st.counter = 1;
    st.cur = st.prev = segment_dir{};
    return 0;
}

int16_t pe_segment(shape_visitor*, const flat_point* p, control_point*) {
    pe_segment_to(FixedPoint{p->x, p->y});
    return 0;
}

int16_t pe_last(shape_visitor*, shape_node* node) {
    if (st.counter < 2) return 0;
    if (!shape_is_closed(node)) {
        FixedPoint e = st.q;
        const segment_dir& d = st.cur;
        if (cap_style() == 2) e = add(e, d.ox, d.oy);
        const FixedPoint re = right_of(e, d), le = left_of(e, d);
        // Both chains finish on one point, re for the round cap and le for the others, which
        // closes the outline.
        if (cap_style() == 1) {
            pe_point(re, right);
            pe_left_arc(e, le, re, d.angle, d.angle - kPi);
        } else {
            pe_point(re, right);
            pe_point(le, right);
            pe_point(le, left);
        }
    } else if (st.counter >= 3) {
        // This relies on the walk having come back to the start: going on to `second` then makes
        // the corner there. Repeating the first points closes each chain.
        pe_segment_to(st.second);
        pe_point(st.chain_first[right], right);
        pe_point(st.chain_first[left], left);
    }
    return 0;
}

// Replaces the whole state, so `edges`, `closed` and `test` have to be set after this call.
void begin_stroke(shape_node* node, int mode) {
    st = stroke_state{};
    st.mode = mode;
    st.node = node;
    st.r = double(node->stroke_width / 2) / 65536.0;
    const double e = mode == mode_hit ? 1.0 : 0.25;
    // Pieces in a full circle, growing with the root of the radius: radius 8 gives 25 for 0.25 and
    // 12 for 1.0. A zero radius skips the division.
    int n = st.r > 0 ? int(2 * kPi / std::sqrt(2 * e / st.r)) : 8;
    n = std::clamp(n, 8, 100);
    st.step = 2 * kPi / n;
}

// Each node's own outline: closed paths by their segments, open paths closed by the walk.
struct fill_test {
    FixedPoint point;
    FixedPoint previous;
    int32_t sum, magnitude;
};

}  // namespace

int crossing_contribution(FixedPoint a, FixedPoint b, FixedPoint p) {
    if (a.y == b.y) return 0;
    if (a.x < p.x && b.x < p.x) return 0;
    const Fixed ymin = std::min(a.y, b.y), ymax = std::max(a.y, b.y);
    // The upper end is excluded and the lower one included, so a vertex between two edges running
    // the same way counts once: at y = 4, an edge over 0 to 4 counts and one over 4 to 8 does not.
    if (p.y <= ymin || p.y > ymax) return 0;
    const int dir = b.y > a.y ? 1 : -1;
    if (a.x > p.x && b.x > p.x) return dir;
    // The edge reaches both sides of p or touches its column, so the cross product decides. For
    // (0,0)-(4,4) and p = (1,2), 1*4 - 2*4 = -4 on a downward edge: it passes to the right and
    // counts 1. A point on the edge counts 0.
    const int64_t side = (int64_t(p.x) - a.x) * (int64_t(b.y) - a.y) - (int64_t(p.y) - a.y) * (int64_t(b.x) - a.x);
    if (side == 0) return 0;
    return (side < 0) == (dir > 0) ? dir : 0;
}

namespace {

// A stroke's outline does not depend on the tile it is rendered into: the edges of the last
// strokes built are kept by the content of their geometry (attributes and points, children
// included), so that the tiles of one drawing share one build.
// A kept outline: its edges in chain order, and for each block of them the rows they span, so
// that a render passes over the blocks outside its rows whole.
constexpr size_t kEdgeBlock = 32;
struct stroke_cache_entry {
    uint64_t key = 0;
    std::vector<std::pair<FixedPoint, FixedPoint>> edges;
    std::vector<std::pair<Fixed, Fixed>> block_rows;  // lowest and highest y of each block
};
constexpr size_t kStrokeCacheSize = 32;
std::array<stroke_cache_entry, kStrokeCacheSize> stroke_cache;
size_t stroke_cache_next = 0;

void hash_bytes(uint64_t& h, const void* data, size_t n) {
    const auto* b = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
}

// Of the flags, the open bit alone enters the key. The children's own stroke attributes stay out,
// because the whole tree is stroked with those of the top node.
void hash_geometry(uint64_t& h, const shape_node* s) {
    const uint32_t open = s->shape_flags & shape_open;
    hash_bytes(h, &open, sizeof open);
    hash_bytes(h, &s->point_count, sizeof s->point_count);
    if (const control_point* p = shape_points(s))
        hash_bytes(h, p, size_t(s->point_count + 1) * sizeof(control_point));
    const list_node* head = &s->node.children;
    if (!head->next) return;
    for (const list_node* l = head->next; l != head; l = l->next) {
        const uint8_t mark = 0xC5;  // the start of a child
        hash_bytes(h, &mark, 1);
        hash_geometry(h, shape_of_link(const_cast<list_node*>(l)));
    }
}

uint64_t stroke_key(const shape_node* s) {
    uint64_t h = 14695981039346656037ull;
    hash_bytes(h, &s->stroke_width, sizeof s->stroke_width);
    hash_bytes(h, &s->miter_limit, sizeof s->miter_limit);
    hash_bytes(h, &s->cap_join, sizeof s->cap_join);
    hash_geometry(h, s);
    return h | 1;  // 0 marks an empty entry
}

}  // namespace

void stroke_render_edges(shape_node* node) {
    const uint64_t key = stroke_key(node);
    stroke_cache_entry* entry = nullptr;
    for (stroke_cache_entry& e : stroke_cache)
        if (e.key == key) entry = &e;
    if (!entry) {
        entry = &stroke_cache[stroke_cache_next];
        stroke_cache_next = (stroke_cache_next + 1) % kStrokeCacheSize;
        // The key stays 0 until the edges and rows are complete, so a half-built entry cannot
        // match.
        entry->key = 0;
        entry->edges.clear();
        begin_stroke(node, mode_scan);
        st.edges = &entry->edges;
        shape_visitor v;
        init_shape_visitor(&v, visit_segments | visit_picture_coords);
        v.tolerance = 16384;
        v.first = pe_begin;
        v.segment = pe_segment;
        v.post_points = pe_last;
        // Children are separate sub-paths: each starts its own chains.
        v.pre = [](shape_visitor*, shape_node* s) { st.closed = shape_is_closed(s); };
        walk_shape(node, &v);
        st.edges = nullptr;
        entry->block_rows.clear();
        // 70 edges make three blocks, the last holding six; the first edge of a block sets its
        // rows and the others widen them.
        for (size_t i = 0; i < entry->edges.size(); ++i) {
            const auto& [from, to] = entry->edges[i];
            const Fixed lo = std::min(from.y, to.y), hi = std::max(from.y, to.y);
            if (i % kEdgeBlock == 0) entry->block_rows.push_back({lo, hi});
            auto& rows = entry->block_rows.back();
            rows = {std::min(rows.first, lo), std::max(rows.second, hi)};
        }
        entry->key = key;
    }
    for (size_t b = 0; b < entry->block_rows.size(); ++b) {
        if (scan_rows_miss(entry->block_rows[b].first, entry->block_rows[b].second)) continue;
        const size_t end = std::min(entry->edges.size(), (b + 1) * kEdgeBlock);
        for (size_t i = b * kEdgeBlock; i < end; ++i) add_scan_edge(entry->edges[i].first, entry->edges[i].second);
    }
}

namespace {

// A closed chain as a frisket: the repeated last point dropped.
frisket* chain_frisket(std::vector<FixedPoint> pts, uint16_t flags) {
    if (pts.size() > 1 && pts.back().x == pts.front().x && pts.back().y == pts.front().y) pts.pop_back();
    // The upper limit also keeps the count within int16_t.
    if (pts.empty() || pts.size() > 32000) return nullptr;
    return new_polygon_frisket(pts.data(), int16_t(pts.size()), flags);
}

// Nonzero winding test. The last step reads pts[point_count], so a closing copy of the first point
// must follow the counted ones.
bool inside_polygon(FixedPoint p, const frisket* f) {
    const FixedPoint* pts = frisket_points(f);
    int sum = 0;
    for (int i = 0; pts && i < f->point_count; ++i) sum += crossing_contribution(pts[i], pts[i + 1], p);
    return sum != 0;
}

}  // namespace

frisket* stroke_to_frisket(shape_node* node) {
    if (!node || node->stroke_width < 1) return nullptr;
    begin_stroke(node, mode_frisket);
    // No `pre` hook is set for this visit, so the flag is set by hand, before pe_segment_to reads
    // it at the first segment.
    st.closed = shape_is_closed(node);
    shape_visitor v;
    init_shape_visitor(&v, visit_segments | visit_picture_coords);
    v.tolerance = flatten_tolerance_scan;
    v.first = pe_begin;
    v.segment = pe_segment;
    v.post_points = pe_last;
    visit_shape_points(node, &v);
    // The chains are moved out first, as resetting the state discards what it still holds.
    std::vector<FixedPoint> l = std::move(st.chains[left]), r = std::move(st.chains[right]);
    st = stroke_state{};
    if (l.size() < 2 || r.size() < 2) return nullptr;
    frisket* f = nullptr;
    if (!shape_is_closed(node)) {
        // The right chain backwards after the left, their shared ends once.
        l.insert(l.end(), r.rbegin() + 1, r.rend() - 1);
        f = chain_frisket(std::move(l), 0);
        if (!f) {
            SysBeep(1);
            return nullptr;
        }
    } else {
        f = chain_frisket(std::move(l), 0);
        if (!f) {
            text_alert("Can't allocate frisket in pe_last");
            return nullptr;
        }
        frisket* g = chain_frisket(std::move(r), 0);
        if (!g) {
            text_alert("f2 cannot be allocated in pe_last");
            dispose_frisket(f);
            return nullptr;
        }
        // The chain inside the other is its hole.
        if (inside_polygon(frisket_points(f)[0], g)) std::swap(f, g);
        g->flags |= frisket_pen | frisket_in_mask;
        list_insert(f->children.prev, &g->links);
        orient_frisket_tree(f, 0);
    }
    const uint8_t len = std::min<uint8_t>(node->node.name[0], 32);
    f->name[0] = len;
    std::memcpy(f->name + 1, node->node.name + 1, len);
    f->tag = 0xFFFF;
    f->flags |= frisket_pen | frisket_in_mask | frisket_selected;
    compute_frisket_bounds(f);
    return f;
}

void forget_stroke_outlines() {
    for (stroke_cache_entry& e : stroke_cache) {
        e.key = 0;
        // Swapping with an empty vector gives the memory back, where clear() would keep the
        // capacity.
        std::vector<std::pair<FixedPoint, FixedPoint>>().swap(e.edges);
    }
    stroke_cache_next = 0;
}

// Runs the outline builder as a crossing counter. The totals restart in `first` for each sub-path
// and are read after pe_last, whose caps or closing corner complete the chains; an earlier reading
// would miss edges.
int16_t point_on_stroke(FixedPoint point, shape_node* node) {
    begin_stroke(node, mode_hit);
    st.test = point;
    shape_visitor v;
    init_shape_visitor(&v, visit_stop | visit_invert | visit_segments | visit_picture_coords);
    v.first = [](shape_visitor* w, const flat_point* p, control_point* c) -> int16_t {
        st.sum = st.magnitude = 0;
        return pe_begin(w, p, c);
    };
    v.segment = pe_segment;
    v.pre = [](shape_visitor*, shape_node* s) { st.closed = shape_is_closed(s); };
    v.post_points = [](shape_visitor* w, shape_node* s) -> int16_t {
        pe_last(w, s);
        const bool inside = st.sum != 0;
        return inside ? 0 : 1;
    };
    return walk_shape(node, &v);
}

// Keeps its totals in a local fill_test reached through v.context, so the stroke state is left
// alone.
bool point_in_shape_fill(FixedPoint point, shape_node* node) {
    fill_test t{point, {}, 0, 0};
    shape_visitor v;
    init_shape_visitor(&v, visit_stop | visit_invert | visit_segments | visit_picture_coords | visit_close_open);
    v.context = &t;
    v.first = [](shape_visitor* w, const flat_point* p, control_point*) -> int16_t {
        fill_test& f = *static_cast<fill_test*>(w->context);
        f.previous = FixedPoint{p->x, p->y};
        f.sum = f.magnitude = 0;
        return 0;
    };
    v.segment = [](shape_visitor* w, const flat_point* p, control_point*) -> int16_t {
        fill_test& f = *static_cast<fill_test*>(w->context);
        const FixedPoint q{p->x, p->y};
        const int c = crossing_contribution(f.previous, q, f.point);
        f.sum += c;
        f.magnitude += std::abs(c);
        f.previous = q;
        return 0;
    };
    v.post_points = [](shape_visitor* w, shape_node* s) -> int16_t {
        const fill_test& f = *static_cast<fill_test*>(w->context);
        // Compound shapes go by odd or even crossings, others by net winding. A point circled
        // twice in one direction has sum 2 and magnitude 2: outside for a compound shape, inside
        // for another.
        const bool inside = (s->shape_flags & shape_compound) ? (f.magnitude & 1) : f.sum != 0;
        return inside ? 0 : 1;
    };
    return walk_shape(node, &v) != 0;
}
