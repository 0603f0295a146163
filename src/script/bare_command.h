#pragma once
// The script form of a command that is its keyword alone: registered with its requirements
// (and any command flags), parsed and printed as the bare keyword, played by `play`.
#include <cstdint>

#include "script/handler.h"

bool bare_command(int16_t op, script_session* script, void* arg, const char* keyword, uint16_t id,
                  uint16_t requirements, script_handler self, const char* line, void (*play)(),
                  uint16_t command_flags = 0);
