#pragma once
// Typing into the ring network's message window. There is no ring session, so the window
// never takes typing; its operations only note what they get.
#include <cstdint>

struct ring_typing_state {
    uint8_t takes_typing = 0;  // set while the message window takes typing
};
ring_typing_state& ring_typing();
void reset_ring_typing();

// One character; `second` is the trail byte of a double-byte character, else 0.
void ring_type_char(uint8_t ch, uint8_t second);
void ring_end_line();
void ring_delete_char();
