/*
 * Runs the script commands for the paper's grain position, inversion and scale. Each handler
 * switches on the operation it is called for: register its keyword and number, turn text into a
 * session record, print or play a record, or describe its fields. Parsing and recording lay the
 * fields out in the same order and sizes that printing, playing and describing read, so a change
 * of layout has to be made in all of them. Playing changes the current paper and then records the
 * command again.
 */
#include "materials/paper_commands.h"

#include <cstdio>

#include "brush/brush_sample.h"
#include "materials/paper_library.h"
#include "materials/paper_texture.h"
#include "palette/palette_table.h"
#include "platform/core/fixmath.h"
#include "script/playback.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"

namespace {

constexpr uint16_t id_grain_position = 86;
constexpr uint16_t setting_grain_inverted = 4;
constexpr uint16_t setting_scale = 7;
constexpr int16_t slider_paper_scale = 1;
constexpr int kPlainNumber = 3;
constexpr Fixed kOne = 0x10000;

}  // namespace

void record_grain_position(int16_t oper, int16_t row, int16_t column) {
    const int16_t fields[3] = {oper, row, column};
    // The length counts 8 bytes besides the fields: 8 + 3 x 2 = 14, the same figure op_parse gives
    // emit_header.
    record_header(id_grain_position, 0, 14);
    record_bytes(fields, 6, bo_short);
}

bool grain_position_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("grain_position", grain_position_command);
        register_command(id_grain_position, grain_position_command, 1);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        int16_t f[3];
        if (!read_short_arg(cursor, "oper", &f[0], 0, 2) || !read_short_arg(cursor, "row", &f[1], 0, 30000))
            return false;
        // The printed line spells the keyword "column"; older scripts have "col".
        const char* third = match_keyword(cursor, "column") ? nullptr : "col";
        // Once "column" has been taken, the null keyword leaves only the number to read.
        if (!read_short_arg(cursor, third, &f[2], 0, 30000) || !expect_end_of_line(cursor)) return false;
        emit_header(s, id_grain_position, 0, 14);
        session_put_bytes(s, f, 6, bo_short);
        return true;
    }
    case op_print:
    case op_play: {
        int16_t f[3];
        if (session_get_bytes(s, f, 6, bo_short)) return false;
        if (op == op_print) {
            char line[96];
            std::snprintf(line, sizeof line, "grain_position oper %d row %d column %d\n", f[0], f[1], f[2]);
            write_script_text_line(line);
            return true;
        }
        set_grain_position(f[1], f[2]);
        // oper is only carried along: set_grain_position takes the row and column alone.
        record_grain_position(f[0], f[1], f[2]);
        return true;
    }
    case op_describe:
        for (int16_t label : {227, 228, 229}) {
            // The address is taken before the field is read past, so each label points at its own
            // two bytes.
            if (!describe_param_int16(label, session_get_address(s), 0)) return false;
            if (session_get_bytes(s, nullptr, 2, bo_short)) return false;
        }
        return true;
    default:
        return true;
    }
}

bool grain_inverted_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("grain_inverted", grain_inverted_command);
        register_setting(setting_grain_inverted, grain_inverted_command, 0);
        return true;
    case op_parse:
        return read_checkbox_param(s, handler_cursor(arg), setting_grain_inverted);
    case op_print:
    case op_play: {
        uint16_t v;
        if (session_get_bytes(s, &v, 2, bo_short)) return false;
        if (op == op_print) {
            write_checkbox_text_line("grain_inverted", v != 0);
            return true;
        }
        set_grain_inverted(v != 0);
        // A nonzero value other than 1, such as 5, is recorded as 1.
        record_setting_short(setting_grain_inverted, v != 0 ? 1 : 0);
        redraw_brush_sample();
        return true;
    }
    case op_describe:
        if (!describe_param_check16(230, session_get_address(s))) return false;
        return session_get_bytes(s, nullptr, 2, bo_short) == 0;
    default:
        return true;
    }
}

bool scale_slider_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("scale_slider", scale_slider_command);
        register_setting(setting_scale, scale_slider_command, 1);
        return true;
    case op_parse:
        return read_slider_param(s, handler_cursor(arg), setting_scale, kPlainNumber);
    case op_print:
    case op_play: {
        uint32_t raw;
        // A record that ends too soon fails here, before the paper is touched.
        if (session_get_bytes(s, &raw, 4, bo_long)) return false;
        Fixed v = Fixed(raw);
        if (op == op_print) {
            write_slider_text_line("scale_slider", v, kPlainNumber);
            return true;
        }
        const playback_record* r = handler_playback(arg);
        // A mapped playback takes the paper's scale along: 1.5 with a scale_x of 2.0 becomes 3.0,
        // before the range is applied.
        if (r && r->map && r->mapping.scale_x > 0) v = FixMul(v, r->mapping.scale_x);
        // A played value is kept to the slider's range, as a drag would be.
        current_paper_state& paper = current_paper();
        paper.scale = clamp_paper_scale(v);
        refresh_slider(slider_paper_scale, true);
        // The load follows the new scale; with no paper named there is nothing to load and only
        // the scale changes.
        if (paper.paper_name[0]) load_paper(paper.paper_name);
        refresh_paper_controls();
        // Records the scale after mapping and clamping, which may differ from the one the script
        // held.
        record_setting_long(setting_scale, uint32_t(paper.scale));
        redraw_brush_sample();
        return true;
    }
    case op_describe:
        if (!describe_param_fixed_range(231, session_get_address(s), 0, kOne / 4, 4 * kOne)) return false;
        return session_get_bytes(s, nullptr, 4, bo_long) == 0;
    default:
        return true;
    }
}

void write_paper_settings(script_session* s) {
    if (!s) return;
    const current_paper_state& paper = current_paper();
    // The choice first: playing it resets the scale and the inversion.
    if (paper.library_file > 0 && paper.paper_name[0]) write_texture_record(s, paper.library_name, paper.paper_name);
    // These two are written even when no paper is chosen.
    emit_setting_short(s, setting_grain_inverted, paper.inverted ? 1 : 0);
    emit_setting_long(s, setting_scale, uint32_t(paper.scale));
}
