#pragma once
// The palette table (records by number 1 to 7) and the palette services the shell calls.
// Until the palettes are built no entry is filled: every entry is null, and the refresh and
// icon calls do nothing.
#include <cstdint>

#include "platform/core/types.h"

struct palette_record {
    int16_t current_state = 0;  // 100 and above: a drawer is open
};

constexpr int palette_table_size = 8;  // entries 1..7; 0 is unused

struct palette_table_state {
    palette_record* entries[palette_table_size] = {};
};
palette_table_state& palette_tables();
void reset_palette_table();

// Entry n of the table, or null (not built, or n out of 1..7).
palette_record* palette_table_entry(int n);
void set_palette_entry(int n, palette_record* record);  // for the palette builder and tests

void set_palette_state(palette_record* palette, int16_t state, bool redraw);
void refresh_radio_group(int16_t group, bool redraw);
void refresh_slider(int16_t slider, bool redraw);
// The icon k of an icon group; null and 0 when there is none.
void get_radio_button_icon(int16_t group, int16_t index, Handle* icon, int16_t* value);
// Puts an icon on a button of a radio group; the one it replaces comes back (null, 0 when none).
void swap_radio_button_icon(int16_t group, int16_t button, Handle icon, int16_t value,
                            Handle* old_icon, int16_t* old_value);
