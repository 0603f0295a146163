#pragma once
// The key dispatcher: key-down and auto-key events that are not menu keys (plain keys, and
// command keys typed with shift). Command+shift letters have commands of their own; typed
// text goes to the text tool or the ring's message window; plain keys open the selected
// item's options, delete, nudge, set opacities, choose tools and frisket modes; escape
// switches the maintenance keys on and off.
#include <cstdint>

#include "platform/core/types.h"

struct EventRecord;

// Typed characters taken from the queue at a time.
constexpr int typed_text_limit = 200;

struct key_commands_state {
    uint8_t maintenance_keys = 0;
    Fixed nudge_h = 0;  // the last arrow nudge, 16.16 image units
    Fixed nudge_v = 0;
};
key_commands_state& key_commands();
void reset_key_commands();

void handle_key_down(EventRecord* event);
