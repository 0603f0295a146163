/*
 * Hands the entry's name and its from_script argument to note_stand_in.
 */
#include "effects/colour/colour_effect_entries.h"

#include "shell/services/stand_in_log.h"

void adjust_colors_dialog(int16_t from_script) {
    note_stand_in("adjust_colors_dialog", {from_script});
}
