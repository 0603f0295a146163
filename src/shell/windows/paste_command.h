#pragma once
// Edit > Paste and its key form. The clipboard is not built yet: pasting does nothing.
#include <cstdint>

struct paste_command_state {
    uint8_t paste_in_place = 0;  // set around a paste that keeps the clipboard's position
};
paste_command_state& paste_command();
void reset_paste_command();

void do_paste(int16_t a, int16_t b, int16_t c);
