#include "shape/quick_curve.h"

#include "picture/tiles/picture.h"
#include "picture/tiles/undo_object_log.h"
#include "picture/tiles/undo_shape_saves.h"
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
