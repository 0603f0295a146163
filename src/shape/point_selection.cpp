/*
 * Keeps the selection of control points in the points' own flag words and carries it up to the
 * layer items. begin_point_selection stores the toggle state that select_point and select_segment
 * read and wipes the marks they set, so it has to run before them. sync_shape_selection then
 * derives the items' selected bytes from the flags and picks the current item. Scan results sit in
 * one shared state that the next scan overwrites, so they must be read before scanning again.
 */
#include "shape/point_selection.h"

#include <algorithm>
#include <cstring>

#include "floater/floater_list.h"
#include "floater/floater_services.h"
#include "floater/layer_walks.h"
#include "picture/tiles/picture.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/selection_state.h"
#include "shape/item_paths.h"
#include "shape/shape_hit_test.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "shell/windows/document_list.h"

namespace {

selected_point_scan scan_state;
point_selection_state selection_state;

// A shape counts as selected when either an anchor or a segment is, so the item tests and the
// deselection use both bits together.
constexpr uint32_t selection_bits = point_selected | point_segment_selected;

int16_t count_of(const shape_node* s) { return shape_points(s) ? s->point_count : 0; }

void scan_shape_selected_points(shape_node* s) {
    for_each_path_of(s, [](shape_node* node) {
        control_point* pts = shape_points(node);
        for (int16_t i = 0; i < count_of(node); ++i) {
            if (!(pts[i].flags & point_selected)) continue;
            // The count keeps rising after the four entries are full: with six selected points it
            // ends at 6 and entries 0 to 3 hold the first four. Compare the count before reading
            // an entry, because entries past it are left over from earlier scans.
            if (scan_state.count < 4) scan_state.entries[scan_state.count] = {i, node};
            ++scan_state.count;
        }
    });
}

// Tests the points of the node, and of its child paths when children is set. A path without points
// gives false. The const_cast is there for the walker's signature; the visit reads the points and
// changes nothing.
template <typename P>
bool any_point(const shape_node* s, bool children, P&& test) {
    bool found = false;
    auto visit = [&](shape_node* node) {
        const control_point* pts = shape_points(node);
        for (int16_t i = 0; i < count_of(node) && !found; ++i)
            if (test(pts[i])) found = true;
    };
    if (children) for_each_path_of(const_cast<shape_node*>(s), visit);
    else visit(const_cast<shape_node*>(s));
    return found;
}

bool item_has_selection(cruiser* c) {
    if (c->type == cruiser_shape) return shape_has_selection(as_shape(c));
    // A null next marks a child list that was never set up, which is treated like an empty group.
    if (c->type != cruiser_group || !c->children.next) return false;
    for (list_node* n = c->children.next; n != &c->children; n = n->next)
        if (item_has_selection(reinterpret_cast<cruiser*>(n))) return true;
    return false;
}

// Stores each item's selection; true when any changed.
bool sync_list(list_node* head) {
    bool changed = false;
    if (!head->next) return false;
    for (list_node* n = head->next; n != head; n = n->next) {
        cruiser* c = reinterpret_cast<cruiser*>(n);
        const uint8_t has = item_has_selection(c) ? 1 : 0;
        if (has != c->selected) {
            c->selected = has;
            changed = true;
        }
        // The |= form calls sync_list even when changed is already true; a short-circuiting ||
        // would leave items in later groups with stale selected bytes.
        if (c->type == cruiser_group) changed |= sync_list(&c->children);
    }
    return changed;
}

// The first selected item of the layer tree, front-most first as the floater list shows them.
cruiser* first_selected_item(picture* p) {
    cruiser* first = nullptr;
    get_selected_items_rect(nullptr, nullptr, &first);
    if (first) return first;
    // The fallback walk enters groups too and keeps the first selected shape in list order.
    for_each_shape_in_list(&p->node.children, [&](shape_node* s) {
        if (!first && s->node.selected) first = &s->node;
    });
    return first;
}


void clear_current(picture* p) {
    p->selection_floating = 0;
    set_current_cruiser(p, nullptr);
}

// The one selected point of the scan, or false.
bool single_selected(shape_node** s, int16_t* i) {
    if (!current_picture) return false;
    scan_selected_points(&current_picture->node);
    // The keyboard moves need exactly one selected point; with none or several they do nothing.
    if (scan_state.count != 1) return false;
    *s = scan_state.entries[0].shape;
    *i = scan_state.entries[0].index;
    return *s && *i >= 0 && *i < count_of(*s);
}

// The callback receives the index and the point count and must return an index from 0 to n - 1.
// The old bit is cleared before the new one is set, so a move that stays put, such as next on
// point 4 of 5, leaves that point selected.
void move_single_selection(int16_t (*to)(int16_t index, int16_t n)) {
    shape_node* s = nullptr;
    int16_t i = 0;
    if (!single_selected(&s, &i)) return;
    control_point* pts = shape_points(s);
    pts[i].flags &= ~uint32_t(point_selected);
    pts[to(i, s->point_count)].flags |= point_selected;
    copy_closing_record(s);
    invalidate_shape(current_picture, s);
}

}  // namespace

