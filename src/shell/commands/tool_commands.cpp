/*
 * Handles the two script commands that choose a tool and its variant. Each handler serves every
 * operation on its command: registering, parsing text into a record, and printing, playing or
 * describing a stored record. Parsing checks the ranges and writes the values as 16-bit fields;
 * the other three operations share one read of those fields and then part ways.
 */
#include "shell/commands/tool_commands.h"

#include <cstdio>

#include "palette/palette_table.h"
#include "script/records.h"
#include "script/recording_sessions.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "shell/commands/tool_selection.h"

namespace {

constexpr uint16_t tool_param_kind = 9;

// Builds the label as a length-prefixed string, cut to 62 characters to fit the buffer. "tool"
// becomes the byte 4 followed by its four letters. The descriptor covers the 2 bytes at `address`.
bool describe_short(const char* label, uint32_t address) {
    unsigned char text[64];
    int n = 0;
    while (label[n] && n < 62) {
        text[n + 1] = static_cast<unsigned char>(label[n]);
        ++n;
    }
    text[0] = static_cast<unsigned char>(n);
    param_descriptor d;
    init_param_descriptor(d, text, address, 2, tool_param_kind);
    return submit_param_descriptor(d);
}

}  // namespace

bool new_tool_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("new_tool", new_tool_command);
        register_command(id_new_tool, new_tool_command, 1);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        int16_t tool;
        // The tool number stands alone, with no keyword before it. Both checks precede the record,
        // so a line with trailing text writes nothing.
        if (!read_short_arg(c, nullptr, &tool, 0, tool_count) || !expect_end_of_line(c)) return false;
        record_new_tool_to_session(s, tool);
        return true;
    }
    case op_print:
    case op_play:
    case op_describe: {
        uint32_t address = session_get_address(s);
        int16_t tool;
        if (session_get_bytes(s, &tool, 2, bo_short)) return false;
        if (op == op_print) {
            char line[40];
            std::snprintf(line, sizeof line, "new_tool %d\n", tool);
            write_script_text_line(line);
        } else if (op == op_play) {
            // The radio group is refreshed after the choice so that its buttons show the new tool.
            select_tool(tool);
            refresh_radio_group(tool_radio_group, false);
        } else {
            return describe_short("tool", address);
        }
        return true;
    }
    default:
        return true;
    }
}

bool sub_tool_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("sub_tool", sub_tool_command);
        register_command(id_sub_tool, sub_tool_command, 1);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        int16_t fields[2];
        if (!read_short_arg(c, "tool", &fields[0], 0, tool_count)) return false;
        // Tool 0 has no variants either: only subindex 0.
        int16_t count = tool_variant_count(fields[0]);
        // The limit depends on the tool just read: one with 3 variants accepts subindex 0 to 2. A
        // count of 0 is raised to a limit of 0, as count - 1 would give -1 and leave no valid
        // value.
        if (!read_short_arg(c, "subindex", &fields[1], 0, count > 0 ? count - 1 : 0) ||
            !expect_end_of_line(c))
            return false;
        emit_header(s, id_sub_tool, 0, 12);
        session_put_bytes(s, fields, 4, bo_short);
        return true;
    }
    case op_print:
    case op_play:
    case op_describe: {
        uint32_t address = session_get_address(s);
        int16_t fields[2];
        if (session_get_bytes(s, fields, 4, bo_short)) return false;
        if (op == op_print) {
            char line[64];
            std::snprintf(line, sizeof line, "sub_tool tool %d subindex %d\n", fields[0], fields[1]);
            write_script_text_line(line);
        } else if (op == op_play) {
            // The recorded tool is not used: a new_tool record comes first in recordings.
            set_sub_tool(fields[1]);
        } else {
            // The record holds two 16-bit fields in a row, so the subindex lies 2 bytes after the
            // tool. It is described only if the tool's descriptor was accepted.
            return describe_short("tool", address) && describe_short("subindex", address + 2);
        }
        return true;
    }
    default:
        return true;
    }
}
