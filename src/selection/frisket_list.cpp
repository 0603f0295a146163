/*
 * Carries out the frisket palette's commands on the current picture: grouping, ungrouping,
 * splitting holes off, switching friskets in and out of the mask, and editing a name and position.
 * Commands that change the list begin an undo step before relinking or reflagging friskets, and
 * finish by recording the selection, usually after rendering the mask again. The remaining
 * functions keep one shared row list view in step with the picture's rows, its first visible row
 * and the scroll bar, with refresh_frisket_list_palette as their common path.
 */
#include "selection/frisket_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "palette/model/palette_records.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/row_list_hosts.h"
#include "platform/controls/controls.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_records.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/strings.h"
#include "platform/windows/windows.h"
#include "selection/frisket.h"
#include "selection/frisket_names.h"
#include "selection/frisket_commands.h"
#include "selection/frisket_geometry.h"
#include "selection/frisket_palette.h"
#include "selection/frisket_services.h"
#include "selection/frisket_walks.h"
#include "selection/selection_state.h"
#include "ui/display_flags.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "picture/display/view_geometry.h"
#include "ui/number_fields.h"
#include "ui/current_document.h"
#include "shell/windows/floating_windows.h"

namespace {

constexpr uint16_t info_move_undo = 240;
constexpr uint16_t split_undo = 244, group_undo = 244, ungroup_undo = 246, in_mask_undo = 247;
constexpr int16_t group_names_list = 248;
constexpr int16_t info_dialog = 125;
constexpr int16_t name_too_long = 335;
constexpr int16_t longest_name = 31;
// Positions must fit 16.16 once multiplied by 65536.
constexpr double farthest_position = 32767.0;

// Goes up by one with each group named here; frisket_group_number gives other code write access to
// it.
int16_t group_number = 0;
// While set, deselect_hook clears the selection without refreshing the list.
bool list_click_running = false;
row_list view;


void name_group(frisket* g) { name_frisket_numbered(g, group_names_list, group_number++); }

// The group starts open and selected but in no list, so the caller must link it. Null means no
// frisket could be made, and callers then return before changing anything.
frisket* new_group() {
    frisket* g = new_frisket();
    if (!g) return nullptr;
    g->is_group = 1;
    g->group_open = 1;
    g->flags = frisket_selected;
    name_group(g);
    return g;
}

void finish_regroup(picture* p) {
    if (frisket_tool_current()) draw_frisket_handles();
    // The mask is rendered again only while mask_changed is zero.
    if (!p->mask_changed) rerender_frisket_mask();
    record_current_frisket_selection(1);
    refresh_frisket_buttons(true);
}

}  // namespace

int16_t& frisket_group_number() { return group_number; }

void group_selected_friskets() {
    picture* p = current_picture;
    if (!p || !picture_has_selected_frisket(p)) return;
    // Selected rows, in row order; a member of an open group counts as itself.
    std::vector<frisket*> chosen;
    walk_frisket_list(
        p,
        [](frisket* f, int16_t, int16_t, void* c) {
            if (f->flags & frisket_selected) static_cast<std::vector<frisket*>*>(c)->push_back(f);
            return true;
        },
        1, &chosen);
    // A selected open group takes its members along: drop the members already inside one chosen.
    std::vector<frisket*> movers;
    for (frisket* f : chosen) {
        // Only direct members of a chosen group are compared. If G, its member a and an outside b
        // are chosen, G and b move, and a stays within G.
        bool inside = false;
        for (frisket* g : chosen)
            if (g != f && g->is_group)
                for (list_node* m = g->children.next; m && m != &g->children && !inside; m = m->next)
                    inside = as_frisket(m) == f;
        if (!inside) movers.push_back(f);
    }
    if (movers.empty()) return;
    // Made before the undo step begins, so a failure leaves neither a changed list nor an empty
    // step.
    frisket* g = new_group();
    if (!g) return;
    begin_frisket_undo(p, group_undo);
    if (frisket_tool_current()) draw_frisket_handles();
    list_node* place = movers.front()->links.prev;  // the group goes where the first one was
    for (frisket* f : movers) {
        // If the anchor itself is about to move, it steps back one; otherwise the group would be
        // linked behind a node that has left this list.
        if (place == &f->links) place = f->links.prev;
        list_remove(&f->links);
        list_insert(&g->children, &f->links);  // at the front: row order kept
        // The new group carries the selection in place of its members.
        f->flags &= uint16_t(~frisket_selected);
    }
    list_insert(place, &g->links);
    compute_frisket_bounds(g);
    p->node.selected = 0;
    p->selection_floating = 0;
    adjust_menus();
    finish_regroup(p);
}

