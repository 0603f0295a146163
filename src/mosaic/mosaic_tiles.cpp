/*
 * Lays, cuts and maintains the mosaic tiles of a picture. A path is fed through begin_tile_path,
 * then advance_tile_path for its points, then finish_tile_path; the walk position, the pending
 * tiles and the grid index sit in file-level state meanwhile, so one path runs at a time. The walk
 * alternates tile starts and ends by distance covered and passes each pair to lay_mosaic_tile,
 * which builds the corners, cuts them back from earlier grout, links the tile and paints it.
 * Finishing records the pending tiles for scripts and moves them to an undo record. Selection
 * filling and edge following drive the same walk, and the remaining functions scale, shift, copy
 * or free the lists.
 */
#include "mosaic/mosaic_tiles.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "base/fixed_math.h"
#include "base/random.h"
#include "brush/stores/clone_source.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "floater/composite_row.h"
#include "mosaic/mosaic_records.h"
#include "mosaic/mosaic_undo.h"
#include "mosaic/tile_outlines.h"
#include "mosaic/tile_render.h"
#include "picture/display/draw_picture.h"
#include "picture/pixelops/colour_math.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/events/events.h"
#include "platform/time/ticks.h"
#include "selection/frisket.h"
#include "selection/frisket_widen.h"
#include "selection/frisket_services.h"
#include "selection/selection_state.h"
#include "ui/stand_in_log.h"
#include "ui/current_document.h"

namespace {
mosaic_state state;

constexpr Fixed one = 65536;
constexpr Fixed min_area2 = 4 * one;      // twice 2 square pixels
constexpr Fixed sub_pixel = 256;          // 1/256 pixel

Fixed random_angle(Fixed spread) { return FixMul((Fixed(random_word()) - 32768), spread); }

// The left normal of u turned by a random angle.
FixedPoint cut_vector(FixedPoint u, Fixed spread) {
    Fixed a = random_angle(spread);
    Fract c = FracCos(a), s = FracSin(a);
    FixedPoint n{-u.y, u.x};
    return {FracMul(n.x, c) - FracMul(n.y, s), FracMul(n.x, s) + FracMul(n.y, c)};
}

// The sign tells on which side of the line from o through a the point b lies, 0 meaning on it. It
// needs 64 bits: two differences of one pixel already multiply to 2^32.
int64_t cross(FixedPoint o, FixedPoint a, FixedPoint b) {
    return (int64_t(a.x) - o.x) * (int64_t(b.y) - o.y) - (int64_t(a.y) - o.y) * (int64_t(b.x) - o.x);
}
int sign(int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

bool same(FixedPoint a, FixedPoint b) { return a.x == b.x && a.y == b.y; }

int64_t box_area(const tile_outline* o) { return (int64_t(o->max_x) - o->min_x) * (int64_t(o->max_y) - o->min_y); }

// The comparisons are inclusive, so boxes that merely touch still go on to the real cut.
bool bounds_overlap(const tile_outline* a, const tile_outline* b) {
    return a->min_x <= b->max_x && b->min_x <= a->max_x && a->min_y <= b->max_y && b->min_y <= a->max_y;
}

// The counter and tick restart even when nothing was waiting, which begins a new interval for
// lay_mosaic_tile's redraw test.
void redraw_pending(picture* p) {
    if (state.redraw_pending) draw_picture(p, &state.pending_redraw, nullptr);
    state.redraw_pending = false;
    state.tiles_since_redraw = 0;
    state.last_redraw_tick = TickCount();
}

// While a path is walked, the tiles of the picture are kept in a grid of cells by their grout
// bounds, so that a new tile is tested only against the tiles near it (and not against every
// tile laid before). Candidates are cut in laying order, as a walk of the whole list would.
struct cut_index {
    // Null while no path is walked; for_nearby_tiles then falls back to the picture's whole list.
    picture* p = nullptr;
    int32_t cols = 0, rows = 0;
    std::vector<std::vector<int32_t>> cells;
    std::vector<mosaic_tile*> tiles;   // by laying order
    // Holds, per entry of tiles, the number of the last query that found it. A tile lying in
    // several cells is thus collected once per query, with nothing to clear in between.
    std::vector<uint32_t> seen;
    uint32_t query = 0;
};
cut_index index;
constexpr int32_t cell_shift = 5;  // 32-pixel cells

// Coordinates drop their fraction and then divide by 32: x = 100 falls in column 3. Cells are
// clamped to the grid, so x = -10 lands in column 0. Indexing and searching clamp alike, so tiles
// beyond the picture's edge are still found.
void cell_range(const tile_outline* o, int32_t* c0, int32_t* r0, int32_t* c1, int32_t* r1) {
    auto clamp = [](int64_t v, int32_t n) { return int32_t(std::clamp<int64_t>(v, 0, n - 1)); };
    *c0 = clamp(int64_t(o->min_x >> 16) >> cell_shift, index.cols);
    *c1 = clamp(int64_t(o->max_x >> 16) >> cell_shift, index.cols);
    *r0 = clamp(int64_t(o->min_y >> 16) >> cell_shift, index.rows);
    *r1 = clamp(int64_t(o->max_y >> 16) >> cell_shift, index.rows);
}

// The index k is the tile's place in laying order, and tiles and seen must grow together to stay
// parallel. Tiles without grout are left out because cutting skips them anyway.
void index_tile(mosaic_tile* t) {
    if (!index.p || !t->grout) return;
    int32_t c0, r0, c1, r1;
    cell_range(t->grout, &c0, &r0, &c1, &r1);
    const int32_t k = int32_t(index.tiles.size());
    index.tiles.push_back(t);
    index.seen.push_back(0);
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c) index.cells[size_t(r * index.cols + c)].push_back(k);
}

void begin_cut_index(picture* p) {
    index = cut_index{};
    if (!p) return;
    index.p = p;
    // Rounded up, plus one spare column: a width of 100 gives 131 >> 5 = 4, and so 5 columns. A
    // picture of width 0 still has a column to clamp to.
    index.cols = ((p->width + 31) >> cell_shift) + 1;
    index.rows = ((p->height + 31) >> cell_shift) + 1;
    index.cells.resize(size_t(index.cols) * size_t(index.rows));
    for (list_node* n = p->tile_list.next; n != &p->tile_list; n = n->next) index_tile(as_tile(n));
}

void end_cut_index() { index = cut_index{}; }

// The tiles whose grout bounds may meet o, in laying order.
template <class F>
void for_nearby_tiles(picture* p, const tile_outline* o, F&& visit) {
    // This path also visits tiles without grout, so a visitor has to test for it. In both paths a
    // visitor that returns false ends the search.
    if (index.p != p) {
        for (list_node* n = p->tile_list.next; n != &p->tile_list; n = n->next)
            if (!visit(as_tile(n))) return;
        return;
    }
    int32_t c0, r0, c1, r1;
    cell_range(o, &c0, &r0, &c1, &r1);
    ++index.query;
    std::vector<int32_t> found;
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c)
            for (int32_t k : index.cells[size_t(r * index.cols + c)])
                if (index.seen[size_t(k)] != index.query) {
                    index.seen[size_t(k)] = index.query;
                    found.push_back(k);
                }
    // Cells yield tiles out of order; sorting by k restores laying order. The order matters
    // because a cut keeps one piece, and that piece is what the next tile cuts.
    std::sort(found.begin(), found.end());
    for (int32_t k : found)
        if (!visit(index.tiles[size_t(k)])) return;
}

