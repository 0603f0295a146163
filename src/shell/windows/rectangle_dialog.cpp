#include "shell/windows/rectangle_dialog.h"

#include "shell/services/stand_in_log.h"

bool rectangle_dialog(Rect*, uint8_t*) {
    note_stand_in("rectangle_dialog");
    return false;
}
