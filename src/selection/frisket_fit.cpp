// Fitting a curve to a frisket's polygon: the polygon is cut into runs at corners, straight
// edges, inflections and axis extremes, and each run is fitted by one cubic segment or split
// in two until the segment passes within the fitting tolerance of the run's points.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/draw/ports.h"
#include "platform/windows/windows.h"
#include "selection/frisket.h"
#include "selection/frisket_geometry.h"
#include "selection/frisket_services.h"
#include "ui/current_document.h"

namespace {

// Set when the work array can't be allocated; nothing here clears it, so that is left to callers
// of fit_out_of_memory().
bool out_of_memory = false;

constexpr double straight_distance = 2.0;   // pixels off an edge's line
constexpr double cos_45 = 0.7071;
constexpr double cos_10 = 0.98481;
constexpr double cos_70 = 0.342;
constexpr double fit_tolerance = 1.5;       // pixels across the curve
constexpr double run_turn_limit = 1.5707964;

struct vec {
    double x = 0, y = 0;
};
vec operator+(vec a, vec b) { return {a.x + b.x, a.y + b.y}; }
vec operator-(vec a, vec b) { return {a.x - b.x, a.y - b.y}; }
vec operator*(double k, vec a) { return {k * a.x, k * a.y}; }
double dot(vec a, vec b) { return a.x * b.x + a.y * b.y; }
double cross(vec a, vec b) { return a.x * b.y - a.y * b.x; }
double norm(vec a) { return std::hypot(a.x, a.y); }
// The unit vector of a, or `fallback` for a vector of no length.
vec unit(vec a, vec fallback) {
    const double l = norm(a);
    return l > 0 ? vec{a.x / l, a.y / l} : fallback;
}

// One polygon point of the work array.
struct fit_record {
    // In pixels: prepare() divides the 16.16 coordinates by 65536, so 98304 becomes 1.5.
    vec p;
    double length;   // of the edge to the next point
    double angle;    // turning angle at the point
    vec in, out;     // unit tangents of the incoming and outgoing edge
    // Bend and flatness of the edge starting here, averaged with the two neighbouring edges;
    // breaks_at() finds inflections with them.
    double sine, weight;
    uint8_t corner, straight;  // straight: the edge starting here
};

// The records live in a zeroed memory block and no constructor runs on them, so the type must stay
// plain data.
static_assert(std::is_trivially_copyable_v<fit_record>);

struct fitter {
    fit_record* r;
    int count;    // records in use: points 0 .. count - 1; on a closed outline point count is point 0
    bool closed;
    std::vector<frisket_curve_point> out;

    // A closed outline wraps (with count 5, -1 gives 4 and 5 gives 0); an open one stops at its
    // end points.
    int wrap(int i) const { return closed ? ((i % count) + count) % count : std::clamp(i, 0, count - 1); }
    const fit_record& at(int i) const { return r[size_t(wrap(i))]; }
    vec point(int i) const { return closed && i == count ? r[0].p : r[size_t(i)].p; }

    void emit(vec a, vec h1, vec h2, int32_t flags) {
        auto fix = [](double v) {
            // The clamp keeps the value inside 32 bits, since converting a larger double to Fixed
            // is undefined.
            const double s = std::clamp(v * 65536.0 + 0.5, -2147483647.0, 2147483647.0);
            return Fixed(s);
        };
        out.push_back(frisket_curve_point{flags, {fix(a.x), fix(a.y)}, {fix(h1.x), fix(h1.y)}, {fix(h2.x), fix(h2.y)}});
    }

