// "ShapeRen": scan conversion of a shape's fill or stroke with 4 x 4 sub-pixel coverage into
// one tile's worth of 32-bit pixels.
#include "shape/shape_render.h"

#include <algorithm>
#include <cstring>

#include "picture/pixelops/composite_kernels.h"
#include "picture/pixelops/composite_select.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "shape/bezier_flatten.h"
#include "shape/shape_buffers.h"
#include "shape/shape_node.h"
#include "shape/shape_services.h"
#include "shape/stroke_outline.h"
#include "ui/alerts.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFF;
constexpr uint32_t kUpward = 0x80000000u;
constexpr int kMaxCrossings = 50;
constexpr int kMaxRows = 120, kMaxColumns = 120;
constexpr int kGrowRecords = 512;

// In memory the edge keeps x and its step in 64 bits, so that an edge reaching far outside
// the tile keeps its exact slope; the lower end is held to the render's rows.
struct raster_edge {
    uint32_t link;   // next edge in its bucket (low 24 bits), bit 31 set for an edge that runs upward
    int32_t y_end;   // 16.16 sub-scanlines
    int64_t x;       // 16.16 sub-columns at the current sub-scanline
    int64_t dx;      // per sub-scanline
};
static_assert(sizeof(raster_edge) == 24);
// The edge table holds, after its records, one word per record for the active list: the
// indexes of the active edges in list order, so the scan reads them without chasing links.
constexpr Size kRecordBytes = Size(sizeof(raster_edge) + sizeof(uint32_t));

// An edge wholly beyond a side of the tile crosses every sub-scanline there as column -1 or
// W + 1 whatever its slope. Such edges are kept as upright edges at that column, and one that
// continues another of the same side and direction (the end of one the start of the other)
// extends it: each sub-scanline meets the same crossings, fewer edges. Only the order of the
// crossings in the active list can differ, which matters only where the crossings are cut to
// 50, odd in number or, non-zero, not summing to 0; there the render starts over without
// joining them.
struct beyond_edge {
    uint32_t index = kNone;  // the edge that a continuation would extend
    int64_t top = 0, bottom = 0;  // its ends, mapped
};

struct render_state {
    int64_t origin_x = 0, origin_y = 0;  // 16.16 picture point of the top-left pixel
    int reduction = 1;
    int H = 0, W = 0;
    uint32_t* buckets = nullptr;
    raster_edge* edges = nullptr;
    uint32_t edge_count = 0, edge_room = 0;
    bool resize_failed = false;
    bool join_beyond = false;
    beyond_edge beyond[2][2];  // by side (left, right) and direction (downward, upward)
};
render_state rs;

struct mapped_point {
    int64_t x, y;
};

// Half a sub-pixel back: each sample is taken at the centre of its sub-pixel, so that edges
// are not biased toward the top left.
inline int64_t map_coordinate(Fixed v, int64_t origin) {
    int64_t m = int64_t(v) - origin;
    if (rs.reduction != 1) m /= rs.reduction;
    return m * 4 - 32768;
}

mapped_point map_point(FixedPoint p) {
    return mapped_point{map_coordinate(p.x, rs.origin_x), map_coordinate(p.y, rs.origin_y)};
}

inline int64_t ceil_fixed(int64_t v) { return (v + 0xFFFF) >> 16; }

bool grow_edge_table() {
    Handle h = shape_buffers().edges;
    const Size bytes = Size(rs.edge_room + kGrowRecords) * kRecordBytes;
    if (!h) {
        h = NewHandle(bytes);
        shape_buffers().edges = h;
    } else {
        make_memory_available(kGrowRecords * kRecordBytes);
        SetHandleSize(h, bytes);
        if (MemError()) h = nullptr;
    }
    if (!h) {
        if (!rs.resize_failed) text_alert("ShapeRen: Can't resize segment handle");
        rs.resize_failed = true;
        return false;
    }
    rs.edges = reinterpret_cast<raster_edge*>(*h);
    rs.edge_room += kGrowRecords;
    return true;
}

