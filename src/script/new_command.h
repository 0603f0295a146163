#pragma once
// The `new` and `new_3` commands: a new picture in its window, made from the new-picture
// settings that File > New shares (new_picture_session_values), and `record_new_3`, which
// every road that makes a new picture records itself with.
#include <cstdint>

#include "script/handler.h"

constexpr uint16_t id_new = 19;
constexpr uint16_t id_new_3 = 139;

bool new_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool new_3_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);

// Writes a `new_3` record of the new-picture settings and the current picture's name to every
// recording script.
void record_new_3();
