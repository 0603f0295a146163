/*
 * Works on a picture's friskets: selects, names, deletes, moves and scales them, draws their
 * outlines, and clears or rebuilds the mask they are rendered into. The friskets hang in ring
 * lists whose groups hold lists of their own, so the shared walk descends into groups. Two flags
 * steer much of the work: one marks a frisket as selected, the other as being in the mask. After
 * points change the bounds are recomputed, since invalidation works from them. Deleting a frisket
 * that is in the mask calls for a fresh render, because the mask pixels don't follow the list by
 * themselves.
 */
#include "selection/frisket_services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "picture/display/draw_picture.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "platform/core/fixmath.h"
#include "platform/core/rects.h"
#include "platform/draw/shapes.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/text/strings.h"
#include "platform/time/ticks.h"
#include "platform/windows/windows.h"
#include "selection/frisket_commands.h"
#include "selection/frisket_renderer.h"
#include "selection/selection_marquee.h"
#include "selection/selection_state.h"
#include "ui/menu_requests.h"
#include "ui/tool_state.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "shell/startup/startup.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t messages_list = 1;
constexpr int16_t clearing_mask_string = 80;
constexpr int16_t frisket_names_list = 289;
constexpr uint16_t delete_friskets_command = 251;
constexpr uint32_t slow_outline_ticks = 15;

int32_t frisket_number = 1;


void set_watch() {
    if (CursHandle c = GetCursor(watchCursor)) {
        SetCursor(*c);  // copied: the handle can go
        DisposeHandle(reinterpret_cast<Handle>(c));
    }
}

// Visits each frisket, and after a group its members. The next node is saved first, so visit may
// unlink f, but it must not dispose f, whose is_group is read afterwards. Holes are not visited,
// as only groups are descended into.
template <typename F>
void for_every(list_node* list, F&& visit) {
    if (!list->next) return;
    for (list_node* n = list->next; n != list;) {
        list_node* next = n->next;
        frisket* f = as_frisket(n);
        visit(f);
        if (f->is_group) for_every(&f->children, visit);
        n = next;
    }
}

// Unlinks and disposes the selected friskets of a list; groups left empty go too. True when
// a deleted frisket was in the mask.
bool delete_selected_in(list_node* list, bool all) {
    bool in_mask = false;
    if (!list->next) return false;
    for (list_node* n = list->next; n != list;) {
        list_node* next = n->next;
        frisket* f = as_frisket(n);
        if (f->is_group) {
            // A closed group that is selected goes as a whole, whatever its members' own flags
            // say; an open one is searched for selected members. An open group of three with one
            // member selected stays, holding two.
            bool whole = all || ((f->flags & frisket_selected) && !f->group_open);
            if (whole || f->group_open) in_mask |= delete_selected_in(&f->children, whole);
            if (list_is_empty(&f->children)) {
                list_remove(n);
                dispose_frisket(f);
            }
        } else if (all || (f->flags & frisket_selected)) {
            in_mask |= (f->flags & frisket_in_mask) != 0;
            // Comes before the disposal because it works from the frisket's bounds and outline.
            invalidate_frisket(f);
            list_remove(n);
            f->flags &= uint16_t(~frisket_selected);
            dispose_frisket(f);
        }
        n = next;
    }
    return in_mask;
}

}  // namespace

bool frisket_tool_current() { return current_tool() == tool_layer && tool7_variant() == 1; }

void name_frisket(frisket* f) {
    Str255 base;
    GetIndString(base, frisket_names_list, 1);
    char number[16];
    int len = std::snprintf(number, sizeof number, "%d", int(frisket_number++));
    // The prefix is cut, not the number: with a two-digit number at most 61 characters of it are
    // kept, so the name stays within 63.
    int n = std::min<int>(base[0], 63 - len);
    f->name[0] = uint8_t(n + len);
    std::memcpy(f->name + 1, base + 1, size_t(n));
    std::memcpy(f->name + 1 + n, number, size_t(len));
}

void invalidate_in_window(picture* p, Rect r) {
    if (!p || !p->port) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(p->port);
    InvalRect(&r);
    SetPort(saved);
}

