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
#include "shell/commands/menu_enabling.h"
#include "shell/commands/tool_selection.h"
#include "shell/windows/current_document.h"

bool close_current_path() {
    picture* p = current_picture;
    shape_node* s = current_pen_path(nullptr);
    if (!p || !s || s->point_count < 2) return false;
    begin_object_undo(id_quick_curve_close);
    undo_save_shape_points(&s->node);
    control_point* pts = shape_points(s);
    control_point& last = pts[s->point_count - 1];
    last.flags = (last.flags & ~uint32_t(point_segment_mask)) | point_segment;
    last.c1x = last.x;
    last.c1y = last.y;
    last.c2x = pts[0].x;
    last.c2y = pts[0].y;
    s->shape_flags &= ~uint32_t(shape_open);
    copy_closing_record(s);
    apply_path_settings(s, true);
    compute_shape_bounds(s);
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
constexpr int32_t most_block_bytes = 100000000;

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
        record_sized_block(id_quick_curve_data, block);
        list_node read{&read, &read};
        if (!read_shape_tree(block.data(), block.size(), &read, nullptr) || read.next == &read) {
            dispose_list(&read);
            return false;
        }
        list_node* first = read.next;
        list_remove(first);
        dispose_list(&read);
        shape_node* shape = shape_of_link(first);
        begin_object_undo(id_quick_curve_data);
        list_insert(p->node.children.prev, first);
        undo_log_object_added(&shape->node);
        deselect_list_points(&p->node);
        if (shape->point_count > 0) shape_points(shape)[shape->point_count - 1].flags |= point_selected;
        compute_shape_bounds(shape);
        invalidate_shape(p, shape);
        p->modified = 1;
        sync_shape_selection();
        refresh_floater_controls(1);
        adjust_menus();
        return true;
    }
    default:
        return true;
    }
}

void quick_curve_track(EventRecord* event) {
    if (event->modifiers & cmdKey) {
        control_point_tool_mouse_down(event);
        return;
    }
    picture* p = current_picture;
    if (!p) return;
    struct sample {
        Point at;
        uint32_t time;
    };
    std::vector<sample> ring{{event->where, TickCount()}};
    std::vector<FixedPoint> points;
    auto squared = [](Point a, Point b) { return (a.h - b.h) * (a.h - b.h) + (a.v - b.v) * (a.v - b.v); };
    auto take = [&](Point m) {
        const sample& last = ring.back();
        const uint32_t now = TickCount();
        const int d = squared(m, last.at);
        if (now - last.time < 3 && d < 10) return;
        if (d < 2) return;
        ring.push_back({m, now});
        if (ring.size() == 2) points.push_back(picture_position(p, ring[0].at));
        if (ring.size() >= 3) {
            const FixedPoint a = picture_position(p, ring[ring.size() - 3].at);
            const FixedPoint b = picture_position(p, ring[ring.size() - 2].at);
            const FixedPoint c = picture_position(p, ring.back().at);
            const double cx = (c.x - a.x) / 65536.0, cy = (c.y - a.y) / 65536.0, l = std::hypot(cx, cy);
            const double off = l > 0 ? std::fabs(((b.x - a.x) / 65536.0) * cy - ((b.y - a.y) / 65536.0) * cx) / l : 0;
            points.push_back(off < 5.0 ? FixedPoint{(a.x + 2 * b.x + c.x) / 4, (a.y + 2 * b.y + c.y) / 4} : b);
        }
    };
    track_shape_mouse(p, event->where, take);
    if (ring.size() >= 2) points.push_back(picture_position(p, ring.back().at));
    if (points.size() <= 1) {
        deselect_list_points(&p->node);
        invalidate_all_shapes(p);
        return;
    }
    const FixedPoint o = picture_position(p, Point{0, 0}), four = picture_position(p, Point{0, 4});
    std::vector<int32_t> values(points.size(), 65536);
    shape_node* s = fit_freehand_points(points.data(), values.data(), int(points.size()), four.x - o.x,
                                        &p->node.children);
    if (!s) return;
    record_quick_curve_data(s);
    begin_object_undo(id_quick_curve_data);
    undo_log_object_added(&s->node);
    deselect_list_points(&p->node);
    apply_path_settings(s, !(s->shape_flags & shape_open));
    shape_points(s)[s->point_count - 1].flags |= point_selected;
    invalidate_shape(p, s);
    p->modified = 1;
    sync_shape_selection();
    refresh_floater_controls(1);
    adjust_menus();
}

bool quick_curve_close(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("quick_curve_close", quick_curve_close);
        register_command(id_quick_curve_close, quick_curve_close, 2);
        return true;
    case op_parse:
        if (!expect_end_of_line(handler_cursor(arg))) return false;
        emit_header(s, id_quick_curve_close, 0, 8);
        return true;
    case op_print:
        write_script_text_line("quick_curve_close\n");
        return true;
    case op_play:
        return close_current_path();
    default:
        return true;
    }
}
