/*
 * A paste only logs one of two names, chosen by the shared state's in-place flag.
 */
#include "shell/windows/paste_command.h"

#include "shell/services/stand_in_log.h"

namespace {
paste_command_state state;
}

paste_command_state& paste_command() { return state; }
void reset_paste_command() { state = paste_command_state{}; }

void do_paste(int16_t, int16_t, int16_t) { note_stand_in(state.paste_in_place ? "do_paste in_place" : "do_paste"); }