void add_mapped_edge(mapped_point p, mapped_point q) {
    if (p.y == q.y) return;
    const bool upward = q.y < p.y;
    const mapped_point t = upward ? q : p, b = upward ? p : q;
    int64_t s = ceil_fixed(t.y);
    if (s < 0) {
        if (b.y < 0) return;
        s = 0;
    }
    if (s >= rs.H) return;
    if (b.y <= (s << 16)) return;  // ends before its first sub-scanline
    const int32_t y_end = int32_t(std::min<int64_t>(b.y, int64_t(rs.H + 1) << 16));
    // Stepping x by a slope cut toward 0 keeps it within a sub-column unit of the ends' range.
    const int64_t right_limit = int64_t(rs.W) << 16;
    const int side = !rs.join_beyond                              ? -1
                     : std::max(t.x, b.x) <= -65536               ? 0
                     : std::min(t.x, b.x) >= right_limit + 2      ? 1
                                                                  : -1;
    beyond_edge* joined = side >= 0 ? &rs.beyond[side][upward] : nullptr;
    if (joined && joined->index != kNone && !upward && joined->bottom == t.y) {
        rs.edges[joined->index].y_end = y_end;  // continued downward
        joined->bottom = b.y;
        return;
    }
    if (rs.edge_count >= rs.edge_room && !grow_edge_table()) return;
    raster_edge& e = rs.edges[rs.edge_count];
    if (joined) {
        e.dx = 0;
        e.x = side ? right_limit + 65536 : -65536;
        if (joined->index != kNone && upward && joined->top == b.y) {
            // Continued upward: the new edge reaches down to the old one's end, which retires
            // (it is dropped the moment it becomes active, crossing nothing).
            raster_edge& old = rs.edges[joined->index];
            e.y_end = old.y_end;
            old.y_end = 0;
            joined->top = t.y;
        } else {
            e.y_end = y_end;
            *joined = beyond_edge{0, t.y, b.y};
        }
        joined->index = rs.edge_count;
    } else {
        e.dx = ((b.x - t.x) * 65536) / (b.y - t.y);
        e.x = t.x + ((e.dx * ((s << 16) - t.y)) >> 16);
        e.y_end = y_end;
    }
    e.link = rs.buckets[s] | (upward ? kUpward : 0);
    rs.buckets[s] = rs.edge_count++;
}

// The flattened points of the curves met lately. A shape drawn tile by tile meets each of its
// curves again in every tile its rows cross, and flattening a curve always gives the same
// points: they are kept, in a table of slots chosen by the curve's hash, with the points in
// one shared store that starts over when it is full.
struct kept_curve {
    FixedPoint key[4]{};
    int32_t first = 0;
    int32_t count = 0;  // 0: the slot is empty
};
struct curve_store {
    static constexpr int kSlots = 64;
    static constexpr int32_t kPoints = 16 * flatten_max_points;
    kept_curve slots[kSlots];
    int32_t used = 0;
    FixedPoint points[kPoints];
};
curve_store curves;

const FixedPoint* flattened_curve(const FixedPoint (&key)[4], int* count) {
    uint32_t h = 2166136261u;
    for (const FixedPoint& p : key) h = ((h ^ uint32_t(p.x)) * 16777619u ^ uint32_t(p.y)) * 16777619u;
    kept_curve& slot = curves.slots[(h ^ h >> 16) % curve_store::kSlots];
    if (slot.count && std::memcmp(slot.key, key, sizeof key) == 0) {
        *count = slot.count;
        return curves.points + slot.first;
    }
    flatten_bezier(key[0], key[1], key[2], key[3], flatten_tolerance_scan);
    const FixedPoint* f = flatten_output();
    const int n = f ? flatten_count() : 0;
    end_flatten_segment();
    *count = n;
    if (n <= 0 || n > flatten_max_points) return f;
    if (curves.used + n > curve_store::kPoints) {
        for (kept_curve& k : curves.slots) k.count = 0;
        curves.used = 0;
    }
    std::memcpy(slot.key, key, sizeof key);
    slot.first = curves.used;
    slot.count = n;
    std::memcpy(curves.points + slot.first, f, size_t(n) * sizeof(FixedPoint));
    curves.used += n;
    return curves.points + slot.first;
}

