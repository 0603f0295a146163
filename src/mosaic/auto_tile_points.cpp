// The points of automatic tiling: the bounding triangle, the point commands and the drag.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/fixed_math.h"
#include "base/random.h"
#include "brush/stores/clone_source.h"
#include "brush/stroke/tablet_sampling.h"
#include "mosaic/auto_tiling.h"
#include "mosaic/triangulation.h"
#include "picture/pixelops/sampler.h"
#include "picture/tiles/picture.h"
#include "platform/core/fixmath.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/time/ticks.h"
#include "platform/windows/windows.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

// One record shared by the dialog, the point commands and the drag. The edge pool and the
// subdivision live in triangulation(), so clearing this record alone would not release them.
auto_tiling_state state;

constexpr Fixed one = 1 << 16;
constexpr Fixed point_spacing = 5 * one;     // along the drag
constexpr Fixed smoothing_distance = 5 * one;
constexpr Fixed pair_offset = 4 * one;       // the two points of a command-drag, across the path
constexpr int32_t random_candidates = 500;
constexpr int32_t spread_candidates = 10000, spread_points = 500;
constexpr int32_t candidate_margin = 20;     // pixels beyond each side of the picture

// The bounding triangle's corners for the picture's size; they run counter-clockwise.
void bounding_corners(double w, double h, tri_point out[3]) {
    // For a picture of 100 by 100 the corners are (170, -20), (-70, -20) and (50, 250). Level with
    // the picture's bottom edge the sides still lie a sixth of the width outside it, so the whole
    // picture is enclosed.
    out[0] = {1.7 * w, -0.2 * h};
    out[1] = {-0.7 * w, -0.2 * h};
    out[2] = {0.5 * w, 2.5 * h};
}

double as_double(Fixed v) { return double(v) * double(1.0f / 65536.0f); }

// A random position from 20 pixels before the side to 20 past it, in 16.16.
Fixed random_coordinate(int32_t side) {
    // With side 100, a word of 32768 gives 32768 * 140 - 20 * 65536 = 3276800, which is 50.0. The
    // product is formed in 64 bits and narrowed only at the end.
    return Fixed(int64_t(random_word()) * (side + 2 * candidate_margin) - (int64_t(candidate_margin) << 16));
}

struct candidate {
    Fixed fx = 0, fy = 0;
    tri_point p{};
};

candidate next_candidate(picture* pic) {
    candidate c;
    c.fx = random_coordinate(pic->width);
    c.fy = random_coordinate(pic->height);
    c.p = {as_double(c.fx), as_double(c.fy)};
    return c;
}

// Strictly inside the bounding triangle: only such points can be located.
bool inside_bounds(tri_point p) {
    tri_point t[3];
    // The size is the one start_triangulation stored, so the test uses the same corners the
    // subdivision was made from. Random candidates need it: 20 pixels outside the bottom corners
    // of a small picture is already beyond the triangle.
    bounding_corners(state.width, state.height, t);
    return ccw(t[0], t[1], p) && ccw(t[1], t[2], p) && ccw(t[2], t[0], p);
}

bool insert_counted(tri_point p) {
    subdivision* s = triangulation().mosaic_subdivision;
    if (!s || !insert_site(s, p)) return false;
    // The count rises only for a site the subdivision accepted; spread_points_by divides by it to
    // get its spacing.
    ++state.auto_tile_point_count;
    return true;
}

void random_points(picture* pic) {
    for (int32_t i = 0; i < random_candidates; ++i) {
        const candidate c = next_candidate(pic);
        if (inside_bounds(c.p)) insert_counted(c.p);
    }
}

