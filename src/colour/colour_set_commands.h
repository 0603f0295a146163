#pragma once
// Colour-set and gradation commands that the shell's keys call. The gradation editor and the
// colour-set window are not built yet: each entry does nothing.

void gradation_editor_dialog();
// Adds the current colour to the colour set.
void add_color_to_set();
// Converts the colour palettes to colour-set files (a maintenance key).
void colour_palettes_to_colour_sets();
