/*
 * Places the floating windows so that they stay on the screen and clear of each other. Window
 * positions are not remembered here: they are read afresh from the structure regions, and a move
 * is worked out as a target rectangle before the window itself is moved. The fixed layout fills
 * the bottom edge and then columns from the right, while sizing first tries to keep a window's
 * edges where they stood and falls back on a search of places beside the other windows. The one
 * piece of shared state is a pause count that makes sizing leave positions alone.
 */
#include "shell/windows/palette_layout.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "palette/palette_table.h"
#include "platform/core/rects.h"
#include "platform/menus/menus.h"
#include "shell/windows/window_objects.h"

namespace {

constexpr int16_t gap = 4;  // between windows, and to the screen's edges
// A window whose edge lies this close to another's counts as standing against it; two windows
// may share a border line (a palette snapped to another does).
constexpr int16_t touching = 8;
constexpr int16_t shared_border = 1;

// A count rather than a flag, so that pauses may nest: sizing adjusts positions again when the
// outermost one ends.
struct layout_state {
    int paused = 0;
};
layout_state state;

int16_t width_of(const Rect& r) { return int16_t(r.right - r.left); }
int16_t height_of(const Rect& r) { return int16_t(r.bottom - r.top); }

// Returns a copy of the region's box, so a rectangle read before a move or a size keeps the old
// place for comparison.
Rect structure_of(WindowPtr w) { return (**peek(w)->strucRgn).rgnBBox; }

Rect inset(Rect r, int16_t by) {
    InsetRect(&r, by, by);
    return r;
}

// More than a shared border line in common.
bool covers(const Rect& a, const Rect& b) {
    // Both overlaps must exceed one pixel. Windows spanning 0 to 100 and 99 to 200 share 1 pixel,
    // which does not count; 98 to 200 would share 2 and does.
    const int h = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int v = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return h > shared_border && v > shared_border;
}

// Edges may coincide with the area's.
bool inside(const Rect& r, const Rect& area) {
    return r.top >= area.top && r.left >= area.left && r.bottom <= area.bottom && r.right <= area.right;
}

bool covers_any(const Rect& r, const std::vector<Rect>& others) {
    for (const Rect& o : others)
        if (covers(r, o)) return true;
    return false;
}

// Moves a window so that its structure's top-left is at (v, h).
void move_structure_to(WindowPtr w, int16_t v, int16_t h) {
    // MoveWindow takes the content's corner, so the offset between frame and content is added.
    // With the structure's left at 100 and the content's at 101, asking for h = 4 moves the
    // content to 5.
    const Rect s = structure_of(w);
    const Rect c = (**peek(w)->contRgn).rgnBBox;
    MoveWindow(w, int16_t(c.left + h - s.left), int16_t(c.top + v - s.top), false);
}

void move_structure_by(WindowPtr w, int16_t dh, int16_t dv) {
    if (dh == 0 && dv == 0) return;
    const Rect s = structure_of(w);
    move_structure_to(w, int16_t(s.top + dv), int16_t(s.left + dh));
}

Rect moved_to(const Rect& r, int16_t v, int16_t h) {
    Rect out = r;
    OffsetRect(&out, int16_t(h - r.left), int16_t(v - r.top));
    return out;
}

// The list is circular with window_list as its head, so the walk ends on coming back to it. A null
// `except` leaves nothing out.
std::vector<WindowPtr> shown_floating_windows(WindowPtr except) {
    std::vector<WindowPtr> out;
    if (!window_list) return out;
    for (window_object* o = window_list->next; o && o != window_list; o = o->next)
        if (is_window_kind(o, kind_floating) && o->window && o->window != except && peek(o->window)->visible)
            out.push_back(o->window);
    return out;
}

WindowPtr palette_window(int n) {
    palette_record* p = palette_table_entry(n);
    return p ? p->window : nullptr;
}

// The windows standing directly under `r` (their tops at its bottom, overlapping it across),
// and those under them in turn.
void stacked_under(const Rect& r, WindowPtr self, std::vector<WindowPtr>* chain) {
    // The chain doubles as the record of windows already met, which ends the recursion when two
    // windows would each count as under the other.
    for (WindowPtr w : shown_floating_windows(self)) {
        if (std::find(chain->begin(), chain->end(), w) != chain->end()) continue;
        const Rect s = structure_of(w);
        const int across = std::min(r.right, s.right) - std::max(r.left, s.left);
        // With r.bottom at 200, a top from 199 to 208 counts as standing under it.
        if (across <= shared_border || s.top < r.bottom - shared_border || s.top > r.bottom + touching) continue;
        chain->push_back(w);
        stacked_under(s, self, chain);
    }
}

// The screen's right edge or another window stands against the window's right side.
bool stands_at_right(const Rect& r, WindowPtr self, const Rect& area) {
    if (r.right >= area.right - touching) return true;
    for (WindowPtr w : shown_floating_windows(self)) {
        const Rect s = structure_of(w);
        const int down = std::min(r.bottom, s.bottom) - std::max(r.top, s.top);
        // The same tolerance as below a window: a left edge from 1 pixel inside the right side to
        // 8 pixels beyond it.
        if (down > shared_border && s.left >= r.right - shared_border && s.left <= r.right + touching) return true;
    }
    return false;
}

// Every window of `moved` lies on the screen and covers none of the others.
bool all_clear(const std::vector<WindowPtr>& moved, const Rect& area) {
    // Moved windows are tested against the area and the unmoved ones, but not against each other,
    // because a window and its stack shift together.
    for (WindowPtr w : shown_floating_windows(nullptr)) {
        const bool is_moved = std::find(moved.begin(), moved.end(), w) != moved.end();
        const Rect s = structure_of(w);
        if (is_moved && !inside(s, area)) return false;
        if (is_moved) continue;
        for (WindowPtr m : moved)
            if (covers(structure_of(m), s)) return false;
    }
    return true;
}

// The places beside every shown window and in the area's corners, for a window of `size`.
std::vector<Point> places_beside(const std::vector<Rect>& others, const Rect& size, const Rect& area) {
    const int16_t w = width_of(size), h = height_of(size);
    // Points are given as v, then h. The list is unfiltered: places may lie off the screen or
    // cover a window, and the caller has to test each.
    std::vector<Point> out = {{area.top, area.left},
                              {area.top, int16_t(area.right - w)},
                              {int16_t(area.bottom - h), area.left},
                              {int16_t(area.bottom - h), int16_t(area.right - w)}};
    for (const Rect& o : others) {
        out.push_back({o.top, int16_t(o.left - gap - w)});               // to its left
        out.push_back({o.top, int16_t(o.right + gap)});                  // to its right
        out.push_back({int16_t(o.bottom + gap), o.left});                // under it
        out.push_back({int16_t(o.top - gap - h), o.left});               // above it
        out.push_back({int16_t(o.bottom - h), int16_t(o.left - gap - w)});  // to its left, bottoms level
        out.push_back({int16_t(o.bottom + gap), int16_t(o.right - w)});  // under it, rights level
    }
    return out;
}

}  // namespace