void deselect_all_friskets() {
    if (!current_picture) return;
    for_every(&current_picture->frisket_list, [](frisket* f) { f->flags &= uint16_t(~frisket_selected); });
}

void select_frisket(frisket* f) {
    if (f) f->flags |= frisket_selected;
}

void toggle_frisket_selection(frisket* f) {
    if (f) f->flags ^= frisket_selected;
}

void select_all_friskets() {
    picture* p = current_picture;
    if (!p) return;
    // Called with the old flags here and with the new ones after the loop. The loop marks only
    // top-level friskets; a group's members keep their own flags.
    if (frisket_tool_current()) draw_frisket_handles();
    if (p->frisket_list.next)
        for (list_node* n = p->frisket_list.next; n != &p->frisket_list; n = n->next) select_frisket(as_frisket(n));
    if (frisket_tool_current()) draw_frisket_handles();
    adjust_menus();
}

void delete_selected_friskets() {
    picture* p = current_picture;
    if (!p || !picture_has_selected_frisket(p)) return;
    if (frisket_tool_current()) draw_frisket_handles();
    // The undo has to begin while the friskets still exist; the selection is recorded after the
    // deletion, from the list that remains. The mask is rendered again only if a deleted frisket
    // was part of it.
    begin_frisket_undo(p, delete_friskets_command);
    bool in_mask = delete_selected_in(&p->frisket_list, false);
    record_current_frisket_selection(1);
    if (in_mask) rerender_frisket_mask();
    adjust_menus();
}

bool duplicate_frisket(frisket* f) {
    if (!f) return false;
    frisket* c = copy_frisket(f);
    if (!c) return false;
    f->flags &= uint16_t(~frisket_selected);
    list_insert(f->links.prev, &c->links);
    return true;
}

void reset_frisket_mask() {
    picture* p = current_picture;
    if (!p) return;
    // A rendered mask is cleared and invalidated within its bounds; one that was only changed is
    // cleared there too, but the invalidation is given no rectangle. With neither flag set nothing
    // happens.
    if (p->mask_rendered) {
        fill_mask_rect(p, p->mask_bounds, false);
        p->mask_rendered = 0;
        invalidate_image_rect(p, &p->mask_bounds);
    } else if (p->mask_changed) {
        fill_mask_rect(p, p->mask_bounds, false);
        p->mask_rendered = 0;
        p->mask_changed = 0;
        if (p->port) invalidate_image_rect(p, nullptr);
    }
}

void rerender_frisket_mask() {
    picture* p = current_picture;
    if (!p) return;
    reset_frisket_mask();
    // Done before the render, which gets the address of mask_bounds and can change it: this call
    // covers the old area, the one after the render covers the new.
    invalidate_image_rect(p, &p->mask_bounds);
    render_frisket(p, &p->frisket_list, &p->mask_bounds);
    p->mask_rendered = 1;
    p->mask_changed = 0;
    p->modified = 1;
    invalidate_image_rect(p, &p->mask_bounds);
    InitCursor();
    refresh_selection_readouts(0);
}

void fill_mask_rect(picture* p, const Rect& rect, bool progress) {
    if (!p) return;
    int16_t top = std::max<int16_t>(rect.top, 0), left = std::max<int16_t>(rect.left, 0);
    int16_t bottom = std::min(rect.bottom, p->height), right = std::min(rect.right, p->width);
    if (bottom <= top || right <= left) return;
    const int16_t width = int16_t(right - left);
    auto* row = reinterpret_cast<uint32_t*>(NewPtr(Size(width) * 4));
    if (!row) return;
    set_watch();
    if (progress) {
        Str255 text;
        GetIndString(text, messages_list, clearing_mask_string);
        progress_start(text);
    }
    for (int16_t y = top; y < bottom; ++y) {
        read_tile_row(&p->canvas, y, left, width, row);
        // Sets the mask byte at the top and keeps the low 24 bits, which is why each row is read
        // first: 0x00123456 becomes 0xFF123456.
        for (int16_t i = 0; i < width; ++i) row[i] |= 0xFF000000u;
        write_tile_row(&p->canvas, y, left, width, row);
        // Scaled to 0..65535: row 50 of 200 gives 16383 and the last gives 65535. The product is
        // at most 32767 * 65535, which still fits int32_t.
        if (progress) progress_update(uint16_t(int32_t(y - top + 1) * 65535 / (bottom - top)));
    }
    if (progress) progress_end();
    DisposePtr(reinterpret_cast<Ptr>(row));
}

