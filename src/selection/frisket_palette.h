#pragma once
// The frisket palette: how the current picture's mask shows (display mode) and limits painting
// (draw mode), the overlay's transparency and colour, the feather of the selected friskets and
// the clear, widen and smooth buttons; the five script commands that record these settings.
#include <cstdint>

#include "platform/core/types.h"
#include "script/handler.h"

// Draw mode 0 free, 1 inside the mask, 2 the inverted sense; display mode 0 hidden, 1 the
// overlay, 2 outlines; a value outside 0..2 changes nothing. The set_ forms are the user's
// (keys, palette, pop-ups, played scripts) and record themselves first; the select_ forms are
// the same without a record, for commands that change the modes as one of their steps.
void set_frisket_draw_mode(int16_t mode);
int16_t get_frisket_draw_mode();
void select_frisket_draw_mode(int16_t mode);
void set_frisket_display_mode(int16_t mode);
int16_t get_frisket_display_mode();
void select_frisket_display_mode(int16_t mode);
// Both modes 2, then the menus.
void show_frisket_paths();

void set_transparent_mask(int16_t value);
// Stores the overlay colour (0x00RRGGBB), redraws the swatch and the overlay, records it.
void set_mask_color(uint32_t rgb);
// The colour picker on the mask colour; true when one was chosen.
bool choose_mask_color();
// Every pixel of the swatch's picture the mask colour.
void fill_with_mask_color(Handle pixels, const Rect* rect);

void clear_friskets_action();
// The clear button: the action, its record, and the modes off when no selection is left.
void clear_friskets_button();
void set_feather_from_slider();
// The feather the slider shows, 16.16.
Fixed& frisket_feather_value();
void widen_friskets_action();
void smooth_friskets_action();

void refresh_frisket_buttons(bool with_list);
void refresh_frisket_buttons_and_list();
void refresh_frisket_palette();
// The slider at 0, or at the feather of the first selected non-group frisket in row order.
void feather_slider_from_selection();
// The slider at a played feather, redrawn when it showed another.
void show_feather_on_slider(Fixed feather);

// The palette's procedures in the binding tables.
void bind_frisket_palette();

bool frisket_draw_mode_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool frisket_display_mode_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool clear_friskets_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool transparent_mask_setting(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool mask_color_setting(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
