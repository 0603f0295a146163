/*
 * Handles the mouse on floating items: picking, rubber-band selection, dragging, copying and
 * dropping into the portfolio. A press enters through track_floater_tool, which finds the item
 * under it, selects it with select_floater and hands over to drag_selection, or starts a rubber
 * band on empty ground. Selection lives in two places that have to agree: the `selected` flag on
 * the items, and the document's current_cruiser, bounds and selection flags, which follow one of
 * them. Several calls here take no picture and work on current_picture, so it is swapped in around
 * them and restored. Moves and picks are recorded for replay once they are complete.
 */
#include "selection/floater_adjuster.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "floater/floater_list.h"
#include "floater/floater_services.h"
#include "floater/layer_walks.h"
#include "materials/portfolio.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_object_log.h"
#include "platform/core/rects.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "platform/time/ticks.h"
#include "platform/windows/windows.h"
#include "selection/floating.h"
#include "selection/selection_marquee.h"
#include "shape/item_paths.h"
#include "shape/shape_node.h"
#include "shape/stroke_outline.h"
#include "selection/selection_state.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/name_dialog.h"
#include "shell/windows/rulers.h"
#include "ui/stand_in_log.h"
#include "ui/current_document.h"

namespace {

constexpr uint8_t node_hidden = 0x40;
// In window pixels, and it must be exceeded: a pointer 5 away from the press does not start a
// drag, 6 does.
constexpr int16_t drag_threshold = 5;
constexpr int16_t double_click_slop = 4;
constexpr uint16_t move_command = 32;
constexpr uint16_t text_shape_type = 104;  // and 105
constexpr uint16_t store_command = 33;
constexpr int16_t drop_box_half = 16;
constexpr int16_t portfolio_name_dialog = 126;
constexpr int16_t name_too_long_alert = 335, name_held_alert = 131, not_storable_alert = 540;

// The last press, kept to recognise a double click. has_previous is cleared once one is found, so
// a third quick press counts as a first press again.
struct adjuster_state {
    bool has_previous = false;
    uint32_t previous_time = 0;
    Point previous_point{};
};
adjuster_state state;

bool hidden(const cruiser* c) { return (c->flags & node_hidden) != 0; }

// The top byte of one pixel. Points outside the canvas read as 255, which keeps the tile access
// within the picture.
uint8_t mask_byte(picture* p, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= p->width || y >= p->height) return 255;
    uint32_t v = 0;
    read_tile_row(&p->canvas, int16_t(y), int16_t(x), 1, &v);
    return uint8_t(v >> 24);
}

// Tests the document's mask under the floater. Unless the sense is inverted the byte is
// complemented, so byte 0 becomes 255 and misses, while byte 1 becomes 254 and hits; inverted, a
// raw 255 is the one value that misses.
bool document_test(picture* document, picture* f, Point q) {
    uint8_t m = mask_byte(document, q.h, q.v);
    if (!f->background_masking_sense_inverted) m = uint8_t(255 - m);
    return m < 255;
}

// `q` is in document coordinates and already known to lie in the floater's bounds. The order of
// the tests matters: zero opacity rules a hit out even in mask view, and mask view accepts the
// point before any mask is read.
bool image_hit(picture* document, picture* f, Point q) {
    if (f->opacity == 0) return false;
    if (f->mask_view) return true;
    // With neither item masking nor friskets the floater's own mask has no say, and the document's
    // mask is asked only if background masking is on.
    if (!f->item_masking_on && list_is_empty(&f->frisket_list)) {
        if (!f->background_masking_on) return true;
        return document_test(document, f, q);
    }
    // Moved into the floater's own coordinates: q.h = 120 with a left edge of 100 reads column 20.
    uint8_t m = mask_byte(f, q.h - f->node.bounds.left, q.v - f->node.bounds.top);
    // Complemented for the other sense, so that 255 means a fully masked pixel in both cases; a
    // press there falls through to whatever lies behind.
    if (f->item_masking_sense) m = uint8_t(255 - m);
    if (m >= 255) return false;
    return !f->background_masking_on || document_test(document, f, q);
}