void invalidate_frisket(const frisket* f) {
    picture* p = current_picture;
    if (!f || !p || !p->port || (!frisket_points(f) && !f->curve)) return;
    Point a, b;
    image_fixed_to_window_pt(p, FixedPoint{f->bounds.left, f->bounds.top}, &a);
    image_fixed_to_window_pt(p, FixedPoint{f->bounds.right, f->bounds.bottom}, &b);
    // The order of the mapped corners doesn't matter; 1 is added because a Rect leaves out its
    // right and bottom edges. Corners at 100 and 140 give 100 to 141, then 95 to 146 with the
    // margin.
    Rect r{std::min(a.v, b.v), std::min(a.h, b.h), int16_t(std::max(a.v, b.v) + 1), int16_t(std::max(a.h, b.h) + 1)};
    InsetRect(&r, -5, -5);
    Rect visible{};
    image_rect_to_window(p, nullptr, &visible);
    if (SectRect(&r, &visible, &r)) invalidate_in_window(p, r);
}

void invalidate_frisket_outlines() {
    picture* p = current_picture;
    if (!p || !p->frisket_list.next) return;
    for (list_node* n = p->frisket_list.next; n != &p->frisket_list; n = n->next)
        if (!frisket_tree_in_mask(as_frisket(n))) invalidate_frisket(as_frisket(n));
}

namespace {

// Rewrites the points in place and goes on into the children, so holes and group members move with
// the frisket. Bounds and the traced flag are left to map_frisket_points.
void map_points(frisket* f, frisket_point_map map, const void* context) {
    if (FixedPoint* p = frisket_points(f))
        for (int i = 0; i <= f->point_count; ++i) p[i] = map(p[i], context);
    if (f->curve && *f->curve && f->curve_count > 0) {
        f->flags |= frisket_curve_busy;
        auto* base = reinterpret_cast<unsigned char*>(*f->curve);
        for (int i = 0; i < f->curve_count; ++i)
            for (int k = 0; k < 3; ++k) {
                // Skips the leading 4-byte value, then steps by x, y pairs: with 28 bytes a point,
                // pair 1 of point 2 starts at 2 * 28 + 4 + 8 = 68.
                unsigned char* at = base + size_t(i) * frisket_curve_point_bytes + 4 + size_t(k) * 8;
                FixedPoint q;
                std::memcpy(&q.x, at, 4);
                std::memcpy(&q.y, at + 4, 4);
                q = map(q, context);
                std::memcpy(at, &q.x, 4);
                std::memcpy(at + 4, &q.y, 4);
            }
        f->flags &= uint16_t(~frisket_curve_busy);
    }
    for (list_node* n = f->children.next; n != &f->children; n = n->next) map_points(as_frisket(n), map, context);
}

struct scaling {
    FixedPoint from, to;
    Fixed sx, sy;
};

// Distances from `from` are multiplied and laid off from `to`: with from.x 10, to.x 100 and sx
// 2.0, an x of 15 gives 110.
FixedPoint scale_point(FixedPoint p, const void* context) {
    const auto* s = static_cast<const scaling*>(context);
    return FixedPoint{s->to.x + FixMul(p.x - s->from.x, s->sx), s->to.y + FixMul(p.y - s->from.y, s->sy)};
}

FixedPoint offset_point(FixedPoint p, const void* context) {
    const auto* by = static_cast<const FixedPoint*>(context);
    return FixedPoint{p.x + by->x, p.y + by->y};
}

}  // namespace