void make_current_item(picture* p, cruiser* item) {
    p->selection_floating = 1;
    set_current_cruiser(p, item);
    // The picture's own node takes over the item's bounds before the selection window rectangle is
    // updated.
    p->node.bounds = get_cruiser_bounds(item);
    update_selection_window_rect(p);
}

selected_point_scan& point_scan() { return scan_state; }
point_selection_state& point_selection() { return selection_state; }
void reset_point_selection() {
    scan_state = selected_point_scan{};
    selection_state = point_selection_state{};
}

bool shape_document_open() { return current_picture && picture_list.next && !list_is_empty(&picture_list); }

shape_node* top_shape_of(picture* p, shape_node* path) {
    shape_node* top = nullptr;
    if (p)
        for_each_shape_in_list(&p->node.children, [&](shape_node* s) {
            for_each_path_of(s, [&](shape_node* node) {
                if (!top && node == path) top = s;
            });
        });
    // A null picture, or a path that is not in its list, gives back the path itself, so the result
    // is null only when the path is.
    return top ? top : path;
}

// The array must have room for point_count + 1 records: with 4 points, record 0 is copied to
// record 4. Call it after changing record 0 or the count, or the spare record keeps old flags and
// coordinates.
void copy_closing_record(shape_node* s) {
    control_point* pts = shape_points(s);
    if (pts && s->point_count > 0) pts[s->point_count] = pts[0];
}

void scan_selected_points(cruiser* owner) {
    // The count is reset before the checks, so a scan that fails reads as no selected points.
    scan_state.count = 0;
    if (!shape_document_open()) {
        text_alert("ShapeSel: Big Problem!");
        return;
    }
    if (!owner) return;
    for_each_shape_in_list(&owner->children, scan_shape_selected_points);
}

void deselect_shape_points(shape_node* s) {
    for_each_path_of(s, [](shape_node* node) {
        control_point* pts = shape_points(node);
        if (!pts || node->point_count < 1) return;
        // The loop runs through point_count inclusive, so the spare closing record is cleared
        // along with the points.
        for (int16_t i = 0; i <= node->point_count; ++i) pts[i].flags &= ~selection_bits;
    });
}

void deselect_list_points(cruiser* owner) {
    if (owner) for_each_shape_in_list(&owner->children, deselect_shape_points);
}

// With toggle on, a selected point is deselected; otherwise it is selected. The mark is set in
// both cases, so a point that was just deselected still counts as touched by the edit.
void select_point(control_point* p) {
    if (selection_state.toggle && (p->flags & point_selected)) p->flags &= ~uint32_t(point_selected);
    else p->flags |= point_selected;
    p->flags |= point_marked;
}

void select_segment(control_point* p) {
    if (selection_state.toggle && (p->flags & point_segment_selected)) p->flags &= ~uint32_t(point_segment_selected);
    else p->flags |= point_segment_selected;
    p->flags |= point_marked;
}

// Goes through select_point, so with toggle on each point flips by itself and a partly selected
// shape ends up inverted.
void select_shape_points(shape_node* s) {
    for_each_path_of(s, [](shape_node* node) {
        control_point* pts = shape_points(node);
        for (int16_t i = 0; i < count_of(node); ++i) select_point(&pts[i]);
        copy_closing_record(node);
    });
}

void begin_point_selection(bool toggle, bool keep) {
    selection_state.toggle = toggle ? 1 : 0;
    // Either toggle or keep preserves the existing selection. The marks are wiped below
    // regardless, since they belong to one edit.
    if (!toggle && !keep) clear_point_selection();
    picture* p = current_picture;
    if (!p) return;
    for_each_shape_in_list(&p->node.children, [](shape_node* s) {
        for_each_path_of(s, [](shape_node* node) {
            control_point* pts = shape_points(node);
            if (!pts) return;
            for (int16_t i = 0; i <= node->point_count; ++i) pts[i].flags &= ~uint32_t(point_marked);
        });
    });
}

void clear_point_selection() {
    picture* p = current_picture;
    if (!p) return;
    // Shapes are invalidated before the bits are cleared, because the test reads those bits and
    // would find nothing afterwards.
    for_each_shape_in_list(&p->node.children, [p](shape_node* s) {
        if (shape_has_selected_point(s)) invalidate_shape(p, s);
    });
    deselect_list_points(&p->node);
}

