#pragma once
// Refresh of the controls bound to program values, by registry number: an object of the
// shown state is redrawn at once or invalidated; one of a hidden state only keeps the value.
// Also a palette's states, its title and its open or closed look.
#include <cstdint>

#include "palette/model/palette_records.h"

void refresh_rect_program_object(int16_t n, bool now);
void refresh_popup(int16_t n, bool now);
void refresh_narrow_slider(int16_t n, bool now);
void set_two_state_button(int16_t n, bool on, bool now);
void set_check_box(int16_t n, int16_t checked, bool now);
void refresh_text_object(int16_t n, bool now);
void refresh_masked_24bit_object(int16_t n, bool now);
void enable_push_button(int16_t n, bool now);
void disable_push_button(int16_t n, bool now);
void refresh_quickdraw_rect(int16_t n, bool now);
void mark_flat_colour_group(palette_state* state, int16_t group, int16_t split, bool mark, bool now);

void set_palette_title(palette_record* palette);
void toggle_palette_closed(palette_record* palette);
