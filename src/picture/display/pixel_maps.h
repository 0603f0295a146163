#pragma once
// Pixel maps over memory the program owns: 32-bit direct colour (0x00RRGGBB) and 8-bit grey.
// The owner frees the pixels (DisposePtr), clears the base address, then disposes of the map
// (DisposePixMap). A row is at most 0x3FFF bytes, so a 32-bit map is at most 4095 pixels wide
// and an 8-bit map 16383; a size beyond that, or negative, is refused.
#include <cstdint>

#include "platform/draw/draw_types.h"

constexpr int16_t max_pixmap_row_bytes = 0x3FFF;

// A 32-bit map with its own pixel memory (width x 4 x height bytes, NewPtr); null when the
// size is refused or memory is short.
PixMapHandle new_pixmap_32(int16_t height, int16_t width);
// Frees the pixels and the map of new_pixmap_32 and clears the handle; a null handle is left.
void dispose_pixmap_32(PixMapHandle* map);
// The same with empty bounds, row bytes 0x8000 and no pixel memory.
PixMapHandle new_pixmap_32_empty();
// Bounds (0, 0, height, width) and row bytes (width x 4 | 0x8000); false (map unchanged) when
// the size is refused.
bool set_pixmap_size(PixMapHandle map, int16_t height, int16_t width);
bool set_pixmap_size_and_base(PixMapHandle map, int16_t height, int16_t width, Ptr base);
// An 8-bit map with empty bounds and no pixels; entry i of its 256-entry table is grey i.
PixMapHandle new_pixmap_gray8();
bool set_pixmap8_size_and_base(PixMapHandle map, int16_t height, int16_t width, Ptr base);


// The current port's foreground from a packed 0x00RRGGBB colour (each byte x 257).
void set_fore_color_rgb(uint32_t colour);
