#include "selection/mask_tracer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <unordered_map>
#include <vector>

#include "floater/floater_commands.h"
#include "floater/layer_walks.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/text/strings.h"
#include "selection/frisket.h"
#include "selection/frisket_services.h"
#include "selection/selection_state.h"
#include "shell/services/alerts.h"
#include "shell/services/geometry.h"
#include "shell/windows/current_document.h"

namespace {

constexpr uint16_t traced_group_flags = frisket_traced | frisket_selected;  // 0x1002
constexpr uint16_t traced_outline_flags = frisket_in_mask | frisket_traced;  // 0x3000
constexpr int16_t group_name_string = 302;
constexpr int16_t out_of_memory_message = 296;
constexpr Fixed one = 0x10000;

int32_t running_number = 0;

bool same(const FixedPoint& a, const FixedPoint& b) { return a.x == b.x && a.y == b.y; }

using chain = std::deque<FixedPoint>;

uint64_t key_of(const FixedPoint& p) { return (uint64_t(uint32_t(p.x)) << 32) | uint32_t(p.y); }

struct tracer {
    using chain_at = std::list<chain>::iterator;
    frisket* group = nullptr;
    std::list<chain> open;
    // The open chains by their end points, so that a join costs the same however many chains
    // are open; where more than one chain could take a segment the list order decides.
    std::unordered_multimap<uint64_t, chain_at> ends;
    bool out_of_memory = false;

    void index(chain_at c, const FixedPoint& p) { ends.emplace(key_of(p), c); }
    void unindex(chain_at c, const FixedPoint& p) {
        auto range = ends.equal_range(key_of(p));
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == c) {
                ends.erase(it);
                return;
            }
    }
    void push_front(chain_at c, const FixedPoint& p) {
        unindex(c, c->front());
        c->push_front(p);
        index(c, p);
    }
    void push_back(chain_at c, const FixedPoint& p) {
        unindex(c, c->back());
        c->push_back(p);
        index(c, p);
    }
    // The chain taken off the open list and out of the index.
    chain take_out(chain_at c) {
        unindex(c, c->front());
        unindex(c, c->back());
        chain out = std::move(*c);
        open.erase(c);
        return out;
    }
    // The one chain other than `skip` with an end at any of the points; end() when none, and
    // `several` when more than one.
    chain_at sole_candidate(std::initializer_list<FixedPoint> pts, chain_at skip, bool* several) {
        chain_at found = open.end();
        *several = false;
        for (const FixedPoint& p : pts) {
            auto range = ends.equal_range(key_of(p));
            for (auto it = range.first; it != range.second; ++it) {
                if (it->second == skip) continue;
                if (found == open.end()) found = it->second;
                else if (found != it->second) *several = true;
            }
        }
        return found;
    }

    void finish(chain& c);
    void add_segment(FixedPoint p, FixedPoint q);
    void cell(Fixed x0, Fixed y0, int tl, int tr, int bl, int br);
};

// The straightness of the points strictly between a and b: none more than half a pixel off
// the line from a to b.
bool straight(const chain& c, size_t a, size_t b) {
    const FixedPoint& pa = c[a];
    const FixedPoint& pb = c[b];
    const Fixed dx = std::abs(pb.x - pa.x), dy = std::abs(pb.y - pa.y);
    // Ends that coincide (a closed stretch) are never straight.
    if (dx == 0 && dy == 0) return false;
    for (size_t i = a + 1; i < b; ++i) {
        const FixedPoint& p = c[i];
        if (dy >= dx) {
            const Fract t = FracDiv(p.y - pa.y, pb.y - pa.y);
            const Fixed x = pa.x + FracMul(pb.x - pa.x, t);
            if (std::abs(int64_t(p.x) - x) > 32768) return false;
        } else {
            const Fract t = FracDiv(p.x - pa.x, pb.x - pa.x);
            const Fixed y = pa.y + FracMul(pb.y - pa.y, t);
            if (std::abs(int64_t(p.y) - y) > 32768) return false;
        }
    }
    return true;
}

