#pragma once
// The script commands `new_tool` (id 42: i16 tool) and `sub_tool` (id 237: i16 tool,
// i16 subindex), which replay the choice of a tool and of its variant.
#include <cstdint>

#include "script/handler.h"

bool new_tool_command(int16_t op, script_session* s, script_record_header* h, void* arg,
                      uint8_t variant);
bool sub_tool_command(int16_t op, script_session* s, script_record_header* h, void* arg,
                      uint8_t variant);
