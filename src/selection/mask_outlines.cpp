/*
 * Turns the selected pixels of a rectangle into polygon friskets that run exactly along pixel
 * edges. The pixels are read into a byte map, the map becomes directed edges stored at grid
 * vertices, and trace_mask_contours walks those edges into closed corner lists.
 * make_friskets_from_mask then makes a frisket of each list that is large enough and gathers them
 * in one group, which joins the current picture's list only when it is complete. Selected pixels
 * lie on the right of every edge, and the signs, turns and hole tests all rest on that.
 */
#include "selection/mask_outlines.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "base/lists.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "selection/color_range.h"
#include "selection/frisket.h"
#include "selection/frisket_names.h"
#include "selection/frisket_commands.h"
#include "selection/frisket_palette.h"
#include "selection/frisket_services.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t outline_names_list = 290;
constexpr int16_t group_names_list = 390;
constexpr int64_t least_area2 = 8;  // 4.0 square pixels, doubled
constexpr int16_t no_memory_message = 11;

// Numbered clockwise as seen on screen, so d + 1 is a right turn and d + 3 a left turn, both
// modulo 4.
enum : uint8_t { go_right = 0, go_down = 1, go_left = 2, go_up = 3 };
constexpr int dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};

// The selected pixels of the rectangle, one byte each, with a border of unselected ones.
struct selected_map {
    int32_t w = 0, h = 0;
    std::vector<uint8_t> bits;
    bool at(int32_t x, int32_t y) const {
        // Anything outside the map reads as unselected, which closes contours along the
        // rectangle's edge.
        return x >= 0 && y >= 0 && x < w && y < h && bits[size_t(y) * size_t(w) + size_t(x)];
    }
};

selected_map read_selection(picture* p, const Rect& r) {
    selected_map m;
    m.w = std::max(0, r.right - r.left);
    m.h = std::max(0, r.bottom - r.top);
    m.bits.assign(size_t(m.w) * size_t(m.h), 0);
    std::vector<uint32_t> row(size_t(std::max(m.w, 1)));
    for (int32_t y = 0; y < m.h; ++y) {
        read_tile_row(&p->canvas, int16_t(r.top + y), r.left, int16_t(m.w), row.data());
        for (int32_t x = 0; x < m.w; ++x) m.bits[size_t(y) * size_t(m.w) + size_t(x)] = (row[size_t(x)] >> 24) == 0;
    }
    return m;
}

// Outgoing pixel edges of every grid vertex, four direction bits each.
std::vector<uint8_t> edge_bits(const selected_map& m) {
    // A row of w pixels has w + 1 vertices, and likewise for the rows, so the vertex grid is one
    // larger each way than the map.
    const int32_t gw = m.w + 1;
    std::vector<uint8_t> out(size_t(gw) * size_t(m.h + 1), 0);
    auto add = [&](int32_t x, int32_t y, uint8_t d) { out[size_t(y) * size_t(gw) + size_t(x)] |= uint8_t(1u << d); };
    for (int32_t y = 0; y <= m.h; ++y)
        for (int32_t x = 0; x < m.w; ++x) {
            const bool above = m.at(x, y - 1), below = m.at(x, y);
            // A selected pixel under an unselected one gives an edge to the right along its top. A
            // lone pixel at (0, 0) thus gives right from (0, 0), down from (1, 0), left from (1,
            // 1) and up from (0, 1).
            if (below && !above) add(x, y, go_right);
            if (above && !below) add(x + 1, y, go_left);
        }
    for (int32_t x = 0; x <= m.w; ++x)
        for (int32_t y = 0; y < m.h; ++y) {
            const bool left = m.at(x - 1, y), right = m.at(x, y);
            if (left && !right) add(x, y, go_down);
            if (right && !left) add(x, y + 1, go_up);
        }
    return out;
}

}  // namespace

// Shoelace sum over the closed polygon. With y downwards an outer contour comes out positive and a
// hole negative: the outline of one pixel gives 2. Callers interested in size alone must take the
// absolute value.
int64_t contour_area2(const pixel_contour& c) {
    int64_t sum = 0;
    for (size_t i = 0; i < c.size(); ++i) {
        const Point& a = c[i];
        const Point& b = c[(i + 1) % c.size()];
        sum += int64_t(a.h) * b.v - int64_t(b.h) * a.v;
    }
    return sum;
}

