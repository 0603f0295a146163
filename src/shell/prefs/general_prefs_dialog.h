#pragma once
// Edit > Preferences > General (dialog 21): library names, the brush cursor, the floater
// margin, three options, the scratch volume, the default units and the days sessions are
// kept; OK stores the record, Cancel changes nothing.
#include <cstdint>

// The brush cursor value of a grid row (0..7) and column (0..3): row x 4 + column + 1, one
// more past row 0; value 5 is the single cursor without the grid.
int16_t cursor_value_of(int16_t row, int16_t column);
// The grid place of a value; false for 5 (row and column 0) and values outside 1 to 33.
bool cursor_place_of(int16_t value, int16_t* row, int16_t* column);

// A volume is offered for the scratch file when it is writable, not empty and has at least
// this much free.
constexpr int64_t scratch_volume_least_free = 20971520;

void general_preferences_dialog();