// Text shapes are hit anywhere in their bounds, others on their fill or stroke.
bool shape_hit(shape_node* s, FixedPoint at) {
    // Covers types 104 and 105. The caller has already tested the bounds, so no further test is
    // made.
    if (s->shape_type == text_shape_type || s->shape_type == text_shape_type + 1) return true;
    if ((s->shape_flags & shape_filled) && point_in_shape_fill(at, s)) return true;
    // A stroke needs both its flag and a width above zero; a shape with neither fill nor stroke
    // cannot be hit.
    return (s->shape_flags & shape_stroked) && s->stroke_width > 0 && point_on_stroke(at, s) == 1;
}

// Makes the picture's port current for a scope and puts the old one back on whichever return is
// taken. Copying is barred, because a copy would restore the port a second time.
class port_for {
public:
    explicit port_for(picture* p) {
        GetPort(&saved_);
        if (p->port) SetPort(p->port);
    }
    ~port_for() { SetPort(saved_); }
    port_for(const port_for&) = delete;
    port_for& operator=(const port_for&) = delete;

private:
    GrafPtr saved_ = nullptr;
};

// The result is a list of its own, so the callers can loop over it while they change the items;
// the pointers still belong to the document.
std::vector<cruiser*> selected_items(picture* document) { return selected_floaters(document); }

// Resets the document's side alone. The items' `selected` flags are not touched, so this is for
// when no selected item remains.
void clear_document_selection(picture* document) {
    document->node.selected = 0;
    document->selection_floating = 0;
    document->current_cruiser = nullptr;
    document->item_masking_on = 0;
    document->item_masking_sense = 0;
}

// The front-most selected row becomes current and gives the document its rectangle; false
// when none is selected.
bool take_front_selected(picture* document) {
    cruiser* front = nullptr;
    picture* saved = current_picture;
    // get_selected_items_rect is given no picture, so the document becomes current for the call
    // and the former one returns whatever the result.
    current_picture = document;
    const bool any = get_selected_items_rect(nullptr, nullptr, &front) && front;
    current_picture = saved;
    if (!any) return false;
    document->current_cruiser = front;
    // The document takes the front item's rectangle, not the union of the selected ones. Snapping
    // and the grip in drag_selection work from it.
    document->node.bounds = front->bounds;
    document->node.selected = 1;
    document->selection_floating = 1;
    return true;
}

// Every shown member of the owner whose bounds meet the rectangle, selected or toggled; an
// open group is entered and its members taken one by one, never the group whole.
void select_members_in_rect(picture* document, cruiser* owner, const Rect& rect, bool toggle) {
    for (list_node* n = owner->children.next; n != &owner->children; n = n->next) {
        // The list node is taken for the cruiser itself, which holds only while the links are its
        // first member.
        auto* c = reinterpret_cast<cruiser*>(n);
        // A hidden group is skipped together with its members.
        if (hidden(c)) continue;
        if (c->type == cruiser_group && c->open) {
            // A closed group does not come here; it is tested and selected as one item below.
            if (c->children.next) select_members_in_rect(document, c, rect, toggle);
            continue;
        }
        Rect b = get_cruiser_bounds(c), common;
        if (!SectRect(&b, &rect, &common)) continue;
        // With toggle, items already selected drop out and the rest join; without it, items
        // already selected simply stay so.
        c->selected = toggle ? uint8_t(!c->selected) : uint8_t(1);
        invalidate_floater_area(document, c);
    }
}

