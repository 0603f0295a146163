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
    uint32_t link;   // next edge (low 24 bits), bit 31 set for an edge that runs upward
    int32_t y_end;   // 16.16 sub-scanlines
    int64_t x;       // 16.16 sub-columns at the current sub-scanline
    int64_t dx;      // per sub-scanline
};
static_assert(sizeof(raster_edge) == 24);

struct render_state {
    int64_t origin_x = 0, origin_y = 0;  // 16.16 picture point of the top-left pixel
    int reduction = 1;
    int H = 0, W = 0;
    uint32_t* buckets = nullptr;
    raster_edge* edges = nullptr;
    uint32_t edge_count = 0, edge_room = 0;
    bool resize_failed = false;
};
render_state rs;

struct mapped_point {
    int64_t x, y;
};

mapped_point map_point(FixedPoint p) {
    int64_t x = int64_t(p.x) - rs.origin_x, y = int64_t(p.y) - rs.origin_y;
    if (rs.reduction != 1) {
        x /= rs.reduction;
        y /= rs.reduction;
    }
    // Half a sub-pixel back: each sample is taken at the centre of its sub-pixel, so that
    // edges are not biased toward the top left.
    return mapped_point{x * 4 - 32768, y * 4 - 32768};
}

inline int64_t ceil_fixed(int64_t v) { return (v + 0xFFFF) >> 16; }

bool grow_edge_table() {
    Handle h = shape_buffers().edges;
    const Size bytes = Size(rs.edge_room + kGrowRecords) * Size(sizeof(raster_edge));
    if (!h) {
        h = NewHandle(bytes);
        shape_buffers().edges = h;
    } else {
        make_memory_available(kGrowRecords * Size(sizeof(raster_edge)));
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
    if (rs.edge_count >= rs.edge_room && !grow_edge_table()) return;
    raster_edge& e = rs.edges[rs.edge_count];
    e.dx = ((b.x - t.x) * 65536) / (b.y - t.y);
    e.x = t.x + ((e.dx * ((s << 16) - t.y)) >> 16);
    e.y_end = int32_t(std::min<int64_t>(b.y, int64_t(rs.H + 1) << 16));
    e.link = rs.buckets[s] | (upward ? kUpward : 0);
    rs.buckets[s] = rs.edge_count++;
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
        flatten_bezier({c.x, c.y}, {c.c1x, c.c1y}, {c.c2x, c.c2y}, {next.x, next.y}, flatten_tolerance_scan);
        const FixedPoint* f = flatten_output();
        mapped_point prev = map_point(f[0]);
        for (int k = 1; k < flatten_count(); ++k) {
            mapped_point q = map_point(f[k]);
            add_mapped_edge(prev, q);
            prev = q;
        }
        end_flatten_segment();
    }
    if (!closed && n > 1) add_mapped_edge(map_point({pts[n - 1].x, pts[n - 1].y}), map_point({pts[0].x, pts[0].y}));
    unlock_shape(node, locked);
    list_node* head = &node->node.children;
    if (head->next)
        for (list_node* l = head->next; l != head; l = l->next) build_fill_edges(shape_of_link(l), rect);
}

struct crossing {
    int32_t x;
    int32_t winding;
};

// The columns the row being built touched: [touched_lo, touched_hi).
int touched_lo = 0, touched_hi = 0;

void add_span(uint16_t* used, int x0, int x1) {
    if (x0 < 0) x0 = 0;
    if (x1 > rs.W) x1 = rs.W;
    if (x1 <= x0) return;
    const int c0 = x0 >> 2, c1 = (x1 - 1) >> 2;
    if (c0 < touched_lo) touched_lo = c0;
    if (c1 >= touched_hi) touched_hi = c1 + 1;
    if (c0 == c1) {
        used[c0] = uint16_t(used[c0] + (x1 - x0));
        return;
    }
    used[c0] = uint16_t(used[c0] + 4 - (x0 & 3));
    for (int c = c0 + 1; c < c1; ++c) used[c] = uint16_t(used[c] + 4);
    used[c1] = uint16_t(used[c1] + ((x1 - 1) & 3) + 1);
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

void emit_row(const row_target& t, const uint16_t* used, int lo, int hi, int r) {
    const int y = t.dest.top + r;
    if (r >= t.dest.bottom - t.dest.top || y < 0 || y >= t.buffer_rows) return;
    uint32_t* row = t.pixels + size_t(y) * size_t(t.stride) + t.dest.left;
    if (t.direct) {
        // Uncovered pixels keep what they hold.
        const uint32_t colour = t.colour;
        for (int i = lo; i < hi; ++i) {
            const uint32_t c = used[i];
            const uint32_t v = colour | inverse_coverage(c) << 24;
            row[i] = c ? v : row[i];
        }
        return;
    }
    int x = lo;
    while (x < hi) {
        if (!used[x]) {
            ++x;
            continue;
        }
        const int start = x;
        while (x < hi && used[x]) ++x;
        for (int i = start; i < x; ++i) t.scratch[i - start] = t.colour | inverse_coverage(used[i]) << 24;
        t.kernel(row + start, t.scratch, int16_t(x - start));
    }
}

}  // namespace

