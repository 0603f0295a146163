/*
 * Flips a mode through the set_ functions, so the change is also recorded; mode 2 counts as on and
 * goes to 0.
 */
#include "selection/frisket_mode_toggles.h"

#include "picture/tiles/picture.h"
#include "selection/frisket_commands.h"
#include "shell/windows/current_document.h"

void toggle_frisket_mode(int16_t which) {
    picture* p = current_picture;
    if (!p) return;
    if (which == 0)
        set_frisket_draw_mode(p->frisket_draw_mode ? 0 : 1);
    else if (which == 1)
        set_frisket_display_mode(p->frisket_display_mode ? 0 : 1);
}
