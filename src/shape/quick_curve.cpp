/*
 * Turns freehand strokes into fitted paths, joins them to the path being drawn, closes paths, and
 * makes friskets from shapes. A tracked stroke passes from queued samples through a small ring and
 * a smoothing step into the scratch outline, which is then fitted to a new shape. That shape is
 * either closed and converted to a frisket or handed to merge_quick_curve. Playing a
 * quick_curve_data record skips sampling and fitting: it rebuilds the shape from its block and
 * enters at the same merge. Both routes look up the current path's selected end before the new
 * shape exists in the picture, as the merge needs that earlier state.
 */
#include "shape/quick_curve.h"

#include <cmath>
#include <vector>

#include "picture/tiles/picture.h"
#include "picture/tiles/undo_object_log.h"
#include "picture/tiles/undo_shape_saves.h"
#include "script/hex_data.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/frisket_commands.h"
#include "shape/pen_tool.h"
#include "shape/point_selection.h"
#include "shape/shape_conversion.h"
#include "shape/shape_hit_test.h"
#include "shape/shape_node.h"
#include "shape/curve_fit.h"
#include "shape/control_point_tool.h"
#include "shape/shape_tracking.h"
#include "platform/time/ticks.h"
#include "shape/shape_records.h"
#include "platform/core/memory.h"
#include "floater/floater_services.h"
#include "brush/stroke/tablet_sampling.h"
#include "picture/tiles/undo_records.h"
#include "platform/cursors/cursors.h"
#include "selection/frisket.h"
#include "selection/frisket_hits.h"
#include "selection/frisket_palette.h"
#include "selection/selection_setup.h"
#include "selection/selection_state.h"
#include "shape/point_tools.h"
#include "shape/point_deletion.h"
#include <cstring>
#include "ui/menu_requests.h"
#include "ui/tool_state.h"
#include "ui/current_document.h"
#include "palette/runtime/palette_tables.h"

bool close_current_path() {
    picture* p = current_picture;
    shape_node* s = current_pen_path(nullptr);
    if (!p || !s || s->point_count < 2) return false;
    // The undo step is opened and the points saved before the first change to them, so undo gets
    // the open path back.
    begin_object_undo(id_quick_curve_close);
    undo_save_shape_points(&s->node);
    control_point* pts = shape_points(s);
    control_point& last = pts[s->point_count - 1];
    // The last point's record carries the closing segment. Its first control sits on the point
    // itself and its second on the first anchor, which makes the segment straight.
    last.flags = (last.flags & ~uint32_t(point_segment_mask)) | point_segment;
    last.c1x = last.x;
    last.c1y = last.y;
    last.c2x = pts[0].x;
    last.c2y = pts[0].y;
    s->shape_flags &= ~uint32_t(shape_open);
    copy_closing_record(s);
    apply_path_settings(s, true);
    compute_shape_bounds(s);
    // Only a bare header is recorded, without points, so playback closes whichever path is current
    // at that moment.
    record_header(id_quick_curve_close, 0, 8);
    invalidate_shape(p, s);
    p->modified = 1;
    if (current_tool() == 13) {
        if (convert_shape_to_selection(s, true)) {
            set_frisket_display_mode(2);
            set_frisket_draw_mode(2);
        }
    }
    adjust_menus();
    return true;
}

namespace {
// Limit in bytes for a shape block, applied both when a script line is parsed and when a record is
// read back.
constexpr int32_t most_block_bytes = 100000000;

// Empties a list whose head is not itself a shape. Each node is unlinked before it is freed, and
// the next one is taken from the head again, so no freed link is followed.
void dispose_list(list_node* list) {
    while (list->next != list) {
        list_node* n = list->next;
        list_remove(n);
        shape_node_dispose(shape_of_link(n));
    }
}
}  // namespace

bool record_quick_curve_data(const shape_node* s) {
    Handle h = write_shape_tree(s, 1);
    if (!h) return false;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*h);
    // The bytes are copied out so that the handle can be disposed before the record is written.
    const std::vector<uint8_t> block(bytes, bytes + GetHandleSize(h));
    DisposeHandle(h);
    record_sized_block(id_quick_curve_data, block);
    return true;
}