void map_frisket_points(frisket* f, frisket_point_map map, const void* context) {
    if (!f || !map) return;
    map_points(f, map, context);
    // Without the flag, draw_outlines_in shows the changed outline in red or black and no longer
    // in green.
    f->flags &= uint16_t(~frisket_traced);
    compute_frisket_bounds(f);
}

void scale_frisket_list(list_node* list, FixedPoint from, Fixed sx, Fixed sy, FixedPoint to) {
    if (!list || !list->next) return;
    const scaling s{from, to, sx, sy};
    for (list_node* n = list->next; n != list; n = n->next) map_frisket_points(as_frisket(n), scale_point, &s);
}

void offset_frisket(frisket* f, FixedPoint by) {
    map_frisket_points(f, offset_point, &by);
}

void offset_marked_friskets(list_node* list, FixedPoint by) {
    if (!list->next) return;
    for (list_node* n = list->next; n != list; n = n->next) {
        frisket* f = as_frisket(n);
        if (f->is_group)
            offset_marked_friskets(&f->children, by);
        else if (f->flags & frisket_in_mask)
            offset_frisket(f, by);
    }
}

void offset_selected_friskets(Fixed dh, Fixed dv) {
    picture* p = current_picture;
    if (!p || !p->frisket_list.next) return;
    for_selected_friskets(&p->frisket_list, [dh, dv](frisket* f) { offset_frisket(f, FixedPoint{dh, dv}); });
    compute_frisket_list_bounds(&p->frisket_list);
}

namespace {

// The polylines of the friskets in the mask, displaced; false when pending input stopped it.
bool draw_outlines_in(picture* shown, picture* p, FixedPoint by, bool interruptible) {
    picture_area_drawing drawing(shown);
    Pattern pat = marquee_pattern(marquee().phase);
    PenPat(&pat);
    bool stop = false;
    int drawn = 0;
    for_every(&p->frisket_list, [&](frisket* f) {
        const FixedPoint* pts = frisket_points(f);
        if (stop || f->is_group || !(f->flags & frisket_in_mask) || (f->flags & frisket_curve) || !pts) return;
        RGBColor colour{0, 0, 0};
        if (f->flags & frisket_traced)
            colour = RGBColor{0, 0x8000, 0};
        else if (f->flags & frisket_inverted)
            colour = RGBColor{0xFFFF, 0, 0};
        RGBForeColor(&colour);
        Point last{};
        for (int i = 0; i <= f->point_count && !stop; ++i) {
            Point w;
            image_fixed_to_window_pt(shown, FixedPoint{pts[i].x + by.x, pts[i].y + by.y}, &w);
            if (i == 0)
                MoveTo(w.h, w.v);
            else if (!(w == last))
                LineTo(w.h, w.v);
            last = w;
            // `drawn` runs on across friskets, so input is looked at on every 25th point of the
            // whole list and not of each outline.
            if (interruptible && ++drawn % 25 == 0 && drawing_interrupted()) stop = true;
        }
    });
    ForeColor(blackColor);
    return !stop;
}

}  // namespace

void draw_frisket_list_outlines(list_node* list, Fixed dx, Fixed dy) {
    picture* shown = current_picture;
    if (!list || !shown || !shown->port) return;
    picture_area_drawing drawing(shown);
    // Drawn in exclusive or, so a second call with the same list and offsets takes the outlines
    // off again.
    PenMode(patXor);
    for_every(list, [&](frisket* f) {
        const FixedPoint* pts = frisket_points(f);
        if (f->is_group || !(f->flags & frisket_in_mask) || !pts) return;
        Point last{};
        for (int i = 0; i <= f->point_count; ++i) {
            Point w;
            image_fixed_to_window_pt(shown, FixedPoint{pts[i].x + dx, pts[i].y + dy}, &w);
            // Drops points less than 5 pixels from the last one drawn: a step of (3, 4) gives 25
            // and is drawn, (3, 3) gives 18 and is skipped. `last` stays put on a skip, so short
            // steps add up; the final point is drawn regardless.
            const int32_t ddh = w.h - last.h, ddv = w.v - last.v;
            if (i == 0) {
                MoveTo(w.h, w.v);
            } else if (ddh * ddh + ddv * ddv >= 25 || i == f->point_count) {
                LineTo(w.h, w.v);
            } else {
                continue;
            }
            last = w;
        }
    });
}

