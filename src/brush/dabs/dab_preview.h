#pragma once
// One dab drawn whole, without phases, for the shape preview.
#include <cstdint>

#include "brush/variant/brush_variant.h"
#include "platform/core/types.h"

// An uncompressed mask of rows x columns bytes (each at most 2 x integer part of size + 4 and
// within the limits), as a pointer block, or null; the offsets of its first column and row
// from the dab's centre.
Ptr build_dab_bitmap(Fixed size, Fixed angle, const pen_block& pen, const uint8_t* ring_table,
                     int16_t* rows, int16_t* columns, int16_t* column_offset,
                     int16_t* row_offset, int16_t row_limit, int16_t column_limit);

// Draws the dab centred in a 32-bit pixel area: each coverage byte m as a pixel of four bytes
// 255 - m (white where the dab is empty); pixels beyond the bitmap are left. Returns 0.
int16_t draw_dab_preview(Fixed size, Fixed angle, const pen_block& pen, uint32_t* pixels,
                         int16_t height, int16_t width, int32_t row_bytes);
