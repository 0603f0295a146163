/*
 * Turns mouse presses and drags with the frisket tool into selecting, moving, scaling, rotating
 * and skewing of the current picture's friskets. A press is tested against the handles first, then
 * against outlines and interiors, and ends in a transform, a move or a selection rectangle.
 * Scaling is spread over calls: the press returns 1 with the drag set up, and tracking and ending
 * come later; rotation, skew and moves run their own loop until the button is released. Transforms
 * leave the points alone until the end and keep their terms in one shared drag record, while a
 * move offsets the friskets as the mouse goes. A shared flag tells whether the inverted handles
 * are on screen.
 */
#include "selection/frisket_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "picture/tiles/picture.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/fixmath.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/regions.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "platform/windows/windows.h"
#include "selection/floater_paths.h"
#include "selection/frisket.h"
#include "selection/frisket_commands.h"
#include "selection/frisket_geometry.h"
#include "selection/frisket_hits.h"
#include "selection/frisket_palette.h"
#include "selection/frisket_services.h"
#include "selection/frisket_walks.h"
#include "selection/selection_marquee.h"
#include "selection/path_drawer.h"
#include "selection/path_library.h"
#include "selection/selection_state.h"
#include "ui/menu_requests.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "shell/windows/rulers.h"

namespace {

constexpr uint16_t move_undo = 240, rotate_undo = 248, scale_undo = 249, skew_undo = 250;
// 1.0 in 16.16, the factor that leaves a coordinate unchanged.
constexpr Fixed one = 65536;

enum class drag_kind { none, scale, rotate, skew };

// State of one transform from press to release. The defaults form the identity map, so a drag that
// has not yet moved changes no point, and kind none means that no transform is running.
struct drag_state {
    drag_kind kind = drag_kind::none;
    int16_t handle = -1;
    bool shift = false;
    FixedPoint press{};
    FixedPoint last{};
    LongRect bounds{};   // union of the selected friskets' bounds at the press
    FixedPoint anchor{};
    bool scale_x = false, scale_y = false;
    Fixed fx = one, fy = one;
    Fixed cx = 0, cy = 0, cosine = one, sine = 0;  // rotation
    Fixed kx = 0, ky = 0;                           // skew
    // Set at the first real change of the map, together with the undo step; a press without
    // movement therefore leaves no undo step and maps no points.
    bool changed = false;
    bool drawn = false;
    // Window area of the selection at the press. It is taken before the points move, because it
    // can't be worked out afterwards and the old place has to be repainted.
    Rect old_area{};
};

drag_state drag;
// Whether the handles count as being on screen. They are drawn by inversion over the friskets
// selected at that moment, so they must be taken off before the selection or the bounds change, or
// the old squares stay behind. Setting it true without drawing leaves the drawing to the next
// update.
bool handles_shown = false;

// Gives a snapshot, so callers may link copies into the list while they loop. It holds non-group
// friskets: a selected closed group is represented by its members. A null picture gives an empty
// vector.
std::vector<frisket*> selected_outlines(picture* p) {
    std::vector<frisket*> out;
    if (p) for_selected_friskets(&p->frisket_list, [&](frisket* f) { out.push_back(f); });
    std::reverse(out.begin(), out.end());  // row order: the list's last first
    return out;
}

LongRect union_bounds(const std::vector<frisket*>& fs) {
    LongRect r;
    lrect_set_empty(r);
    for (frisket* f : fs) lrect_union_into(f->bounds, r);
    return r;
}

FixedPoint to_image(picture* p, Point w) {
    FixedPoint image;
    // Multiplying instead of shifting also suits points left of or above the window's origin: -3
    // becomes -196608, which is -3.0 in 16.16.
    window_to_image_fixed(p, FixedPoint{Fixed(int32_t(w.h) * 65536), Fixed(int32_t(w.v) * 65536)}, &image);
    return image;
}

Point unsnapped_mouse(picture* p) {
    GrafPtr saved;
    GetPort(&saved);
    // GetMouse answers in the coordinates of the current port, so the picture's port is made
    // current for the call and the caller's port put back.
    SetPort(p->port);
    Point m;
    GetMouse(&m);
    SetPort(saved);
    return m;
}

Point mouse_in_window(picture* p) {
    Point m = unsnapped_mouse(p);
    if (snapping_to_guides(p)) snap_to_guides(p, &m);
    return m;
}

// The window area a frisket covers, grown so that handles and outline are inside.
Rect frisket_window_area(picture* p, const frisket* f) {
    Rect r{};
    if ((f->flags & frisket_curve) && f->curve_count > 0 && !frisket_curve_window_rect(f, &r)) {
    } else {
        // The two corners are sorted after conversion, and 1 is added because a Rect's right and
        // bottom edges are exclusive; even a frisket of no size covers one pixel here.
        Point a, b;
        image_fixed_to_window_pt(p, FixedPoint{f->bounds.left, f->bounds.top}, &a);
        image_fixed_to_window_pt(p, FixedPoint{f->bounds.right, f->bounds.bottom}, &b);
        r = Rect{std::min(a.v, b.v), std::min(a.h, b.h), int16_t(std::max(a.v, b.v) + 1), int16_t(std::max(a.h, b.h) + 1)};
    }
    // A handle square reaches from 2 pixels before its centre to 2 after, so a margin of 5 holds
    // it whole.
    InsetRect(&r, -5, -5);
    return r;
}

Rect selection_window_area(picture* p) {
    Rect all{};
    for (frisket* f : selected_outlines(p)) {
        Rect r = frisket_window_area(p, f);
        // The first rectangle is taken as it is, so that the initial empty one at the origin
        // doesn't count in the union.
        if (EmptyRect(&all)) all = r;
        else UnionRect(&all, &r, &all);
    }
    return all;
}

void invalidate_window_rect(picture* p, Rect r) {
    if (!EmptyRect(&r)) invalidate_in_window(p, r);
}

// The union of the bounds of the selected top-level friskets.
LongRect top_level_selected_bounds(picture* p) {
    // Looks at the flags of the top-level entries themselves, groups included. The result stays
    // empty when the selection lies wholly inside open groups, and the caller has to provide for
    // that.
    LongRect r;
    lrect_set_empty(r);
    for (list_node* n = p->frisket_list.next; n && n != &p->frisket_list; n = n->next)
        if (as_frisket(n)->flags & frisket_selected) lrect_union_into(as_frisket(n)->bounds, r);
    return r;
}

// Invalidates frisket by frisket, so the space between distant friskets isn't repainted.
void invalidate_selected(picture* p) {
    for (frisket* f : selected_outlines(p)) invalidate_window_rect(p, frisket_window_area(p, f));
}

bool any_selected_in_mask(picture* p) {
    bool in = false;
    for (frisket* f : selected_outlines(p)) in = in || (f->flags & frisket_in_mask);
    return in;
}

// ---- point maps ----

FixedPoint map_point(FixedPoint q) {
    switch (drag.kind) {
    case drag_kind::scale:
        // Distances from the anchor are multiplied, so the anchor stays put: with the anchor at 10
        // and a factor of 1.5, a point at 30 goes to 10 + 20 * 1.5 = 40. An axis that isn't being
        // scaled passes through untouched.
        if (drag.scale_x) q.x = drag.anchor.x + FixMul(q.x - drag.anchor.x, drag.fx);
        if (drag.scale_y) q.y = drag.anchor.y + FixMul(q.y - drag.anchor.y, drag.fy);
        return q;
    case drag_kind::rotate: {
        // The signs belong to angles measured from the downward axis, as follow takes them. A
        // quarter turn has cosine 0 and sine 1, so an offset of (0, 10) becomes (10, 0).
        const Fixed dx = q.x - drag.cx, dy = q.y - drag.cy;
        return FixedPoint{drag.cx + FixMul(dx, drag.cosine) + FixMul(dy, drag.sine),
                          drag.cy - FixMul(dx, drag.sine) + FixMul(dy, drag.cosine)};
    }
    case drag_kind::skew: {
        // The shift grows with the distance from the side opposite the handle, which stays fixed.
        // With handle 5, the anchor at x 0, the press at x 100 and the mouse 20 lower, ky is 0.2,
        // and a point at x 50 moves down by 10.
        const Fixed d = (drag.handle == 1 || drag.handle == 5) ? q.x - drag.anchor.x : q.y - drag.anchor.y;
        return FixedPoint{q.x + FixMul(d, drag.kx), q.y + FixMul(d, drag.ky)};
    }
    default:
        return q;
    }
}

// Fits map_point to the callback type of map_frisket_points. The context goes unused because the
// terms are read from the shared drag, which must therefore stay intact until the last frisket is
// mapped.
FixedPoint map_for_frisket(FixedPoint q, const void*) { return map_point(q); }

// The quadrilateral of the press-time bounds under the current map, in XOR.
void draw_transform_feedback(picture* p) {
    const LongRect& b = drag.bounds;
    // Four corners are enough, because scaling, rotation and skew all keep straight edges
    // straight.
    const FixedPoint corners[4] = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
    picture_area_drawing drawing(p);
    PenMode(patXor);
    Point first{};
    for (int i = 0; i < 4; ++i) {
        Point w;
        image_fixed_to_window_pt(p, map_point(corners[i]), &w);
        if (i == 0) {
            first = w;
            MoveTo(w.h, w.v);
        } else {
            LineTo(w.h, w.v);
        }
    }
    LineTo(first.h, first.v);
    drag.drawn = !drag.drawn;
}

// Starts from a fresh record, so the caller must set the anchor, axes or centre after this call,
// not before. Bounds and old area are measured here, while the friskets are still in their old
// places.
void begin_transform(picture* p, drag_kind kind, int16_t handle, uint16_t modifiers, FixedPoint press) {
    const std::vector<frisket*> sel = selected_outlines(p);
    drag = drag_state{};
    drag.kind = kind;
    drag.handle = handle;
    drag.shift = (modifiers & shiftKey) != 0;
    drag.press = drag.last = press;
    drag.bounds = union_bounds(sel);
    drag.old_area = selection_window_area(p);
    show_frisket_handles(false);
}

uint16_t undo_code() {
    return drag.kind == drag_kind::scale ? scale_undo : drag.kind == drag_kind::rotate ? rotate_undo : skew_undo;
}

// Works the map's terms from the mouse; true when they changed.
bool follow(picture* p, FixedPoint at) {
    // The last position starts as the press, so a mouse that hasn't moved ends here and costs
    // nothing.
    if (at.x == drag.last.x && at.y == drag.last.y) return false;
    drag.last = at;
    const drag_state before = drag;
    switch (drag.kind) {
    case drag_kind::scale: {
        // The factor is the mouse's distance from the anchor over the press's distance: anchor 10,
        // press 30 and mouse 50 give 40 / 20 = 2.0. A mouse beyond the anchor gives a negative
        // factor, which mirrors the friskets.
        const Fixed dx = drag.press.x - drag.anchor.x, dy = drag.press.y - drag.anchor.y;
        // A frisket of no width or height keeps that axis at 1.0.
        drag.fx = drag.scale_x && dx != 0 ? FixDiv(at.x - drag.anchor.x, dx) : one;
        drag.fy = drag.scale_y && dy != 0 ? FixDiv(at.y - drag.anchor.y, dy) : one;
        // Shift keeps the proportions at a corner handle: the factor of the longer side of the
        // bounds is used for both axes, while the other axis keeps its own sign. For bounds 100
        // wide and 200 high with fy 1.5 and fx -0.8, fx becomes -1.5.
        if (drag.shift && drag.scale_x && drag.scale_y) {
            const LongRect& b = drag.bounds;
            if (b.bottom - b.top >= b.right - b.left)
                drag.fx = drag.fx < 0 ? -std::abs(drag.fy) : std::abs(drag.fy);
            else
                drag.fy = drag.fy < 0 ? -std::abs(drag.fx) : std::abs(drag.fx);
        }
        break;
    }
    case drag_kind::rotate: {
        // FixATan2 takes x before y, so passing the vertical distance first measures the angle
        // from the downward axis. A press straight below the centre is 0, and a mouse straight to
        // its right is a quarter turn.
        auto angle = [](FixedPoint q) { return FixATan2(q.y - drag.cy, q.x - drag.cx); };
        const Fixed a = angle(at) - angle(drag.press);
        // FracCos and FracSin give 2.30 fractions; dropping 14 bits makes them 16.16, so 1.0 goes
        // from 1 << 30 to 65536.
        drag.cosine = Fixed(FracCos(a) >> 14);
        drag.sine = Fixed(FracSin(a) >> 14);
        break;
    }
    case drag_kind::skew: {
        const bool across = drag.handle == 1 || drag.handle == 5;
        const Fixed d = across ? drag.press.x - drag.anchor.x : drag.press.y - drag.anchor.y;
        // A zero distance can't be divided by. A mouse exactly on the anchor's line would give a
        // term of -1 and flatten the friskets onto that line, so the previous terms are kept.
        if (d == 0 || (across ? at.x == drag.anchor.x : at.y == drag.anchor.y)) return false;
        drag.kx = FixDiv(at.x - drag.press.x, d);
        drag.ky = FixDiv(at.y - drag.press.y, d);
        break;
    }
    default:
        return false;
    }
    if (drag.fx == before.fx && drag.fy == before.fy && drag.cosine == before.cosine && drag.sine == before.sine &&
        drag.kx == before.kx && drag.ky == before.ky)
        return false;
    // The undo step is opened before any point has been mapped, so the friskets are still in their
    // old places when it begins, and it is opened once per drag.
    if (!drag.changed) {
        begin_frisket_undo(p, undo_code());
        drag.changed = true;
    }
    if (drag.drawn) draw_transform_feedback(p);
    draw_transform_feedback(p);
    return true;
}

// ---- hits ----

int16_t handle_hit(picture* p, FixedPoint at, frisket** which) {
    // Sets the grab area by window pixels at any zoom: the scale converts the 5-pixel square of a
    // drawn handle into image distances. Where handles overlap, the first match in the reversed
    // list order wins.
    const Fixed s = view_image_scale(p);
    for (frisket* f : selected_outlines(p))
        for (int16_t i = 0; i < 8; ++i) {
            const FixedPoint c = frisket_handle_point(f->bounds, i);
            if (at.x > c.x - 2 * s && at.x < c.x + 3 * s && at.y > c.y - 2 * s && at.y < c.y + 3 * s) {
                if (which) *which = f;
                return i;
            }
        }
    return -1;
}

// True for the root itself or anything nested below it at any depth. A null link ends the walk, so
// a child list that was never linked counts as empty.
bool tree_holds(const frisket* root, const frisket* f) {
    if (root == f) return true;
    bool found = false;
    for (const list_node* n = root->children.next; n && n != &root->children && !found; n = n->next)
        found = tree_holds(as_frisket(n), f);
    return found;
}

// The row that stands for a hit outline: the top-level frisket or closed group holding it, or
// inside an open group the member holding it.
frisket* selectable_for(list_node* list, const frisket* hit) {
    for (list_node* n = list->next; n && n != list; n = n->next) {
        frisket* f = as_frisket(n);
        if (!tree_holds(f, hit)) continue;
        if (f->is_group && f->group_open) return selectable_for(&f->children, hit);
        return f;
    }
    return nullptr;
}

// A group contains the point when any of its members does, nested groups included; the group's own
// bounds play no part.
bool contains(frisket* f, FixedPoint at) {
    if (f->is_group) {
        bool in = false;
        for_frisket_children(f, [&](frisket* m) { in = in || contains(m, at); });
        return in;
    }
    return point_in_frisket(at, f);
}

// Carries the point in and the result out through the walk's untyped context, since its callback
// captures nothing.
struct point_search {
    FixedPoint at;
    frisket* found;
};

frisket* frisket_under(picture* p, FixedPoint at) {
    // Outlines are tried over the whole list before any interior, so a press close to an edge
    // picks that frisket even if it lies inside another. The shared variables carry the search
    // from one top-level frisket to the next.
    Fixed tolerance = 2 * view_image_scale(p);
    void* item_hit = nullptr;
    frisket* hit = nullptr;
    int16_t segment = 0;
    int32_t position = 0;
    for (list_node* n = p->frisket_list.next; n && n != &p->frisket_list; n = n->next)
        hit_frisket_outline(at, &tolerance, nullptr, as_frisket(n), &item_hit, &hit, &segment, &position);
    if (hit) return selectable_for(&p->frisket_list, hit);
    point_search s{at, nullptr};
    walk_frisket_list(
        p,
        [](frisket* f, int16_t, int16_t, void* c) {
            auto* s = static_cast<point_search*>(c);
            // An open group can't be picked as a whole, so it is passed over.
            if (f->is_group && f->group_open) return true;
            const LongRect& b = f->bounds;
            // The cheap bounds test spares most friskets the exact point test. Returning true goes
            // on with the walk, and false ends it at the first match.
            if (s->at.x < b.left || s->at.x > b.right || s->at.y < b.top || s->at.y > b.bottom) return true;
            if (!contains(f, s->at)) return true;
            s->found = f;
            return false;
        },
        1, &s);
    return s.found;
}

// ---- the drags ----

void xor_image_rect(picture* p, Point a, Point b) {
    // Points are written vertical first; this order goes round the rectangle, so no line crosses
    // it diagonally.
    const Point corners[4] = {a, Point{a.v, b.h}, b, Point{b.v, a.h}};
    picture_area_drawing drawing(p);
    PenMode(patXor);
    Point w[4];
    for (int i = 0; i < 4; ++i) image_to_window_pt(p, corners[i], &w[i]);
    MoveTo(w[0].h, w[0].v);
    // The index wraps at 4, so the last line returns to the first corner.
    for (int i = 1; i <= 4; ++i) LineTo(w[i % 4].h, w[i % 4].v);
}

// Toggles whatever has bounds that overlap or touch the rectangle, so friskets already selected
// are deselected. A closed group toggles as a unit; an open one leaves the choice to its members.
void toggle_in_rect(list_node* list, const LongRect& r) {
    for (list_node* n = list->next; n && n != list; n = n->next) {
        frisket* f = as_frisket(n);
        if (f->is_group && f->group_open) {
            toggle_in_rect(&f->children, r);
            continue;
        }
        const LongRect& b = f->bounds;
        if (b.right < r.left || b.left > r.right || b.bottom < r.top || b.top > r.bottom) continue;
        toggle_frisket_selection(f);
    }
}

void rubber_band(picture* p, Point press) {
    Point anchor;
    window_to_image_pt(p, press, &anchor);
    Point last = anchor;
    bool drawn = false;
    do {
        Point q;
        window_to_image_pt(p, mouse_in_window(p), &q);
        // In a do-while loop, continue goes to the button test, so a still mouse causes no
        // redrawing and the loop still ends at release.
        if (q == last) continue;
        if (drawn) xor_image_rect(p, anchor, last);
        last = q;
        xor_image_rect(p, anchor, last);
        drawn = true;
    } while (StillDown());
    if (drawn) xor_image_rect(p, anchor, last);
    // Less than 3 image pixels in both directions counts as a click and toggles nothing. A long,
    // thin rectangle still counts, since one direction is enough.
    if (std::abs(last.h - anchor.h) < 3 && std::abs(last.v - anchor.v) < 3) return;
    // Whole pixels are raised to 16.16 to be compared with the friskets' bounds.
    const LongRect r{Fixed(int32_t(std::min(anchor.h, last.h)) << 16), Fixed(int32_t(std::min(anchor.v, last.v)) << 16),
                     Fixed(int32_t(std::max(anchor.h, last.h)) << 16), Fixed(int32_t(std::max(anchor.v, last.v)) << 16)};
    show_frisket_handles(false);
    toggle_in_rect(&p->frisket_list, r);
    show_frisket_handles(true);
    refresh_frisket_buttons(true);
    adjust_menus();
}

// Framing the same boxes a second time removes them, so they must be framed again before the
// vector is replaced.
void frame_boxes(picture* p, const std::vector<Rect>& boxes) {
    picture_area_drawing drawing(p);
    PenMode(patXor);
    for (const Rect& r : boxes) FrameRect(&r);
}

std::vector<Rect> selection_boxes(picture* p) {
    std::vector<Rect> boxes;
    for (frisket* f : selected_outlines(p)) {
        if (!frisket_points(f) && !f->curve_count) continue;
        // Adding 32768, one half in 16.16, before the shift rounds to the nearest pixel: 10.5
        // gives 11 and 10.25 gives 10.
        Rect image{int16_t((f->bounds.top + 32768) >> 16), int16_t((f->bounds.left + 32768) >> 16),
                   int16_t((f->bounds.bottom + 32768) >> 16), int16_t((f->bounds.right + 32768) >> 16)};
        Rect w{};
        image_rect_to_window(p, &image, &w);
        boxes.push_back(w);
    }
    return boxes;
}

// The library drawer under the mouse (the frisket tool's drop target): its window and the
// mouse in that window's coordinates.
bool mouse_over_library(picture* p, WindowPtr* window, Point* local) {
    WindowPtr drawer_window = nullptr;
    Rect target{};
    if (!get_frisket_library_drop_rect(&drawer_window, &target) || !drawer_window) return false;
    // Guides belong to the picture, so the raw mouse is used; a snapped point could miss the
    // drawer.
    Point where = unsnapped_mouse(p);
    GrafPtr saved;
    GetPort(&saved);
    SetPort(p->port);
    LocalToGlobal(&where);
    WindowPtr hit = nullptr;
    const int16_t part = FindWindow(where, &hit);
    SetPort(drawer_window);
    GlobalToLocal(&where);
    SetPort(saved);
    // The target is compared in the drawer's own coordinates. FindWindow must also name the
    // drawer, so another window lying over it blocks the drop. The outputs are written on success
    // alone.
    if (hit != drawer_window || part != inContent || !PtInRect(where, &target)) return false;
    *window = drawer_window;
    *local = where;
    return true;
}

// The drop feedback over the library: a 32-pixel square about the mouse, in XOR.
void frame_drop_square(WindowPtr window, Point at) {
    GrafPtr saved;
    GetPort(&saved);
    SetPort(window);
    PenMode(patXor);
    const Rect r{int16_t(at.v - 16), int16_t(at.h - 16), int16_t(at.v + 16), int16_t(at.h + 16)};
    FrameRect(&r);
    // The pen is reset so that later drawing in the drawer's port isn't done in XOR.
    PenNormal();
    SetPort(saved);
}

// The selected outlines' box in image pixels: the dragged region that snaps to the guides.
Rect selection_image_box(picture* p) {
    Rect box{};
    // A flag marks the first box, because a box without width or height is still valid and can't
    // stand for none yet.
    bool any = false;
    for (frisket* f : selected_outlines(p)) {
        if (!frisket_points(f) && !f->curve_count) continue;
        const Rect r{int16_t((f->bounds.top + 32768) >> 16), int16_t((f->bounds.left + 32768) >> 16),
                     int16_t((f->bounds.bottom + 32768) >> 16), int16_t((f->bounds.right + 32768) >> 16)};
        box = any ? Rect{std::min(box.top, r.top), std::min(box.left, r.left), std::max(box.bottom, r.bottom),
                         std::max(box.right, r.right)}
                  : r;
        any = true;
    }
    return box;
}

// Moves the real friskets step by step and adds up the steps, so the whole move can be taken back
// at the end for the undo step or for a drop into the library.
void move_drag(picture* p, Point press) {
    show_frisket_handles(false);
    const Rect old_area = selection_window_area(p);
    FixedPoint last = to_image(p, press);
    FixedPoint total{0, 0};
    std::vector<Rect> boxes = selection_boxes(p);
    frame_boxes(p, boxes);
    // The region's box snaps by its edges, kept at the press point's offset from its corner.
    const Rect box = selection_image_box(p);
    Point press_image{};
    window_to_image_pt(p, press, &press_image);
    // The press's distance from the box's corner stays the same throughout the drag: a box
    // starting at 100 and pressed at 130 gives 30.
    const int16_t dh = int16_t(press_image.h - box.left), dv = int16_t(press_image.v - box.top);
    bool over_library = false, boxes_shown = true;
    WindowPtr library_window = nullptr;
    Point square{};
    do {
        WindowPtr w = nullptr;
        Point local{};
        if (mouse_over_library(p, &w, &local)) {
            // An unmoved square is left alone, as redrawing it would flicker. Otherwise the old
            // square is removed from the window it was drawn in before the new position is stored.
            if (over_library && local == square) continue;
            if (over_library) frame_drop_square(library_window, square);
            if (boxes_shown) frame_boxes(p, boxes);
            boxes_shown = false;
            over_library = true;
            library_window = w;
            square = local;
            frame_drop_square(library_window, square);
            continue;
        }
        if (over_library) {
            frame_drop_square(library_window, square);
            over_library = false;
        }
        if (!boxes_shown) {
            frame_boxes(p, boxes);
            boxes_shown = true;
        }
        Point m = unsnapped_mouse(p);
        if (snapping_to_guides(p)) snap_rect_to_guides(p, &m, box, dh, dv);
        const FixedPoint at = to_image(p, m);
        if (at.x == last.x && at.y == last.y) continue;
        // The step is taken from the last position used in the picture. That position isn't
        // changed while the mouse is over the library, so on coming back one step covers the whole
        // detour.
        const Fixed dx = at.x - last.x, dy = at.y - last.y;
        total.x += dx;
        total.y += dy;
        last = at;
        // The old boxes are removed while the vector still holds them; after the offset they are
        // worked out afresh and drawn.
        frame_boxes(p, boxes);
        offset_selected_friskets(dx, dy);
        refresh_selection_readouts(0);
        boxes = selection_boxes(p);
        frame_boxes(p, boxes);
    } while (StillDown());
    if (over_library) frame_drop_square(library_window, square);
    if (boxes_shown) frame_boxes(p, boxes);
    WindowPtr dropped_in = nullptr;
    Point dropped_at{};
    if (mouse_over_library(p, &dropped_in, &dropped_at)) {
        // Dropped into the library: the friskets go back and are stored, the picture unchanged.
        offset_selected_friskets(-total.x, -total.y);
        invalidate_window_rect(p, old_area);
        invalidate_selected(p);
        show_frisket_handles(true);
        refresh_selection_readouts(0);
        add_friskets_to_library();
        return;
    }
    // The move works on a group's members, so the bounds of selected closed groups are worked out
    // again from them.
    walk_frisket_list(
        p,
        [](frisket* f, int16_t, int16_t, void*) {
            if (f->is_group && !f->group_open && (f->flags & frisket_selected)) update_frisket_group_bounds(f);
            return true;
        },
        1);
    // A drag that ends where it began has a total of zero and makes no undo step, even if the
    // friskets moved in between.
    if (total.x || total.y) {
        // The undo step holds the old places.
        offset_selected_friskets(-total.x, -total.y);
        begin_frisket_undo(p, move_undo);
        offset_selected_friskets(total.x, total.y);
        invalidate_window_rect(p, old_area);
        invalidate_selected(p);
        // The update of those areas draws the handles at their new places.
        handles_shown = true;
        record_current_frisket_selection(1);
    } else {
        show_frisket_handles(true);
    }
    // The mask has to match the rendering of the friskets in it, so it is rebuilt once the places
    // are final.
    if (any_selected_in_mask(p)) rerender_frisket_mask();
    refresh_frisket_buttons(true);
    refresh_selection_readouts(0);
    adjust_menus();
}

}  // namespace