    // Fits points s .. e with one cubic whose end directions are the stored tangents, so only the
    // handle lengths a and b are free. Each interior point proposes a pair of lengths; the pair
    // whose curve middle comes closest to its point wins, and a poor best splits the run. Both
    // halves use the tangents stored at mid, so a smooth point stays smooth.
    void fit_segment(int s, int e) {
        const vec p0 = point(s), p3 = point(e);
        const vec t0 = at(s).out, t1 = at(e).in;
        auto split = [&]() {
            // Needs e - s of at least 2, so that both halves are shorter and hold an edge: 0 .. 5
            // becomes 0 .. 2 and 2 .. 5.
            const int mid = (s + e) / 2;
            fit_segment(s, mid);
            fit_segment(mid, e);
        };
        const bool can_split = e - s >= 2;
        double turn = 0;
        // Absolute turns add up even when they go opposite ways: three of 40 degrees make 120,
        // over the limit of 90, and split the run.
        for (int k = s + 1; k < e; ++k) turn += std::fabs(at(k).angle);
        if (can_split && turn > run_turn_limit) return split();
        const vec chord_v = p3 - p0;
        const double chord = norm(chord_v);
        double a = chord / 3, b = chord / 3;
        if (e - s >= 2) {
            double best = 1000000.0, best_across = 0;
            bool found = false;
            for (int k = s + 1; k < e; ++k) {
                const vec pk = point(k), tk = at(k).out;
                const double da = cross(tk, t0), db = cross(t1, tk);
                double ta = 4.0 / 3.0 * cross(p0 - pk, tk), tb = 4.0 / 3.0 * cross(p3 - pk, tk);
                if (da != 0) ta /= da;
                if (db != 0) tb /= db;
                if (ta < 0 || tb < 0) continue;
                // The cubic at t = 1/2, (p0 + 3 h1 + 3 h2 + p3) / 8, with h1 = p0 + ta t0 and h2 =
                // p3 - tb t1.
                const vec m = 0.5 * (p0 + p3) + 0.375 * (ta * t0 - tb * t1);
                // The tangent at the same middle, used to divide the error into parts across and
                // along the curve. Candidates are ranked by the sum, but only the part across is
                // held against the tolerance.
                const vec dir = unit(chord_v - 0.5 * (ta * t0 + tb * t1), unit(chord_v, t0));
                const vec err = pk - m;
                const double across = std::fabs(cross(dir, err)), along = std::fabs(dot(dir, err));
                if (across + along < best) {
                    best = across + along;
                    best_across = across;
                    a = ta;
                    b = tb;
                    found = true;
                }
            }
            if (!found || best_across > fit_tolerance) return split();
        }
        if (chord <= 0) {
            // Coincident ends: a run that comes back to its start is split, a point is a corner.
            if (can_split) return split();
            emit(p0, p0, p0, 0x10000);
            return;
        }
        const vec u{chord_v.x / chord, chord_v.y / chord};
        // A handle that reaches past the far end of the chord can make the segment overshoot; a
        // run is split, and a lone edge goes back to thirds of the chord.
        if (dot(u, t0) * a > chord || dot(u, t1) * b > chord) {
            if (can_split) return split();
            a = b = chord / 3;
        }
        emit(p0, p0 + a * t0, p3 - b * t1, 0x10000);
    }