// Candidates are kept only where the nearest corner of their triangle lies further than the
// spacing the density asks for, so the points spread evenly (or by the clone source's tone).
void spread_points_by(picture* pic, int16_t command) {
    picture* source = clone_state().clone_source;
    if (command != points_even && !source) return;
    subdivision* s = triangulation().mosaic_subdivision;
    if (!s) return;
    // Squared distances are compared, so this is an area to share among the points. For 100 by 100
    // it is 140 * 140 * 0.6 = 11760; with 100 points and factor 1 the share is 117.6, so the
    // nearest corner must be about 10.8 pixels away.
    const double area = (double(pic->width) + 40) * (double(pic->height) + 40) * 0.6;
    const int32_t start = state.auto_tile_point_count;
    for (int32_t i = 0; i < spread_candidates; ++i) {
        const candidate c = next_candidate(pic);
        double factor = 1.0;
        if (command != points_even) {
            const uint32_t px = sample_image_bilinear(source, c.fx, c.fy);
            double l = (((px >> 8) & 255) * 0.59 + ((px >> 16) & 255) * 0.3 + (px & 255) * 0.11) *
                       0.00392156862745098;
            if (command == points_by_inverted_brightness) l = 1 - l;
            // The factor runs from 0.1 for black to 1 for white. A tenth of the squared distance
            // is about a third of the distance, so plain brightness crowds the points in dark
            // places and the inverted command in light ones.
            factor = 1 - 0.9 * (1 - l);
        }
        // Outside the triangle a walk never settles: such a candidate is not located.
        quarter_edge* e = inside_bounds(c.p) ? locate_point(s, c.p) : nullptr;
        if (!e) continue;
        const tri_point corners[3] = {org(e), org(lnext(e)), org(lnext(lnext(e)))};
        double d = std::numeric_limits<double>::infinity();
        for (const tri_point& k : corners) {
            const double dd = (k.x - c.p.x) * (k.x - c.p.x) + (k.y - c.p.y) * (k.y - c.p.y);
            if (dd < d) d = dd;
        }
        // The count takes in points placed before this command and grows with each insertion, so
        // the demanded spacing shrinks and later candidates can fill the gaps.
        const double spacing = state.auto_tile_point_count > 0
                                   ? factor * area / double(state.auto_tile_point_count)
                                   : std::numeric_limits<double>::infinity();
        if (i > 0 && spacing > d) continue;
        if (insert_counted(c.p) && state.auto_tile_point_count - start >= spread_points) return;
    }
}

WindowPtr document_port(picture* p) { return p ? reinterpret_cast<WindowPtr>(p->port) : nullptr; }

}  // namespace

auto_tiling_state& auto_tiling() { return state; }

void reset_auto_tiling() {
    end_triangulation();
    state = auto_tiling_state{};
}

bool start_triangulation(picture* p) {
    end_triangulation();
    state.auto_tile_point_count = 0;
    if (!p) return false;
    triangulation_state& t = triangulation();
    t.edge_pool = create_vlr_pool(edge_pool_bytes, edge_pool_holes);
    if (!t.edge_pool) return false;
    state.width = p->width;
    state.height = p->height;
    tri_point c[3];
    bounding_corners(state.width, state.height, c);
    t.mosaic_subdivision = make_subdivision(c[0], c[1], c[2]);
    if (!t.mosaic_subdivision) {
        end_triangulation();
        return false;
    }
    return true;
}

void end_triangulation() {
    triangulation_state& t = triangulation();
    if (t.edge_pool) dispose_vlr_pool(t.edge_pool);
    t.edge_pool = nullptr;
    t.mosaic_subdivision = nullptr;
}

bool run_point_command(int16_t command) {
    picture* p = current_picture;
    if (!p) return true;
    switch (command) {
    case points_restart: return start_triangulation(p);
    case points_random: random_points(p); break;
    case points_even:
    case points_by_brightness:
    case points_by_inverted_brightness: spread_points_by(p, command); break;
    default: break;
    }
    return true;
}

// ---- Points by dragging -------------------------------------------------------------------------

void place_point(FixedPoint p) {
    picture* pic = current_picture;
    if (!pic || p.x < 0 || p.y < 0 || p.x >= (Fixed(pic->width) << 16) || p.y >= (Fixed(pic->height) << 16)) return;
    if (WindowPtr w = document_port(pic)) {
        SetPort(w);
        Point at{};
        image_fixed_to_window_pt(pic, p, &at);
        MoveTo(at.h, at.v);
        LineTo(at.h, at.v);
    }
    insert_counted({as_double(p.x), as_double(p.y)});
}

void place_points(FixedPoint p, FixedPoint u) {
    if (!state.command) {
        place_point(p);
        return;
    }
    // Half the pair offset either side of the path, across its direction.
    const Fixed half = pair_offset / 2;
    // A path heading right, u = (1, 0), gives one point 2 pixels below p and one 2 pixels above.
    // FracMul of a 16.16 length by a 2.30 fraction stays in 16.16.
    place_point({p.x - FracMul(u.y, half), p.y + FracMul(u.x, half)});
    place_point({p.x + FracMul(u.y, half), p.y - FracMul(u.x, half)});
}

