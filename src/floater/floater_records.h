/*
 * Declares the two halves of a command set: recorders, which take a command's values as typed
 * arguments and return nothing, and handlers, which share one signature and return a bool. As the
 * handlers' parameters match exactly, one function pointer type fits them all. A handler that
 * serves several commands has op and variant to tell the cases apart.
 */
#pragma once
// The floater script commands: their recorders and their handlers (parse, print, play).
#include <cstdint>

#include "platform/core/types.h"
#include "script/handler.h"

void record_floating_group(bool group);
// Both parameters are bool, so order alone separates them: (true, false) sets front_or_back and
// clears first, and swapped arguments still compile.
void record_floating_stacking(bool front_or_back, bool first);
// bool and int16_t convert to each other silently, so swapped arguments compile too; a choice of 3
// passed as item would just become true.
void record_floating_masking(bool item, int16_t choice);
void record_floating_restore_frisket();
void record_floating_feather(Fixed value);
void record_floating_opacity(Fixed value);
void record_compositing_method(int16_t choice);
void record_floating_open_group(bool open);
void record_shape_linewidth(Fixed value);
void record_shape_fill(int16_t on);
// No size comes with this pointer, so the path's extent has to follow from its own bytes.
void record_floating_select(const unsigned char* path);
void record_drop_all();
void record_drop_with_mask(uint8_t value);
// Raw paths with their byte counts.
void record_floater_move(const char* item, uint32_t item_size, const char* to, uint32_t to_size);
// open and visible have the same type and are told apart by position; size covers path alone.
void record_floater_list_attributes(uint8_t open, uint8_t visible, const char* path, uint32_t size);

// One handler per command or command pair.
bool floating_opacity(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
// Change this parameter list in all handlers together, or the changed one no longer fits the
// shared pointer type.
bool compositing_method(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool floating_feather(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool floating_select(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool floating_name_and_options(int16_t op, script_session* s, script_record_header* h, void* arg,
                               uint8_t variant);
bool floating_open_group(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool shape_linewidth(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool shape_fill(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool floater_move(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool floater_list_attributes(int16_t op, script_session* s, script_record_header* h, void* arg,
                             uint8_t variant);
bool floating_masking(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool floating_group_items(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool drop_all(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool floating_front_back(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool floating_forward_backward(int16_t op, script_session* s, script_record_header* h, void* arg,
                               uint8_t variant);
bool floating_restore_frisket(int16_t op, script_session* s, script_record_header* h, void* arg,
                              uint8_t variant);
bool drop_with_mask(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool show_selection_marquee(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
