#pragma once
// The four 256-byte tables (red, green, blue, mask) through which the tone effects preview in
// the document window: while `preview_identity` is clear, the picture drawing maps the rows
// of the current target layer through them. One block, allocated once and kept for the run.
#include <cstdint>

#include "effects/effect_frame.h"

struct picture;

extern uint8_t* preview_red_table;
extern uint8_t* preview_green_table;
extern uint8_t* preview_blue_table;
extern uint8_t* preview_mask_table;
// 1 while the four tables map every value to itself; every writer of the tables sets it.
extern uint8_t preview_identity;

// Allocates the block (tables at 0, 256, 512, 768) and points the blitters at it.
void alloc_preview_tables();
// 0..255 into the mask table, copied into the other three; preview_identity set.
void set_preview_identity();

// Colour bytes through the colour tables, the mask byte left; source may be the destination.
void preview_map_row_rgb(const uint32_t* source, uint32_t* destination, int32_t count);
// The mask byte through the mask table, the colour left.
void preview_map_row_mask(const uint32_t* source, uint32_t* destination, int32_t count);

// Frees the block and goes back to the start-up state (tests).
void reset_preview_tables();

// The whole content of the picture's window drawn again (nothing without a window).
void invalidate_document_window(picture* p);
// Shows the tables in the document window: the working rectangle of the current picture (the
// whole picture when the selection is rendered into the mask) is redrawn through them, or the
// window's whole content with `whole_window`. The port is put back afterwards.
void show_tone_preview(bool whole_window = false);



// Maps the working area of the current picture through the tables with undo `command_id`,
// progress and cancel: the colour through the colour tables, or in mask view the mask byte
// through the mask table; a selection rendered into the mask weights every pixel. With
// `entire_image` a plain rectangle selection gives way to the whole picture; `message` is the
// progress text of message list 1. Records nothing
// and leaves the tables as they are.
effect_pass_result apply_preview_tables(uint16_t command_id, bool entire_image = false, int16_t message = 10);