bool quick_curve_data(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("quick_curve_data", quick_curve_data);
        register_command(id_quick_curve_data, quick_curve_data, 2);
        return true;
    case op_parse:
        return parse_sized_block(s, handler_cursor(arg), id_quick_curve_data, most_block_bytes);
    case op_print:
    case op_play:
    // These three share the read, so an unreadable block fails each of them; describing needs
    // nothing beyond that check.
    case op_describe: {
        std::vector<uint8_t> block;
        if (!read_sized_block(s, h, most_block_bytes, &block)) return false;
        if (op == op_describe) return true;
        if (op == op_print) {
            print_sized_block("quick_curve_data", block);
            return true;
        }
        picture* p = current_picture;
        if (!p) return false;
        // The block is recorded again byte for byte instead of being written anew from the shape.
        record_sized_block(id_quick_curve_data, block);
        // A head linked to itself is an empty list, which is why read.next == &read below means
        // that no shape came out of the block.
        list_node read{&read, &read};
        if (!read_shape_tree(block.data(), block.size(), &read, nullptr) || read.next == &read) {
            dispose_list(&read);
            return false;
        }
        // Only the first shape is kept. It has to leave the list before dispose_list runs, or it
        // would be freed with the rest.
        list_node* first = read.next;
        list_remove(first);
        dispose_list(&read);
        shape_node* shape = shape_of_link(first);
        int16_t end_index = -1;
        // Looked up before the new shape is inserted, so that the answer concerns the path that
        // was already there.
        shape_node* current = current_pen_path(&end_index);
        FixedPoint end_anchor{};
        if (current && end_index >= 0)
            end_anchor = FixedPoint{shape_points(current)[end_index].x, shape_points(current)[end_index].y};
        list_insert(p->node.children.prev, first);
        compute_shape_bounds(shape);
        merge_quick_curve(shape, current, current && end_index == 0, end_anchor);
        sync_shape_selection();
        refresh_floater_controls(1);
        adjust_menus();
        return true;
    }
    default:
        return true;
    }
}

namespace {

// Squared whole-pixel distance between two window points.
int32_t squared(Point a, Point b) {
    const int32_t dh = a.h - b.h, dv = a.v - b.v;
    return dh * dh + dv * dv;
}

// One accepted sample of the stroke. Smoothing looks back over three of them at most, so a ring of
// four is enough however long the stroke gets.
struct ring_sample {
    FixedPoint at;  // window position
    uint32_t time;
    Fixed pressure;
};

// The middle of three accepted samples: kept where it stands when it lies the smoothing
// tolerance or more off its neighbours' chord, else (a + 2b + c) / 4; its value always is.
void smoothed_middle(const ring_sample& a, const ring_sample& b, const ring_sample& c, FixedPoint* at, Fixed* value) {
    const double cx = (c.at.x - a.at.x) / 65536.0, cy = (c.at.y - a.at.y) / 65536.0, l = std::hypot(cx, cy);
    // The cross product over the chord length gives the distance of b from the line a to c. With a
    // (0,0), c (10,0) and b (5,6) it is 6, so b stays; with b (5,2) it is 2, and the result is
    // (5,1). When a and c coincide there is no chord, the distance counts as 0 and b is averaged.
    const double off = l > 0 ? std::fabs(((b.at.x - a.at.x) / 65536.0) * cy - ((b.at.y - a.at.y) / 65536.0) * cx) / l : 0;
    *at = off < quick_curve_smoothing ? FixedPoint{Fixed((int64_t(a.at.x) + 2 * int64_t(b.at.x) + c.at.x) / 4),
                                                    Fixed((int64_t(a.at.y) + 2 * int64_t(b.at.y) + c.at.y) / 4)}
                                       : b.at;
    *value = Fixed((int64_t(a.pressure) + 2 * int64_t(b.pressure) + c.pressure) / 4);
}

// Closes an open fitted path with a straight segment back to its first anchor.
void close_open_result(shape_node* s) {
    control_point* pts = shape_points(s);
    // A path of fewer than two points stays open. No undo is opened here, because the caller
    // starts its undo step after this returns.
    if (!pts || s->point_count < 2) return;
    control_point& last = pts[s->point_count - 1];
    last.flags = (last.flags & ~uint32_t(point_segment_mask)) | point_segment;
    last.c1x = last.x, last.c1y = last.y;
    last.c2x = pts[0].x, last.c2y = pts[0].y;
    s->shape_flags &= ~uint32_t(shape_open);
    copy_closing_record(s);
}

// A closed stroke of the freehand-frisket tool becomes the selected frisket.
void frisket_from_stroke(picture* p, shape_node* s) {
    if (!convert_shape_to_selection(s, true)) return;
    // Relabelled after the conversion, so that the newest undo step carries the freehand-frisket
    // id.
    if (undo_record* r = newest_undo_record(p)) r->command_id = id_freehand_frisket;
    // Option 2 goes over the whole frisket list, so the 0x4 mark lands on each frisket that has
    // 0x2, not just on the new one.
    if (quick_curve_settings().frisket_option == 2)
        for (list_node* n = p->frisket_list.next; n && n != &p->frisket_list; n = n->next) {
            // The cast relies on the list links being the first member of a frisket.
            frisket* f = reinterpret_cast<frisket*>(n);
            if (f->flags & 0x2) f->flags |= 0x4;
        }
    set_frisket_display_mode(2);
    set_frisket_draw_mode(2);
    // The deselect record comes first, so that playback clears the old selection before it meets
    // the new one.
    record_deselect();
    record_current_frisket_selection(0);
    refresh_floater_controls(1);
    adjust_menus();
}

}  // namespace