// The anchor is kept in window coordinates for drawing and in image coordinates for the selection.
// `last` starts at the anchor, so a press that does not move draws no frame.
void rubber_band_select(picture* p, Point anchor_window, bool extend) {
    Point anchor;
    window_to_image_pt(p, anchor_window, &anchor);
    Point last = anchor_window;
    Rect drawn{};
    bool shown = false;
    // XOR drawing is its own inverse: the same rectangle drawn twice restores the screen. Each
    // frame must therefore be erased with exactly the `drawn` it was made with, before that
    // changes.
    auto xor_rect = [&](const Rect& r) {
        PenMode(patXor);
        FrameRect(&r);
        PenNormal();
    };
    do {
        Point m;
        GetMouse(&m);
        if (snapping_to_guides(p)) snap_to_guides(p, &m);
        // In a do-while loop `continue` goes to the StillDown test, so an idle pointer still
        // notices the release.
        if (m == last) continue;
        last = m;
        if (shown) xor_rect(drawn);
        Pt2Rect(anchor_window, m, &drawn);
        xor_rect(drawn);
        shown = true;
    } while (StillDown());
    if (shown) xor_rect(drawn);
    Point end;
    window_to_image_pt(p, last, &end);
    const Fixed scale3 = 3 * view_image_scale(p);
    const int32_t wide = std::abs(end.h - anchor.h), high = std::abs(end.v - anchor.v);
    // Below three times the view scale in both directions the gesture counts as a click and
    // selects nothing. At a scale of 65536 a box of 2 by 2 is a click, one of 3 by 1 is not. The
    // products are 64-bit because 32768 x 65536 exceeds 32 bits.
    if (int64_t(wide) * 65536 < scale3 && int64_t(high) * 65536 < scale3) {
        adjust_menus();
        return;
    }
    Rect r;
    Pt2Rect(anchor, end, &r);
    select_items_in_rect(p, r, extend);
    adjust_menus();
}

// The dragged items' outlines drawn, or removed by drawing them again.
void outline_selected(picture* p, bool erase) {
    for (cruiser* c : selected_items(p)) draw_floater_marquee(c, erase);
}

// The portfolio drawer under a global point: its window and the point in that window.
bool over_portfolio_drawer(Point global, GrafPtr* window, Point* local) {
    Rect r;
    if (!get_portfolio_drop_rect(window, &r)) return false;
    GrafPtr saved;
    GetPort(&saved);
    // The conversion uses the current port, so the drawer's window is made current for it and the
    // old port restored.
    SetPort(*window);
    *local = global;
    GlobalToLocal(local);
    SetPort(saved);
    // The point must lie in the window as well as in the drop rectangle, which may reach beyond
    // the window's edge.
    return PtInRect(*local, &(*window)->portRect) && PtInRect(*local, &r);
}

// The 32 x 32 XOR frame centred on the point in the drawer's window, drawn or removed.
void draw_drop_box(GrafPtr window, Point at) {
    GrafPtr saved;
    GetPort(&saved);
    SetPort(window);
    Rect r{int16_t(at.v - drop_box_half), int16_t(at.h - drop_box_half), int16_t(at.v + drop_box_half),
           int16_t(at.h + drop_box_half)};
    PenMode(patXor);
    PenPat(&qd.gray);
    FrameRect(&r);
    // Puts pen mode and pattern back, or later drawing in that window would also be gray XOR.
    PenNormal();
    SetPort(saved);
}

// The portfolio name of a dropped floater: true with a name that may be stored.
bool ask_portfolio_name(cruiser* node, Str255 name) {
    // Pascal strings: byte 0 is the length and the characters follow. The floater's own name is
    // offered first.
    Str255 start;
    start[0] = uint8_t(std::min<int>(node->name[0], 255));
    std::memcpy(start + 1, node->name + 1, start[0]);
    for (;;) {
        if (!ask_short_name(portfolio_name_dialog, start, name)) return false;
        // Names over 31 characters are refused and the dialog returns with the text as typed, so
        // it can be shortened.
        if (name[0] > 31) {
            message_alert(name_too_long_alert);
            std::memcpy(start, name, size_t(name[0]) + 1);
            continue;
        }
        // A name already held needs consent; answer 2 gives false, which ends the store rather
        // than asking for another name.
        return !portfolio_holds(name) || caution_alert_centered(name_held_alert) != 2;
    }
}