// Cuts the new outline back from every earlier grout zone whose bounds it meets: the largest
// piece by bounding box stays. Null when the tile is cut away (or memory ran out).
tile_outline* cut_against_tiles(picture* p, tile_outline* o) {
    // Takes ownership of o: what comes back is the outline to use, and the one passed in may be
    // gone. The visitor frees and replaces o, which works because for_nearby_tiles reads its
    // outline before the first visit. Later bounds tests see the already reduced outline.
    for_nearby_tiles(p, o, [&](mosaic_tile* t) {
        tile_outline* g = t->grout;
        if (!g || !bounds_overlap(g, o)) return true;
        // Both outlines are brought to the same orientation before cutting; for g this changes the
        // earlier tile's stored grout outline in place.
        set_outline_orientation(o, 1);
        set_outline_orientation(g, 1);
        outline_list pieces;
        bool crossed = false;
        bool ok = cut_outline(o, g, &pieces, &crossed);
        free_tile_outline(o);
        o = nullptr;
        // o is already null here, so stopping the search reports the tile as cut away.
        if (!ok || !pieces.first) return false;
        tile_outline* best = pieces.first;
        for (tile_outline* c = pieces.first->next; c; c = c->next)
            if (box_area(c) > box_area(best)) best = c;
        // Unlink the keeper, free the rest.
        if (best->prev) best->prev->next = best->next;
        else pieces.first = best->next;
        if (best->next) best->next->prev = best->prev;
        else pieces.last = best->prev;
        // The keeper must leave the list before the list is freed, or it would be freed with the
        // other pieces.
        best->next = best->prev = nullptr;
        free_outline_list(&pieces);
        outline_bounds(best);
        if (outline_area2(best) < min_area2) {
            free_tile_outline(best);
            return false;
        }
        o = best;
        return true;
    });
    return o;
}

}  // namespace

