#pragma once
// The colour-set commands: a new empty set, a colour added, a set opened from its file, an
// entry stored, each recorded and played; posterizing the working area to the set's nearest
// colours; and the conversion of the standard colour tables into colour-set files.
//
// Records (header, then big-endian fields; names padded length-prefixed strings):
//   new_color_set 118:            name                      `new_color_set "Name"`
//   add_color 119:                u32 colour, name          `add_color red R green G blue B name "N"`
//   open_color_set 122:           file name                 `open_color_set "File"`
//   color_set_square_store 133:   i16 index, u32 colour, name
//                                 `color_set_square_store index I red R green G blue B name "N"`
//   posterize_using_color_set 126: nothing                  `posterize_using_color_set`
// A file a script names is a plain name in the user's folder, never a path.
#include <cstdint>

#include "colour/colour_set.h"
#include "platform/core/types.h"
#include "script/handler.h"

constexpr uint16_t posterize_using_color_set_id = 126;

void record_add_color(uint32_t rgb, ConstStr255Param name);
void record_color_set_square_store(int16_t index, uint32_t rgb, ConstStr255Param name);

// The colour-set palette's buttons: New (9), Open (10), Save (12).
void new_color_set_button();
void open_color_set_button();
void save_color_set_button();
void bind_colour_set_buttons();

// Menu 169 item 11: every pixel of the working area to the nearest colour of the set (the
// first of equals), one undo step, recorded. An empty set gets an alert and changes nothing.
void posterize_with_color_set();
// The rule alone over a row of pixels (fourth bytes kept); nothing for an empty set.
void posterize_row_to_set(uint32_t* row, int32_t count);

// Maintenance key K: the standard colour tables (the 256-colour system table and the 256
// greys) written as colour-set files "System Colours" and "Grey Colours" in the user's folder.
void colour_palettes_to_colour_sets();

bool new_color_set_command(int16_t op, script_session* script, script_record_header* header, void* arg,
                           uint8_t variant);
bool add_color_command(int16_t op, script_session* script, script_record_header* header, void* arg,
                       uint8_t variant);
bool open_color_set_command(int16_t op, script_session* script, script_record_header* header, void* arg,
                            uint8_t variant);
bool color_set_square_store_command(int16_t op, script_session* script, script_record_header* header,
                                    void* arg, uint8_t variant);
bool posterize_using_color_set_command(int16_t op, script_session* script, script_record_header* header,
                                       void* arg, uint8_t variant);