// Numbers run anticlockwise on screen from the top left: even ones are corners, odd ones the
// middles of sides. The opposite handle is therefore (i + 4) % 8, which the callers rely on for
// their anchors.
FixedPoint frisket_handle_point(const LongRect& b, int16_t i) {
    // The sum is made in 64 bits, because two 16.16 values such as 20000.0 and 20000.0 overflow 32
    // bits.
    const Fixed mx = Fixed((int64_t(b.left) + b.right) / 2), my = Fixed((int64_t(b.top) + b.bottom) / 2);
    switch (i) {
    case 0: return {b.left, b.top};
    case 1: return {b.left, my};
    case 2: return {b.left, b.bottom};
    case 3: return {mx, b.bottom};
    case 4: return {b.right, b.bottom};
    case 5: return {b.right, my};
    case 6: return {b.right, b.top};
    default: return {mx, b.top};
    }
}

bool frisket_handles_shown() { return handles_shown; }

void show_frisket_handles(bool shown) {
    // Drawing toggles, so it runs only when the wanted state differs; asking twice for the same
    // state does nothing.
    if (handles_shown != shown) draw_frisket_handles();
}

namespace {

// Needs the picture's drawing port to be set up by the caller. A second call with the same
// selection and view removes what the first one drew.
void invert_handles(picture* p) {
    for (frisket* f : selected_outlines(p))
        for (int16_t i = 0; i < 8; ++i) {
            Point c;
            image_fixed_to_window_pt(p, frisket_handle_point(f->bounds, i), &c);
            Rect r{int16_t(c.v - 2), int16_t(c.h - 2), int16_t(c.v + 3), int16_t(c.h + 3)};
            InvertRect(&r);
        }
}

}  // namespace

