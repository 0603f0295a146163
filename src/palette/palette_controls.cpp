/*
 * Passes the number and value to note_stand_in, ignoring the redraw flag.
 */
#include "palette/palette_controls.h"

#include "shell/services/stand_in_log.h"

void set_check_box(int16_t number, int16_t value, bool) {
    note_stand_in("set_check_box", {number, value});
}
