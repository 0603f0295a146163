#include "palette/palette_table.h"

#include <algorithm>

namespace {

palette_table_state state;

}  // namespace

palette_table_state& palette_tables() { return state; }
void reset_palette_table() { state = palette_table_state{}; }

palette_record* palette_table_entry(int n) {
    if (n < 1 || n >= palette_table_size) return nullptr;
    return state.entries[n];
}

void set_palette_entry(int n, palette_record* record) {
    if (n < 1 || n >= palette_table_size) return;
    state.entries[n] = record;
}

std::vector<palette_record*>& palette_list() { return state.list; }

void add_to_palette_list(palette_record* record) {
    if (record && std::find(state.list.begin(), state.list.end(), record) == state.list.end())
        state.list.push_back(record);
}

void set_palette_state(palette_record* palette, int16_t new_state, bool) {
    if (palette) palette->current_state = new_state;
}

void close_drawer(palette_record* palette, bool) {
    if (!palette || !palette->open_drawer) return;
    palette->open_drawer->open = 0;
    palette->open_drawer = nullptr;
}

void reattach_drawer(palette_record* torn_off) {
    if (!torn_off || !torn_off->torn_off) return;
    auto& list = state.list;
    list.erase(std::remove(list.begin(), list.end(), torn_off), list.end());
    torn_off->torn_off = 0;
    if (torn_off->window) ShowHide(torn_off->window, false);
}

void refresh_radio_group(int16_t, bool) {}
void refresh_slider(int16_t, bool) {}

void get_radio_button_icon(int16_t, int16_t, Handle* icon, int16_t* value) {
    if (icon) *icon = nullptr;
    if (value) *value = 0;
}

void swap_radio_button_icon(int16_t, int16_t, Handle, int16_t, Handle* old_icon, int16_t* old_value) {
    if (old_icon) *old_icon = nullptr;
    if (old_value) *old_value = 0;
}
