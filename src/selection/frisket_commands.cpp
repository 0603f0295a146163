/*
 * Stores the frisket draw and display modes in the current picture, ignoring a missing picture or
 * a mode outside 0..2.
 */
#include "selection/frisket_commands.h"

#include "brush/kernels/kernel_selection.h"
#include "picture/tiles/picture.h"
#include "shell/services/stand_in_log.h"
#include "shell/windows/current_document.h"

void frisket_options_dialog() { note_stand_in("frisket_options_dialog"); }
void draw_frisket_handles() {}

void set_frisket_draw_mode(int16_t mode) {
    if (!current_picture || mode < 0 || mode > 2) return;
    current_picture->frisket_draw_mode = uint8_t(mode);
    // Runs after the mode is stored, so that it sees the new value.
    select_brush_kernels();
}

void set_frisket_display_mode(int16_t mode) {
    if (!current_picture || mode < 0 || mode > 2) return;
    current_picture->frisket_display_mode = uint8_t(mode);
}