quick_curve_state& quick_curve_settings() {
    // One instance shared by the tracker, the palette and the option calls; it lives until the
    // program ends.
    static quick_curve_state settings;
    return settings;
}

// The new shape must already be linked into the picture's list. When it is joined to the current
// path it is unlinked and freed, so after the call use the returned shape and not s.
shape_node* merge_quick_curve(shape_node* s, shape_node* current, bool reversed, FixedPoint end_anchor) {
    picture* p = current_picture;
    if (!p || !s) return s;
    const control_point* first = shape_points(s);
    shape_node* result = s;
    // Joining takes an open new path, a current path, and a first anchor that hits the selected
    // end; otherwise the new path stays a shape of its own.
    if ((s->shape_flags & shape_open) && current && first && point_hit(p, FixedPoint{first[0].x, first[0].y}, end_anchor)) {
        begin_object_undo(id_quick_curve_extend);
        // Saved ahead of the reversal, so undo restores the point order as well as the points.
        undo_save_shape_points(&current->node);
        deselect_list_points(&p->node);
        // New points are appended at the end, so a path continued from its first point is turned
        // round to bring that point last.
        if (reversed) reverse_open_path(current);
        const int16_t n_cur = current->point_count, n_new = s->point_count;
        // The shared anchor counts once: 5 current points and 4 new ones make 8.
        if (resize_points(current, int16_t(n_cur + n_new - 1))) {
            // Fetched after the resize, which may have moved the point block.
            control_point* to = shape_points(current);
            // The copy starts on the old last anchor and overwrites it with the new path's first
            // point; with 5 and 4 points it fills indexes 4 to 7.
            std::memcpy(to + n_cur - 1, shape_points(s), sizeof(control_point) * size_t(n_new));
            current->point_count = int16_t(n_cur + n_new - 1);
            copy_closing_record(current);
            compute_shape_bounds(current);
            list_remove(&s->node.links);
            shape_node_dispose(s);
            result = current;
        } else {
            // When the block cannot grow, the new path is dropped and the current one remains the
            // result.
            result = current;
            list_remove(&s->node.links);
            shape_node_dispose(s);
        }
    } else {
        begin_object_undo(id_quick_curve_data);
        undo_log_object_added(&s->node);
        deselect_list_points(&p->node);
    }
    control_point* pts = shape_points(result);
    // A single selected end is what marks a path as current, so the next stroke can continue from
    // here.
    if (pts && result->point_count > 0) pts[result->point_count - 1].flags |= point_selected;
    if (result != s && pts && result->point_count > 2) {
        // Ends that meet close the path: the last point gives way to the first.
        const FixedPoint o = picture_position(p, Point{0, 0}), four = picture_position(p, Point{4, 4});
        // The tolerance is four window pixels in picture units, so it shrinks as the view is
        // enlarged: at 200 percent the ends must be less than 2 picture pixels apart on both axes.
        const Fixed near_x = four.x - o.x, near_y = four.y - o.y;
        const control_point& a = pts[0];
        const control_point& z = pts[result->point_count - 1];
        if (std::abs(z.x - a.x) < near_x && std::abs(z.y - a.y) < near_y) {
            const uint32_t keep = pts[result->point_count - 2].flags;
            (void)keep;
            // With the doubled end gone, the segment that led to it now ends on the first anchor;
            // 8 points become 7.
            result->point_count = int16_t(result->point_count - 1);
            result->shape_flags &= ~uint32_t(shape_open);
            resize_points(result, result->point_count);
            copy_closing_record(result);
        }
    } else if (result == s) {
        apply_path_settings(s, false);
    }
    p->modified = 1;
    if (!(result->shape_flags & shape_open) && current_tool() != 13) apply_path_settings(result, true);
    compute_shape_bounds(result);
    invalidate_shape(p, result);
    return result;
}

