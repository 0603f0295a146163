#pragma once
// The text tool's typing: which picture's text is being edited, and the operations that take
// typed characters. Text editing is not built yet: the operations only note what they get.
#include <cstdint>

struct picture;

struct text_typing_state {
    picture* editing = nullptr;  // the picture whose text the text tool edits, or null
    uint8_t caret_shown = 0;
};
text_typing_state& text_typing();
void reset_text_typing();

// True while the text tool edits text in `p`.
bool text_tool_editing(const picture* p);
// One character; `second` is the trail byte of a double-byte character, else 0.
void text_tool_type(uint8_t ch, uint8_t second);
void text_tool_end_line();
void text_tool_delete();
