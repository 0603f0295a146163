/*
 * Turns the current picture's selection into something lasting: brush strokes along its outline,
 * or path shapes. Stroking picks the rectangle's edge or walks the frisket list, and both routes
 * feed lists of 16.16 points to the stroke engine between one begin and one end call, so that a
 * single undo record covers every stroke. Converting replaces the selected friskets by shapes
 * built from their curves, selects those as floaters, and records itself as a script command.
 */
#include "selection/stroke_selection.h"

#include <cstring>
#include <vector>

#include "brush/stroke/stroke_engine.h"
#include "floater/floater_services.h"
#include "floater/layer_walks.h"
#include "palette/palette_table.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_object_log.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "script/bare_command.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "selection/frisket.h"
#include "selection/frisket_geometry.h"
#include "selection/frisket_palette.h"
#include "selection/frisket_services.h"
#include "selection/selection_state.h"
#include "shape/shape_creation.h"
#include "shape/shape_node.h"
#include "ui/menu_requests.h"
#include "ui/tool_state.h"
#include "ui/alerts.h"
#include "shell/windows/brush_press_checks.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t tool_radio_group_22 = 22;
constexpr int16_t floater_adjuster_tool = 7;

struct stroke_selection_state {
    uint8_t command_stroke = 0;  // a stroke is being made by a command
};
stroke_selection_state& st() {
    static stroke_selection_state s;
    return s;
}

// One stroke through the points, each point's time its index, at full pressure; the stroke
// goes into the undo record the command began.
void stroke_points(const std::vector<FixedPoint>& points) {
    // Without this return an empty list would reach end_stroke with no first point ever given.
    if (points.empty()) return;
    stroke_engine().caller_began_undo = 1;
    for (size_t i = 0; i < points.size(); ++i) {
        stroke_point p;
        p.x = points[i].x;
        p.y = points[i].y;
        p.time = uint32_t(i);
        p.pressure = 0x10000;
        if (i == 0)
            stroke_first_point(p);
        else
            stroke_next_point(p);
    }
    end_stroke();
}

// The command's stroke state: the current picture its target, its undo record begun.
void begin_command_strokes() {
    st().command_stroke = 1;
    select_stroke_target();
    begin_stroke_undo(stroke_selection_command);
}

void end_command_strokes(picture* p) {
    redraw_stroke_area();
    st().command_stroke = 0;
    p->modified = 1;
    adjust_menus();
}

}  // namespace

void stroke_frisket(frisket* f) {
    if (!f) return;
    if (!f->is_group && f->points && f->point_count > 0) {
        // The loop below reads point_count + 1 entries, so the array must hold one point beyond
        // the count. With point_count 4, entries 0 to 4 are used.
        const auto* pts = reinterpret_cast<const FixedPoint*>(*f->points);
        std::vector<FixedPoint> moved;
        // 32768 is half of 65536, one pixel in 16.16, so an outline point at 10.0 is stroked at
        // 9.5.
        moved.reserve(size_t(f->point_count) + 1);
        // Half a pixel up and left: the outline runs along pixel edges, the brush on centres.
        for (int32_t i = 0; i <= f->point_count; ++i) moved.push_back(FixedPoint{pts[i].x - 32768, pts[i].y - 32768});
        stroke_points(moved);
    }
    // A list head whose next is null was never set up and is taken as empty; otherwise the list is
    // circular and ends back at its head. Children are stroked whatever their own flags say.
    if (!f->children.next) return;
    for (list_node* n = f->children.next; n != &f->children; n = n->next) stroke_frisket(as_frisket(n));
}

// Groups are opened whether or not they carry the mask flag themselves, since the flag is tested
// on the members. A frisket outside a group is stroked only when it is in the mask.
void stroke_frisket_list(list_node* list) {
    if (!list || !list->next) return;
    for (list_node* n = list->next; n != list; n = n->next) {
        frisket* f = as_frisket(n);
        if (f->is_group)
            stroke_frisket_list(&f->children);
        else if (f->flags & frisket_in_mask)
            stroke_frisket(f);
    }
}

