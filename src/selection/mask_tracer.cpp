/*
 * Traces the border of the mask, taken at the level 128, into smooth frisket outlines.
 * trace_mask_outline passes a window of two by two pixel centres over the rectangle; cell turns
 * each window into segments, add_segment links them into open chains, and a chain whose ends meet
 * goes through finish to add_outline, which thins it and adds a frisket to the trace's group.
 * retrace_mask_outline gathers changed areas in the picture and traces only while the outline is
 * on display. A running number for names and the limits outlast a single trace.
 */
#include "selection/mask_tracer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "floater/floater_commands.h"
#include "floater/layer_walks.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/text/strings.h"
#include "selection/frisket.h"
#include "selection/frisket_services.h"
#include "selection/selection_state.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

mask_tracer_limits limits;

}  // namespace

mask_tracer_limits& tracer_limits() { return limits; }

namespace {

// Both sets carry frisket_traced, which is what remove_traced goes by to find the results of an
// earlier trace; a frisket made here without it would pile up with each retrace.
constexpr uint16_t traced_group_flags = frisket_traced | frisket_selected;  // 0x1002
constexpr uint16_t traced_outline_flags = frisket_in_mask | frisket_traced;  // 0x3000
constexpr int16_t group_name_string = 302;
constexpr int16_t out_of_memory_message = 296;
constexpr Fixed one = 0x10000;

constexpr int16_t outline_name_string = 297;
constexpr int16_t progress_string = 295;

// Shared by groups and outlines and not restarted between traces. With the fallback formats the
// first trace names its group "Mask outline 0" and its outlines "Outline 1", "Outline 2" and so
// on.
int32_t running_number = 0;

// String n of message list 1 as the format of the running number, which then grows by one;
// `fallback` while the list holds nothing there.
void name_traced(frisket* f, int16_t n, const char* fallback) {
    Str255 format;
    GetIndString(format, 1, n);
    char pattern[256], name[300];
    // A Pascal string holds at most 255 bytes, so the text and its terminator just fit the 256.
    std::memcpy(pattern, format + 1, format[0]);
    pattern[format[0]] = 0;
    // Only a format with one integer is taken as one.
    const char* at = std::strchr(pattern, '%');
    // The text is used as a printf format with a single int argument, so the first percent sign
    // must start %d and no second one may follow; anything else gives way to the fallback.
    if (!format[0] || !at || at[1] != 'd' || std::strchr(at + 1, '%')) std::snprintf(pattern, sizeof pattern, "%s", fallback);
    std::snprintf(name, sizeof name, pattern, int(running_number++));
    // The length byte is capped at 63, and a longer name is cut there.
    f->name[0] = uint8_t(std::min<size_t>(std::strlen(name), 63));
    std::memcpy(f->name + 1, name, f->name[0]);
}

// Exact comparison is enough: neighbouring cells work out a crossing on their common side from the
// same two pixel values by the same formula, so they get identical coordinates.
bool same(const FixedPoint& a, const FixedPoint& b) { return a.x == b.x && a.y == b.y; }

using chain = std::vector<FixedPoint>;

// x goes in the upper half and y in the lower. The cast to uint32_t keeps a negative y, as on the
// row half a pixel above the picture, from spreading its sign over x.
uint64_t key_of(const FixedPoint& p) { return (uint64_t(uint32_t(p.x)) << 32) | uint32_t(p.y); }

// A point of an open chain, and the chain: both come from pools of blocks, so that a large
// mask makes few allocations; freed records go back on their pool's free list and the blocks
// are released when the trace ends.
struct point_node {
    point_node* prev;
    point_node* next;
    FixedPoint at;
};
struct chain_record {
    chain_record* prev;
    chain_record* next;
    point_node* first;
    point_node* last;
};

// Hands out records of type T from blocks of N. T needs a `next` member, which doubles as the free
// list link, so a record's links are lost once it is given back.
template <typename T, int N>
class record_pool {
public:
    // The block limit is copied when the pool is built; changing it later affects only the next
    // trace.
    explicit record_pool(const char* failure) : failure_(failure), limit_(tracer_limits().pool_blocks) {}
    ~record_pool() { release(); }
    record_pool(const record_pool&) = delete;
    record_pool& operator=(const record_pool&) = delete;

