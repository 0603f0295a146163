#include "picture/tiles/undo_commands.h"

#include "picture/tiles/picture.h"
#include "picture/tiles/undo_engine.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "shell/windows/current_document.h"

namespace {

constexpr uint16_t undo_id = 35;
constexpr uint16_t redo_id = 154;

bool bare_command(int16_t op, script_session* script, void* arg, const char* keyword, uint16_t id,
                  uint16_t requirements, script_handler self, const char* line, void (*play)()) {
    switch (op) {
    case op_register:
        register_keyword(keyword, self);
        register_command(id, self, requirements);
        return true;
    case op_parse:
        if (!expect_end_of_line(handler_cursor(arg))) return false;
        emit_command(script, id);
        return true;
    case op_print:
        write_script_text_line(line);
        return true;
    case op_play:
        play();
        return true;
    default:
        return true;
    }
}

void play_undo() { apply_undo(false); }

void play_redo() {
    picture* p = current_picture;
    if (p && p->redo_list.next && !list_is_empty(&p->redo_list)) apply_redo();
}

}  // namespace

bool undo_command(int16_t op, script_session* script, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, script, arg, "undo", undo_id, 66, undo_command, "undo\n", play_undo);
}

bool redo_command(int16_t op, script_session* script, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, script, arg, "redo", redo_id, 2, redo_command, "redo\n", play_redo);
}