void draw_moved_rect_outline(const Rect& r, Fixed dx, Fixed dy) {
    picture* shown = current_picture;
    if (!shown || !shown->port) return;
    Rect moved = r;
    // Rounds to the nearest whole pixel, 1.5 to 2 and -1.5 to -1; 64 bits keep the addition from
    // overflowing.
    OffsetRect(&moved, int16_t((int64_t(dx) + 32768) >> 16), int16_t((int64_t(dy) + 32768) >> 16));
    Rect w{};
    image_rect_to_window(shown, &moved, &w);
    picture_area_drawing drawing(shown);
    PenMode(patXor);
    FrameRect(&w);
}

void draw_frisket_outlines(picture* p, int16_t dh, int16_t dv, bool interruptible) {
    picture* shown = current_picture;
    if (!p || !shown || !shown->port) return;
    const uint32_t start = TickCount();
    // Shifts as unsigned so that a negative offset is well defined: -3 becomes 0xFFFD0000, which
    // is -3.0.
    const FixedPoint by{Fixed(uint32_t(dh) << 16), Fixed(uint32_t(dv) << 16)};
    // An interrupted drawing isn't timed, as it would look faster than it is.
    if (draw_outlines_in(shown, p, by, interruptible) && TickCount() - start > slow_outline_ticks) p->outline_slow = 1;
}

LongRect frisket_list_bounds(const list_node* list) {
    LongRect r;
    lrect_set_empty(r);
    if (!list->next) return r;
    for (const list_node* n = list->next; n != list; n = n->next) lrect_union_into(as_frisket(n)->bounds, r);
    return r;
}

void clear_frisket_marks(picture* p) {
    if (!p) return;
    const bool shown = p->zoom != -1000;
    for_every(&p->frisket_list, [shown](frisket* f) {
        // Has to come before the flag is cleared below; at a zoom of -1000 the friskets leaving
        // the mask become selected instead.
        if (!shown && (f->flags & frisket_in_mask)) f->flags |= frisket_selected;
        f->flags &= uint16_t(~frisket_in_mask);
    });
}

void mark_selected_friskets_rendered(picture* p) {
    if (!p) return;
    for_every(&p->frisket_list, [](frisket* f) {
        // Moves the mark from selected to in the mask. A group is passed over, yet its members are
        // still visited and judged by their own flags.
        if (!f->is_group && (f->flags & frisket_selected)) {
            f->flags &= uint16_t(~frisket_selected);
            f->flags |= frisket_in_mask;
        }
    });
}

void add_picture_rect_frisket(picture* document, picture* p) {
    if (!document || !p || p->node.type != cruiser_picture || p->item_masking_on || !list_is_empty(&p->frisket_list))
        return;
    frisket* f = new_frisket();
    // Made before the mask is filled, so running out of memory here leaves the mask as it was.
    if (!f) return;
    fill_mask_rect(p, Rect{0, 0, p->height, p->width}, false);
    p->mask_rendered = 0;
    p->mask_changed = 0;
    f->flags = frisket_in_mask | frisket_selected;
    list_insert(p->frisket_list.prev, &f->links);
    const Fixed w = Fixed(uint32_t(p->width) << 16), h = Fixed(uint32_t(p->height) << 16);
    f->points = NewHandle(5 * Size(sizeof(FixedPoint)));
    if (f->points) {
        FixedPoint* pts = frisket_points(f);
        pts[0] = {0, 0};
        pts[1] = {w, 0};
        pts[2] = {w, h};
        pts[3] = {0, h};
        // Repeats the first corner to close the outline; point_count leaves it out, hence 4 for
        // five points.
        pts[4] = {0, 0};
        f->point_count = 4;
    }
    compute_frisket_bounds(f);
    name_frisket(f);
    set_watch();
    Rect touched{};
    render_frisket(p, &p->frisket_list, &touched);
    document->item_masking_on = 1;
    document->item_masking_sense = 0;
}
