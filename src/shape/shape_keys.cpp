/*
 * The one function here only passes its name to note_stand_in.
 */
#include "shape/shape_keys.h"

#include "shell/services/stand_in_log.h"

void finish_pen_path() { note_stand_in("finish_pen_path"); }