// Marks the points strictly between straight stretches for removal.
void straighten_stretch(const chain& c, std::vector<bool>& drop, size_t a, size_t k) {
    while (k >= 3) {
        // Index of the point k steps after a, skipping dropped points.
        auto step = [&](size_t from, size_t n) {
            size_t i = from;
            while (n && i + 1 < c.size()) {
                ++i;
                if (!drop[i]) --n;
            }
            return i;
        };
        const size_t b = step(a, k);
        std::vector<size_t> kept;
        for (size_t i = a; i <= b; ++i)
            if (!drop[i]) kept.push_back(i);
        chain stretch;
        for (size_t i : kept) stretch.push_back(c[i]);
        if (straight(stretch, 0, stretch.size() - 1)) {
            for (size_t j = 1; j + 1 < kept.size(); ++j) drop[kept[j]] = true;
            return;
        }
        const size_t h = k / 2;
        const size_t m = step(a, h);
        straighten_stretch(c, drop, a, h);
        k -= h;
        a = m;
    }
}

void straighten(chain& c) {
    for (int pass = 0; pass < 9; ++pass) {
        std::vector<bool> drop(c.size(), false);
        size_t a = 0;
        while (a + 1 < c.size()) {
            size_t b = a, k = 0;
            while (k < 10 && b + 1 < c.size()) {
                ++b;
                ++k;
            }
            straighten_stretch(c, drop, a, k);
            a = b;
        }
        chain kept;
        for (size_t i = 0; i < c.size(); ++i)
            if (!drop[i]) kept.push_back(c[i]);
        c.swap(kept);
    }
}

void tracer::finish(chain& c) {
    straighten(c);
    std::vector<FixedPoint> pts;
    for (const FixedPoint& p : c) {
        if (!pts.empty() && std::abs(p.x - pts.back().x) < 4096 && std::abs(p.y - pts.back().y) < 4096) continue;
        pts.push_back(p);
        const size_t n = pts.size();
        if (n >= 3) {
            const FixedPoint &p0 = pts[n - 3], &p1 = pts[n - 2], &p2 = pts[n - 1];
            if (FixMul(p1.x - p0.x, p2.y - p1.y) == FixMul(p2.x - p1.x, p1.y - p0.y)) {
                pts[n - 2] = p2;
                pts.pop_back();
            }
        }
    }
    if (pts.size() < 2) return;
    // A tiny outline (both sides under 2 pixels, twice its area below one pixel) is dropped.
    Fixed minx = pts[0].x, maxx = pts[0].x, miny = pts[0].y, maxy = pts[0].y;
    double area = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const FixedPoint& a = pts[i];
        const FixedPoint& b = pts[(i + 1) % pts.size()];
        minx = std::min(minx, a.x);
        maxx = std::max(maxx, a.x);
        miny = std::min(miny, a.y);
        maxy = std::max(maxy, a.y);
        area += (double(a.x) * b.y - double(b.x) * a.y) / (65536.0 * 65536.0);
    }
    if (maxx - minx < 2 * one && maxy - miny < 2 * one && std::abs(area) < 1.0) return;
    frisket* f = new_frisket();
    if (!f) {
        out_of_memory = true;
        return;
    }
    f->points = NewHandle(Size(pts.size()) * Size(sizeof(FixedPoint)));
    if (!f->points) {
        out_of_memory = true;
        dispose_frisket(f);
        return;
    }
    std::memcpy(*f->points, pts.data(), pts.size() * sizeof(FixedPoint));
    f->point_count = int16_t(pts.size() - 1);
    f->flags = traced_outline_flags;
    list_insert(group->children.prev, &f->links);
    compute_frisket_bounds(f);
}