std::vector<pixel_contour> trace_mask_contours(picture* p, const Rect& rect) {
    std::vector<pixel_contour> contours;
    if (!p || rect.right <= rect.left || rect.bottom <= rect.top) return contours;
    const selected_map m = read_selection(p, rect);
    const std::vector<uint8_t> edges = edge_bits(m);
    // Two copies are needed: `unused` tells which contours still have to be started, while the
    // walk chooses its turns from the full `edges`.
    std::vector<uint8_t> unused = edges;
    const int32_t gw = m.w + 1;
    auto cell = [&](int32_t x, int32_t y) { return size_t(y) * size_t(gw) + size_t(x); };
    auto corner = [&](int32_t x, int32_t y) { return Point{int16_t(rect.top + y), int16_t(rect.left + x)}; };
    for (int32_t sy = 0; sy <= m.h; ++sy)
        for (int32_t sx = 0; sx <= m.w; ++sx) {
            // A closed contour must run to the right somewhere, so starting from unused
            // right-going edges alone finds each one, and clearing them as they are walked keeps
            // it from being traced twice.
            if (!(unused[cell(sx, sy)] & (1u << go_right))) continue;
            pixel_contour c;
            int32_t x = sx, y = sy;
            uint8_t d = go_right;
            for (;;) {
                unused[cell(x, y)] &= uint8_t(~(1u << d));
                x += dx[d];
                y += dy[d];
                // Every vertex has one way on but where two pixels touch only at a corner;
                // there a right turn keeps them apart.
                uint8_t next = d;
                // Right turn first, then straight on, then left. With pixels (0, 0) and (1, 1)
                // selected, the walk comes down to vertex (1, 1) and turns left on screen, staying
                // on the first pixel.
                for (uint8_t turn : {uint8_t((d + 1) & 3), d, uint8_t((d + 3) & 3)})
                    if (edges[cell(x, y)] & (1u << turn)) {
                        next = turn;
                        break;
                    }
                // Being back at the start is not enough, since a contour may pass a touching
                // corner twice; the walk ends only when it would leave by its first edge again.
                if (x == sx && y == sy && next == go_right) {
                    // The start is recorded only here, because whether it is a corner depends on
                    // the direction of arrival.
                    if (d != go_right) c.insert(c.begin(), corner(x, y));
                    break;
                }
                if (next != d) c.push_back(corner(x, y));
                d = next;
            }
            contours.push_back(std::move(c));
        }
    // Outer contours before the holes they hold: a hole's top row lies below its owner's.
    auto top_left = [](const pixel_contour& c) {
        Point best = c.front();
        for (const Point& q : c)
            if (q.v < best.v || (q.v == best.v && q.h < best.h)) best = q;
        return std::pair<int16_t, int16_t>(best.v, best.h);
    };
    // Tracing finds a hole by its lower side, where the edges run to the right, so the order of
    // discovery can't serve and the contours are sorted by their topmost, then leftmost, corner.
    std::stable_sort(contours.begin(), contours.end(),
                     [&](const pixel_contour& a, const pixel_contour& b) { return top_left(a) < top_left(b); });
    return contours;
}

namespace {

// Flag 0x0004 when the pixel on the right of the first edge is unselected or off the picture.
bool first_edge_has_unselected_right(picture* p, const FixedPoint* pts) {
    // Rounded to whole pixels. For an edge going right from (3, 5) the pixel on its right is (3,
    // 5); going left it is (2, 4), going down (2, 5) and going up (3, 4).
    const int32_t x0 = (pts[0].x + 32768) >> 16, y0 = (pts[0].y + 32768) >> 16;
    const int32_t x1 = (pts[1].x + 32768) >> 16, y1 = (pts[1].y + 32768) >> 16;
    int32_t px = x0, py = y0;
    if (x1 > x0) {
        px = x0, py = y0;
    } else if (x1 < x0) {
        px = x0 - 1, py = y0 - 1;
    } else if (y1 > y0) {
        px = x0 - 1, py = y0;
    } else {
        px = x0, py = y0 - 1;
    }
    if (px < 0 || py < 0 || px >= p->width || py >= p->height) return true;
    uint32_t v = 0;
    read_tile_row(&p->canvas, int16_t(py), int16_t(px), 1, &v);
    return (v >> 24) != 0;
}

frisket* outline_from_contour(picture* p, const pixel_contour& c) {
    std::vector<FixedPoint> pts(c.size());
    for (size_t i = 0; i < c.size(); ++i) pts[i] = FixedPoint{Fixed(int32_t(c[i].h) << 16), Fixed(int32_t(c[i].v) << 16)};
    frisket* f = new_polygon_frisket(pts.data(), int16_t(pts.size()), frisket_in_mask);
    if (!f) return nullptr;
    name_frisket_numbered(f, outline_names_list, color_range().outline_counter++);
    orient_frisket_tree(f, 0);
    // The test reads the points back from the frisket after the orienting, not from the contour,
    // so the flag suits the direction the outline has by then.
    if (first_edge_has_unselected_right(p, frisket_points(f))) f->flags |= frisket_inverted;
    return f;
}

}  // namespace

bool make_friskets_from_mask(const Rect& rect) {
    picture* p = current_picture;
    if (!p) return false;
    std::vector<pixel_contour> contours;
    try {
        // Running out of memory here returns before the group exists, so there is nothing to undo.
        contours = trace_mask_contours(p, rect);
    } catch (const std::bad_alloc&) {
        return false;
    }
    frisket* group = new_frisket();
    if (!group) return false;
    group->is_group = 1;
    group->flags = frisket_selected;
    name_frisket_numbered(group, group_names_list, color_range().group_counter++);
    bool dropped = false;
    for (const pixel_contour& c : contours) {
        // A contour of under 4 square pixels is dropped.
        if (c.size() < 3 || std::abs(contour_area2(c)) < least_area2) continue;
        // The point count is handed on as an int16_t, so a longer contour is counted as one that
        // could not be made.
        frisket* f = c.size() <= 32000 ? outline_from_contour(p, c) : nullptr;
        if (!f) {
            dropped = true;
            continue;
        }
        list_insert(group->children.prev, &f->links);
        compute_frisket_bounds(f);
    }
    // The selection is not passed off as whole when part of it could not be made.
    if (dropped) message_alert(no_memory_message);
    // The group's bounds are computed after its children are in place and have theirs.
    compute_frisket_bounds(group);
    list_insert(p->frisket_list.prev, &group->links);
    rerender_frisket_mask();
    record_current_frisket_selection(1);
    show_frisket_paths();
    adjust_menus();
    return true;
}
