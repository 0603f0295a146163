#pragma once
// Series of numbered files (scan0001 ... scan0120) opened as one movie. The number of a name
// is the value of its last run of digits.
#include <cstdint>

#include "platform/core/types.h"

// True with the frame count when the two names form a series: the same length, digits and
// other characters in the same places, the other characters equal, the last number not below
// the first.
bool numbered_name_range(ConstStr255Param first, ConstStr255Param last, int32_t* count);
// Steps the number of the name in place, keeping its width; false when the name has no digit
// or the number cannot grow within its width.
bool next_numbered_name(unsigned char* name);
// Reads the files from `first` to `last` in the folder (volume, directory) into the frames
// of a new movie; true when the whole series was stored. Not a series: alert 262.
bool open_numbered_series(ConstStr255Param first, ConstStr255Param last, int16_t volume, int32_t directory);
