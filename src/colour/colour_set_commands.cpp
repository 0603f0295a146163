#include "colour/colour_set_commands.h"

// Gradations beyond the two-colour ramp are not part of the program.
void gradation_editor_dialog() {}
// The program keeps no colour palettes of that kind to convert.
void colour_palettes_to_colour_sets() {}