Rect floating_area() {
    RgnHandle gray = GetGrayRgn();
    Rect area = gray && *gray ? (**gray).rgnBBox : Rect{0, 0, 0, 0};
    // The menu bar's height is a global coordinate here, so it serves directly as the lowest
    // permitted top.
    area.top = std::max(area.top, GetMBarHeight());
    return area;
}

std::vector<Rect> shown_floating_rects(WindowPtr except) {
    std::vector<Rect> out;
    for (WindowPtr w : shown_floating_windows(except)) out.push_back(structure_of(w));
    return out;
}

void lay_out_palettes() {
    const palette_layout_pause pause;
    const Rect area = inset(floating_area(), gap);
    std::vector<Rect> placed;
    // Records the intended rectangle, which later windows in the columns are tested against.
    auto place = [&](WindowPtr w, const Rect& r) {
        move_structure_to(w, r.top, r.left);
        placed.push_back(r);
    };
    // Along the bottom edge from the left.
    int16_t left = area.left;
    window_object* colour_set = first_object_of_kind(kind_colour_set);
    // The order here is the order from left to right; a missing window takes no room.
    for (WindowPtr w : {palette_window(5), colour_set ? colour_set->window : nullptr}) {
        if (!w) continue;
        const Rect s = structure_of(w);
        place(w, moved_to(s, int16_t(area.bottom - height_of(s)), left));
        left = int16_t(left + width_of(s) + gap);
    }
    // Columns from the right edge.
    struct column {
        // `right` is the edge the windows align to, `left` the furthest any of them reaches, and
        // `top` where the next one goes.
        int16_t right, left, top;
        bool empty = true;
    } c{area.right, area.right, area.top};
    auto next_column = [&] {
        // The new column clears the widest window of the old one: with that window's left at 940,
        // the new right edge is 936.
        c.right = int16_t(c.left - gap);
        c.left = c.right;
        c.top = area.top;
        c.empty = true;
    };
    for (std::initializer_list<int> group : {std::initializer_list<int>{1, 2, 3, 6}, std::initializer_list<int>{4, 7}}) {
        if (!c.empty) next_column();
        for (int n : group) {
            WindowPtr w = palette_window(n);
            if (!w) continue;
            const Rect s = structure_of(w);
            Rect r = moved_to(s, c.top, int16_t(c.right - width_of(s)));
            // The first window of a column is placed without these tests, so one too tall for the
            // screen does not open column after column.
            if (!c.empty && (r.bottom > area.bottom || covers_any(r, placed))) {
                next_column();
                r = moved_to(s, c.top, int16_t(c.right - width_of(s)));
            }
            place(w, r);
            c.left = std::min(c.left, r.left);
            c.top = int16_t(r.bottom + gap);
            c.empty = false;
        }
    }
}