// Fill edges of a node and its children; segments wholly above or below the rows are culled.
void build_fill_edges(shape_node* node, const Rect& rect) {
    control_point* pts = shape_points(node);
    const int n = pts ? node->point_count : 0;
    const bool closed = shape_is_closed(node);
    const int segments = closed ? n : n - 1;
    const uint8_t locked = lock_shape(node);
    for (int i = 0; i < segments; ++i) {
        const control_point& c = pts[i];
        const control_point& next = pts[i + 1];
        Fixed box[4];
        control_point_bounds(&c, &next, box);
        if ((box[1] >> 16) >= rect.bottom || ceil_fixed(box[3]) <= rect.top) continue;
        // A segment wholly left or right of the columns crosses each sub-scanline out there
        // as often, by sign, as the chord between its ends: one edge at the side stands in.
        const bool left_of = ceil_fixed(box[2]) < rect.left, right_of = (box[0] >> 16) > rect.right;
        if (left_of || right_of) {
            const Fixed side = Fixed(left_of ? rect.left - 1 : rect.right + 1) << 16;
            add_mapped_edge(map_point({side, c.y}), map_point({side, next.y}));
            continue;
        }
        if (c.c1x == c.x && c.c1y == c.y && c.c2x == next.x && c.c2y == next.y) {
            add_mapped_edge(map_point({c.x, c.y}), map_point({next.x, next.y}));
            continue;
        }
        int count = 0;
        const FixedPoint* f = flattened_curve({{c.x, c.y}, {c.c1x, c.c1y}, {c.c2x, c.c2y}, {next.x, next.y}}, &count);
        if (count <= 0) continue;
        mapped_point prev = map_point(f[0]);
        for (int k = 1; k < count; ++k) {
            mapped_point q = map_point(f[k]);
            add_mapped_edge(prev, q);
            prev = q;
        }
    }
    if (!closed && n > 1) add_mapped_edge(map_point({pts[n - 1].x, pts[n - 1].y}), map_point({pts[0].x, pts[0].y}));
    unlock_shape(node, locked);
    list_node* head = &node->node.children;
    if (head->next)
        for (list_node* l = head->next; l != head; l = l->next) build_fill_edges(shape_of_link(l), rect);
}

// A crossing in one word, sub-column times 4 plus 0 (upward edge) or 2 (downward), so that it
// is stored and read back whole; the sub-column is the word shifted down by 2.
inline int32_t crossing_of(int32_t x, bool upward) { return x * 4 + (upward ? 0 : 2); }
inline int32_t crossing_x(int32_t c) { return c >> 2; }
inline int32_t crossing_winding(int32_t c) { return (c & 3) - 1; }

// The pixel row being built, kept sparse: a span adds its end pixels' samples to `part` and
// its whole pixels between them as a step of 4 in `step` (+4 after the first pixel, -4 at the
// last), and marks the columns it touched. A pixel's counter is its part plus the running sum
// of the steps up to it, so a span costs the same whatever its length and the columns between
// marks share one counter, written as one run.
struct row_counters {
    uint16_t part[kMaxColumns + 1];
    int16_t step[kMaxColumns + 1];
    uint64_t marked[2];  // one bit per column
};
static_assert(kMaxColumns + 1 <= 128);

inline void mark(row_counters& r, int c) { r.marked[c >> 6] |= uint64_t(1) << (c & 63); }

void add_span(row_counters& r, int x0, int x1) {
    if (x0 < 0) x0 = 0;
    if (x1 > rs.W) x1 = rs.W;
    if (x1 <= x0) return;
    const int c0 = x0 >> 2, c1 = (x1 - 1) >> 2;
    mark(r, c0);
    if (c0 == c1) {
        r.part[c0] = uint16_t(r.part[c0] + (x1 - x0));
        return;
    }
    r.part[c0] = uint16_t(r.part[c0] + 4 - (x0 & 3));
    r.part[c1] = uint16_t(r.part[c1] + ((x1 - 1) & 3) + 1);
    mark(r, c1);
    if (c1 > c0 + 1) {
        r.step[c0 + 1] = int16_t(r.step[c0 + 1] + 4);
        r.step[c1] = int16_t(r.step[c1] - 4);
        mark(r, c0 + 1);
    }
}

struct row_target {
    uint32_t* pixels;
    int stride;
    int buffer_rows;
    Rect dest;
    uint32_t colour;
    bool direct;
    uint32_t* scratch;
    composite_kernel kernel;
};

// 255 - coverage / 256 for a counter of 0 to 16: 16 samples are full coverage, 0.
inline uint32_t inverse_coverage(uint32_t c) {
    const int32_t v = 255 - int32_t(c) * 16;
    return uint32_t(v < 0 ? 0 : v);
}