void do_stroke_selection() {
    picture* p = current_picture;
    if (!p) return;
    bool rect = false, floating = false;
    if (!get_selection_kind(p, &rect, &floating) && !picture_has_frisket_selection(p)) return;
    // A floating selection skips this branch and can be stroked only through friskets in the mask.
    if (rect && p->node.selected && !floating) {
        const Rect& r = p->node.bounds;
        const Fixed left = Fixed(r.left) << 16, top = Fixed(r.top) << 16;
        // Right and bottom are exclusive, so the last pixel inside is one less: bounds from 10 to
        // 20 are stroked from 10 to 19. The first corner is given again at the end to close the
        // outline.
        const Fixed right = Fixed(r.right - 1) << 16, bottom = Fixed(r.bottom - 1) << 16;
        begin_command_strokes();
        stroke_points({{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}});
        end_command_strokes(p);
        return;
    }
    if (!picture_has_frisket_selection(p)) return;
    brush_press_options options;
    options.go_on_after_rebuild = true;
    options.go_on_after_nozzle = true;
    options.shape_must_paint = true;
    // Asked before begin_command_strokes, so that a refusal leaves no undo record begun.
    if (!brush_press_checks(p, options)) return;
    begin_command_strokes();
    stroke_frisket_list(&p->frisket_list);
    end_command_strokes(p);
}

// ---- Convert to shape -----------------------------------------------------------------------

namespace {

// The frisket's curve (fitted first when it has none) as a new path shape on `made`; the
// frisket leaves its list. Nothing changes when no curve can be had or the shape not made.
void frisket_to_shape(frisket* f, std::vector<shape_node*>& made) {
    if (!f->curve || f->curve_count < 1) fit_curve_to_polygon(f);
    // Tested again because the fit may have failed; the frisket then stays in its list as it was.
    if (!f->curve || f->curve_count < 1) return;
    const int16_t m = f->curve_count;
    shape_node* s = make_shape_node(nullptr, shape_type_path, m, shape_filled);
    if (!s) return;
    control_point* to = shape_points(s);
    const auto* from = reinterpret_cast<const frisket_curve_point*>(*f->curve);
    // Writes m + 1 points, the last a copy of the first to close the path: with m = 4, to[4] is
    // filled from from[0].
    for (int16_t i = 0; i <= m; ++i) {
        const frisket_curve_point& c = from[i < m ? i : 0];
        control_point& d = to[i];
        std::memset(&d, 0, sizeof d);
        d.flags = uint32_t(c.flags);
        d.x = c.anchor.x;
        d.y = c.anchor.y;
        d.c1x = c.first.x;
        d.c1y = c.first.y;
        d.c2x = c.second.x;
        d.c2y = c.second.y;
    }
    compute_shape_bounds(s);
    made.push_back(s);
    // Unlinked before it is disposed of, so that the list never points at a freed frisket. The
    // caller's pointer is dead from here on.
    list_remove(&f->links);
    dispose_frisket(f);
}

}  // namespace

void do_convert_to_shape() {
    picture* p = current_picture;
    if (!p || !picture_has_selected_frisket(p)) return;
    // Keeps the steps below out of a running script recording. The earlier state is put back
    // before record_convert_to_shape, so the command is recorded as one entry.
    const uint8_t recording_was = suspend_recording();
    begin_object_undo(id_convert_to_shape);
    // Saved while the friskets are still in the list, because the conversion removes them.
    undo_save_frisket_list(p);
    // Cleared here so that the alert further down reports only a shortage met during this command.
    fit_out_of_memory() = false;
    std::vector<frisket*> chosen;
    // The friskets are gathered first and converted afterwards, as frisket_to_shape unlinks and
    // frees them, which would pull the list apart under a running walk.
    for_selected_friskets(&p->frisket_list, [&](frisket* f) { chosen.push_back(f); });
    std::vector<shape_node*> made;
    for (frisket* f : chosen) frisket_to_shape(f, made);
    compute_frisket_list_bounds(&p->frisket_list);
    // Every new shape is marked selected, but the current cruiser and the picture's bounds are
    // overwritten on each pass, so with several shapes the last one made keeps both.
    for (shape_node* s : made) {
        list_insert(p->node.children.prev, &s->node.links);
        undo_log_object_added(&s->node);
        s->node.selected = 1;
        set_current_cruiser(p, &s->node);
        p->node.selected = 1;
        p->selection_floating = 1;
        p->node.bounds = s->node.bounds;
        update_selection_window_rect(p);
        invalidate_floater_area(p, &s->node);
    }
    if (fit_out_of_memory()) message_alert(11);
    p->modified = 1;
    select_tool(floater_adjuster_tool);
    refresh_radio_group(tool_radio_group_22, true);
    refresh_frisket_buttons(true);
    refresh_floater_controls(1);
    adjust_menus();
    resume_recording(recording_was);
    record_convert_to_shape();
}

void record_convert_to_shape() { record_command(id_convert_to_shape); }

namespace {
void play_convert_to_shape() { do_convert_to_shape(); }
}  // namespace

// Passes itself and the play procedure to bare_command, so a played script runs the same
// do_convert_to_shape as a direct call.
bool convert_to_shape(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, s, arg, "convert_to_shape", id_convert_to_shape, requires_picture, convert_to_shape,
                        "convert_to_shape\n", play_convert_to_shape);
}