void size_floating_window(WindowPtr window, int16_t width, int16_t height, bool update) {
    if (!window) return;
    // Must be read before SizeWindow, as the neighbours are still arranged around the old
    // rectangle.
    const Rect before = structure_of(window);
    SizeWindow(window, width, height, update);
    if (state.paused || !peek(window)->visible) return;
    const Rect after = structure_of(window);
    const int16_t dh = int16_t(height_of(after) - height_of(before)), dw = int16_t(width_of(after) - width_of(before));
    if (dh == 0 && dw == 0) return;
    const Rect area = floating_area();
    std::vector<WindowPtr> chain;
    // Found from the old rectangle: after growth the window's bottom would no longer meet the tops
    // of those below.
    stacked_under(before, window, &chain);
    const bool on_bottom = before.bottom >= area.bottom - touching;
    // Offsetting by the change keeps the touching edge still. Growing from 100 to 130 wide against
    // a right neighbour moves the window 30 to the left; shrinking moves it back towards that
    // neighbour.
    move_structure_by(window, stands_at_right(before, window, area) ? int16_t(-dw) : int16_t(0),
                      on_bottom ? int16_t(-dh) : int16_t(0));
    std::vector<WindowPtr> moved{window};
    if (!on_bottom) {
        for (WindowPtr w : chain) move_structure_by(w, 0, dh);
        moved.insert(moved.end(), chain.begin(), chain.end());
    }
    if (dh <= 0 && dw <= 0) return;  // what shrinks leaves room
    if (all_clear(moved, area)) return;
    if (!on_bottom) {
        // The stack has to be put back before the test, since the window now takes its room above.
        // A bottom that went from 200 to 220 returns to 200.
        for (WindowPtr w : chain) move_structure_by(w, 0, int16_t(-dh));
        move_structure_by(window, 0, int16_t(-dh));  // upwards, its bottom where it was
        if (all_clear({window}, area)) return;
    }
    place_clear_of_floating_windows(window, Point{before.top, before.left});
}

bool place_clear_of_floating_windows(WindowPtr window, Point near, const Rect* keep_clear) {
    if (!window) return false;
    const Rect area = inset(floating_area(), gap);
    std::vector<Rect> others = shown_floating_rects(window);
    // Treated like a window, so the places beside it become candidates as well.
    if (keep_clear) others.push_back(*keep_clear);
    const Rect size = structure_of(window);
    bool found = false;
    Point best{};
    long best_distance = 0;
    for (Point at : places_beside(others, size, area)) {
        const Rect r = moved_to(size, at.v, at.h);
        if (!inside(r, area) || covers_any(r, others)) continue;
        // Distance is the sum of both offsets: from (100, 100) to (104, 130) it is 34. On a tie
        // the earlier candidate stays, as only a smaller distance replaces it.
        const long distance = std::labs(long(at.v) - near.v) + std::labs(long(at.h) - near.h);
        if (!found || distance < best_distance) {
            found = true;
            best = at;
            best_distance = distance;
        }
    }
    if (found) {
        move_structure_to(window, best.v, best.h);
        return true;
    }
    move_structure_to(window, near.v, near.h);
    keep_on_screen(window);
    return false;
}

void keep_on_screen(WindowPtr window) {
    if (!window) return;
    const Rect area = floating_area();
    const Rect s = structure_of(window);
    int16_t v = s.top, h = s.left;
    if (s.bottom > area.bottom) v = int16_t(area.bottom - height_of(s));
    if (s.right > area.right) h = int16_t(area.right - width_of(s));
    // Top and left are corrected last, so they win for a window larger than the area. With an area
    // from 20 to 400 and a height of 500, v becomes -100 and then 20.
    v = std::max(v, area.top);
    h = std::max(h, area.left);
    move_structure_to(window, v, h);
}

void stand_on_bottom_edge(WindowPtr window, int16_t bottom) {
    // `bottom` is the edge from before the height changed; the present structure supplies only the
    // new height and the left.
    if (!window || bottom < floating_area().bottom - touching) return;
    const Rect s = structure_of(window);
    move_structure_to(window, int16_t(bottom - height_of(s)), s.left);
}

palette_layout_pause::palette_layout_pause() { ++state.paused; }
palette_layout_pause::~palette_layout_pause() { --state.paused; }

// Meant for when no pause is alive, since a pause's destructor subtracts one from whatever count
// it finds.
void reset_palette_layout() { state = layout_state{}; }
