#include "materials/library_mover.h"

#include "shell/services/stand_in_log.h"

void library_mover_dialog(int16_t kind, OSType, OSType, int16_t, int16_t, int16_t) {
    note_stand_in("library_mover_dialog", {kind});
}
