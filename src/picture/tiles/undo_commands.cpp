/*
 * Hands the undo and redo script commands to bare_command, each with its id, its text form and a
 * small play function that runs the undo engine on the current picture.
 */
#include "picture/tiles/undo_commands.h"

#include "picture/tiles/picture.h"
#include "picture/tiles/undo_engine.h"
#include "script/bare_command.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/current_document.h"

namespace {

constexpr uint16_t undo_id = 35;
constexpr uint16_t redo_id = 154;

void play_undo() { apply_undo(false); }

void play_redo() {
    picture* p = current_picture;
    // A null next means the redo list was never set up, so it is tested before list_is_empty.
    if (p && p->redo_list.next && !list_is_empty(&p->redo_list)) apply_redo();
}

}  // namespace

bool undo_command(int16_t op, script_session* script, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, script, arg, "undo", undo_id, 66, undo_command, "undo\n", play_undo);
}

bool redo_command(int16_t op, script_session* script, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, script, arg, "redo", redo_id, 2, redo_command, "redo\n", play_redo);
}
