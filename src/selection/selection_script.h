#pragma once
// The selection and floating-selection script commands: rectangle_selection, deselect,
// float_selection, float_move and float_move_delta, delete_floating_selection,
// drop_floating_selection, floating_duplicate_selection and drop_command. Played rectangles
// and offsets go through the playback's point mapping when it maps.
#include <cstdint>

#include "platform/core/types.h"
#include "script/handler.h"

bool rectangle_selection(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool deselect_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool float_selection(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool float_move(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool delete_floating_selection(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool drop_floating_selection(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool floating_duplicate_selection(int16_t op, script_session* s, script_record_header* h, void* arg,
                                  uint8_t variant);
bool drop_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);

// The parse and print of a command without fields (only the line's end is read).
bool bare_script_command(int16_t op, script_session* s, void* arg, uint16_t id, const char* text);

// A played rectangle pushed inside the picture keeping its size where it can; false when it
// is then empty or inverted.
bool push_rect_into_picture(const struct picture* p, Rect* r);
