#pragma once
// Frisket operations that the shell's keys call: the frisket tool's handles, the recording of
// the frisket selection, and (through the palette and list headers) the draw and display
// modes and the info dialog.
#include <cstdint>

#include "platform/core/types.h"
#include "selection/frisket_list.h"
#include "selection/frisket_palette.h"

struct picture;

// Erases or draws (exclusive-or) the handles of the selected friskets.
void draw_frisket_handles();
// Records the current picture's friskets in the mask or selected as one frisket_selection
// record over its mask bounds; with `flag` 1 the record carries create-undo.
void record_current_frisket_selection(int16_t flag);
