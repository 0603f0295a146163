#pragma once
// The handler of a command whose record is its header alone: the keyword with nothing after
// it, one printed line, and `play` run when it is played.
#include <cstdint>

#include "script/handler.h"

bool bare_command(int16_t op, script_session* script, void* arg, const char* keyword, uint16_t id,
                  uint16_t requirements, script_handler self, const char* line, void (*play)());