// Exact equality decides whether tiles share a style. A new setting has to be added here as well
// as in settings_of and set_style_settings, or styles that differ in it would be merged.
bool operator==(const tile_settings& a, const tile_settings& b) {
    return a.width == b.width && a.length == b.length && a.pressure == b.pressure && a.grout == b.grout &&
           a.random_cut == b.random_cut && a.random_width == b.random_width &&
           a.random_length == b.random_length && a.random_grout == b.random_grout;
}

mosaic_state& mosaic() {
    // The static state starts with a null list head, so code that walks the pending list comes
    // through here first.
    if (!state.pending.next) list_init(&state.pending);
    return state;
}

void reset_mosaic_state() {
    if (state.pending.next) {
        while (!list_is_empty(&state.pending)) {
            list_node* n = state.pending.next;
            list_remove(n);
            // Frees the pending entry, not the tile it points to; that tile belongs to the
            // picture's list.
            DisposePtr(reinterpret_cast<Ptr>(n));
        }
    }
    // The assignment wipes the list head along with the rest, so the head is initialised again
    // afterwards.
    state = mosaic_state{};
    list_init(&state.pending);
}

// Scales value by 1 + spread * u. A value of 10 with a spread of 0.5 comes out between 7.5 and
// just under 12.5; a spread of 0 returns it unchanged.
Fixed spread_value(Fixed value, Fixed spread) {
    Fixed u = Fixed(random_word()) - 32768;  // [-0.5, 0.5) in 16.16
    return FixMul(value, one + FixMul(spread, u));
}

uint32_t vary_tile_color(uint32_t colour, Fixed hs, Fixed ss, Fixed ls) {
    uint32_t hls = rgb_to_hls(colour & 0xFFFFFF);
    // Hue is a circle, so its byte is taken over 256, and 255 is not yet a full turn. Saturation
    // and lightness run from 0 to 1 inclusive and are taken over 255.
    Fixed h = Fixed((hls >> 24) & 255) * one / 256;
    Fixed s = Fixed((hls >> 16) & 255) * one / 255;
    Fixed l = Fixed((hls >> 8) & 255) * one / 255;
    auto delta = [](Fixed spread) { return FixMul(2 * Fixed(random_word()) - 65536, spread); };
    // Hue wraps where the other two clamp: 0.95 + 0.1 becomes 0.05. One correction suffices for
    // spreads up to 1.0. A component whose spread is 0 draws no random number.
    if (hs > 0) {
        h += delta(hs);
        if (h >= one) h -= one;
        else if (h < 0) h += one;
    }
    if (ss > 0) s = std::clamp(s + delta(ss), 0, one);
    if (ls > 0) l = std::clamp(l + delta(ls), 0, one);
    uint32_t hb = uint32_t((int64_t(h) * 256 + 0x8000) >> 16);
    // Rounding can reach a full turn: h = 65500 gives 256, which would not fit the hue byte and is
    // the same hue as 0.
    if (hb >= 256) hb = 0;
    uint32_t sb = uint32_t((int64_t(s) * 255 + 0x8000) >> 16), lb = uint32_t((int64_t(l) * 255 + 0x8000) >> 16);
    return hls_to_rgb((hb << 24) | (sb << 16) | (lb << 8)) & 0xFFFFFF;
}

tile_settings settings_of(const tile_style* s) {
    return {s->width, s->length, s->pressure, s->grout, s->random_cut, s->random_width, s->random_length,
            s->random_grout};
}

void set_style_settings(tile_style* t, const tile_settings& s) {
    t->width = s.width;
    t->length = s.length;
    t->pressure = s.pressure;
    t->grout = s.grout;
    t->random_cut = s.random_cut;
    t->random_width = s.random_width;
    t->random_length = s.random_length;
    t->random_grout = s.random_grout;
}

// Returns the number of a style with equal settings, or adds one numbered one above the largest in
// use: after 1, 2 and 5 comes 6, and the first is 1. Negative means no memory or no number left.
int16_t find_or_add_tile_style(picture* p, const tile_settings& s) {
    if (!p->style_list.next) list_init(&p->style_list);
    int16_t largest = 0;
    for (list_node* n = p->style_list.next; n != &p->style_list; n = n->next) {
        if (settings_of(as_style(n)) == s) return as_style(n)->number;
        largest = std::max(largest, as_style(n)->number);
    }
    if (largest == 32767) return -1;
    tile_style* t = alloc_tile_style_record();
    if (!t) return -1;
    t->number = int16_t(largest + 1);
    set_style_settings(t, s);
    list_insert(p->style_list.prev, &t->links);
    return t->number;
}

