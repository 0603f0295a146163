#pragma once
// Frisket and floating-selection operations that the shell's keys call. Friskets are not
// built yet: no picture has a selected frisket, and the operations on selected friskets do
// nothing. The draw and display modes are kept in the picture.
#include <cstdint>

#include "platform/core/types.h"

struct picture;

bool picture_has_selected_frisket(picture* p);
void delete_selected_friskets();
void untangle_selected_friskets();
void draw_selected_frisket_points();
void frisket_options_dialog();
// Erases or draws (exclusive-or) the handles of the selected friskets.
void draw_frisket_handles();
// Moves every selected frisket by a 16.16 offset.
void offset_selected_friskets(Fixed dh, Fixed dv);
// Renders the friskets of the picture into its mask over `rect`.
void render_frisket(picture* p, const Rect& rect);
void record_current_frisket_selection(int16_t flag);
void refresh_selection_readouts(int16_t flag);

// Mode 0 off, 1 restricted drawing, 2 restricted drawing with the inverted sense (others
// are ignored), for the current picture.
void set_frisket_draw_mode(int16_t mode);
// Mode 0 hidden, 1 colour overlay, 2 traced outlines (others are ignored).
void set_frisket_display_mode(int16_t mode);

// Sets the fourth byte of every canvas pixel inside `rect` (clipped to the picture) to 255.
void fill_mask_rect(picture* p, const Rect& rect, bool progress);

// Drops the picture's selected floaters into its canvas.
void drop_selected_floaters(picture* p);
