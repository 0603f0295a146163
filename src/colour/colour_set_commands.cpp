#include "colour/colour_set_commands.h"

#include "shell/services/stand_in_log.h"

void gradation_editor_dialog() { note_stand_in("gradation_editor_dialog"); }
void add_color_to_set() { note_stand_in("add_color_to_set"); }
void colour_palettes_to_colour_sets() { note_stand_in("colour_palettes_to_colour_sets"); }