tile_style* find_style_in(picture* p, int16_t number) {
    if (!p || !p->style_list.next) return nullptr;
    for (list_node* n = p->style_list.next; n != &p->style_list; n = n->next)
        if (as_style(n)->number == number) return as_style(n);
    return nullptr;
}

tile_style* find_tile_style(int16_t number) { return find_style_in(current_picture, number); }

// The list is walked from the oldest tile on, so where two outlines hold the point the earlier one
// wins. The bounds test spares the costlier point_in_outline call.
mosaic_tile* tile_at_point(FixedPoint pt) {
    picture* p = current_picture;
    if (!p) return nullptr;
    for (list_node* n = p->tile_list.next; n != &p->tile_list; n = n->next) {
        const tile_outline* o = as_tile(n)->outline;
        if (!o || pt.x < o->min_x || pt.x > o->max_x || pt.y < o->min_y || pt.y > o->max_y) continue;
        if (point_in_outline(pt, o)) return as_tile(n);
    }
    return nullptr;
}

bool is_edge_tile(const mosaic_tile* t) {
    for (mosaic_tile* e : state.edge_tiles)
        if (e && e == t) return true;
    return false;
}

// Clears the slot without freeing the tile. A slot still pointing at a tile freed elsewhere would
// make remove_edge_tiles unlink and free it a second time.
void forget_edge_tile(const mosaic_tile* t) {
    for (mosaic_tile*& e : state.edge_tiles)
        if (e == t) e = nullptr;
}

// The caller owns the result. The offset runs on a copy because it wants orientation 0, while the
// tile's own outline is left in orientation 1 as a side effect. The result has orientation 1 too,
// and fresh bounds.
tile_outline* make_grout_outline(tile_outline* outline, Fixed grout) {
    tile_outline* c = copy_outline(outline);
    if (!c) return nullptr;
    set_outline_orientation(c, 0);
    set_outline_orientation(outline, 1);
    tile_outline* g = offset_outline(c, grout);
    free_tile_outline(c);
    if (!g) return nullptr;
    set_outline_orientation(g, 1);
    outline_bounds(g);
    return g;
}

bool lay_mosaic_tile(picture* p, FixedPoint s, FixedPoint e1, Fixed w1, FixedPoint e, FixedPoint e2, Fixed w2,
                     bool record) {
    if (!p) return false;
    const bool from_clone = current_method().use_clone_color != 0;
    picture* source = clone_state().clone_source;
    if (from_clone && !source) return false;
    // Each end point is spread half its width both ways along its cut vector. With s = (0,0), e1 =
    // (0,1), w1 = 4 and e = (10,0) cut alike, A is (0,2), B (10,2), C (10,-2) and D (0,-2).
    FixedPoint A{s.x + FixMul(e1.x, w1) / 2, s.y + FixMul(e1.y, w1) / 2};
    FixedPoint B{e.x + FixMul(e2.x, w2) / 2, e.y + FixMul(e2.y, w2) / 2};
    FixedPoint C{e.x - FixMul(e2.x, w2) / 2, e.y - FixMul(e2.y, w2) / 2};
    FixedPoint D{s.x - FixMul(e1.x, w1) / 2, s.y - FixMul(e1.y, w1) / 2};
    const bool quad = w1 != 0;
    if (quad) {
        // C and D must lie on the same side of AB, and B and C on the same side of AD. This
        // refuses flat quads and ones whose ends cross over, as can happen in a tight bend.
        int c1 = sign(cross(A, B, C)), c2 = sign(cross(A, B, D));
        int c3 = sign(cross(A, D, B)), c4 = sign(cross(A, D, C));
        if (c1 == 0 || c1 != c2 || c3 == 0 || c3 != c4) return false;
    } else {
        if (same(A, B) || same(B, C) || same(A, C)) return false;
        // A start width of 0 makes a triangle. D repeats A, so the sum for the centre still has
        // four terms, with A counted twice.
        D = A;
    }
    FixedPoint centre{Fixed((int64_t(A.x) + B.x + C.x + D.x) / 4), Fixed((int64_t(A.y) + B.y + C.y + D.y) / 4)};
    uint32_t colour = current_colors().current_color;
    // The clone source is sampled once per tile, at the pixel nearest its centre.
    if (from_clone) colour = composite_pixel_at(source, (centre.x + 0x8000) >> 16, (centre.y + 0x8000) >> 16);
    const method_block& m = current_method();
    colour = vary_tile_color(colour, m.hue_variability, m.saturation_variability, m.value_variability);

    mosaic_tile* tile = alloc_mosaic_tile();
    if (!tile) return false;
    tile->color = colour & 0xFFFFFF;
    tile->style = find_or_add_tile_style(p, state.settings);
    tile_outline* o = alloc_tile_outline(quad ? 4 : 3);
    if (!o || tile->style < 0) {
        if (o) free_tile_outline(o);
        free_mosaic_tile(tile);
        return false;
    }
    o->points[0] = A;
    o->points[1] = B;
    o->points[2] = C;
    if (quad) o->points[3] = D;
    o->points[o->count] = A;
    outline_bounds(o);
    // The old outline now belongs to cut_against_tiles; on null there is just the tile left to
    // free.
    o = cut_against_tiles(p, o);
    if (!o) {
        free_mosaic_tile(tile);
        return false;
    }
    tile->outline = o;
    tile->grout = make_grout_outline(o, state.settings.grout);
    if (!tile->grout) {
        free_mosaic_tile(tile);
        return false;
    }
    // Appending keeps the list in laying order, on which the cut index and lay_edge_tiles depend.
    list_insert(p->tile_list.prev, &tile->links);
    if (index.p == p) index_tile(tile);

    Rect covered{};
    // The Rect order is top, left, bottom, right.
    Rect whole{0, 0, p->height, p->width};
    if (paint_tile(p, tile, whole, &covered)) {
        // The first painted area starts the union; joining it to a stale rectangle would redraw
        // too much.
        if (!state.redraw_pending) state.pending_redraw = covered;
        else UnionRect(&state.pending_redraw, &covered, &state.pending_redraw);
        state.redraw_pending = true;
    }
    // Redraws are batched: at the eighth tile, or once more than 5 ticks (sixtieths of a second)
    // have gone by.
    if (++state.tiles_since_redraw >= 8 || TickCount() - state.last_redraw_tick > 5) redraw_pending(p);
    ++state.tiles_since_purge;
    if (record) {
        if (Ptr e = NewPtr(sizeof(pending_tile))) {
            auto* pt = new (e) pending_tile{{}, tile};
            list_insert(mosaic().pending.prev, &pt->links);
        }
    }
    p->modified = 1;
    return true;
}

