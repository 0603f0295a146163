#pragma once
// The "undo" (id 35) and "redo" (id 154) script commands: bare records without payload.
#include <cstdint>

#include "script/handler.h"

bool undo_command(int16_t op, script_session* script, script_record_header* header, void* arg,
                  uint8_t variant);
bool redo_command(int16_t op, script_session* script, script_record_header* header, void* arg,
                  uint8_t variant);