void start_point_path(FixedPoint p) {
    // A pair needs a direction, which a single sample lacks, so with the command key the first
    // points wait for advance_point_path.
    if (!state.command) place_points(p, {0, 0});
    state.last = p;
    state.distance_left = 0;
    state.started = false;
}

void advance_point_path(FixedPoint p) {
    const FixedPoint d{p.x - state.last.x, p.y - state.last.y};
    // Without this a zero length would reach the divisions below.
    if (d.x == 0 && d.y == 0) return;
    Fixed length = fixed_hypot(d.x, d.y);
    const FixedPoint u{FracDiv(d.x, length), FracDiv(d.y, length)};
    if (!state.started) {
        state.distance_left = point_spacing;
        state.started = true;
    }
    // A first move of 12 pixels places points at 5 and 10 and leaves 3 in distance_left, so the
    // next move places its first point 3 pixels in; the spacing runs on across bends.
    while (length >= state.distance_left) {
        state.last = {state.last.x + FracMul(state.distance_left, u.x), state.last.y + FracMul(state.distance_left, u.y)};
        place_points(state.last, u);
        length -= state.distance_left;
        state.distance_left = point_spacing;
    }
    state.distance_left -= length;
    state.last = p;
}

void track_point_drag(const EventRecord* event) {
    picture* pic = current_picture;
    WindowPtr w = document_port(pic);
    if (!pic || !w) return;
    state.command = event && (event->modifiers & cmdKey);
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(w);
    Point origin{0, 0};
    LocalToGlobal(&origin);
    start_sampling();

    FixedPoint ring[4];
    int taken = 0;
    Point last_whole{};
    uint32_t last_time = 0;
    auto take = [&](bool first) -> bool {
        Fixed x, y, pressure;
        uint32_t time = 0;
        // False means no sample was to be had. A sample that is passed over returns true, so the
        // caller goes on draining without a pause.
        if (!get_next_window_sample(origin, &x, &y, &pressure, &time)) return false;
        const Point whole{int16_t((y + 0x8000) >> 16), int16_t((x + 0x8000) >> 16)};
        if (!first) {
            const int32_t dh = whole.h - last_whole.h, dv = whole.v - last_whole.v;
            if (!freehand_sample_taken(dh * dh + dv * dv, time - last_time)) return true;
        }
        last_whole = whole;
        last_time = time;
        window_to_image_fixed(pic, FixedPoint{x, y}, &ring[taken % 4]);
        ++taken;
        if (taken == 2) {
            start_point_path(ring[0]);
        } else if (taken >= 3) {
            const FixedPoint a = ring[(taken - 3) % 4], c = ring[(taken - 1) % 4];
            // A reference into the ring: the smoothed point replaces the sample and serves as a in
            // the next round.
            FixedPoint& b = ring[(taken - 2) % 4];
            const Fixed L = fixed_hypot(c.x - a.x, c.y - a.y);
            const Fixed off = std::abs(FixMul(FixDiv(c.x - a.x, L), b.y - a.y) - FixMul(FixDiv(c.y - a.y, L), b.x - a.x));
            // A sample within 5 pixels of the line from a to c becomes (a + 2b + c) / 4, so 0, 2
            // and 8 give 3. One further off stays where it is, which keeps sharp corners.
            if (off < smoothing_distance)
                b = {Fixed((int64_t(b.x) * 2 + a.x + c.x) >> 2), Fixed((int64_t(b.y) * 2 + a.y + c.y) >> 2)};
            advance_point_path(b);
        }
        return true;
    };

    wait_for_sample();
    if (take(true)) {
        bool capturing = true;
        for (;;) {
            // Capture ends once, at the release, but samples already queued are still taken; the
            // loop ends when none is left.
            if (capturing && !StillDown()) {
                disable_sample_capture();
                capturing = false;
            }
            if (!take(false)) {
                if (!capturing && sample_queue_empty()) break;
                uint32_t t;
                Delay(1, &t);
            }
        }
        // The path trails one sample behind, so the last one is walked to here. A press with a
        // single sample has not begun its path yet.
        if (taken >= 2) advance_point_path(ring[(taken - 1) % 4]);
        else start_point_path(ring[0]);
    }
    stop_sampling();
    SetPort(saved);
}
