#pragma once
// The image hose's script commands: load_nozzle (command 114) and the settings use_brush_grid
// (55) and add_to_mask (56).
#include <cstdint>

#include "script/handler.h"

bool load_nozzle_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool use_brush_grid_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool add_to_mask_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);

// The nozzle (as load_nozzle) and both options written straight into a new session.
void write_nozzle_settings(script_session* s);
