#include "effects/texture/texture_effect_entries.h"

#include "shell/services/stand_in_log.h"

void apply_quick_warp(int16_t from_script) { note_stand_in("apply_quick_warp", {from_script}); }
void expression_editor() { note_stand_in("expression_editor"); }
