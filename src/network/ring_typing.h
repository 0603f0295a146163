#pragma once
// The ring's message window: typing a line and sending it round, and the lines received.
#include <cstdint>
#include <string>
#include <vector>

struct ring_typing_state {
    uint8_t takes_typing = 0;  // set while the message window takes typing
};
ring_typing_state& ring_typing();
void reset_ring_typing();

// One character; `second` is the trail byte of a double-byte character, else 0.
void ring_type_char(uint8_t ch, uint8_t second);
// Sends the typed line to every peer and shows it; an empty line sends nothing.
void ring_end_line();
void ring_delete_char();

// The message window's lines (oldest first) and the line being typed.
std::vector<std::string> ring_message_lines();
std::string ring_typed_line();
