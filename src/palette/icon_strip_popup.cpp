#include "palette/icon_strip_popup.h"

#include "shell/services/stand_in_log.h"

void icon_strip_popup(const EventRecord*) { note_stand_in("icon_strip_popup"); }
