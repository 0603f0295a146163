#pragma once
// The paper's script commands: "grain_position" (command 86), "grain_inverted" (setting 4)
// and "scale_slider" (setting 7).
#include <cstdint>

#include "script/handler.h"

bool grain_position_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool grain_inverted_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool scale_slider_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);

// The inversion and scale settings written straight into a new session.
void write_paper_settings(script_session* s);

// Records the grain position as command 86.
void record_grain_position(int16_t oper, int16_t row, int16_t column);