    // A cleared record, or null when no block can be had even after asking for room once
    // (the failure's text shown the first time in a trace).
    T* take() {
        // The steps run in order until one works: a free record, a new block, then a request for
        // room and one more try. A pool at its block limit goes through the request too, but still
        // fails.
        if (!free_ && !grow() && !(make_memory_available(int32_t(sizeof(block))) && grow())) {
            if (!told_) text_alert(failure_);
            told_ = true;
            return nullptr;
        }
        T* t = free_;
        free_ = t->next;
        *t = T{};
        return t;
    }
    void give(T* t) {
        t->next = free_;
        free_ = t;
    }
    // Disposes whole blocks, so every record handed out becomes invalid, whether it was given back
    // or not.
    void release() {
        count_ = 0;
        while (blocks_) {
            block* b = blocks_;
            blocks_ = b->link;
            DisposePtr(reinterpret_cast<Ptr>(b));
        }
        free_ = nullptr;
    }

private:
    struct block {
        block* link;
        T items[N];
    };
    bool grow() {
        // A limit of zero or less means no limit.
        if (limit_ > 0 && count_ >= limit_) return false;
        auto* b = reinterpret_cast<block*>(NewPtr(Size(sizeof(block))));
        if (!b) return false;
        ++count_;
        b->link = blocks_;
        blocks_ = b;
        // Given back from last to first, so that take hands them out in rising address order.
        for (int i = N - 1; i >= 0; --i) give(&b->items[i]);
        return true;
    }
    const char* failure_;
    int32_t limit_;
    int32_t count_ = 0;
    block* blocks_ = nullptr;
    T* free_ = nullptr;
    bool told_ = false;
};

// The state of one trace. Each open chain is in the `open` list and has exactly two entries in
// `ends`, one for each end point; the push, unlink and index methods keep the two in step, so the
// ends should be changed only through them.
struct tracer {
    // Not owned: the caller puts it in the picture's list and removes it if it stays empty.
    frisket* group = nullptr;
    record_pool<point_node, 1000> points{"Out of memory in alloc_edge"};
    record_pool<chain_record, 100> chains{"Out of memory in alloc_edgelist"};
    // The list is circular and this head points to itself when empty, which is one reason a tracer
    // can't be copied.
    chain_record open{};  // the head of the open chains, in list order
    // The open chains by their end points, so that a join costs the same however many chains
    // are open; where more than one chain could take a segment the list order decides.
    std::unordered_multimap<uint64_t, chain_record*> ends;
    // Set on a failure and read after the trace, which goes on with what it has.
    bool out_of_memory = false;

    tracer() { open.prev = open.next = &open; }
    // Runs before the members are destroyed, so the pools are still there to take the records
    // back.
    ~tracer() {
        // Chains still open are discarded with their points.
        while (open.next != &open) discard(open.next);
    }
    tracer(const tracer&) = delete;
    tracer& operator=(const tracer&) = delete;