void ungroup_selected_frisket_group() {
    picture* p = current_picture;
    if (!p || !p->frisket_list.next) return;
    frisket* g = nullptr;
    // Only the first selected group at the top level is dissolved; further ones need another call.
    for (list_node* n = p->frisket_list.next; n != &p->frisket_list && !g; n = n->next)
        if (as_frisket(n)->is_group && (as_frisket(n)->flags & frisket_selected)) g = as_frisket(n);
    if (!g) return;
    begin_frisket_undo(p, ungroup_undo);
    if (frisket_tool_current()) draw_frisket_handles();
    list_node* place = g->links.prev;
    list_remove(&g->links);
    for_frisket_children(g, [&](frisket* m) {
        // Each member is linked after the one before it, so the members fill the group's place in
        // their own order: with a and b inside, the list reads previous, a, b, next.
        list_remove(&m->links);
        list_insert(place, &m->links);
        place = &m->links;
        m->flags |= frisket_selected;
        if (m->is_group) update_frisket_group_bounds(m);
    });
    // Disposed last, when the members have been linked into the outer list.
    dispose_frisket(g);
    finish_regroup(p);
}

void split_frisket_holes(frisket* f) {
    picture* p = current_picture;
    if (!p || !f || f->is_group || list_is_empty(&f->children)) return;
    frisket* g = new_group();
    if (!g) return;
    begin_frisket_undo(p, split_undo);
    // The group is linked behind f before f is taken out, so it inherits f's place in the list.
    list_insert(&f->links, &g->links);
    list_remove(&f->links);
    // Linking at children.prev appends, so the outline comes first and its holes follow in order.
    list_insert(g->children.prev, &f->links);
    // Former holes get the inversion their outline lacks: a plain outline gives inverted holes, an
    // inverted one gives plain holes.
    const uint16_t opposite = (f->flags & frisket_inverted) ? 0 : frisket_inverted;
    for_frisket_children(f, [&](frisket* hole) {
        list_remove(&hole->links);
        list_insert(g->children.prev, &hole->links);
        hole->flags = uint16_t((hole->flags & ~frisket_inverted) | opposite);
    });
    compute_frisket_bounds(g);
    p->node.selected = 1;
    p->selection_floating = 0;
    adjust_menus();
    rerender_frisket_mask();
    record_current_frisket_selection(1);
}

namespace {

void switch_in_mask(frisket* f, bool on) {
    if (on) {
        // An open curve cannot enter the mask; returning here leaves its flags and its children as
        // they were.
        if ((f->flags & frisket_curve) && !(f->flags & frisket_closed_curve)) return;  // holes too
        const bool had_curve = f->curve && f->curve_count > 0;
        Rect curve_window{};
        // Taken while the curve is still the outline, so the area it was drawn in can be
        // invalidated after the switch.
        const bool curve_shown = had_curve && !frisket_curve_window_rect(f, &curve_window);
        // The polygon is rebuilt when the curve is the current outline or no polygon exists;
        // otherwise the existing polygon is kept.
        if (had_curve && ((f->flags & frisket_curve) || !frisket_points(f))) {
            flatten_frisket(f);
            compute_frisket_bounds(f);
        }
        // Clearing the curve flag makes the polygon the outline in use from here on.
        f->flags = uint16_t((f->flags | frisket_in_mask) & ~(frisket_traced | frisket_curve));
        if (curve_shown) invalidate_in_window(current_picture, curve_window);
        invalidate_frisket(f);
    } else if (f->flags & frisket_traced) {
        f->flags = uint16_t((f->flags & ~frisket_traced) | frisket_in_mask);
    } else {
        f->flags &= uint16_t(~frisket_in_mask);
    }
    for_frisket_children(f, [on](frisket* hole) { switch_in_mask(hole, on); });
}

}  // namespace

void toggle_selected_friskets_in_mask() {
    picture* p = current_picture;
    if (!p || !picture_has_selected_frisket(p)) return;
    begin_frisket_undo(p, in_mask_undo);
    // One frisket outside the mask sends the whole selection in; only when all are in does the
    // command take them out. The state is gathered in a first pass, because the second changes the
    // flags it reads.
    bool any_out = false;
    for_selected_friskets(&p->frisket_list, [&](frisket* f) { any_out = any_out || !(f->flags & frisket_in_mask); });
    for_selected_friskets(&p->frisket_list, [&](frisket* f) { switch_in_mask(f, any_out); });
    if (p->frisket_list.next)
        for (list_node* n = p->frisket_list.next; n != &p->frisket_list; n = n->next) {
            frisket* g = as_frisket(n);
            // A selected top-level group that is itself marked traced has that mark replaced by
            // the mask flag.
            if (g->is_group && (g->flags & frisket_selected) && (g->flags & frisket_traced))
                g->flags = uint16_t((g->flags & ~frisket_traced) | frisket_in_mask);
        }
    refresh_frisket_palette();
    rerender_frisket_mask();
    record_current_frisket_selection(1);
}

namespace {

void set_position_text(DialogPtr d, int16_t item, Fixed v) {
    char text[32];
    // Shows 16.16 as pixels with three decimals: 98304 gives 1.500.
    std::snprintf(text, sizeof text, "%.3f", v / 65536.0);
    Str255 p;
    c_to_pstring(text, p);
    set_item_text(d, item, p);
}

}  // namespace

