/*
 * Blurs the selection of the current document and gives the action its script command. The menu
 * path takes its settings from a dialog and the playback path from a record, but both leave them
 * in one shared settings object and run the same command function. That function settles the
 * target and area, opens an undo step, filters, and only after success marks the document changed
 * and writes the record. The script handler at the end parses, prints, plays and describes that
 * record, so its field order must match the recorder's.
 */
#include "selection/super_soften.h"

#include <algorithm>
#include <cstdio>

#include "floater/layer_walks.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_records.h"
#include "platform/draw/ports.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/box_soften.h"
#include "selection/mask_dialogs.h"
#include "selection/mask_tracer.h"
#include "selection/selection_state.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

enum : uint16_t { id_super_soften = 127 };

// The body is six bytes: a two-byte wraps flag, then a four-byte fixed-point radius. The recorder
// and the parser both pass this length.
constexpr uint32_t record_length = script_header_size + 6;
constexpr double most_radius = 10000.0;
constexpr int16_t wraps_label = 105, radius_label = 104;

// Wraps goes before radius, and the parse, print, play and describe branches below rely on that
// order.
void record_super_soften(const super_soften_settings& s) {
    record_header(id_super_soften, 0, record_length);
    uint16_t wraps = s.wraps;
    int32_t radius = s.radius;
    record_bytes(&wraps, 2, bo_short);
    record_bytes(&radius, 4, bo_fixed);
}

}  // namespace

// One instance lasts for the whole run, so the dialog is handed the values last used, including
// those a played record stored.
super_soften_settings& super_soften_state() {
    static super_soften_settings s;
    return s;
}

// Colours are filtered unless the target's mask is on view, in which case the mask is.
bool super_soften_area(Rect* area, Fixed radius, bool wraps, picture* target) {
    soften_options o;
    o.colours = target->mask_view == 0;
    o.wraps = wraps;
    o.ask_memory = true;
    return soften_area(area, radius, target, o);
}

void super_soften_command(bool from_playback) {
    picture* p = current_picture;
    if (!p) return;
    super_soften_settings& s = super_soften_state();
    if (!from_playback && !super_soften_choice(&s.radius, &s.wraps)) return;
    bool is_rect = false, is_floating = false;
    if (!get_selection_kind_or_all(p, &is_rect, &is_floating)) return;
    picture* target = p;
    Rect area{};
    if (is_floating) {
        // A floater is filtered whole, in its own coordinates from 0,0, and one that is not a
        // picture is left alone.
        cruiser* c = p->current_cruiser;
        if (!c || c->type != cruiser_picture) return;
        target = as_picture(c);
        area = Rect{0, 0, target->height, target->width};
    } else {
        // A selection that is not a rectangle is filtered over the bounds of its mask, which first
        // become the document's selection bounds, with the window rectangle brought into step.
        if (!is_rect) {
            p->node.bounds = p->mask_bounds;
            image_rect_to_window(p, &p->node.bounds, &p->selection_window_rect);
        }
        area = p->node.bounds;
    }
    // The undo call depends on two choices, floater or canvas and mask or colours, and must come
    // before the filter changes any pixels.
    const bool mask = target->mask_view != 0;
    const bool begun = is_floating ? (mask ? begin_floater_undo_all_ex(p, 1, id_super_soften)
                                           : begin_floater_undo_all(p, id_super_soften))
                                   : (mask ? begin_canvas_undo_rect_ex(p, &area, 1, id_super_soften)
                                           : begin_canvas_undo_rect(p, &area, id_super_soften));
    // The abort flag is cleared on the way out so that this cancel is not taken for one of the
    // next command.
    if (!begun || user_abort()) {
        set_user_abort(0);
        return;
    }
    // A failed or cancelled filter returns before the modified mark and the record, so a script
    // does not gain a step that did not finish.
    if (!super_soften_area(&area, s.radius, s.wraps != 0, target) || user_abort()) {
        set_user_abort(0);
        return;
    }
    // The outline follows the mask's values, which the filter has just changed.
    if (mask) retrace_mask_outline(target, area);
    if (p->port) SetPort(p->port);
    if (is_floating) invalidate_floater_area(p, &target->node);
    else invalidate_image_rect(p, &area);
    p->modified = 1;
    record_super_soften(s);
    adjust_menus();
}

bool super_soften(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("super_soften", super_soften);
        register_command(id_super_soften, super_soften, requires_picture);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        double radius = 0;
        int16_t wraps = 0;
        // Wraps is limited to 255 because the settings keep it in one byte.
        if (!read_double_arg(c, "radius", &radius, 0.0, most_radius) || !read_short_arg(c, "wraps", &wraps, 0, 255) ||
            !expect_end_of_line(c))
            return false;
        uint16_t w = uint16_t(wraps);
        // Converts to 16.16 fixed point, rounding to nearest: 1.3 gives 85196.8, plus 0.5, cut to
        // 85197.
        int32_t fixed = int32_t(radius * 65536.0 + 0.5);
        emit_header(s, id_super_soften, 0, record_length);
        session_put_bytes(s, &w, 2, bo_short);
        session_put_bytes(s, &fixed, 4, bo_fixed);
        return true;
    }
    case op_print: {
        uint16_t wraps = 0;
        int32_t radius = 0;
        if (session_get_bytes(s, &wraps, 2, bo_short) || session_get_bytes(s, &radius, 4, bo_fixed)) return false;
        char line[80];
        std::snprintf(line, sizeof line, "super_soften radius %8.3f wraps %d\n", radius / 65536.0, int(wraps));
        write_script_text_line(line);
        return true;
    }
    case op_play: {
        uint16_t wraps = 0;
        int32_t radius = 0;
        if (session_get_bytes(s, &wraps, 2, bo_short) || session_get_bytes(s, &radius, 4, bo_fixed)) return false;
        // A played radius outside what the reader takes is refused.
        if (radius < 0 || radius > int32_t(most_radius * 65536.0)) return true;
        super_soften_state().radius = radius;
        // Clamped before narrowing, since a plain cast would turn 256 into 0 and switch wrapping
        // off.
        super_soften_state().wraps = uint8_t(std::min<uint16_t>(wraps, 255));
        super_soften_command(true);
        return true;
    }
    case op_describe:
        // The radius lies two bytes after the wraps field, hence the offset. Both addresses are
        // taken before the closing reads, which have no destination and go over the same six
        // bytes.
        return describe_param_check16(wraps_label, session_get_address(s)) &&
               describe_param_fixed_range(radius_label, session_get_address(s) + 2, 0, 0,
                                          int32_t(most_radius * 65536.0)) &&
               session_get_bytes(s, nullptr, 2, bo_short) == 0 && session_get_bytes(s, nullptr, 4, bo_fixed) == 0;
    default:
        return true;
    }
}