// Runs the whole stroke inside the press: it returns after the button is up, the samples are used
// and the shape is placed.
void quick_curve_track(EventRecord* event) {
    if (event->modifiers & cmdKey) {
        control_point_tool_mouse_down(event);
        return;
    }
    picture* p = current_picture;
    if (!p || !p->port) return;
    const int16_t tool = current_tool();
    int16_t end_index = -1;
    // Read before sampling starts; the selected end and its position are kept for the merge after
    // the stroke.
    shape_node* current = current_pen_path(&end_index);
    const bool reversed = current && end_index == 0;
    FixedPoint end_anchor{};
    if (current && end_index >= 0) end_anchor = FixedPoint{shape_points(current)[end_index].x, shape_points(current)[end_index].y};

    GrafPtr saved = nullptr;
    GetPort(&saved);
    // LocalToGlobal works on the current port, so the picture's port has to be set before the
    // window origin is converted.
    SetPort(p->port);
    Point origin{0, 0};
    LocalToGlobal(&origin);
    start_sampling();
    wait_for_sample();
    ring_sample ring[4];
    int accepted = 0;
    Point last_whole{};
    // Returns false only when no sample was waiting. A sample that is read but turned down still
    // gives true, so the loop goes straight on to the next one.
    auto take = [&](bool first) -> bool {
        Fixed x, y, pressure;
        uint32_t time = 0;
        if (!get_next_window_sample(origin, &x, &y, &pressure, &time)) return false;
        // Rounds 16.16 to the nearest whole pixel, 10.5 giving 11. Point holds v before h, hence y
        // first.
        const Point whole{int16_t((y + 0x8000) >> 16), int16_t((x + 0x8000) >> 16)};
        if (first) time = TickCount();
        // Distance and time are measured from the last accepted sample, not the last one read, so
        // slow movement adds up until a sample is taken.
        if (!first && !freehand_sample_taken(squared(whole, last_whole), time - ring[(accepted - 1) % 4].time))
            return true;
        last_whole = whole;
        ring[accepted % 4] = ring_sample{FixedPoint{Fixed(whole.h) << 16, Fixed(whole.v) << 16}, time, pressure};
        ++accepted;
        // The outline starts with the second accepted sample, so a plain click never begins one.
        if (accepted == 2) {
            begin_scratch_outline(ring[0].at, ring[0].pressure);
        } else if (accepted >= 3) {
            // Each further sample releases the smoothed one before it, so the outline runs one
            // sample behind. Five accepted samples give the first as it stands, the second to
            // fourth smoothed, and the fifth added after the loop.
            FixedPoint at{};
            Fixed value = 0;
            smoothed_middle(ring[(accepted - 3) % 4], ring[(accepted - 2) % 4], ring[(accepted - 1) % 4], &at, &value);
            extend_scratch_outline(at, value);
        }
        return true;
    };
    if (take(true)) {
        // Samples still queued when the button comes up belong to the stroke and are used before
        // the loop ends.
        while (StillDown() || !sample_queue_empty()) {
            if (!take(false)) {
                uint32_t t;
                Delay(1, &t);
            }
        }
        // The last sample has no later neighbour to be smoothed with, so it goes in unchanged.
        if (accepted >= 2) extend_scratch_outline(ring[(accepted - 1) % 4].at, ring[(accepted - 1) % 4].pressure);
    }
    stop_sampling();
    SetPort(saved);

    selection_setup_state& st = selection_setup();
    frisket* list = st.scratch_frisket;
    // With fewer than two accepted samples the scratch outline was not restarted, so whatever it
    // holds is not this stroke.
    const int count = accepted >= 2 && list && list->points ? list->point_count : 0;
    if (count > 1) {
        // Points and values are copied out of their handles before the outline is emptied and the
        // fit allocates memory.
        std::vector<FixedPoint> points(reinterpret_cast<FixedPoint*>(*list->points),
                                       reinterpret_cast<FixedPoint*>(*list->points) + count);
        std::vector<int32_t> values(reinterpret_cast<int32_t*>(*st.scratch_values),
                                    reinterpret_cast<int32_t*>(*st.scratch_values) + count);
        inval_picture_rect(p, list->bounds);
        list->point_count = 0;
        // The second member of Point is h, so this measures the picture width of four window
        // pixels, which is handed to the fit.
        const FixedPoint o = picture_position(p, Point{0, 0}), four = picture_position(p, Point{0, 4});
        shape_node* s = fit_freehand_points(points.data(), values.data(), count, four.x - o.x, &p->node.children);
        if (s) {
            const bool open = s->shape_flags & shape_open;
            // Recorded as fitted, before any closing or joining, since playback does its own
            // merge. Strokes that become friskets are recorded as a frisket selection instead.
            if (tool != 13 || (open && quick_curve_settings().frisket_option == 0)) record_quick_curve_data(s);
            if (tool == 13 && open && quick_curve_settings().frisket_option != 0) close_open_result(s);
            if (tool == 13 && !(s->shape_flags & shape_open)) {
                // The undo record takes the shape as it leaves for the frisket.
                begin_object_undo(id_freehand_frisket);
                apply_path_settings(s, true);
                compute_shape_bounds(s);
                frisket_from_stroke(p, s);
            } else {
                // Tool 13 passes no current path, so its open strokes are not joined to one.
                merge_quick_curve(s, tool == 13 ? nullptr : current, reversed, end_anchor);
                refresh_floater_controls(1);
                adjust_menus();
            }
        }
    } else {
        if (list && list->point_count > 0) inval_picture_rect(p, list->bounds);
        if (list) list->point_count = 0;
        deselect_list_points(&p->node);
        invalidate_all_shapes(p);
    }
    InitCursor();
    sync_shape_selection();
}