// Released over the portfolio drawer: the current floater goes into the portfolio under a
// name and leaves the document, one undo step; put back where the drag began.
void drop_into_portfolio(picture* p, int32_t total_h, int32_t total_v, bool moved_undo, bool option, const Rect& old_area) {
    // Puts the items back first, by whichever way matches how the drag was logged, and only then
    // asks for a name. A cancelled name or a failed store therefore leaves the document as it was
    // before the drag.
    cruiser* node = p->current_cruiser;
    InvalRect(&old_area);
    invalidate_floater_area(p, node);
    // Whatever follows, the floaters go back to where the drag began.
    if (moved_undo)
        apply_undo(true);
    else if (total_h || total_v)
        move_selected_floaters(p, int16_t(-total_h), int16_t(-total_v), false);
    // A group's bounds depend on its members, which have just moved back. Items that are
    // themselves top level need nothing.
    for (cruiser* c : selected_items(p))
        if (cruiser* g = top_level_ancestor(p, c); g && g != c) update_group_bounds(g);
    Str255 name;
    if (!selection_is_transformable(node)) {
        message_alert(not_storable_alert);
    } else if (ask_portfolio_name(node, name) && add_floater_to_portfolio(node, name)) {
        // A failed store keeps the floater, with or without option.
        picture* saved = current_picture;
        // begin_object_undo is given no picture, so `p` has to be current while the removal is
        // logged.
        current_picture = p;
        bool logged = false;
        // When the removal is logged the node is left to the undo log and must not be freed here.
        // With option held, or when logging fails, it is unlinked and disposed at once.
        if (!option && begin_object_undo(store_command)) logged = undo_log_object_removed(node) != nullptr;
        if (!logged) {
            list_remove(&node->links);
            dispose_cruiser(node);
        }
        current_picture = saved;
        p->modified = 1;
        // Needed since current_cruiser would otherwise still point at the node that was taken
        // away.
        clear_document_selection(p);
    }
    InvalRect(&old_area);
    refresh_floater_controls(0);
    adjust_menus();
}

