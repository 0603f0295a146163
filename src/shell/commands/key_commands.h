#pragma once
// The key dispatcher: key-down and auto-key events that are not menu keys (plain keys, and
// command keys typed with shift). Escape switches the maintenance keys on and off, the arrows
// nudge, digits set the brush concentration, single letters choose tools.
#include <cstdint>

#include "platform/core/types.h"

struct EventRecord;

struct key_commands_state {
    uint8_t maintenance_keys = 0;
    Fixed nudge_h = 0;  // the last arrow nudge, 16.16 image units
    Fixed nudge_v = 0;
};
key_commands_state& key_commands();
void reset_key_commands();

void handle_key_down(EventRecord* event);