// Hands each run of equal counters of the row, left to right, to `out` (first column, end,
// counter) and clears the counters for the next row.
template <typename Out>
void take_runs(row_counters& rc, Out out) {
    int running = 0, next = 0;
    for (int w = 0; w < 2; ++w) {
        for (uint64_t bits = rc.marked[w]; bits; bits &= bits - 1) {
            const int c = w * 64 + __builtin_ctzll(bits);
            if (running > 0 && c > next) out(next, c, running);
            running += rc.step[c];
            const int counter = rc.part[c] + running;
            if (counter > 0) out(c, c + 1, counter);
            rc.part[c] = 0;
            rc.step[c] = 0;
            next = c + 1;
        }
        rc.marked[w] = 0;
    }
}

// Emits pixel rows r to r + repeat - 1, all alike, from the counters and clears them; rows
// above first_row were emitted before. The covered runs are stored directly, or gathered into
// the scratch and blended a whole stretch of covered pixels at a time. Uncovered pixels keep
// what they hold.
void emit_rows(const row_target& t, row_counters& rc, int r, int repeat, int first_row) {
    const auto value = [&](int counter) { return t.colour | inverse_coverage(uint32_t(counter)) << 24; };
    const auto row_at = [&](int k) -> uint32_t* {
        const int y = t.dest.top + r + k;
        if (r + k < first_row || r + k >= t.dest.bottom - t.dest.top || y < 0 || y >= t.buffer_rows) return nullptr;
        return t.pixels + size_t(y) * size_t(t.stride) + t.dest.left;
    };
    if (t.direct && repeat == 1) {
        uint32_t* row = row_at(0);
        take_runs(rc, [&](int c0, int c1, int counter) {
            if (row) std::fill(row + c0, row + c1, value(counter));
        });
        return;
    }
    struct coverage_run {
        int16_t c0, c1;
        uint32_t value;
    };
    coverage_run runs[2 * (kMaxColumns + 1)];
    int n = 0;
    take_runs(rc, [&](int c0, int c1, int counter) { runs[n++] = {int16_t(c0), int16_t(c1), value(counter)}; });
    for (int k = 0; k < repeat; ++k) {
        uint32_t* row = row_at(k);
        if (!row) continue;
        if (t.direct) {
            for (int i = 0; i < n; ++i) std::fill(row + runs[i].c0, row + runs[i].c1, runs[i].value);
            continue;
        }
        for (int i = 0; i < n;) {
            const int start = runs[i].c0;
            int length = 0;
            do {
                std::fill(t.scratch + length, t.scratch + length + (runs[i].c1 - runs[i].c0), runs[i].value);
                length += runs[i].c1 - runs[i].c0;
                ++i;
            } while (i < n && runs[i].c0 == runs[i - 1].c1);
            t.kernel(row + start, t.scratch, int16_t(length));
        }
    }
}

inline int32_t clamped_crossing(int64_t x) {
    const int64_t c = ceil_fixed(x);
    return int32_t(c < -1 ? -1 : c > rs.W + 1 ? rs.W + 1 : c);
}

// From sub-scanline y, the first of a pixel row, the number of whole rows whose sub-scanlines
// all cross the same edges at the same columns: no edge starts or ends among them and every
// active edge keeps its crossing (an upright edge, or one beyond a side of the tile). Such rows
// come out alike, so the first is built and the others copy it. `next_start` is the first
// sub-scanline after y where edges start, or H.
int alike_rows(const raster_edge* edges, const uint32_t* active, int n_active, int y, int next_start) {
    int stop = next_start;
    for (int i = 0; i < n_active; ++i) {
        const raster_edge& r = edges[active[i]];
        // A sloping edge inside the columns moves on: most rows of a shape's own edges end here.
        if (r.dx != 0) {
            const int32_t c = clamped_crossing(r.x);
            if (c > -1 && c < rs.W + 1) return 1;
        }
        const int64_t gone = ceil_fixed(r.y_end);  // first sub-scanline without it
        if (gone < stop) stop = int(gone);
    }
    const int rows = (stop - y) >> 2;
    if (rows < 2) return 1;
    const int64_t steps = int64_t(rows) * 4 - 1;
    for (int i = 0; i < n_active; ++i) {
        const raster_edge& r = edges[active[i]];
        if (r.dx != 0 && clamped_crossing(r.x) != clamped_crossing(r.x + r.dx * steps)) return 1;
    }
    return rows;
}