bool show_frisket_info(frisket* f) {
    picture* p = current_picture;
    if (!p || !f) return false;
    // Brings the bounds up to date first, since they fill the fields and are the base of the move
    // below.
    compute_frisket_bounds(f);
    DialogPtr d = get_new_dialog_centered(info_dialog, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(11);
        return false;
    }
    set_item_text(d, 3, f->name);
    set_position_text(d, 4, f->bounds.top);
    set_position_text(d, 5, f->bounds.left);
    SelIText(d, 3, 0, 32767);
    InitCursor();
    ShowWindow(d);
    outline_default_button(d);
    bool taken = false;
    Str255 name, text;
    double top = 0, left = 0;
    for (;;) {
        int16_t hit = 0;
        // Raised only around ModalDialog, so it is down again before any alert shown from this
        // loop.
        display_flags().modal_dialog_up = 1;
        ModalDialog(dialog_background_filter, &hit);
        display_flags().modal_dialog_up = 0;
        // Item 2 and non-positive results leave with taken still false, so nothing is applied.
        if (hit == 2 || hit <= 0) break;
        if (hit >= 7 && hit <= 9) {
            // Items 7 to 9 select the text of fields 3 to 5: item 8 selects field 4, the top
            // position.
            SelIText(d, int16_t(hit - 4), 0, 32767);
            continue;
        }
        if (hit != 1) continue;
        get_item_text(d, 3, name);
        // Byte 0 of a Pascal string is its length. A longer name keeps the dialog open.
        if (name[0] > longest_name) {
            message_alert(name_too_long);
            continue;
        }
        get_item_text(d, 4, text);
        // A value that cannot be read or is out of range keeps the dialog open, with the frisket
        // untouched.
        if (!parse_double_in_range(text, &top, -farthest_position, farthest_position)) continue;
        get_item_text(d, 5, text);
        if (!parse_double_in_range(text, &left, -farthest_position, farthest_position)) continue;
        taken = true;
        break;
    }
    DisposeDialog(d);
    if (!taken) return false;
    const Fixed new_top = Fixed(top * 65536.0), new_left = Fixed(left * 65536.0);
    if (new_top != f->bounds.top || new_left != f->bounds.left) {
        begin_frisket_undo(p, info_move_undo);
        // The move is the difference from the present corner: from left 10 to 12.5 is 2.5 pixels,
        // or 163840.
        offset_frisket(f, FixedPoint{new_left - f->bounds.left, new_top - f->bounds.top});
        rerender_frisket_mask();
        record_current_frisket_selection(1);
    }
    // Copies the length byte along with the characters, so the longest accepted name fills 32
    // bytes.
    std::memcpy(f->name, name, size_t(name[0]) + 1);
    return true;
}

void frisket_options_dialog() {
    frisket* first = nullptr;
    if (!first_selected_frisket_row(nullptr, &first) || !first) return;
    if (show_frisket_info(first)) refresh_frisket_palette();
}

void fit_frisket_list_scroll() {
    picture* p = current_picture;
    if (!p) return;
    // The first row is stored in the picture, so each picture keeps its own scroll position,
    // refitted to the view and the current row count.
    p->first_frisket_row = row_list_fitted_first(view, frisket_row_count(), p->first_frisket_row);
}

void refresh_frisket_list_palette() {
    picture* p = current_picture;
    if (p) fit_frisket_list_scroll();
    // Runs even without a picture; the scroll bar and mode updates below need one.
    redraw_frisket_list();
    if (!p) return;
    update_frisket_list_scroll_bar(true);
    // With no friskets left and mask_changed zero, both the draw mode and the display mode go back
    // to 0.
    if (list_is_empty(&p->frisket_list) && !p->mask_changed) {
        select_frisket_draw_mode(0);
        select_frisket_display_mode(0);
    }
}

row_list& frisket_list() { return view; }

namespace {
bool palette_bound = false;
}

void sync_frisket_list_port() { sync_row_list_to_palette(view, frisket_list_rect, palette_bound); }
bool& frisket_list_click_running() { return list_click_running; }

void bind_frisket_list_port(GrafPort* port, const Rect& rect) {
    bind_row_list(view, port, rect);
    set_frisket_list_size();
}

void set_frisket_list_size() {
    // Binds the view again to the port and rectangle it already holds, so a port must have been
    // bound before.
    bind_row_list(view, view.port, view.rect);
    refresh_frisket_list_palette();
}

void update_frisket_list_scroll_bar(bool) {
    // Without a picture the first row is taken as 0. The bool argument has no effect.
    row_list_update_scroll(view, frisket_row_count(), current_picture ? current_picture->first_frisket_row : 0);
    // Scroll bar 2 shows it, dimmed when every row fits.
    show_row_list_scroll_bar(view, frisket_list_rect);
}

void deselect_hook() {
    deselect_all_friskets();
    if (!list_click_running) refresh_frisket_list_palette();
}
