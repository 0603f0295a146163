/*
 * Passes each step's name to note_stand_in, with a and b for the middle one, ignoring picture and
 * rectangle.
 */
#include "brush/wet_layer_processing.h"

#include "shell/services/stand_in_log.h"

void wet_layer_prepare(picture*, const Rect&) { note_stand_in("wet_layer_prepare"); }
void wet_layer_process(picture*, const Rect&, int16_t a, int16_t b) {
    note_stand_in("wet_layer_process", {a, b});
}
void wet_layer_finish(picture*, const Rect&) { note_stand_in("wet_layer_finish"); }