void selected_shapes_to_friskets() {
    picture* p = current_picture;
    if (!p) return;
    begin_object_undo(id_convert_to_selection_shapes);
    // Collected first, because a conversion can take the shape out of the list being walked. Only
    // direct members of the picture are looked at; groups are not entered.
    std::vector<shape_node*> shapes;
    for (list_node* n = p->node.children.next; n != &p->node.children; n = n->next) {
        cruiser* c = reinterpret_cast<cruiser*>(n);
        if (c->selected && c->type == cruiser_shape) shapes.push_back(as_shape(c));
    }
    for (shape_node* s : shapes)
        if (convert_shape_to_selection(s, true)) {
            set_frisket_display_mode(2);
            set_frisket_draw_mode(2);
        }
    record_header(id_convert_to_selection_shapes, 0, 8);
}

void set_freehand_frisket_option(int16_t option) {
    // A value outside 0 to 2 is ignored and the earlier option stays.
    if (option >= 0 && option <= 2) quick_curve_settings().frisket_option = uint16_t(option);
}

int16_t freehand_frisket_option() { return int16_t(quick_curve_settings().frisket_option); }

void bind_quick_curve_controls() {
    palette_binding_tables& t = binding_tables();
    t.group_change[frisket_option_group] = set_freehand_frisket_option;
    t.group_value[frisket_option_group] = freehand_frisket_option;
    t.push_button_action[shapes_to_friskets_button] = selected_shapes_to_friskets;
}

bool quick_curve_close(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("quick_curve_close", quick_curve_close);
        register_command(id_quick_curve_close, quick_curve_close, 2);
        return true;
    case op_parse:
        // The command has no arguments, so anything further on the line fails the parse.
        if (!expect_end_of_line(handler_cursor(arg))) return false;
        emit_header(s, id_quick_curve_close, 0, 8);
        return true;
    case op_print:
        write_script_text_line("quick_curve_close\n");
        return true;
    case op_play:
        // Closing writes its own record, so none is added here.
        return close_current_path();
    default:
        return true;
    }
}