// Has to precede advance_tile_path, since it sets the walk's origin and indexes the tiles already
// laid. The first tile starts one grout width into the path. Pending entries left from before are
// dropped, while their tiles stay in the picture.
void begin_tile_path(FixedPoint pt) {
    mosaic();
    state.last = pt;
    state.walked = 0;
    state.phase = 0;
    state.first_tile = true;
    state.next_event = spread_value(state.settings.grout, state.settings.random_grout) + sub_pixel;
    state.redraw_pending = false;
    state.tiles_since_redraw = 0;
    begin_cut_index(current_picture);
    clear_pending_tiles();
}

void clear_pending_tiles() {
    while (!list_is_empty(&mosaic().pending)) {
        list_node* n = state.pending.next;
        list_remove(n);
        DisposePtr(reinterpret_cast<Ptr>(n));
    }
}

// walked and next_event are distances from the start of the path; phase 0 waits for a tile's
// start, phase 1 for its end. With length 10, grout 2 and no randomness, tiles span 2 to 12 and 14
// to 24, each start lying 1/256 pixel later. That sliver is added with the grout and taken off the
// length, so the period stays 12.
void advance_tile_path(FixedPoint q, Fixed pressure) {
    picture* p = current_picture;
    const tile_settings& s = state.settings;
    FixedPoint d{q.x - state.last.x, q.y - state.last.y};
    int64_t len = fixed_hypot(d.x, d.y);
    // A repeated point has no direction, and going on would divide by zero.
    if (len == 0) return;
    FixedPoint u{FixDiv(d.x, Fixed(len)), FixDiv(d.y, Fixed(len))};
    // The factor the pen's pressure gives the width: 1 at full pressure, the setting at none.
    Fixed f = one + FixMul(one - pressure, s.pressure - one);
    // A long segment can hold many events and a short one none. Since the phase is kept between
    // calls, a tile may start on one segment and end on a later one, its end cut following the
    // later direction.
    while (state.walked + len >= state.next_event) {
        const int64_t event = state.next_event, dist = event - state.walked;
        FixedPoint ev{Fixed(state.last.x + ((int64_t(u.x) * dist + 0x8000) >> 16)),
                      Fixed(state.last.y + ((int64_t(u.y) * dist + 0x8000) >> 16))};
        if (state.phase == 0) {
            state.start = ev;
            state.direction = u;
            state.start_cut = cut_vector(u, s.random_cut);
            // The width across the path is varied by random_length, the length along it by
            // random_width.
            state.start_width = spread_value(FixMul(s.width, f), s.random_length);
            state.next_event += spread_value(s.length, s.random_width) - sub_pixel;
            state.phase = 1;
        } else {
            FixedPoint end_cut = cut_vector(u, s.random_cut);
            Fixed end_width = spread_value(FixMul(s.width, f), s.random_length);
            // A zero start width makes lay_mosaic_tile build a triangle, which gives the path its
            // pointed beginning.
            if (state.first_tile && state.pointed_start) state.start_width = 0;
            // The result is not needed: a tile that was refused or cut away leaves a gap and the
            // walk goes on.
            lay_mosaic_tile(p, state.start, state.start_cut, state.start_width, ev, end_cut, end_width, true);
            state.first_tile = false;
            state.next_event += spread_value(s.grout, s.random_grout) + sub_pixel;
            // With no length and no grout the walk would stand still.
            if (state.next_event <= event) state.next_event = event + 1;
            state.phase = 0;
        }
        // Moving the origin to the event keeps dist measured from last on the next round, with len
        // as the rest of the segment.
        state.walked = event;
        state.last = ev;
        len -= dist;
    }
    state.walked += len;
    state.last = q;
}

