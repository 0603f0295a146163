/*
 * Handles one script command in all its forms: registering it, parsing it from text, printing,
 * playing and describing it. Parsing writes a ten-byte record, header included, into the session,
 * and the later operations read its value back from there. Printing and playing refuse a record of
 * any other length.
 */
#include "shell/windows/view_mask_command.h"

#include <cstdio>

#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/current_document.h"
#include "shell/windows/document_icons.h"

namespace {
constexpr int16_t is_on_label = 106;
}

void record_view_mask(int16_t is_on) {
    record_header(id_view_mask, 0, 10);
    record_bytes(&is_on, 2, 1);
}

bool view_mask_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("view_mask", view_mask_command);
        register_command(id_view_mask, view_mask_command, 2);
        return true;
    case op_parse: {
        int16_t is_on = 0;
        char** cursor = handler_cursor(arg);
        // Both checks come before the first emit, so a refused line leaves no partial record in
        // the session.
        if (!read_short_arg(cursor, "is_on", &is_on, 0, 1) || !expect_end_of_line(cursor)) return false;
        emit_header(s, id_view_mask, 0, 10);
        session_put_bytes(s, &is_on, 2, 1);
        return true;
    }
    case op_print: {
        int16_t is_on = 0;
        if (!h || h->length != 10 || session_get_bytes(s, &is_on, 2, 1)) return false;
        char line[40];
        std::snprintf(line, sizeof line, "view_mask is_on %d\n", int(is_on));
        write_script_text_line(line);
        return true;
    }
    case op_play:
        // The value is read without being kept, since playing toggles the view either way, but a
        // failed read still stops the command.
        if (!h || h->length != 10 || session_get_bytes(s, nullptr, 2, 1)) return false;
        toggle_view_mask(current_picture);
        return true;
    case op_describe: {
        uint32_t address = session_get_address(s);
        if (!describe_param_int16(is_on_label, address, 0)) return false;
        return session_get_bytes(s, nullptr, 2, 1) == 0;
    }
    default:
        return true;
    }
}
