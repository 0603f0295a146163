#pragma once
// The position read-outs of the shape tools (9, 10, 13 and 14): the mouse's picture position
// while the tool is current, shown by two text objects of the tool's palette state (x, then
// y), refreshed only when the position changed.
#include <cstdint>

#include "base/geometry.h"

// The read-out of `tool` takes the 16.16 picture position; nothing for other tools.
void tool_position_readout(int16_t tool, FixedPoint at);
// The text of read-out object n (one decimal); empty for other numbers.
void format_tool_readout(int16_t n, unsigned char* label);
// A 16.16 picture coordinate in pixels, formatted by string 471 (horizontal) or 472 of list 1.
void format_coordinate_readout(Fixed value, bool horizontal, unsigned char* label);
// Binds the eight text objects into the palette tables.
void bind_tool_readouts();
void reset_tool_readouts();
