/*
 * Handles the script side of loading a nozzle and of its two options. Each handler takes an
 * operation code: register ties a keyword and a number to it, parse turns a text line into a
 * record, and print, play and describe read that record back from the session. The two options
 * share one template body and differ in number, keyword and setter. The settings can also be
 * written straight into a session, without any script text.
 */
#include "materials/nozzle_commands.h"

#include <cstdio>
#include <cstring>

#include "base/pstrings.h"
#include "brush/brush_sample.h"
#include "materials/image_hose.h"
#include "picture/tiles/picture.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"

namespace {

constexpr uint16_t id_load_nozzle = 114;
constexpr uint16_t kNamesFileFlags = 513;  // the record names a file
constexpr int16_t label_nozzle_name = 254;
constexpr int16_t label_option = 266;

// Both settings hold a 16-bit value, and any nonzero value counts as on. `self` is the wrapper
// that called, registered so that the keyword and the setting both lead back to it.
template <uint16_t Setting>
bool option_command(int16_t op, script_session* s, void* arg, const char* keyword, script_handler self,
                    void (*set)(bool)) {
    switch (op) {
    case op_register:
        register_keyword(keyword, self);
        register_setting(Setting, self, 0);
        return true;
    case op_parse:
        return read_checkbox_param(s, handler_cursor(arg), Setting);
    case op_print:
    case op_play: {
        uint16_t v;
        // A nonzero result means the read failed, so nothing is printed or set.
        if (session_get_bytes(s, &v, 2, bo_short)) return false;
        if (op == op_print)
            write_checkbox_text_line(keyword, v != 0);
        else
            set(v != 0);  // records the setting again
        return true;
    }
    case op_describe:
        if (!describe_param_check16(label_option, session_get_address(s))) return false;
        return session_get_bytes(s, nullptr, 2, bo_short) == 0;
    default:
        return true;
    }
}

}  // namespace

bool load_nozzle_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("load_nozzle", load_nozzle_command);
        register_command(id_load_nozzle, load_nozzle_command, kNamesFileFlags);
        return true;
    case op_parse: {
        unsigned char name[256];
        char** cursor = handler_cursor(arg);
        // The record is emitted only after the whole line has been accepted, so trailing text
        // leaves nothing recorded.
        if (!read_string_arg(cursor, name) || !expect_end_of_line(cursor)) return false;
        emit_command_pstring(s, id_load_nozzle, name);
        return true;
    }
    case op_print:
    case op_play:
    case op_describe: {
        // Taken before the name is read, because describe needs the position where the name
        // starts.
        const uint32_t at = session_get_address(s);
        unsigned char name[256] = {};
        if (session_get_pstring(s, name)) return false;
        if (op == op_describe) return describe_param_string(label_nozzle_name, at, h ? h->length - 8 : 0);
        if (op == op_play) return load_nozzle_file(name);
        // A Pascal string holds at most 255 bytes, so the terminator still fits. The longest line
        // is 13 + 255 + 2 characters and a terminator, 271 of the 300.
        char text[256];
        std::memcpy(text, name + 1, name[0]);
        text[name[0]] = 0;
        char line[300];
        std::snprintf(line, sizeof line, "load_nozzle \"%s\"\n", text);
        write_script_text_line(line);
        return true;
    }
    default:
        return true;
    }
}

bool use_brush_grid_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return option_command<55>(op, s, arg, "use_brush_grid", use_brush_grid_command, set_use_brush_grid);
}

bool add_to_mask_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return option_command<56>(op, s, arg, "add_to_mask", add_to_mask_command, set_add_to_mask);
}

// A null session writes nothing. With no current nozzle, just the two options are written.
void write_nozzle_settings(script_session* s) {
    if (!s) return;
    const image_hose_state& hose = image_hose();
    // A nozzle of the nozzle library is written by the library as its change record.
    if (hose.current_nozzle && hose.current_nozzle != hose.library_nozzle)
        emit_command_pstring(s, id_load_nozzle, hose.current_nozzle->file_name);
    emit_setting_short(s, 55, hose.use_brush_grid);
    emit_setting_short(s, 56, hose.add_to_mask);
}
