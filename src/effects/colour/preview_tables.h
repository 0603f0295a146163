#pragma once
// The four 256-byte tables (red, green, blue, mask) through which the tone effects preview in
// the document window: while `preview_identity` is clear, the picture drawing maps the rows
// of the current target layer through them. One block, allocated once and kept for the run.
#include <cstdint>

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