void draw_frisket_handles() {
    picture* p = current_picture;
    // The flag changes even when there is no picture or port to draw in, so it still follows the
    // request.
    handles_shown = !handles_shown;
    if (!p || !p->port) return;
    picture_area_drawing drawing(p);
    invert_handles(p);
}

void frisket_handles_repainted(picture* p, const Rect* image_rect) {
    if (!handles_shown || !p || p != current_picture || !p->port || !frisket_tool_current()) return;
    // The drawing covered the handles in its area: they are inverted there again.
    picture_area_drawing drawing(p);
    if (image_rect) {
        Rect w{};
        image_rect_to_window(p, image_rect, &w);
        // Handles outside the repainted rectangle are still on screen, and inverting them again
        // would erase them. The drawing is therefore clipped to the rectangle within the existing
        // clip, which is put back afterwards. If a region can't be made, nothing is inverted.
        RgnHandle clip = NewRgn();
        RgnHandle area = NewRgn();
        if (clip && area) {
            GetClip(clip);
            RectRgn(area, &w);
            SectRgn(clip, area, area);
            SetClip(area);
            invert_handles(p);
            SetClip(clip);
        }
        if (clip) DisposeRgn(clip);
        if (area) DisposeRgn(area);
        return;
    }
    invert_handles(p);
}