void drag_selection(picture* p, Point press, bool duplicated, bool option) {
    // Taken before anything moves, so that the place the items leave can be redrawn at the end.
    Rect old_area = selected_items_window_area(p);
    int32_t total_h = 0, total_v = 0;
    bool started = false, outlines_drawn = false;
    GrafPtr box_window = nullptr;  // the drawer's window while the drop box shows
    Point box_at{};
    Point previous;
    window_to_image_pt(p, press, &previous);
    const int16_t s = zoom_pixel_step(p);
    // The pointer keeps its place in the dragged rectangle, whose edges snap to the guides.
    const int16_t grip_h = int16_t(previous.h - p->node.bounds.left), grip_v = int16_t(previous.v - p->node.bounds.top);
    // The grip above is measured before this, from the unpinned press.
    pin_point_to_picture(p, &previous, s);
    // One pass at least: a press whose release is already queued still reaches the
    // pointer's last place.
    do {
        Point m;
        GetMouse(&m);
        Point global = m;
        LocalToGlobal(&global);
        GrafPtr drawer = nullptr;
        Point in_drawer{};
        // Over the drawer the items stay where they last were in the document and only the drop
        // box follows the pointer. `started` is set, so a drag that returns needs no new
        // threshold.
        if (over_portfolio_drawer(global, &drawer, &in_drawer)) {
            if (outlines_drawn) outline_selected(p, true);
            outlines_drawn = false;
            // Removes the box at its old place, in its old window, before both variables are
            // replaced.
            if (box_window) draw_drop_box(box_window, box_at);
            box_window = drawer;
            box_at = in_drawer;
            draw_drop_box(box_window, box_at);
            started = true;
            continue;
        }
        // The pointer has left the drawer. Clearing box_window also means that a release from here
        // on is not a drop.
        if (box_window) {
            draw_drop_box(box_window, box_at);
            box_window = nullptr;
        }
        if (snapping_to_guides(p)) snap_rect_to_guides(p, &m, p->node.bounds, grip_h, grip_v);
        if (!started) {
            if (std::abs(m.h - press.h) <= drag_threshold && std::abs(m.v - press.v) <= drag_threshold) continue;
            started = true;
        }
        Point q;
        window_to_image_pt(p, m, &q);
        pin_point_to_picture(p, &q, s);
        // The step is measured from the last applied point in image pixels, so movement too small
        // for one image pixel waits until it adds up.
        const int16_t dh = int16_t(q.h - previous.h), dv = int16_t(q.v - previous.v);
        if (!dh && !dv) continue;
        // The outlines come off while the items are still where they were drawn; after the move
        // they would be drawn at the new place and the old ones would stay.
        if (outlines_drawn) outline_selected(p, true);
        // Steps are not recorded singly. Their sum is: steps of 4, 3 and -2 end as one move of 5.
        move_selected_floaters(p, dh, dv, false);
        total_h += dh;
        total_v += dv;
        previous = q;
        outline_selected(p, false);
        outlines_drawn = true;
    } while (StillDown());
    if (outlines_drawn) outline_selected(p, true);
    // A box still showing at the release is what marks a drop.
    const bool dropped = box_window != nullptr;
    if (dropped) draw_drop_box(box_window, box_at);
    if (!p->current_cruiser) return;
    const std::vector<cruiser*> items = selected_items(p);
    bool moved_undo = false;
    // A duplicate's undo step takes the moved copies away: the move needs none of its own.
    if ((total_h || total_v) && !duplicated) {
        picture* saved = current_picture;
        current_picture = p;
        // Logged after the fact, with the total offset for the items as they now stand. A drag
        // that returns to its start has totals of 0 and gets neither an undo step nor a record.
        if (begin_object_undo(move_command)) {
            moved_undo = true;
            for (cruiser* c : items) undo_log_object_offset(c, int16_t(total_h), int16_t(total_v));
        }
        current_picture = saved;
    }
    // `moved_undo` tells the drop whether to undo the logged step or to move the items back by the
    // negated totals.
    if (dropped) {
        drop_into_portfolio(p, total_h, total_v, moved_undo, option, old_area);
        return;
    }
    p->node.selected = 1;
    p->selection_floating = 1;
    InvalRect(&old_area);
    for (cruiser* c : items)
        if (cruiser* g = top_level_ancestor(p, c); g && g != c) update_group_bounds(g);
    Rect new_area = selected_items_window_area(p);
    InvalRect(&new_area);
    refresh_floater_controls(0);
    if (total_h || total_v) {
        p->modified = 1;
        record_float_move_delta(int16_t(total_h), int16_t(total_v));
    }
    adjust_menus();
}

}  // namespace

void reset_floater_adjuster() { state = adjuster_state{}; }

// Returns the first hit of a reverse walk, or null. Bounds and image masks are tested in whole
// image pixels, shapes at the finer fixed-point position.
cruiser* find_floater_at_point(picture* document, Point window_point) {
    if (!document) return nullptr;
    Point q;
    window_to_image_pt(document, window_point, &q);
    FixedPoint fixed_point{};
    window_pt_to_image_fixed(document, window_point, &fixed_point);
    cruiser_iter_begin_reverse(&document->node, false);
    while (cruiser* c = cruiser_iter_next_reverse()) {
        if (hidden(c) || !PtInRect(q, &c->bounds)) continue;
        // Groups match neither type and are passed over; track_floater_tool turns a member of a
        // closed group into that group.
        if (c->type == cruiser_picture) {
            if (image_hit(document, as_picture(c), q)) return c;
        } else if (c->type == cruiser_shape) {
            if (shape_hit(as_shape(c), fixed_point)) return c;
        }
    }
    return nullptr;
}

// Looks into open groups only, where members can be selected one by one; a closed group answers
// with its own flag.
bool any_floater_selected(cruiser* owner) {
    if (!owner || !owner->children.next) return false;
    for (list_node* n = owner->children.next; n != &owner->children; n = n->next) {
        auto* c = reinterpret_cast<cruiser*>(n);
        if (c->selected) return true;
        if (c->type == cruiser_group && c->open && any_floater_selected(c)) return true;
    }
    return false;
}

