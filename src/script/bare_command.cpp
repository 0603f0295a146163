/*
 * Gives a command without arguments its whole handler, switching on the operation to register,
 * parse, print or play it.
 */
#include "script/bare_command.h"

#include "script/records.h"
#include "script/registry.h"
#include "script/text_args.h"
#include "script/text_print.h"

bool bare_command(int16_t op, script_session* script, void* arg, const char* keyword, uint16_t id,
                  uint16_t requirements, script_handler self, const char* line, void (*play)()) {
    switch (op) {
    case op_register:
        register_keyword(keyword, self);
        register_command(id, self, requirements);
        return true;
    case op_parse:
        // Anything left on the line fails the parse before a record is emitted.
        if (!expect_end_of_line(handler_cursor(arg))) return false;
        emit_command(script, id);
        return true;
    case op_print:
        write_script_text_line(line);
        return true;
    case op_play:
        play();
        return true;
    // Other operations need no work here and count as done.
    default:
        return true;
    }
}
