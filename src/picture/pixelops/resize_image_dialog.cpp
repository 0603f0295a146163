#include "picture/pixelops/resize_image_dialog.h"

#include "shell/services/stand_in_log.h"

void resize_image_dialog() { note_stand_in("resize_image_dialog"); }