    void index(chain_record* c, const FixedPoint& p) { ends.emplace(key_of(p), c); }
    // Erases a single entry. A chain that has just closed has two under the same key, and the
    // second must stay for the other end's call.
    void unindex(chain_record* c, const FixedPoint& p) {
        auto range = ends.equal_range(key_of(p));
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == c) {
                ends.erase(it);
                return;
            }
    }
    static const FixedPoint& front(const chain_record* c) { return c->first->at; }
    static const FixedPoint& back(const chain_record* c) { return c->last->at; }
    void link_front(chain_record* c, point_node* n) {
        n->prev = nullptr;
        n->next = c->first;
        if (c->first) c->first->prev = n;
        else c->last = n;
        c->first = n;
    }
    void link_back(chain_record* c, point_node* n) {
        n->next = nullptr;
        n->prev = c->last;
        if (c->last) c->last->next = n;
        else c->first = n;
        c->last = n;
    }
    void push_front(chain_record* c, point_node* n) {
        // The old end leaves the index before the new point is linked, because the entry is found
        // by the coordinates of the present end.
        unindex(c, front(c));
        link_front(c, n);
        index(c, front(c));
    }
    void push_back(chain_record* c, point_node* n) {
        unindex(c, back(c));
        link_back(c, n);
        index(c, back(c));
    }
    // Off the open list and out of the index; its points stay with it.
    void unlink(chain_record* c) {
        // Has to run while both ends are still those that were indexed, so before any points are
        // moved or freed.
        unindex(c, front(c));
        unindex(c, back(c));
        c->prev->next = c->next;
        c->next->prev = c->prev;
    }
    void free_chain(chain_record* c) {
        for (point_node* n = c->first; n;) {
            point_node* next = n->next;
            points.give(n);
            n = next;
        }
        chains.give(c);
    }
    void discard(chain_record* c) {
        unlink(c);
        free_chain(c);
    }
    // The one chain other than `skip` with an end at any of the points; null when none, and
    // `several` when more than one.
    chain_record* sole_candidate(std::initializer_list<FixedPoint> pts, chain_record* skip, bool* several) {
        chain_record* found = nullptr;
        *several = false;
        // A chain met at two of its own ends counts once; `several` is set only for two different
        // chains.
        for (const FixedPoint& p : pts) {
            auto range = ends.equal_range(key_of(p));
            for (auto it = range.first; it != range.second; ++it) {
                if (it->second == skip) continue;
                if (!found) found = it->second;
                else if (found != it->second) *several = true;
            }
        }
        return found;
    }

    void finish(chain_record* c);
    void add_outline(chain& c);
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
        // The position along the line is taken on the longer axis, so the divisor can't be zero.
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
        // The middle is found before the recursion, which may drop points in the first half and so
        // throw off the count of steps from a.
        const size_t m = step(a, h);
        straighten_stretch(c, drop, a, h);
        k -= h;
        a = m;
    }
}