int16_t frisket_handle_at(picture* p, Point window_point) {
    if (!p || p != current_picture || !frisket_tool_current()) return -1;
    return handle_hit(p, to_image(p, window_point), nullptr);
}

// Returns 1 for a scale drag that is still running and must be continued by frisket_scale_track
// and closed by end_frisket_transform. In the other cases it returns 0, with the work finished.
int16_t frisket_tool_press(EventRecord* event) {
    picture* p = current_picture;
    if (!p || !p->port || list_is_empty(&p->frisket_list)) return 0;
    const uint16_t m = event->modifiers;
    const bool command = (m & cmdKey) != 0, shift = (m & shiftKey) != 0, option = (m & optionKey) != 0;
    const FixedPoint at = to_image(p, event->where);
    const int16_t handle = handle_hit(p, at, nullptr);
    if (handle >= 0) {
        const LongRect b = union_bounds(selected_outlines(p));
        if (!command) {
            begin_transform(p, drag_kind::scale, handle, m, at);
            // The anchor comes from the bounds of the whole selection, though the handle may
            // belong to one frisket of several: handle 0 at the top left is anchored at corner 4,
            // the bottom right.
            const FixedPoint opposite = frisket_handle_point(b, int16_t((handle + 4) % 8));
            drag.anchor = opposite;
            // Handles 3 and 7 in the bottom and top sides leave the width alone, and 1 and 5 in
            // the left and right sides leave the height alone; corners scale both.
            drag.scale_x = handle != 3 && handle != 7;
            drag.scale_y = handle != 1 && handle != 5;
            return 1;
        }
        if (handle % 2 == 0) {
            begin_transform(p, drag_kind::rotate, handle, m, at);
            // The centre of rotation comes from the selected top-level entries. If the selection
            // lies inside open groups these bounds are empty, and the bounds of the selected
            // outlines are used instead.
            LongRect top = top_level_selected_bounds(p);
            if (top.right < top.left) top = b;
            drag.cx = Fixed((int64_t(top.left) + top.right) / 2);
            drag.cy = Fixed((int64_t(top.top) + top.bottom) / 2);
        } else {
            begin_transform(p, drag_kind::skew, handle, m, at);
            drag.anchor = frisket_handle_point(b, int16_t((handle + 4) % 8));
        }
        do {
            follow(p, to_image(p, mouse_in_window(p)));
        } while (StillDown());
        end_frisket_transform();
        return 0;
    }
    // Handles were tested with the raw mouse; snapping begins here, so guides can't pull a press
    // off a handle.
    Point press = event->where;
    if (snapping_to_guides(p)) snap_to_guides(p, &press);
    const FixedPoint point = to_image(p, press);
    frisket* hit = frisket_under(p, point);
    // A plain press on a selected frisket keeps the whole selection, so several friskets can be
    // dragged together.
    const bool keep = hit && (hit->flags & frisket_selected) && !shift;
    if (!keep && !shift) {
        show_frisket_handles(false);
        deselect_all_friskets();
        refresh_frisket_buttons(true);
    }
    if (!hit) {
        rubber_band(p, press);
        return 0;
    }
    if (!keep) {
        show_frisket_handles(false);
        if (shift && (hit->flags & frisket_selected))
            hit->flags &= uint16_t(~frisket_selected);
        else
            hit->flags |= frisket_selected;
        show_frisket_handles(true);
        refresh_frisket_buttons(true);
    }
    adjust_menus();
    // A shift press changes the selection and starts no move.
    if (shift) return 0;
    if (option) {
        show_frisket_handles(false);
        // The copies are linked without the selected flag, so they stay in place while the
        // originals are dragged away.
        for (frisket* f : selected_outlines(p)) duplicate_frisket(f);
    }
    move_drag(p, press);
    return 0;
}

