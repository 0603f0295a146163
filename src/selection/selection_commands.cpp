/*
 * Carries out the edit menu's selection commands on current_picture and answers whether they can
 * run. The current tool decides what select all and deselect act on: floaters, friskets, shape
 * points or, failing those, the picture's rectangle. The changes themselves are handed to the
 * frisket, shape and floating services; the code here fixes the order of undo, change, redraw,
 * recording and menu update. A null current_picture makes the commands do nothing.
 */
#include "selection/selection_commands.h"

#include "picture/tiles/picture.h"
#include "picture/tiles/undo_records.h"
#include "floater/layer_walks.h"
#include "selection/floater_adjuster.h"
#include "selection/floating.h"
#include "selection/frisket_commands.h"
#include "selection/frisket_list.h"
#include "selection/frisket_services.h"
#include "selection/selection_state.h"
#include "selection/selection_tool.h"
#include "shape/shape_node.h"
#include "shape/point_selection.h"
#include "ui/menu_requests.h"
#include "ui/tool_state.h"
#include "ui/current_document.h"

namespace {

constexpr uint16_t deselect_command_id = 30;

// Variant 1 here and variant 0 in floater_tool_with_floaters exclude each other, so the order of
// those two tests in select_all_command does not matter.
bool frisket_tool() { return current_tool() == tool_layer && tool7_variant() == 1; }
bool shape_selection_tool() {
    const int16_t t = current_tool();
    return t == 9 || (t == 10 && tool10_variant() <= 1);
}
// A null next link counts as no floaters, and list_is_empty is then not called.
bool has_floaters(const picture* p) { return p->node.children.next && !list_is_empty(&p->node.children); }
bool floater_tool_with_floaters(const picture* p) {
    return current_tool() == tool_layer && tool7_variant() == 0 && has_floaters(p);
}

}  // namespace

bool frisket_display_usable(const picture* p) {
    if (!p || !p->frisket_list.next || list_is_empty(&p->frisket_list)) return false;
    return !(p->mask_rendered && !p->mask_changed);
}

bool select_all_usable(picture* p) {
    if (!p) return false;
    if (frisket_tool()) {
        bool is_rect = false, is_floating = false;
        if (get_selection_kind(p, &is_rect, &is_floating) && !is_rect && !is_floating) return true;
        return p->frisket_list.next && !list_is_empty(&p->frisket_list);
    }
    // The shape tools select the points of the picture's shapes; the floater selection is not
    // built yet.
    if (shape_selection_tool()) return has_floaters(p);
    return !floater_tool_with_floaters(p);
}

bool deselect_usable(picture* p) {
    if (!p) return false;
    if (frisket_tool()) return picture_has_selected_frisket(p);
    if (shape_selection_tool()) return has_floaters(p);
    return get_selection_kind(p, nullptr, nullptr);
}

void select_all_command() {
    picture* p = current_picture;
    if (!p) return;
    if (floater_tool_with_floaters(p)) {
        do_select_all_floaters();
        return;
    }
    if (frisket_tool()) {
        select_all_friskets();
        return;
    }
    if (shape_selection_tool()) {
        select_all_shape_points();
        sync_shape_selection();
        adjust_menus();
        return;
    }
    deselect_picture(p);
    // The fields run top, left, bottom, right: a picture 600 high and 800 wide gets {0, 0, 600,
    // 800}. They are set after the old selection is dropped and before the window rectangle is
    // updated and the selection recorded.
    p->node.bounds = Rect{0, 0, p->height, p->width};
    update_selection_window_rect(p);
    mark_selection_present();
    refresh_selection_readouts(0);
    record_rectangle_selection();
}

void deselect_command() {
    picture* p = current_picture;
    if (!p) return;
    if (frisket_tool()) {
        // The undo step is opened before the friskets lose their selection; the mask is rerendered
        // after that, and the recording follows the finished change.
        begin_frisket_undo(p, deselect_command_id);
        draw_frisket_handles();
        deselect_all_friskets();
        rerender_frisket_mask();
        record_current_frisket_selection(1);
        adjust_menus();
        return;
    }
    if (shape_selection_tool()) {
        clear_point_selection();
        sync_shape_selection();
        adjust_menus();
        return;
    }
    if (get_selection_kind(p, nullptr, nullptr)) deselect_picture(p);
}

void reselect_friskets_command() {
    picture* p = current_picture;
    // This covers a null picture too, so p can be used below without another test.
    if (!frisket_display_usable(p)) return;
    if (p->node.selected) deselect_picture(p);
    select_all_friskets();
    select_frisket_display_mode(2);
    select_frisket_draw_mode(2);
    adjust_menus();
}

namespace {

constexpr uint16_t into_mask_undo = 247;

bool plain_rectangle_selected(picture* p) {
    bool is_rect = false, floating = false;
    return get_selection_kind(p, &is_rect, &floating) && is_rect && !floating;
}

}  // namespace

bool selection_into_mask_usable(picture* p) {
    return p && (picture_has_selected_frisket(p) || plain_rectangle_selected(p));
}

void selection_into_mask() {
    picture* p = current_picture;
    if (!p) return;
    // Selected friskets win over a rectangle when both exist.
    if (picture_has_selected_frisket(p)) {
        toggle_selected_friskets_in_mask();
        return;
    }
    if (!plain_rectangle_selected(p)) return;
    // A rectangle is only the working area of commands; in the mask, as a frisket, it
    // limits the paint too.
    begin_frisket_undo(p, into_mask_undo);
    shape_into_frisket_selection(p, shape_type_rectangle);
    adjust_menus();
}

void float_command(bool keep_copy) {
    picture* p = current_picture;
    bool rectangular = false, floating = false;
    // What is selected floats: the rectangle, or the outlines of a frisket selection.
    if (!p || !get_selection_kind(p, &rectangular, &floating) || floating) return;
    // The picture is marked as floating only after this succeeds; on failure the function leaves
    // without touching the flag or the window rectangle.
    if (!float_selection_pixels(p, rectangular, keep_copy)) return;
    update_selection_window_rect(p);
    p->selection_floating = 1;
    if (p->current_cruiser) invalidate_floater_area(p, p->current_cruiser);
}