// Scans the edge table into the rows from first_row on. With beyond edges joined, stops where
// the joining could change what a sub-scanline covers and gives the row to start over from;
// otherwise -1 when done.
int scan_edges(const row_target& target, bool even_odd, int first_row, bool joined) {
    row_counters counters{};
    raster_edge* edges = rs.edges;
    uint32_t* active = reinterpret_cast<uint32_t*>(edges + rs.edge_room);
    int n_active = 0;
    int32_t xs[kMaxCrossings];
    int next_start = 0, repeat = 1;
    for (int y = 0; y < rs.H; ++y) {
        // Bring in the edges that start here, ahead of the others; each bucket lists its
        // edges newest first, and they come in oldest first.
        if (rs.buckets[y] != kNone) {
            // An edge retired by a join is gone before it comes in.
            int n = 0;
            for (uint32_t e = rs.buckets[y]; e != kNone; e = edges[e].link & kNone) n += edges[e].y_end > 0;
            std::memmove(active + n, active, size_t(n_active) * sizeof *active);
            int i = n;
            for (uint32_t e = rs.buckets[y]; e != kNone; e = edges[e].link & kNone)
                if (edges[e].y_end > 0) active[--i] = e;
            n_active += n;
        }
        if ((y & 3) == 0) {
            if (next_start <= y) {
                next_start = y + 1;
                while (next_start < rs.H && rs.buckets[next_start] == kNone) ++next_start;
            }
            repeat = n_active ? alike_rows(edges, active, n_active, y, next_start) : 1;
        }
        // Collect the crossings, drop the edges that ended and step the others on. Alongside,
        // their windings' sum and the number inside the tile (right of column 0, left of W).
        const int32_t yf = y << 16;
        int count = 0, inside = 0, winding_sum = 0;
        bool cut = false;
        int kept = 0;
        for (int i = 0; i < n_active; ++i) {
            const uint32_t index = active[i];
            raster_edge& e = edges[index];
            if (e.y_end <= yf) continue;
            active[kept++] = index;
            if (count < kMaxCrossings) {
                const int32_t x = clamped_crossing(e.x);
                const bool upward = e.link & kUpward;
                xs[count++] = crossing_of(x, upward);
                winding_sum += upward ? -1 : 1;
                inside += x > 0 && x < rs.W;
            } else {
                cut = true;
            }
            e.x += e.dx;
        }
        n_active = kept;
        if (joined && (cut || (count & 1) || (!even_odd && winding_sum != 0))) return y >> 2;
        const bool whole_or_nothing = !inside && !cut && !(count & 1) && (even_odd || winding_sum == 0);
        if (count & 1) --count;
        if (whole_or_nothing) {
            // Sorted, the crossings on the left come first and those on the right last, so
            // every column between has the same count below it (even-odd) or the same winding
            // (non-zero, the windings summing to 0): the whole row or nothing.
            int left_winding = 0, left_count = 0;
            for (int i = 0; i < count; ++i)
                if (crossing_x(xs[i]) <= 0) {
                    left_winding += crossing_winding(xs[i]);
                    ++left_count;
                }
            if (even_odd ? (left_count & 1) : left_winding != 0) add_span(counters, 0, rs.W);
            count = 0;
        }
        if (count == 2) {
            // The common case, one span or none: no sort and no pairing loop.
            const int32_t a = crossing_x(xs[0]), c = crossing_x(xs[1]);
            if (even_odd || crossing_winding(xs[0]) + crossing_winding(xs[1]) == 0)
                add_span(counters, std::min(a, c), std::max(a, c));
            count = 0;
        }
        for (int i = 1; i < count; ++i) {
            const int32_t c = xs[i];
            int j = i - 1;
            while (j >= 0 && crossing_x(xs[j]) > crossing_x(c)) {
                xs[j + 1] = xs[j];
                --j;
            }
            xs[j + 1] = c;
        }
        if (even_odd) {
            for (int i = 0; i + 1 < count; i += 2) add_span(counters, crossing_x(xs[i]), crossing_x(xs[i + 1]));
        } else {
            int i = 0;
            while (i < count) {
                int winding = crossing_winding(xs[i]);
                int j = i + 1;
                while (j < count && winding != 0) winding += crossing_winding(xs[j++]);
                if (winding == 0) add_span(counters, crossing_x(xs[i]), crossing_x(xs[j - 1]));
                i = j;
            }
        }
        if ((y & 3) == 3) {
            emit_rows(target, counters, y >> 2, repeat, first_row);
            if (repeat > 1) {
                // The copied rows' sub-scanlines are passed over: step the edges across them.
                const int64_t skipped = int64_t(repeat - 1) * 4;
                for (int i = 0; i < n_active; ++i) edges[active[i]].x += edges[active[i]].dx * skipped;
                y += int(skipped);
                repeat = 1;
            }
        }
    }
    return -1;
}

}  // namespace