bool frisket_scale_dragging() { return drag.kind == drag_kind::scale; }

void frisket_scale_track(EventRecord*) {
    picture* p = current_picture;
    // Calls outside a scale drag do nothing.
    if (!p || drag.kind != drag_kind::scale) return;
    follow(p, to_image(p, mouse_in_window(p)));
}

void end_frisket_transform() {
    picture* p = current_picture;
    if (drag.kind == drag_kind::none) return;
    // Without a picture there is nothing to map or redraw, so the drag is dropped.
    if (!p) {
        drag = drag_state{};
        return;
    }
    if (drag.drawn) draw_transform_feedback(p);
    const bool skew = drag.kind == drag_kind::skew;
    if (drag.changed) {
        for (frisket* f : selected_outlines(p)) {
            map_frisket_points(f, map_for_frisket, nullptr);
            if (skew) orient_frisket_tree(f, 0);
        }
        // Bounds are worked out for the whole list once all points are mapped, and before the new
        // areas are invalidated, because those areas are taken from the bounds.
        compute_frisket_list_bounds(&p->frisket_list);
        invalidate_window_rect(p, drag.old_area);
        invalidate_selected(p);
        handles_shown = true;  // drawn by the update of those areas
        record_current_frisket_selection(1);
    } else {
        show_frisket_handles(true);
    }
    drag = drag_state{};
    if (any_selected_in_mask(p)) rerender_frisket_mask();
    refresh_selection_readouts(0);
    adjust_menus();
}

void frisket_tool_chosen() {
    picture* p = current_picture;
    if (!p) return;
    bool is_rect = false, is_floating = false;
    if (get_selection_kind(p, &is_rect, &is_floating) && is_rect) deselect_picture(p);
    invalidate_frisket_outlines();
    deselect_floater_tree(&p->node);
    show_frisket_paths();
    // The flag is cleared first so that the next call really draws; if it were still set from
    // earlier, nothing would happen.
    handles_shown = false;
    show_frisket_handles(true);
}

void frisket_tool_left() {
    if (!current_picture) return;
    show_frisket_handles(false);
    invalidate_frisket_outlines();
}

// Clears the state without drawing, so it takes no handles off the screen and makes no undo step.
void reset_frisket_tool() {
    drag = drag_state{};
    handles_shown = false;
}
