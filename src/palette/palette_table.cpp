#include "palette/palette_table.h"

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

void set_palette_state(palette_record* palette, int16_t new_state, bool) {
    if (palette) palette->current_state = new_state;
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
