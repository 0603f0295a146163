#include "materials/image_hose.h"

#include "shell/services/stand_in_log.h"

picture* current_nozzle() { return nullptr; }

void prepare_image_hose() { note_stand_in("prepare_image_hose"); }
