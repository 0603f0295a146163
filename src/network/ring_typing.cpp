/*
 * Keeps one typing state in place, so references to it stay valid when a reset assigns the
 * defaults over it.
 */
#include "network/ring_typing.h"

#include "shell/services/stand_in_log.h"

namespace {
ring_typing_state state;
}

ring_typing_state& ring_typing() { return state; }
void reset_ring_typing() { state = ring_typing_state{}; }

void ring_type_char(uint8_t ch, uint8_t second) {
    note_stand_in("ring_type", {ch, second});
}
void ring_end_line() { note_stand_in("ring_end_line"); }
void ring_delete_char() { note_stand_in("ring_delete"); }