void finish_tile_path() {
    // Done before the test for a picture, so that the index with its tile pointers does not
    // outlive the path.
    end_cut_index();
    picture* p = current_picture;
    if (!p) return;
    redraw_pending(p);
    if (list_is_empty(&mosaic().pending)) return;
    // Recording has to come first, because pending_tiles_to_undo empties the list.
    record_lay_tiles(&state.pending);
    pending_tiles_to_undo(p);
}

void pending_tiles_to_undo(picture* p) {
    // When no undo record can be begun, the loop still frees the pending entries and the tiles
    // simply remain in the picture.
    bool undo = begin_undo(p, 27, 157);
    undo_record* r = undo ? newest_undo_record(p) : nullptr;
    while (!list_is_empty(&mosaic().pending)) {
        list_node* n = state.pending.next;
        mosaic_tile* t = reinterpret_cast<pending_tile*>(n)->tile;
        list_remove(n);
        DisposePtr(reinterpret_cast<Ptr>(n));
        if (r) add_tile_entry(r, t, nullptr, true);
    }
}

// Surrounds an empty picture with four strips, so that later tiles are cut back from their grout
// at the border. They are 4 pixels wide and centred 2 pixels outside, covering -4 to 0 on the
// left. A filled first slot means they are already there. They are laid unrecorded and so enter
// neither script nor undo.
void lay_edge_tiles() {
    picture* p = current_picture;
    if (!p || state.edge_tiles[0]) return;
    if (!list_is_empty(&p->tile_list)) {
        SysBeep(1);
        return;
    }
    const Fixed W = Fixed(p->width) << 16, H = Fixed(p->height) << 16, two = 2 * one, w = 4 * one;
    struct run {
        FixedPoint from, to, cut;
    } runs[4] = {{{0, -two}, {W, -two}, {0, one}},
                 {{0, H + two}, {W, H + two}, {0, one}},
                 {{-two, 0}, {-two, H}, {-one, 0}},
                 {{W + two, 0}, {W + two, H}, {-one, 0}}};
    for (int i = 0; i < 4; ++i) {
        if (!lay_mosaic_tile(p, runs[i].from, runs[i].cut, w, runs[i].to, runs[i].cut, w, false)) continue;
        // The tile just laid is the last in the list.
        state.edge_tiles[i] = as_tile(p->tile_list.prev);
    }
}

void remove_edge_tiles() {
    for (mosaic_tile*& t : state.edge_tiles) {
        if (!t) continue;
        list_remove(&t->links);
        free_mosaic_tile(t);
        // The empty slots let lay_edge_tiles lay them anew.
        t = nullptr;
    }
}