void add_scan_edge(FixedPoint p, FixedPoint q) { add_mapped_edge(map_point(p), map_point(q)); }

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
    for (int i = 0; i < rs.H; ++i) rs.buckets[i] = kNone;
    rs.edge_count = 0;
    rs.resize_failed = false;
    rs.edges = b.edges ? reinterpret_cast<raster_edge*>(*b.edges) : nullptr;
    rs.edge_room = b.edges ? uint32_t(GetHandleSize(b.edges) / Size(sizeof(raster_edge))) : 0;

    // Rows of picture space this render covers, for culling.
    const int span = rs.reduction;
    const Rect cull{image_rect.top, image_rect.left, int16_t(std::min(32767, image_rect.top + rows * span)),
                    int16_t(std::min(32767, image_rect.left + cols * span))};
    if (stroke) {
        stroke_render_edges(node);
    } else {
        build_fill_edges(node, cull);
    }
    if (!rs.edge_count) return;

    uint16_t* used = reinterpret_cast<uint16_t*>(b.raster_b);
    std::memset(used, 0, size_t(cols) * 2);
    touched_lo = cols;
    touched_hi = 0;
    raster_edge* edges = rs.edges;
    uint32_t active = kNone;
    crossing xs[kMaxCrossings];
    for (int y = 0; y < rs.H; ++y) {
        // Bring in the edges that start here.
        for (uint32_t e = rs.buckets[y]; e != kNone;) {
            const uint32_t next = edges[e].link & kNone;
            edges[e].link = (edges[e].link & kUpward) | active;
            active = e;
            e = next;
        }
        const int32_t yf = y << 16;
        int count = 0;
        uint32_t* link = &active;
        for (;;) {
            const uint32_t index = *link & kNone;
            if (index == kNone) break;
            raster_edge& e = edges[index];
            if (e.y_end <= yf) {
                *link = (*link & kUpward) | (e.link & kNone);
                continue;
            }
            if (count < kMaxCrossings) {
                int64_t x = ceil_fixed(e.x);
                if (x < -1) x = -1;
                if (x > rs.W + 1) x = rs.W + 1;
                xs[count++] = crossing{int32_t(x), (e.link & kUpward) ? -1 : 1};
            }
            link = &e.link;
        }
        if (count & 1) --count;
        for (int i = 1; i < count; ++i) {
            crossing c = xs[i];
            int j = i - 1;
            while (j >= 0 && xs[j].x > c.x) {
                xs[j + 1] = xs[j];
                --j;
            }
            xs[j + 1] = c;
        }
        if (even_odd) {
            for (int i = 0; i + 1 < count; i += 2) add_span(used, xs[i].x, xs[i + 1].x);
        } else {
            int i = 0;
            while (i < count) {
                int winding = xs[i].winding;
                int j = i + 1;
                while (j < count && winding != 0) winding += xs[j++].winding;
                if (winding == 0) add_span(used, xs[i].x, xs[j - 1].x);
                i = j;
            }
        }
        if ((y & 3) == 3 && touched_hi > touched_lo) {
            emit_row(target, used, touched_lo, touched_hi, y >> 2);
            std::memset(used + touched_lo, 0, size_t(touched_hi - touched_lo) * 2);
            touched_lo = cols;
            touched_hi = 0;
        }
        for (uint32_t e = active; e != kNone; e = edges[e].link & kNone) edges[e].x += edges[e].dx;
    }
}