void clear_floater_selection(cruiser* owner) {
    if (!owner || !owner->children.next) return;
    for (list_node* n = owner->children.next; n != &owner->children; n = n->next) {
        auto* c = reinterpret_cast<cruiser*>(n);
        if (c->selected) {
            c->selected = 0;
            if (current_picture) invalidate_floater_area(current_picture, c);
        }
        // Closed groups are entered too, unlike in any_floater_selected, so no flag stays behind
        // in a group that was closed after its members were picked.
        if (c->type == cruiser_group) clear_floater_selection(c);
    }
}

// Makes `node` the current item, or with `toggle` takes a selected one out again. Both ways finish
// by recording the resulting selection.
void select_floater(picture* document, cruiser* node, bool switch_palette, bool toggle) {
    if (!document || !node) return;
    // An ordinary picture selection cannot stand beside selected floaters, so it is dropped before
    // the first pick.
    if (!any_floater_selected(&document->node) && get_selection_kind(document, nullptr, nullptr))
        deselect_picture(document);
    if (!node->selected || !toggle) {
        document->node.selected = 1;
        document->selection_floating = 1;
        if (node->type == cruiser_picture) {
            document->item_masking_on = as_picture(node)->item_masking_on;
            document->item_masking_sense = as_picture(node)->item_masking_sense;
        } else {
            document->item_masking_on = 0;
            document->item_masking_sense = 0;
        }
        // A plain press on an unselected item replaces the selection. On an item already selected
        // it keeps the others, so that several can be dragged together.
        if (!toggle && !node->selected && any_floater_selected(&document->node))
            clear_floater_selection(&document->node);
        document->current_cruiser = node;
        node->selected = 1;
        document->node.bounds = node->bounds;
        invalidate_floater_area(document, node);
    } else {
        node->selected = 0;
        invalidate_floater_area(document, node);
        // Another selected item takes over as current; if none is left the document's selection is
        // cleared too.
        if (!take_front_selected(document)) {
            clear_document_selection(document);
            adjust_menus();
            refresh_floater_controls(0);
            // Recorded too, so that a replay leaves nothing selected for what follows.
            record_item_selection_path(false);
            return;
        }
    }
    update_selection_window_rect(document);
    adjust_menus();
    // The palettes are drawn in their own windows; the drag that follows reads the mouse in
    // the document's port.
    GrafPtr saved = nullptr;
    // Saved before the palettes draw and restored as the last step.
    GetPort(&saved);
    if (switch_palette) show_item_controls(document->current_cruiser);
    // The pick is recorded by position: a replay selects the same item before it moves it.
    record_item_selection_path(false);
    scroll_floater_list_to_current();
    refresh_floater_controls(0);
    SetPort(saved);
}

// Marks the area before and after the move, so both the uncovered place and the new one are
// redrawn. A zero move changes nothing, not even the modified flag.
void move_floater_by_delta(picture* document, cruiser* node, int16_t dh, int16_t dv, bool record) {
    if (!document || !node || (!dh && !dv)) return;
    invalidate_floater_area(document, node);
    offset_cruiser_rect(node, dh, dv);
    const bool floating = node == document->current_cruiser;
    if (floating) {
        // The document's rectangle copies the current item's bounds and has to move along with it.
        OffsetRect(&document->node.bounds, dh, dv);
        update_selection_window_rect(document);
    }
    invalidate_floater_area(document, node);
    if (!document->modified) {
        document->modified = 1;
        adjust_menus();
    }
    // Only the current item writes a record, so move_selected_floaters can pass `record` for
    // several items and still store the move once.
    if (record && floating) {
        record_float_move_delta(dh, dv);
        refresh_selection_readouts(0);
    }
}

void move_selected_floaters(picture* document, int16_t dh, int16_t dv, bool record) {
    for (cruiser* c : selected_items(document)) move_floater_by_delta(document, c, dh, dv, record);
}

Rect selected_items_window_area(picture* document) {
    Rect all{};
    bool first = true;
    for (cruiser* c : selected_items(document)) {
        Rect r;
        floater_window_rect(document, c, &r);
        // The first rectangle starts the union; joining it to the zeroed one could stretch the
        // area to the origin. With nothing selected the zero rectangle is returned.
        if (first) all = r;
        else UnionRect(&all, &r, &all);
        first = false;
    }
    return all;
}

