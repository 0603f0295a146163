#pragma once
// The palette table (records by number 1 to 7), the list of every palette record (torn-off
// drawers included) and the palette services the shell calls. Until the palettes are built no
// entry is filled: every entry is null, the list is empty, and the refresh and icon calls do
// nothing.
#include <cstdint>
#include <vector>

#include "platform/core/types.h"
#include "platform/windows/windows.h"

struct drawer_record {
    int16_t number = 0;
    int16_t width = 0;
    int16_t open_height = 0;
    int16_t closed_height = 0;
    uint8_t open = 0;
};

struct palette_record {
    int16_t current_state = 0;  // 100 and above: a drawer is open
    drawer_record* open_drawer = nullptr;
    WindowPtr window = nullptr;
    int16_t id = 0;  // a torn-off drawer's palette: minus its parent's id
    int16_t width = 0;
    int16_t first_height = 0;
    int16_t second_height = 0;
    uint8_t height_flag = 0;  // set while the first height applies
    uint8_t torn_off = 0;
    drawer_record* drawer = nullptr;  // a torn-off palette's drawer
};

constexpr int palette_table_size = 8;  // entries 1..7; 0 is unused

struct palette_table_state {
    palette_record* entries[palette_table_size] = {};
    std::vector<palette_record*> list;  // every palette record, torn-off drawers included
};
palette_table_state& palette_tables();
void reset_palette_table();

// Entry n of the table, or null (not built, or n out of 1..7).
palette_record* palette_table_entry(int n);
void set_palette_entry(int n, palette_record* record);  // for the palette builder and tests

// Every palette record, torn-off drawers included (the palette builder adds them).
std::vector<palette_record*>& palette_list();
void add_to_palette_list(palette_record* record);

void set_palette_state(palette_record* palette, int16_t state, bool redraw);
// Disposes of what the palette's open drawer shows: the drawer is closed and no longer open.
void close_drawer(palette_record* palette, bool base);
// Puts a torn-off drawer back into its parent palette: its own palette leaves the list and
// its window is hidden.
void reattach_drawer(palette_record* torn_off);
void refresh_radio_group(int16_t group, bool redraw);
void refresh_slider(int16_t slider, bool redraw);
// The icon k of an icon group; null and 0 when there is none.
void get_radio_button_icon(int16_t group, int16_t index, Handle* icon, int16_t* value);
// Puts an icon on a button of a radio group; the one it replaces comes back (null, 0 when none).
void swap_radio_button_icon(int16_t group, int16_t button, Handle icon, int16_t value,
                            Handle* old_icon, int16_t* old_value);