namespace {

// Walks a closed outline from the point `offset` along it, round past its start until a further
// tile length plus grout width plus the offset has been covered, so the closing tile is whole.
void walk_closed_outline(const std::vector<FixedPoint>& pts, Fixed offset) {
    const size_t n = pts.size();
    if (n < 2) return;
    // Segment i runs from point i to the next, the last one closing back to point 0.
    auto seg_len = [&](size_t i) {
        const FixedPoint a = pts[i], b = pts[(i + 1) % n];
        return int64_t(fixed_hypot(b.x - a.x, b.y - a.y));
    };
    auto point_along = [&](size_t i, int64_t d) {
        const FixedPoint a = pts[i], b = pts[(i + 1) % n];
        int64_t l = seg_len(i);
        if (l == 0) return a;
        return FixedPoint{Fixed(a.x + (int64_t(b.x) - a.x) * d / l), Fixed(a.y + (int64_t(b.y) - a.y) * d / l)};
    };
    size_t k = 0;
    int64_t left = offset;
    while (k < n && left > seg_len(k)) left -= seg_len(k++);
    // An offset as long as the outline or longer starts at the first point instead.
    if (k == n) k = 0, left = 0;
    begin_tile_path(point_along(k, left));
    for (size_t i = k + 1; i < n; ++i) advance_tile_path(pts[i], one);
    advance_tile_path(pts[0], one);
    // Counted from point 0, which the walk has just reached again. With length 10, grout 2 and
    // offset 5 it goes on for 17, which is 12 past where it began. The limit of two rounds ends
    // the loop on outlines too short to cover that.
    int64_t extra = int64_t(state.settings.length) + state.settings.grout + offset;
    for (size_t i = 0; extra > 0 && i < 2 * n; ++i) {
        size_t j = i % n;
        int64_t l = seg_len(j);
        if (l >= extra) {
            advance_tile_path(point_along(j, extra), one);
            break;
        }
        advance_tile_path(pts[(j + 1) % n], one);
        extra -= l;
    }
    finish_tile_path();
}

void walk_frisket(frisket* f, Fixed offset) {
    if (f->points && f->point_count >= 2) {
        // The points are copied out under the lock, so that it is released before the walk, which
        // allocates and draws. Half a pixel (0x8000) is taken off both coordinates.
        bool locked = lock_frisket(f);
        const auto* src = reinterpret_cast<const FixedPoint*>(*f->points);
        std::vector<FixedPoint> pts;
        pts.reserve(size_t(f->point_count));
        for (int i = 0; i < f->point_count; ++i) pts.push_back({src[i].x - 0x8000, src[i].y - 0x8000});
        unlock_frisket(f, locked);
        walk_closed_outline(pts, offset);
    }
    // Children are walked as paths of their own, so each has its own pending list and undo step.
    for (list_node* c = f->children.next; c && c != &f->children; c = c->next) walk_frisket(as_frisket(c), offset);
}

// The ring, oriented the other way round from an outline of orientation 0, grown (d > 0) or
// shrunk by d; false when the new points cannot be had.
bool widen_ring(frisket* f, Fixed d) { return widen_frisket(f, -d, 0) != widen_failed; }

}  // namespace

void fill_selection_with_tiles() {
    picture* p = current_picture;
    if (!p || !picture_has_frisket_selection(p)) return;
    const Fixed width = state.settings.width, step = state.settings.width + state.settings.grout;
    if (width <= 0) return;
    for_selected_friskets(&p->frisket_list, [&](frisket* f) {
        int64_t side = std::max<int64_t>(int64_t(f->bounds.right) - f->bounds.left, int64_t(f->bounds.bottom) - f->bounds.top);
        // An upper bound that leaves out the grout: a side of 100 and a width of 10 give 95 / 10 =
        // 9, 9 / 2 = 4, plus 1, so 5 rings. The loop usually may stop sooner.
        int64_t rings = ((side - width) + width / 2) / width / 2 + 1;
        // The rings are shrunk on a copy, so the selection itself keeps its shape.
        frisket* ring = copy_frisket(f);
        if (!ring) return;
        orient_frisket_tree(ring, 1);
        // The path is a tile's centre line, so the first ring lies half a width inside the edge;
        // later ones follow at width plus grout.
        if (widen_ring(ring, -width / 2)) {
            for (int64_t k = 0; k < rings; ++k) {
                // Odd rings start half a tile length along, which staggers the joints between
                // neighbouring rings.
                walk_frisket(ring, (k & 1) ? state.settings.length / 2 : 0);
                const LongRect before = ring->bounds;
                if (!widen_ring(ring, -step)) break;
                compute_frisket_bounds(ring);
                const LongRect& now = ring->bounds;
                // A ring shrunk past its middle can turn inside out and grow again; bounds that
                // spread on some side end the filling.
                if (now.left < before.left || now.top < before.top || now.right > before.right ||
                    now.bottom > before.bottom)
                    break;
            }
        }
        dispose_frisket(ring);
    });
}

void lay_tiles_along_selection() {
    picture* p = current_picture;
    if (!p) return;
    bool is_rect = false, floating = false;
    get_selection_kind_or_all(p, &is_rect, &floating);
    if (!is_rect && picture_has_frisket_selection(p)) {
        for_selected_friskets(&p->frisket_list, [](frisket* f) { walk_frisket(f, 0); });
        return;
    }
    const Rect& r = p->node.bounds;
    // Whole pixels become 16.16. The right and bottom edges are exclusive, hence the - 1 at the
    // corners below.
    auto fp = [](int32_t h, int32_t v) { return FixedPoint{Fixed(h) << 16, Fixed(v) << 16}; };
    begin_tile_path(fp(r.left, r.top));
    advance_tile_path(fp(r.right - 1, r.top), one);
    advance_tile_path(fp(r.right - 1, r.bottom - 1), one);
    advance_tile_path(fp(r.left, r.bottom - 1), one);
    advance_tile_path(fp(r.left, r.top), one);
    finish_tile_path();
}