void select_items_in_rect(picture* document, const Rect& rect, bool toggle) {
    if (!document || !document->node.children.next) return;
    select_members_in_rect(document, &document->node, rect, toggle);
    // The flags have been changed above; here the document is brought into line with them, whether
    // or not an item is left selected.
    if (!take_front_selected(document)) {
        clear_document_selection(document);
        refresh_floater_controls(0);
    } else {
        update_selection_window_rect(document);
        scroll_floater_list_to_current();
        refresh_floater_controls(0);
    }
    record_item_selection_path(false);
}

void do_select_all_floaters() {
    picture* p = current_picture;
    if (!p) return;
    const uint16_t rows = floater_row_count();
    if (!rows) return;
    if (!any_floater_selected(&p->node) && get_selection_kind(p, nullptr, nullptr)) deselect_picture(p);
    for (uint16_t i = 0; i < rows; ++i)
        if (cruiser* c = floater_at_row(i)) {
            c->selected = 1;
            invalidate_floater_area(p, c);
        }
    if (take_front_selected(p)) update_selection_window_rect(p);
    refresh_floater_controls(0);
    adjust_menus();
}

int16_t track_floater_tool(EventRecord* event) {
    picture* p = current_picture;
    if (!p || !p->port || !event) return 0;
    port_for port(p);
    const bool shift = (event->modifiers & shiftKey) != 0, option = (event->modifiers & optionKey) != 0;
    const Point press = event->where;
    // The second press must come within the system's double-click time and no more than 4 pixels
    // away both ways. It refreshes the controls and starts no drag.
    if (state.has_previous && TickCount() - state.previous_time <= GetDblTime() &&
        std::abs(press.h - state.previous_point.h) <= double_click_slop &&
        std::abs(press.v - state.previous_point.v) <= double_click_slop) {
        state.has_previous = false;
        refresh_floater_controls(0);
        return 0;
    }
    state.has_previous = true;
    state.previous_time = TickCount();
    state.previous_point = press;
    bool floated = false;
    // The second pass is for a press on a picture selection: the first floats its pixels, the next
    // finds the new floater and drags it in the same gesture. If that one finds nothing, the loop
    // stops there.
    for (int pass = 0; pass < 2; ++pass) {
        cruiser* hit = find_floater_at_point(p, press);
        if (!hit) {
            if (pass > 0) return 0;
            // Shift keeps the selected items, so that the rubber band can add to them or take from
            // them.
            if (any_floater_selected(&p->node) && !shift) deselect_picture(p);
            bool is_rect = false, is_floating = false;
            if (point_in_selection(p, press, &is_rect, &is_floating)) {
                if (!float_selection_pixels(p, is_rect, option)) {
                    refresh_floater_controls(0);
                    return 0;
                }
                floated = true;
                continue;  // the press now hits the new floater
            }
            refresh_floater_controls(0);
            rubber_band_select(p, press, shift);
            return 0;
        }
        // A hit inside closed groups takes the outermost one, so the group moves as a whole.
        cruiser* node = iter_outermost_closed_group(hit);
        if (!node) node = hit;
        select_floater(p, node, true, shift);
        // A shift press has just deselected the item, so there is nothing to drag.
        if (!node->selected) {
            invalidate_floater_area(p, node);
            return 0;
        }
        bool duplicated = false;
        // Skipped when the pixels were floated in this gesture, since float_selection_pixels was
        // already given `option`.
        if (option && !floated) {
            // Option-dragging drags a copy, the original left where it was.
            duplicate_result made = duplicate_selected_in_place(p);
            if (made == duplicate_result::undo_full) return 0;
            // Every selected item is a copy now, unless memory ran short part way.
            duplicated = made == duplicate_result::done;
            if (duplicated) record_floating_duplicate_selection();
        }
        // `duplicated` tells the drag to log no move of its own, and `option` matters only if it
        // ends over the portfolio.
        drag_selection(p, press, duplicated, option);
        return 0;
    }
    return 0;
}
