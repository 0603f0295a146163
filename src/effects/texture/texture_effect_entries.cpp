/*
 * Stands in for a command by noting its name in a log.
 */
#include "effects/texture/texture_effect_entries.h"

#include "shell/services/stand_in_log.h"

void expression_editor() { note_stand_in("expression_editor"); }