    // Fills the records in passes that build on each other: lengths, straight edges, edge
    // tangents, corners, averaged tangents, then sine and weight. Corners must be final before
    // tangents are averaged, since a corner keeps its separate in and out. The records must arrive
    // zeroed, as corner and straight are set here but not cleared.
    void prepare(const FixedPoint* pts, const LongRect& bounds) {
        for (int i = 0; i < count; ++i) r[size_t(i)].p = {pts[i].x / 65536.0, pts[i].y / 65536.0};
        const int edges = closed ? count : count - 1;
        for (int i = 0; i < edges; ++i) r[size_t(i)].length = norm(point(i + 1) - point(i));
        // Straight edges.
        const double t = ((bounds.right - bounds.left) / 65536.0 + (bounds.bottom - bounds.top) / 65536.0) / 2 / 3;
        // t is a third of the mean of width and height, so in a frisket of 90 by 30 pixels an edge
        // over 20 pixels is straight. A shorter one is straight when the points before and after
        // it both lie at least 2 pixels off its line.
        for (int i = 0; i < edges; ++i) {
            const double len = r[size_t(i)].length;
            if (len > t) {
                r[size_t(i)].straight = 1;
                continue;
            }
            if (len <= 0 || (!closed && (i == 0 || i + 2 > count - 1))) continue;
            const vec d = point(i + 1) - point(i);
            const double before = std::fabs(cross(d, point(i - 1 < 0 ? count - 1 : i - 1) - point(i))) / len;
            const int after_i = i + 2 > count ? i + 2 - count : i + 2;
            const double after = std::fabs(cross(d, point(after_i) - point(i))) / len;
            if (before >= straight_distance && after >= straight_distance) r[size_t(i)].straight = 1;
        }
        // Tangents and corners.
        vec last{1, 0};
        for (int i = 0; i < edges; ++i) {
            // An edge of no length takes the direction of the edge before it.
            last = unit(point(i + 1) - point(i), last);
            r[size_t(i)].out = last;
            r[size_t(wrap(i + 1))].in = last;
        }
        if (!closed) {
            r[0].in = r[0].out;
            r[size_t(count - 1)].out = r[size_t(count - 1)].in;
        }
        std::vector<double> turn(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            fit_record& q = r[size_t(i)];
            // The cosine of the turn, so smaller means sharper: 0 or less is a turn of 90 degrees
            // or more.
            turn[size_t(i)] = dot(q.in, q.out);
            q.angle = std::atan2(cross(q.in, q.out), dot(q.in, q.out));
            const bool inner = closed || (i > 0 && i < count - 1);
            if (inner && turn[size_t(i)] <= 0) q.corner = 1;
        }
        if (!closed) r[0].corner = r[size_t(count - 1)].corner = 1;
        auto inner = [&](int i) { return closed || (i > 0 && i < count - 1); };
        // Gentle corners between gentle stretches.
        for (int i = 0; i < count; ++i) {
            if (!inner(i) || r[size_t(i)].corner) continue;
            const double d = turn[size_t(i)];
            // Turns between 45 and 90 degrees qualify if each neighbour turns less than 10 degrees
            // or is a corner already. Corners set earlier in this loop count for later points.
            if (d <= 0 || d >= cos_45) continue;
            const int nx = wrap(i + 1), pv = wrap(i - 1);
            if ((turn[size_t(nx)] > cos_10 || r[size_t(nx)].corner) && (turn[size_t(pv)] > cos_10 || r[size_t(pv)].corner))
                r[size_t(i)].corner = 1;
        }
        for (int i = 0; i < edges; ++i) {
            if (!r[size_t(i)].straight) continue;
            // A corner where a straight edge turns by more than 10 degrees keeps the averaging
            // below from bending the edge's tangent.
            if (inner(i) && !r[size_t(i)].corner && turn[size_t(i)] < cos_10) r[size_t(i)].corner = 1;
            const int nx = wrap(i + 1);
            if (inner(nx) && turn[size_t(nx)] < cos_10) r[size_t(nx)].corner = 1;
        }
        // Short edges between two near-right turns.
        for (int i = 0; i < edges; ++i) {
            const int nx = wrap(i + 1);
            if (!inner(i) || !inner(nx)) continue;
            const double len = r[size_t(i)].length;
            const double prev_len = closed || i > 0 ? at(i - 1).length : 0;
            const double next_len = closed || i + 1 < edges ? at(i + 1).length : 0;
            // Looks for a cut-off corner: an edge at most a third as long as one of its
            // neighbours, with turns of 70 to 90 degrees at both ends.
            if (!(prev_len >= 3 * len || next_len >= 3 * len)) continue;
            const double a = turn[size_t(i)], b = turn[size_t(nx)];
            if (a > 0 && a < cos_70 && b > 0 && b < cos_70) {
                r[size_t(i)].corner = r[size_t(nx)].corner = 1;
                r[size_t(i)].straight = 1;
            }
        }
        // Smooth points take the mean tangent.
        for (int i = 0; i < count; ++i) {
            fit_record& q = r[size_t(i)];
            if (q.corner) continue;
            const vec m = unit(q.in + q.out, q.out);
            q.in = q.out = m;
        }
        std::vector<double> sine(static_cast<size_t>(count)), weight(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const vec a = r[size_t(i)].out, b = at(i + 1).in;
            sine[size_t(i)] = cross(a, b);
            const double d = dot(a, b);
            // The high power leaves weight only to nearly flat edges: a tangent change of 10
            // degrees gives about 0.61, one of 45 degrees about 0.000015.
            weight[size_t(i)] = d > 0 ? std::pow(d, 32) : 0;
        }
        // Averages 1-2-1 from the separate arrays; doing it in place would feed smoothed values
        // into the next point.
        for (int i = 0; i < count; ++i) {
            if (!inner(i)) {
                r[size_t(i)].sine = sine[size_t(i)];
                r[size_t(i)].weight = weight[size_t(i)];
                continue;
            }
            const int pv = wrap(i - 1), nx = wrap(i + 1);
            r[size_t(i)].sine = (sine[size_t(pv)] + 2 * sine[size_t(i)] + sine[size_t(nx)]) / 4;
            r[size_t(i)].weight = (weight[size_t(pv)] + 2 * weight[size_t(i)] + weight[size_t(nx)]) / 4;
        }
    }