void regrout_tiles() {
    picture* p = current_picture;
    if (!p) return;
    const Fixed g = state.settings.grout;
    for (list_node* n = p->tile_list.next; n != &p->tile_list; n = n->next) {
        mosaic_tile* t = as_tile(n);
        if (!t->outline || !t->grout) continue;
        int64_t ow = int64_t(t->outline->max_x) - t->outline->min_x, oh = int64_t(t->outline->max_y) - t->outline->min_y;
        int64_t gw = int64_t(t->grout->max_x) - t->grout->min_x, gh = int64_t(t->grout->max_y) - t->grout->min_y;
        // Keeps a grout outline no smaller than its tile and at most three grout widths larger.
        // For a tile 10 wide and a grout of 2, widths from 10 to 16 stay. Others are rebuilt, and
        // the old one is kept if that fails.
        if (gw >= ow && gh >= oh && gw <= ow + 3 * int64_t(g) && gh <= oh + 3 * int64_t(g)) continue;
        if (tile_outline* fresh = make_grout_outline(t->outline, g)) {
            free_tile_outline(t->grout);
            t->grout = fresh;
        }
    }
}

void scale_mosaic(picture* p, int16_t old_height, int16_t old_width, int16_t new_height, int16_t new_width) {
    if (!p || old_height <= 0 || old_width <= 0) return;
    // Style sizes have no axis of their own and follow the horizontal ratio, while outlines scale
    // on both axes. Pressure and the random settings are factors and stay as they are.
    Fixed sx = FixRatio(new_width, old_width), sy = FixRatio(new_height, old_height);
    for (list_node* n = p->style_list.next; n && n != &p->style_list; n = n->next) {
        tile_style* s = as_style(n);
        s->width = FixMul(s->width, sx);
        s->length = FixMul(s->length, sx);
        s->grout = FixMul(s->grout, sx);
    }
    for (list_node* n = p->tile_list.next; n != &p->tile_list; n = n->next) {
        for (tile_outline* o : {as_tile(n)->outline, as_tile(n)->grout}) {
            if (!o) continue;
            scale_outline(o, sx, sy);
            outline_bounds(o);
        }
    }
}

// Styles hold sizes and no positions, so moving the tiles is enough.
void offset_mosaic(picture* p, int16_t dh, int16_t dv) {
    if (!p || !p->tile_list.next) return;
    for (list_node* n = p->tile_list.next; n != &p->tile_list; n = n->next)
        for (tile_outline* o : {as_tile(n)->outline, as_tile(n)->grout})
            if (o) translate_outline(o, Fixed(dh) << 16, Fixed(dv) << 16);
}

bool copy_mosaic_lists(picture* p, list_node* tiles, list_node* styles) {
    list_init(tiles);
    list_init(styles);
    for (list_node* n = p->style_list.next; n && n != &p->style_list; n = n->next) {
        tile_style* c = alloc_tile_style_record();
        if (!c) goto fail;
        *c = *as_style(n);
        // The struct copy also brought over the source's links; inserting afterwards replaces them
        // with the copy's own.
        list_insert(styles->prev, &c->links);
    }
    for (list_node* n = p->tile_list.next; n && n != &p->tile_list; n = n->next) {
        mosaic_tile* c = alloc_mosaic_tile();
        if (!c) goto fail;
        const mosaic_tile* t = as_tile(n);
        c->color = t->color;
        c->style = t->style;
        c->flags = t->flags;
        // Linked before its outlines are copied, so that the fail path frees a half-built tile
        // together with the list.
        list_insert(tiles->prev, &c->links);
        c->outline = t->outline ? copy_outline(t->outline) : nullptr;
        c->grout = t->grout ? copy_outline(t->grout) : nullptr;
        // An outline the source lacks is no failure; one that could not be copied is.
        if ((t->outline && !c->outline) || (t->grout && !c->grout)) goto fail;
    }
    return true;
fail:
    // Both output lists are emptied, so the caller has nothing to clean up after false.
    free_tile_list(tiles);
    free_style_list(styles);
    return false;
}

void free_picture_mosaic(picture* p) {
    if (!p) return;
    // The index points at the tiles about to be freed, so it has to go first.
    if (index.p == p) end_cut_index();
    free_tile_list(&p->tile_list);
    free_style_list(&p->style_list);
    free_coverage_map(p);
    if (tile_buffers_ready(p)) free_tile_buffers();
}