void tracer::add_segment(FixedPoint p, FixedPoint q) {
    chain_at grown = open.end();
    bool at_front = false;
    FixedPoint added{};
    auto take = [&](chain_at it) {
        if (same(it->front(), p)) {
            push_front(it, q);
            at_front = true;
            added = q;
        } else if (same(it->front(), q)) {
            push_front(it, p);
            at_front = true;
            added = p;
        } else if (same(it->back(), p)) {
            push_back(it, q);
            added = q;
        } else if (same(it->back(), q)) {
            push_back(it, p);
            added = p;
        } else {
            return false;
        }
        grown = it;
        return true;
    };
    bool several = false;
    chain_at candidate = sole_candidate({p, q}, open.end(), &several);
    if (several) {
        for (auto it = open.begin(); it != open.end(); ++it)
            if (take(it)) break;
    } else if (candidate != open.end()) {
        take(candidate);
    }
    if (grown == open.end()) {
        chain c{p, q};
        chain_at at = open.empty() ? open.insert(open.begin(), std::move(c))
                                   : open.insert(std::next(open.begin()), std::move(c));
        index(at, at->front());
        index(at, at->back());
        return;
    }
    if (same(grown->front(), grown->back())) {
        chain c = take_out(grown);
        finish(c);
        return;
    }
    chain_at other = sole_candidate({added}, grown, &several);
    if (several) {
        other = open.end();
        for (auto it = open.begin(); it != open.end(); ++it)
            if (it != grown && (same(it->front(), added) || same(it->back(), added))) {
                other = it;
                break;
            }
    }
    if (other == open.end()) return;
    const bool by_first = same(other->front(), added);
    chain moved = take_out(other);
    // The joining point itself is shared: it is not repeated.
    if (by_first) moved.pop_front();
    else moved.pop_back();
    while (!moved.empty()) {
        FixedPoint v = by_first ? moved.front() : moved.back();
        if (by_first) moved.pop_front();
        else moved.pop_back();
        if (at_front) push_front(grown, v);
        else push_back(grown, v);
    }
    if (same(grown->front(), grown->back())) {
        chain c = take_out(grown);
        finish(c);
    }
}

void tracer::cell(Fixed x0, Fixed y0, int tl, int tr, int bl, int br) {
    const int k = (tl < 128 ? 8 : 0) | (tr < 128 ? 4 : 0) | (bl < 128 ? 2 : 0) | (br < 128 ? 1 : 0);
    if (k == 0 || k == 15) return;
    auto top = [&] { return FixedPoint{Fixed(x0 + (128 - tl) * 65536 / (tr - tl)), y0}; };
    auto left = [&] { return FixedPoint{x0, Fixed(y0 + (128 - tl) * 65536 / (bl - tl))}; };
    auto right = [&] { return FixedPoint{x0 + one, Fixed(y0 + (128 - tr) * 65536 / (br - tr))}; };
    auto bottom = [&] { return FixedPoint{Fixed(x0 + (128 - bl) * 65536 / (br - bl)), y0 + one}; };
    switch (k) {
    case 1: add_segment(right(), bottom()); break;
    case 2: add_segment(left(), bottom()); break;
    case 3: case 12: {
        FixedPoint r = right(), l = left();
        if (r.y <= l.y) add_segment(r, l);
        else add_segment(l, r);
        break;
    }
    case 4: add_segment(top(), right()); break;
    case 5: add_segment(top(), bottom()); break;
    case 6:
        if (std::abs(tl - br) < std::abs(tr - bl)) {
            add_segment(top(), right());
            add_segment(left(), bottom());
        } else {
            add_segment(top(), left());
            add_segment(right(), bottom());
        }
        break;
    case 7: case 8: add_segment(top(), left()); break;
    case 9:
        if (std::abs(tl - br) > std::abs(tr - bl)) {
            add_segment(top(), left());
            add_segment(right(), bottom());
        } else {
            add_segment(top(), right());
            add_segment(left(), bottom());
        }
        break;
    case 10: add_segment(top(), bottom()); break;
    case 11: add_segment(top(), right()); break;
    case 13: add_segment(left(), bottom()); break;
    case 14: add_segment(right(), bottom()); break;
    default: break;
    }
}

bool remove_traced(list_node* list, bool top_level) {
    if (!list->next) return false;
    for (list_node* n = list->next; n != list;) {
        list_node* next = n->next;
        frisket* f = as_frisket(n);
        if (f->flags & frisket_traced) {
            list_remove(n);
            dispose_frisket(f);
        } else if (f->is_group) {
            remove_traced(&f->children, false);
            if (top_level && list_is_empty(&f->children)) {
                list_remove(n);
                dispose_frisket(f);
            }
        }
        n = next;
    }
    return true;
}

}  // namespace

