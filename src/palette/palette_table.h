#pragma once
// The palette table (records by number 1 to 7), the list of every palette record (torn-off
// drawers included) and the palette services the rest of the program calls.
#include <cstdint>
#include <vector>

#include "palette/model/palette_records.h"
#include "platform/core/types.h"
#include "platform/windows/windows.h"

constexpr int palette_table_size = 8;  // entries 1..7; 0 is unused

struct palette_table_state {
    palette_record* entries[palette_table_size] = {};
    std::vector<palette_record*> list;  // every palette record, torn-off drawers included
};
palette_table_state& palette_tables();
// Forgets the table and the list (the records stay their owners'); tests.
void reset_palette_table();
// Disposes of every built palette, its window and its records, and empties the registries.
void dispose_all_palettes();
// The palettes disposed of and every table, look and interface resource back to the start.
void reset_palette_subsystem();

// Entry n of the table, or null (not built, or n out of 1..7).
palette_record* palette_table_entry(int n);
void set_palette_entry(int n, palette_record* record);  // for the palette builder and tests

// Every palette record, torn-off drawers included (the palette builder adds them).
std::vector<palette_record*>& palette_list();
void add_to_palette_list(palette_record* record);

// Shows state `state` of the palette (0: only its own objects), sizing its window.
void set_palette_state(palette_record* palette, int16_t state, bool redraw);
// Disposes of what the palette's open drawer shows: the drawer is closed and no longer open.
void close_drawer(palette_record* palette, bool base);
// Puts a torn-off drawer back into its parent palette: its own palette leaves the list and
// its window goes.
void reattach_drawer(palette_record* torn_off);
// Brings a group's buttons in line with its value procedure.
void refresh_radio_group(int16_t group, bool redraw);
// Makes button `index` the group's choice (redrawn), without calling its procedures.
void set_radio_group_choice(int16_t group, int16_t index, bool redraw);
void refresh_slider(int16_t slider, bool redraw);
// The icon k of an icon group; null and 0 when there is none.
void get_radio_button_icon(int16_t group, int16_t index, Handle* icon, int16_t* value);
// Puts an icon on a button of a radio group; the one it replaces comes back (null, 0 when none).
void swap_radio_button_icon(int16_t group, int16_t button, Handle icon, int16_t value,
                            Handle* old_icon, int16_t* old_value);
// The button `index` of a group, or null.
palette_object* radio_group_button(radio_group* group, int16_t index);