// Sets the anchor bit directly instead of using select_point, so the toggle state has no
// influence, and drops segment selection, closing record included.
void select_all_shape_points() {
    picture* p = current_picture;
    if (!p) return;
    // The items' own selection follows in sync_shape_selection, which makes one current.
    for_each_shape_in_list(&p->node.children, [p](shape_node* s) {
        for_each_path_of(s, [](shape_node* node) {
            control_point* pts = shape_points(node);
            if (!pts) return;
            for (int16_t i = 0; i <= node->point_count; ++i)
                pts[i].flags = (pts[i].flags | point_selected) & ~uint32_t(point_segment_selected);
        });
        invalidate_shape(p, s);
    });
}

bool shape_has_selected_point(const shape_node* s) {
    return any_point(s, true, [](const control_point& c) { return (c.flags & point_selected) != 0; });
}
// Looks for an unselected point and negates the answer, so a shape without points counts as fully
// selected.
bool shape_fully_selected(const shape_node* s) {
    return !any_point(s, true, [](const control_point& c) { return !(c.flags & point_selected); });
}
bool shape_has_marked_point(const shape_node* s) {
    return any_point(s, false, [](const control_point& c) { return (c.flags & point_marked) != 0; });
}
bool shape_has_selection(const shape_node* s) {
    return any_point(s, true, [](const control_point& c) { return (c.flags & selection_bits) != 0; });
}

void shape_handle_bounds(const shape_node* s, Fixed box[4]) {
    std::memcpy(box, s->fixed_bounds, 4 * sizeof(Fixed));
    // Stored bounds with left beyond right or top beyond bottom mean an empty box. The first point
    // then replaces it, as uniting with the inverted values would give a wrong box.
    bool empty = box[0] > box[2] || box[1] > box[3];
    for_each_path_of(const_cast<shape_node*>(s), [&](shape_node* node) {
        const control_point* pts = shape_points(node);
        for (int16_t i = 0; i < count_of(node); ++i) {
            // Handles count as well as anchors, so the box can reach past the curve: bounds from 0
            // to 10 with a handle at -5 give a left edge of -5.
            const Fixed xs[3] = {pts[i].x, pts[i].c1x, pts[i].c2x}, ys[3] = {pts[i].y, pts[i].c1y, pts[i].c2y};
            for (int k = 0; k < 3; ++k) {
                if (empty) {
                    box[0] = box[2] = xs[k];
                    box[1] = box[3] = ys[k];
                    empty = false;
                }
                box[0] = std::min(box[0], xs[k]);
                box[1] = std::min(box[1], ys[k]);
                box[2] = std::max(box[2], xs[k]);
                box[3] = std::max(box[3], ys[k]);
            }
        }
    });
}

void invalidate_marked_shapes(picture* p) {
    if (!p) return;
    for_each_shape_in_list(&p->node.children, [p](shape_node* s) {
        if (shape_has_marked_point(s)) invalidate_shape(p, s);
    });
}

void sync_shape_selection() {
    picture* p = current_picture;
    // The current item and the controls are touched only when some selected byte changed, while
    // the scan command is recorded on each call.
    if (p && sync_list(&p->node.children)) {
        if (cruiser* first = first_selected_item(p)) {
            make_current_item(p, first);
            adjust_menus();
            scroll_floater_list_to_current();
        } else {
            clear_current(p);
            adjust_menus();
        }
        refresh_floater_controls(1);
    }
    record_control_point_scan();
}

void record_control_point_scan() { record_header(id_control_point_scan, 0, script_header_size); }

// Works from the selected bytes as they stand and does not derive them from the point flags,
// unlike sync_shape_selection.
void refresh_shape_selection_state() {
    picture* p = current_picture;
    if (!p) return;
    if (cruiser* first = first_selected_item(p)) {
        make_current_item(p, first);
        record_item_selection_path(false);
        scroll_floater_list_to_current();
    } else {
        clear_current(p);
    }
    refresh_floater_controls(1);
    adjust_menus();
}

void select_first_point() {
    move_single_selection([](int16_t, int16_t) { return int16_t(0); });
}
void select_last_point() {
    move_single_selection([](int16_t, int16_t n) { return int16_t(n - 1); });
}
// Stops at the last point instead of wrapping: with 5 points, 3 goes to 4 and 4 stays.
void select_next_point() {
    move_single_selection([](int16_t i, int16_t n) { return int16_t(i < n - 1 ? i + 1 : i); });
}
void select_previous_point() {
    move_single_selection([](int16_t i, int16_t) { return int16_t(i >= 1 ? i - 1 : i); });
}

// The command has no fields, so parsing accepts nothing after the keyword and playing derives the
// item selection afresh from the current point flags.
bool control_point_scan(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("control_point_scan", control_point_scan);
        register_command(id_control_point_scan, control_point_scan, 130);
        return true;
    case op_parse:
        if (!expect_end_of_line(handler_cursor(arg))) return false;
        emit_header(s, id_control_point_scan, 0, script_header_size);
        return true;
    case op_print:
        write_script_text_line("control_point_scan\n");
        return true;
    case op_play:
        sync_shape_selection();
        return true;
    default:
        return true;
    }
}
