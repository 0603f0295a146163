/*
 * Holds the numbered palette table and the list of palette records, and tears both down. Lookups
 * by number use the table, while disposal walks the list, so a record found only in the table is
 * not freed here.
 */
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "palette/palette_table.h"

#include <algorithm>

#include "palette/model/interface_resources.h"
#include "palette/model/palette_builder.h"
#include "palette/runtime/palette_kinds.h"
#include "palette/runtime/palette_tables.h"
#include "picture/pixelops/quick_pic.h"
#include "palette/runtime/palette_windows.h"

namespace {

palette_table_state state;

}  // namespace

palette_table_state& palette_tables() { return state; }
void reset_palette_table() { state = palette_table_state{}; }

void dispose_all_palettes() {
    // Walking a copy keeps the loop valid even if unregister_palette changes the list.
    std::vector<palette_record*> all = state.list;
    for (palette_record* p : all) {
        unregister_palette(p);
        dispose_palette_records(p);  // its controls before the window that holds them
        dispose_palette_window(p);
        delete p;
    }
    // The table, list and registries are emptied after the loop, since they could still point at
    // deleted records.
    state = palette_table_state{};
    registries() = palette_registries{};
}

void reset_palette_subsystem() {
    dispose_all_palettes();
    reset_palette_tables();
    reset_interface_resources();
    reset_radio_click_memory();
    reset_shared_quick_pic();
}

palette_record* palette_table_entry(int n) {
    // Slot 0 exists in the array but is refused, as are -1 and 8.
    if (n < 1 || n >= palette_table_size) return nullptr;
    return state.entries[n];
}

void set_palette_entry(int n, palette_record* record) {
    if (n < 1 || n >= palette_table_size) return;
    state.entries[n] = record;
}

std::vector<palette_record*>& palette_list() { return state.list; }

void add_to_palette_list(palette_record* record) {
    // Each record may be listed once: a duplicate would be deleted twice by dispose_all_palettes.
    if (record && std::find(state.list.begin(), state.list.end(), record) == state.list.end())
        state.list.push_back(record);
}