void remove_traced_outlines(picture* p) {
    if (p) remove_traced(&p->frisket_list, true);
}

bool trace_mask_outline(picture* p, const Rect& rect) {
    if (!p) return false;
    remove_traced_outlines(p);
    Rect r{std::max<int16_t>(rect.top, 0), std::max<int16_t>(rect.left, 0), std::min(rect.bottom, p->height),
           std::min(rect.right, p->width)};
    const int16_t w = std::max<int16_t>(int16_t(r.right - r.left), 0);
    std::vector<uint32_t> above(size_t(w) + 1, 0xFFFFFFFFu), below(size_t(w) + 1, 0xFFFFFFFFu);
    frisket* g = new_frisket();
    if (!g) return false;
    g->is_group = 1;
    g->flags = traced_group_flags;
    Str255 format;
    GetIndString(format, 1, group_name_string);
    char pattern[256], name[300];
    std::memcpy(pattern, format + 1, format[0]);
    pattern[format[0]] = 0;
    if (!format[0]) std::strcpy(pattern, "Mask outline %d");
    std::snprintf(name, sizeof name, pattern, int(running_number++));
    g->name[0] = uint8_t(std::min<size_t>(std::strlen(name), 63));
    std::memcpy(g->name + 1, name, g->name[0]);
    list_insert(p->frisket_list.prev, &g->links);
    tracer t;
    t.group = g;
    auto value = [&](const std::vector<uint32_t>& row, int32_t x) -> int {
        if (x < r.left || x >= r.right) return 255;
        return int(row[size_t(x - r.left)] >> 24);
    };
    const uint8_t no_cancel = cancel_disabled();
    set_cancel_disabled(1);
    if (w > 0 && r.bottom > r.top) {
        read_tile_row(&p->canvas, r.top, r.left, w, above.data());
        for (int32_t x = r.left; x <= r.right; ++x)
            t.cell(Fixed(x * 65536 - 32768), Fixed(r.top * 65536 - 32768), 255, 255, value(above, x - 1),
                   value(above, x));
        for (int32_t y = r.top + 1; y < r.bottom; ++y) {
            read_tile_row(&p->canvas, int16_t(y), r.left, w, below.data());
            for (int32_t x = r.left; x <= r.right; ++x)
                t.cell(Fixed(x * 65536 - 32768), Fixed(y * 65536 - 32768), value(above, x - 1), value(above, x),
                       value(below, x - 1), value(below, x));
            above.swap(below);
        }
        for (int32_t x = r.left; x <= r.right; ++x)
            t.cell(Fixed(x * 65536 - 32768), Fixed(r.bottom * 65536 - 32768), value(above, x - 1), value(above, x),
                   255, 255);
    }
    set_cancel_disabled(no_cancel);
    compute_frisket_bounds(g);
    if (list_is_empty(&g->children)) {
        list_remove(&g->links);
        dispose_frisket(g);
    }
    if (t.out_of_memory) message_alert(out_of_memory_message);
    p->mask_traced = 1;
    p->mask_bounds = Rect{0, 0, p->height, p->width};
    return true;
}

void retrace_mask_outline(picture* p, const Rect& rect) {
    if (!p) return;
    const bool current_floater = current_picture && current_picture->current_cruiser == &p->node;
    if (p->mask_changed) {
        UnionRect(&p->mask_bounds, &rect, &p->mask_bounds);
    } else {
        if (current_floater) {
            invalidate_floater_area(current_picture, &p->node);
            p->mask_bounds = Rect{0, 0, p->height, p->width};
        }
        p->mask_changed = 1;
        if (picture_has_frisket_selection(p)) {
            clear_frisket_marks(p);
            UnionRect(&p->mask_bounds, &rect, &p->mask_bounds);
        } else {
            p->mask_bounds = rect;
        }
    }
    p->mask_traced = 0;
    Rect whole{0, 0, p->height, p->width};
    SectRect(&p->mask_bounds, &whole, &p->mask_bounds);
    if (current_floater ? floater_commands().show_selection_marquee != 0 : p->frisket_display_mode == 2)
        trace_mask_outline(p, p->mask_bounds);
}
