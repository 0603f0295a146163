#pragma once
// Colour-set and gradation commands that the shell's keys call. The gradation editor and the
// conversion of colour palettes to colour-set files are left out: those entries do nothing.
#include "colour/colour_set.h"

void gradation_editor_dialog();
// Converts the colour palettes to colour-set files (a maintenance key).
void colour_palettes_to_colour_sets();
