#pragma once
// Frisket and floating-selection operations that the shell's keys call, of modules not built
// yet: the frisket tool's handles and dialogs, the packed frisket selection record and the
// floater drop. The draw and display modes are kept in the picture.
#include <cstdint>

#include "platform/core/types.h"

struct picture;

void untangle_selected_friskets();
void draw_selected_frisket_points();
void frisket_options_dialog();
// Erases or draws (exclusive-or) the handles of the selected friskets.
void draw_frisket_handles();
void record_current_frisket_selection(int16_t flag);

// Mode 0 off, 1 restricted drawing, 2 restricted drawing with the inverted sense (others
// are ignored), for the current picture.
void set_frisket_draw_mode(int16_t mode);
// Mode 0 hidden, 1 colour overlay, 2 traced outlines (others are ignored).
void set_frisket_display_mode(int16_t mode);
