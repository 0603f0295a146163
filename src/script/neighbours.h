#pragma once
// What the script engine calls in neighbouring modules, in one place.
#include <cstddef>
#include <cstdint>

#include "network/ring_state.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "platform/time/ticks.h"
#include "ui/alerts.h"
#include "ui/current_document.h"

// The system beep.
void script_beep();
// A text for the debugging output.
void debug_text(const char* text);

// Stop alert 129: the message of string list 10 for `code` as ^0, the line number as ^1, the
// expected and found words as ^2 and ^3.
void show_parse_error(uint16_t code, int32_t line, const char* expected, const char* found);

// String n of string list `list` (length-prefixed, 256 bytes); empty when missing.
void get_ind_string(int16_t list, int16_t index, unsigned char* out);
// The item count of menu `id` and its title into `name` (length-prefixed); 0 when missing.
uint16_t menu_item_count(int16_t id, unsigned char* name);
// The application's own resource file (never closed as a library).
int16_t app_res_file();

// Whether the program's clipboard holds a picture.
bool clipboard_holds_picture();
// Frame stacks of the document subsystem: a new frame stack from the current picture (asks
// for its file), and one frame on.
#include "document/movie/frame_stack.h"
// Redraws the windows that wait for an update (synchronous playback).
void redraw_pending_windows(picture* target);