void straighten(chain& c) {
    // Points where stretches of ten steps meet are kept for that pass, so further passes are
    // needed to thin them. A straight run of 101 points is cut to 11 by the first pass and to its
    // 2 ends by the second. The first and last points always stay.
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

void tracer::finish(chain_record* c) {
    unlink(c);
    chain pts;
    for (const point_node* n = c->first; n; n = n->next) pts.push_back(n->at);
    // The points were copied above, so the records can go back to the pools before the outline is
    // made.
    free_chain(c);
    add_outline(pts);
}

void tracer::add_outline(chain& c) {
    straighten(c);
    std::vector<FixedPoint> pts;
    for (const FixedPoint& p : c) {
        // 4096 is a sixteenth of a pixel: a point that close to the last one kept, on both axes,
        // adds nothing.
        if (!pts.empty() && std::abs(p.x - pts.back().x) < 4096 && std::abs(p.y - pts.back().y) < 4096) continue;
        pts.push_back(p);
        const size_t n = pts.size();
        if (n >= 3) {
            const FixedPoint &p0 = pts[n - 3], &p1 = pts[n - 2], &p2 = pts[n - 1];
            // Equal cross products mean the last three points lie on one line, and the newest
            // takes the middle one's place. For (0, 0), (1, 1), (3, 3) both products are 2, so (1,
            // 1) goes.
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
        // Summed as double, since products of two 16.16 coordinates would not fit a Fixed; the
        // division brings the sum to square pixels.
        area += (double(a.x) * b.y - double(b.x) * a.y) / (65536.0 * 65536.0);
    }
    if (maxx - minx < 2 * one && maxy - miny < 2 * one && std::abs(area) < 1.0) return;
    frisket* f = new_frisket();
    // Only this outline is lost; the trace goes on and the caller reports the shortage once at the
    // end.
    if (!f) {
        out_of_memory = true;
        return;
    }
    f->points = NewHandle(Size(pts.size()) * Size(sizeof(FixedPoint)));
    if (!f->points) {
        out_of_memory = true;
        // The frisket is not in the group yet, so it has to be disposed here.
        dispose_frisket(f);
        return;
    }
    std::memcpy(*f->points, pts.data(), pts.size() * sizeof(FixedPoint));
    // A finished chain ends on the point it began with, so the repeated point is stored but not
    // counted.
    f->point_count = int16_t(pts.size() - 1);
    f->flags = traced_outline_flags;
    list_insert(group->children.prev, &f->links);
    compute_frisket_bounds(f);
    name_traced(f, outline_name_string, "Outline %d");
}

// Extends the chain that ends at p or q by the segment's other end. With no such chain it starts a
// new one; after an extension it checks whether the chain has closed, or whether its new end meets
// another chain to be joined.
void tracer::add_segment(FixedPoint p, FixedPoint q) {
    // The points this segment may need, taken first: without them it is dropped whole.
    point_node* a = points.take();
    point_node* b = a ? points.take() : nullptr;
    if (!b) {
        if (a) points.give(a);
        out_of_memory = true;
        return;
    }
    chain_record* grown = nullptr;
    bool at_front = false;
    FixedPoint added{};
    // Tries the front before the back, and p before q. For a chain whose back is p, q is appended
    // and becomes `added`, the point at which a second chain may then join.
    auto take = [&](chain_record* it) {
        if (same(front(it), p)) {
            added = q, at_front = true;
        } else if (same(front(it), q)) {
            added = p, at_front = true;
        } else if (same(back(it), p)) {
            added = q;
        } else if (same(back(it), q)) {
            added = p;
        } else {
            return false;
        }
        a->at = added;
        if (at_front) push_front(it, a);
        else push_back(it, a);
        // An extension needs only one new point, so the spare goes back.
        points.give(b);
        grown = it;
        return true;
    };
    bool several = false;
    chain_record* candidate = sole_candidate({p, q}, nullptr, &several);
    // Walking the list costs time for each open chain, so it is done only when the index alone
    // can't decide.
    if (several) {
        for (chain_record* it = open.next; it != &open; it = it->next)
            if (take(it)) break;
    } else if (candidate) {
        take(candidate);
    }
    if (!grown) {
        chain_record* c = chains.take();
        if (!c) {
            points.give(a);
            points.give(b);
            out_of_memory = true;
            return;
        }
        a->at = p;
        b->at = q;
        link_back(c, a);
        link_back(c, b);
        // At the front of an empty list, else right after its first chain.
        chain_record* after = open.next == &open ? &open : open.next;
        c->prev = after;
        c->next = after->next;
        after->next->prev = c;
        after->next = c;
        // Indexed only once both points are linked, since the keys are read from the chain's two
        // ends.
        index(c, front(c));
        index(c, back(c));
        return;
    }
    // Tested before looking for a second chain, because finish gives the record back and `grown`
    // must not be used after it.
    if (same(front(grown), back(grown))) {
        finish(grown);
        return;
    }
    chain_record* other = sole_candidate({added}, grown, &several);
    if (several) {
        other = nullptr;
        for (chain_record* it = open.next; it != &open; it = it->next)
            if (it != grown && (same(front(it), added) || same(back(it), added))) {
                other = it;
                break;
            }
    }
    if (!other) return;
    const bool by_first = same(front(other), added);
    // Taken out of the index while its end points are still its own; the points then move over to
    // the grown chain.
    unlink(other);
    // The joining point itself is shared: it is not repeated. The others move one by one from
    // the joining end to the grown end.
    point_node* shared = by_first ? other->first : other->last;
    // The neighbour is read before the shared point is given back, because giving overwrites its
    // next link.
    point_node* n = by_first ? shared->next : shared->prev;
    points.give(shared);
    while (n) {
        // Read first, as the push rewrites the node's links. When A-B-C joins E-D-C at C, D and
        // then E are moved, giving A-B-C-D-E.
        point_node* following = by_first ? n->next : n->prev;
        if (at_front) push_front(grown, n);
        else push_back(grown, n);
        n = following;
    }
    // Only the record is returned; its points now belong to `grown`.
    chains.give(other);
    // A join can also bring the far ends together, as when the last segment but one ring's worth
    // of points lay in two chains.
    if (same(front(grown), back(grown))) finish(grown);
}

// Takes the values of four neighbouring pixel centres, with (x0, y0) the centre of the top left
// one, and adds the border segments between them. Below 128 counts as selected, in bits 8, 4, 2
// and 1 for top left, top right, bottom left and bottom right; all or none selected means no
// border.
void tracer::cell(Fixed x0, Fixed y0, int tl, int tr, int bl, int br) {
    const int k = (tl < 128 ? 8 : 0) | (tr < 128 ? 4 : 0) | (bl < 128 ? 2 : 0) | (br < 128 ? 1 : 0);
    if (k == 0 || k == 15) return;
    // The crossing of level 128 by linear interpolation: from 0 to 255 it falls at 128 / 255,
    // about 0.502 of a pixel. These are lambdas so that only the sides a case needs are computed;
    // on such a side one value is below 128 and the other is not, so the divisor isn't zero.
    auto top = [&] { return FixedPoint{Fixed(x0 + (128 - tl) * 65536 / (tr - tl)), y0}; };
    auto left = [&] { return FixedPoint{x0, Fixed(y0 + (128 - tl) * 65536 / (bl - tl))}; };
    auto right = [&] { return FixedPoint{x0 + one, Fixed(y0 + (128 - tr) * 65536 / (br - tr))}; };
    auto bottom = [&] { return FixedPoint{Fixed(x0 + (128 - bl) * 65536 / (br - bl)), y0 + one}; };
    switch (k) {
    case 1: add_segment(right(), bottom()); break;
    case 2: add_segment(left(), bottom()); break;
    case 3: case 12: {
        FixedPoint r = right(), l = left();
        // The higher end goes first, and p comes before q both in the tests of add_segment and in
        // a new chain.
        if (r.y <= l.y) add_segment(r, l);
        else add_segment(l, r);
        break;
    }
    case 4: add_segment(top(), right()); break;
    case 5: add_segment(top(), bottom()); break;
    case 6:
        // Top right and bottom left are selected, so the border is ambiguous. If those two differ
        // more than the other pair, each is cut off by itself; otherwise, and on a tie, the
        // segments cut off the unselected corners and the selected ones stay joined.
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
        // The same rule with top left and bottom right selected: the larger difference between
        // them separates them, a tie joins them.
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
    // A list whose head has no next link was never set up and is left alone.
    if (!list->next) return false;
    for (list_node* n = list->next; n != list;) {
        // Taken before the node may be disposed.
        list_node* next = n->next;
        frisket* f = as_frisket(n);
        if (f->flags & frisket_traced) {
            list_remove(n);
            dispose_frisket(f);
        } else if (f->is_group) {
            remove_traced(&f->children, false);
            // An untraced group at the top level goes too when nothing is left in it; deeper down
            // an emptied group stays.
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
    // Done before anything else, so the old outlines go even if the new trace finds nothing or
    // can't make its group.
    remove_traced_outlines(p);
    // A clipped copy, needed also because retrace_mask_outline passes the picture's own
    // mask_bounds, which is overwritten at the end.
    Rect r{std::max<int16_t>(rect.top, 0), std::max<int16_t>(rect.left, 0), std::min(rect.bottom, p->height),
           std::min(rect.right, p->width)};
    const int16_t w = std::max<int16_t>(int16_t(r.right - r.left), 0);
    std::vector<uint32_t> above(size_t(w) + 1, 0xFFFFFFFFu), below(size_t(w) + 1, 0xFFFFFFFFu);
    frisket* g = new_frisket();
    if (!g) return false;
    g->is_group = 1;
    g->flags = traced_group_flags;
    name_traced(g, group_name_string, "Mask outline %d");
    list_insert(p->frisket_list.prev, &g->links);
    tracer t;
    t.group = g;
    auto value = [&](const std::vector<uint32_t>& row, int32_t x) -> int {
        // Pixels beyond the sides count as unselected, so outlines close along the rectangle's
        // edge instead of staying open.
        if (x < r.left || x >= r.right) return 255;
        return int(row[size_t(x - r.left)] >> 24);
    };
    // Command-period neither stops a trace nor stays set after one.
    auto progress = [](uint16_t fraction) {
        // The earlier setting is put back after each update, so the caller's own choice survives
        // the trace.
        const uint8_t no_cancel = cancel_disabled();
        set_cancel_disabled(1);
        progress_update(fraction);
        set_cancel_disabled(no_cancel);
    };
    Str255 message;
    GetIndString(message, 1, progress_string);
    progress_start(message);
    progress(0);
    if (w > 0 && r.bottom > r.top) {
        read_tile_row(&p->canvas, r.top, r.left, w, above.data());
        // The first row of cells has an unselected row above it. x runs up to and including
        // r.right, one cell more than there are pixels, so that both sides are closed; cell x
        // spans the centres of pixels x - 1 and x, hence the half pixel taken off.
        for (int32_t x = r.left; x <= r.right; ++x)
            t.cell(Fixed(x * 65536 - 32768), Fixed(r.top * 65536 - 32768), 255, 255, value(above, x - 1),
                   value(above, x));
        for (int32_t y = r.top + 1; y < r.bottom; ++y) {
            // The ratio is 16.16, where 1.0 is 0x10000 and would not fit the uint16_t, hence the
            // cap.
            progress(uint16_t(std::min<Fixed>(FixRatio(int16_t(y - r.top), int16_t(r.bottom - r.top + 1)), 0xFFFF)));
            read_tile_row(&p->canvas, int16_t(y), r.left, w, below.data());
            for (int32_t x = r.left; x <= r.right; ++x)
                t.cell(Fixed(x * 65536 - 32768), Fixed(y * 65536 - 32768), value(above, x - 1), value(above, x),
                       value(below, x - 1), value(below, x));
            // The row just read becomes the upper one, so each row is read once.
            above.swap(below);
        }
        progress(0xFFFF);
        // `above` now holds the last row; an unselected row under it closes the outlines at the
        // bottom.
        for (int32_t x = r.left; x <= r.right; ++x)
            t.cell(Fixed(x * 65536 - 32768), Fixed(r.bottom * 65536 - 32768), value(above, x - 1), value(above, x),
                   255, 255);
    }
    progress_end();
    compute_frisket_bounds(g);
    // Nothing was traced, or nothing large enough, so no empty group is left in the picture's
    // list.
    if (list_is_empty(&g->children)) {
        list_remove(&g->links);
        dispose_frisket(g);
    }
    if (t.out_of_memory) message_alert(out_of_memory_message);
    // Marked as traced even if memory ran short and outlines are missing.
    p->mask_traced = 1;
    p->mask_bounds = Rect{0, 0, p->height, p->width};
    return true;
}

void retrace_mask_outline(picture* p, const Rect& rect) {
    if (!p) return;
    const bool current_floater = current_picture && current_picture->current_cruiser == &p->node;
    if (p->mask_changed) {
        // The mask had changed already, so the new area is added to what is pending.
        UnionRect(&p->mask_bounds, &rect, &p->mask_bounds);
    } else {
        if (current_floater) {
            invalidate_floater_area(current_picture, &p->node);
            p->mask_bounds = Rect{0, 0, p->height, p->width};
        }
        p->mask_changed = 1;
        // On the first change after a frisket selection the bounds held so far are kept and
        // widened by the new area; without such a selection they start afresh from the rectangle.
        if (picture_has_frisket_selection(p)) {
            clear_frisket_marks(p);
            UnionRect(&p->mask_bounds, &rect, &p->mask_bounds);
        } else {
            p->mask_bounds = rect;
        }
    }
    // Cleared first and set again by the trace, so it stays 0 while the outline isn't on display.
    p->mask_traced = 0;
    Rect whole{0, 0, p->height, p->width};
    // The caller's rectangle may reach past the picture, so the bounds are cut to it before use.
    SectRect(&p->mask_bounds, &whole, &p->mask_bounds);
    if (current_floater ? floater_commands().show_selection_marquee != 0 : p->frisket_display_mode == 2)
        trace_mask_outline(p, p->mask_bounds);
}