void add_scan_edge(FixedPoint p, FixedPoint q) { add_mapped_edge(map_point(p), map_point(q)); }

bool scan_rows_miss(Fixed y0, Fixed y1) {
    // add_mapped_edge drops an edge that ends at or above the first sub-scanline or starts
    // below the last; the mapping keeps the order of the rows.
    return map_coordinate(y1, rs.origin_y) <= 0 || ceil_fixed(map_coordinate(y0, rs.origin_y)) >= rs.H;
}

void render_shape(cruiser* shape, const Rect& image_rect, int16_t step, uint32_t* pixels, int16_t buffer_rows,
                  int16_t stride, const Rect& dest_rect, int16_t stroke, int16_t direct) {
    if (!shape || shape->type != cruiser_shape) {
        text_alert("ScriptIO: Illegal shape in render_shape");
        return;
    }
    shape_services_state& log = shape_services();
    if (log.log_renders)
        log.renders.push_back(
            shape_render_call{shape, image_rect, step, pixels, buffer_rows, stride, dest_rect, stroke});
    shape_node* node = as_shape(shape);
    shape_buffers_state& b = shape_buffers();
    const int rows = dest_rect.bottom - dest_rect.top, cols = dest_rect.right - dest_rect.left;
    if (rows <= 0 || cols <= 0 || !pixels) return;
    if (!b.raster_a || rows > kMaxRows) {
        text_alert("ShapeRen: 'sbuckets' buffer underallocated");
        return;
    }
    if (!b.raster_b || cols > kMaxColumns) {
        text_alert("ShapeRen: 'used' buffer underallocated");
        return;
    }
    if (!b.raster_c) return;
    if (stroke && (!(node->shape_flags & shape_stroked) || node->stroke_width < 1)) return;
    const uint32_t colour = (stroke ? node->stroke_colour : node->fill_colour) & 0xFFFFFF;
    const bool even_odd = !stroke && (node->shape_flags & shape_compound);
    row_target target{pixels, stride, buffer_rows, dest_rect, colour, direct != 0,
                      reinterpret_cast<uint32_t*>(b.raster_c), nullptr};
    if (!direct) {
        select_shape_composite_kernel(
            shape_composite_fields{node->shape_flags, node->fill_opacity, node->stroke_opacity}, stroke != 0);
        target.kernel = current_composite_kernel();
    }

    rs.origin_x = int64_t(image_rect.left) * 65536;
    rs.origin_y = int64_t(image_rect.top) * 65536;
    rs.reduction = step > 1 ? step : 1;
    rs.H = rows * 4;
    rs.W = cols * 4;
    rs.buckets = reinterpret_cast<uint32_t*>(b.raster_a);
    rs.resize_failed = false;

    // Rows of picture space this render covers, for culling.
    const int span = rs.reduction;
    const Rect cull{image_rect.top, image_rect.left, int16_t(std::min(32767, image_rect.top + rows * span)),
                    int16_t(std::min(32767, image_rect.left + cols * span))};
    int first_row = 0;
    for (const bool join : {true, false}) {
        for (int i = 0; i < rs.H; ++i) rs.buckets[i] = kNone;
        rs.edge_count = 0;
        rs.edges = b.edges ? reinterpret_cast<raster_edge*>(*b.edges) : nullptr;
        rs.edge_room = b.edges ? uint32_t(GetHandleSize(b.edges) / kRecordBytes) : 0;
        rs.join_beyond = join;
        for (auto& by_side : rs.beyond)
            for (beyond_edge& j : by_side) j = beyond_edge{};
        if (stroke) {
            stroke_render_edges(node);
        } else {
            build_fill_edges(node, cull);
        }
        if (!rs.edge_count) return;
        // Without every edge, the crossings need not pair up: built as they come.
        if (join && rs.resize_failed) continue;
        first_row = scan_edges(target, even_odd, first_row, join);
        if (first_row < 0) return;
    }
}
