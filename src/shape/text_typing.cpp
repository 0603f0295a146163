#include "shape/text_typing.h"

#include "shell/services/stand_in_log.h"

namespace {
text_typing_state state;
}

text_typing_state& text_typing() { return state; }
void reset_text_typing() { state = text_typing_state{}; }

bool text_tool_editing(const picture* p) { return p && state.editing == p; }
void text_tool_type(uint8_t ch, uint8_t second) {
    note_stand_in("text_type", {ch, second});
}
void text_tool_end_line() { note_stand_in("text_end_line"); }
void text_tool_delete() { note_stand_in("text_delete"); }