    bool breaks_at(int i) const {
        const fit_record& q = at(i);
        if (q.corner || q.straight) return true;
        if (!closed && (i <= 0 || i >= count - 1)) return false;
        const fit_record &pv = at(i - 1), &nx = at(i + 1);
        // An inflection: the bend changes sign towards a neighbour. Being flatter than both
        // neighbours is required so that one change doesn't break the run at two adjacent points.
        if (q.weight > pv.weight && q.weight > nx.weight && (q.sine * pv.sine < 0 || q.sine * nx.sine < 0)) return true;
        const vec a = point(i) - point(closed && i == 0 ? count - 1 : i - 1), b = point(i + 1) - point(i);
        const bool x_extreme = a.x * b.x < 0, y_extreme = a.y * b.y < 0;
        // One axis reversing marks an extreme, as with steps (3, 1) and (3, -1); both reversing at
        // once doesn't count.
        return x_extreme != y_extreme;
    }

    // Emits one control point per segment, holding its start anchor and both handles. On a closed
    // outline the last segment ends at point count, which is point 0, so no end anchor is added.
    void emit_runs() {
        const int last = closed ? count : count - 1;
        int start = 0;
        while (start < last) {
            if (at(start).straight) {
                emit(point(start), point(start), point(start + 1), 0x10000);
                ++start;
                continue;
            }
            int end = start + 1;
            while (end < last && !breaks_at(end)) ++end;
            fit_segment(start, end);
            start = end;
        }
        if (!closed) emit(point(count - 1), point(count - 1), point(count - 1), 0);
    }
};

}  // namespace

void fit_frisket_outline(frisket* f) {
    if (f->is_group) return;
    simplify_frisket_polygon(f);
    const FixedPoint* pts = frisket_points(f);
    const int n = f->point_count;
    if (!pts || n < 2) return;
    const Size bytes = Size(n + 1) * Size(sizeof(fit_record));
    make_memory_available(int32_t(std::min<Size>(bytes, 0x7FFFFFFF)));
    Ptr work = NewPtrClear(bytes);
    // Leaving here keeps the old curve and flags, though the polygon has already been simplified.
    if (!work) {
        out_of_memory = true;
        return;
    }
    // The allocations above can move the handle's block, so the pointer is fetched again.
    pts = frisket_points(f);
    const bool closed = pts[n].x == pts[0].x && pts[n].y == pts[0].y;
    fitter fit{reinterpret_cast<fit_record*>(work), closed ? n : n + 1, closed, {}};
    fit.prepare(pts, f->bounds);
    fit.emit_runs();
    DisposePtr(work);

    f->flags |= frisket_closed_curve;
    if (f->curve) DisposeHandle(f->curve);
    f->curve = nullptr;
    f->curve_count = 0;
    const size_t m = std::min<size_t>(fit.out.size(), size_t(frisket_max_flattened_points));
    if (m) {
        f->curve = NewHandle(Size(m) * frisket_curve_point_bytes);
        if (f->curve) {
            std::memcpy(*f->curve, fit.out.data(), m * frisket_curve_point_bytes);
            f->curve_count = int16_t(m);
        }
    }
    f->flags |= uint16_t(frisket_selected | frisket_curve);
    Rect window;
    // The function returns true when there is no rectangle, hence the negation.
    if (!frisket_curve_window_rect(f, &window)) invalidate_in_window(current_picture, window);
    frisket_curve_bounds(f, &f->bounds);
}

namespace {

void fit_tree(frisket* f) {
    fit_frisket_outline(f);
    // The children form a ring through this head; one whose next is null has no ring to walk.
    list_node* head = &f->children;
    if (!head->next) return;
    for (list_node* n = head->next; n != head; n = n->next) fit_tree(as_frisket(n));
}

}  // namespace

bool& fit_out_of_memory() { return out_of_memory; }

void fit_curve_to_polygon(frisket* f) {
    if (f) fit_tree(f);
}
