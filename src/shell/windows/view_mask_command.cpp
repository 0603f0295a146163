#include "shell/windows/view_mask_command.h"

#include "shell/services/stand_in_log.h"

void record_view_mask(int16_t is_on) { note_stand_in("record_view_mask", {is_on}); }
