#include "selection/path_drawer.h"

#include <cstring>
#include <vector>

#include "palette/model/palette_locations.h"
#include "palette/model/palette_records.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_tables.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "selection/path_library.h"
#include "selection/selection_setup.h"

namespace {

constexpr ResType preview_type = four_cc("QVPI");

int16_t chosen_path_id = 0;

// The slot layout saved with the palette locations: a preview index (1-based), a current mark
// and a selected mark per slot. Valid when every index lies in 1..count, none twice, and some
// slot is marked current.
bool valid_layout(const uint8_t* saved, int16_t slots, size_t count, int16_t (*entries)[3]) {
    if (!saved || slots <= 0) return false;
    bool current = false;
    std::vector<bool> seen(count + 1, false);
    for (int16_t s = 0; s < slots && s < drawer_slot_count; ++s) {
        int16_t words[3];
        std::memcpy(words, saved + size_t(s) * drawer_slot_bytes, sizeof words);
        if (words[0] < 1 || size_t(words[0]) > count || seen[size_t(words[0])]) return false;
        seen[size_t(words[0])] = true;
        current = current || words[1] != 0;
        std::memcpy(entries[s], words, sizeof words);
    }
    return current;
}

void store_selected_friskets() { add_friskets_to_library(); }

void open_library_button() { open_path_library_dialog(); }

}  // namespace

void build_path_drawer_list(drawer_record* d, palette_record* p, palette_state* s, const uint8_t* saved) {
    if (!d) return;
    free_drawer_items(d);
    chosen_path_id = 0;
    const int16_t file = selection_setup().path_library;
    if (file <= 0) return;
    sync_path_previews();
    const int16_t was = CurResFile();
    UseResFile(file);
    add_resource_drawer_items(d, preview_type);
    UseResFile(was);
    const int16_t slots = d->number_on_front < drawer_slot_count ? d->number_on_front : int16_t(drawer_slot_count);
    int16_t entries[drawer_slot_count][3]{};
    if (valid_layout(saved, slots, d->items.size(), entries)) {
        for (int16_t slot = 0; slot < slots; ++slot) {
            drawer_item* item = d->items[size_t(entries[slot][0] - 1)];
            show_drawer_item_in_slot(d, p, s, item, slot);
            if (entries[slot][2]) choose_path_drawer_item(d, item);
        }
    } else {
        for (int16_t slot = 0; slot < slots && size_t(slot) < d->items.size(); ++slot)
            show_drawer_item_in_slot(d, p, s, d->items[size_t(slot)], slot);
    }
    if (!chosen_path_id && !d->items.empty()) choose_path_drawer_item(d, d->items.front());
}

void choose_path_drawer_item(drawer_record*, drawer_item* item) {
    if (item) chosen_path_id = item->shown_item();
}

int16_t chosen_library_path() { return chosen_path_id; }

void place_selected_library_path() {
    const int16_t file = selection_setup().path_library;
    if (file <= 0 || !chosen_path_id) return;
    const int16_t was = CurResFile();
    UseResFile(file);
    SetResLoad(false);
    Handle h = Get1Resource(four_cc("QVKT"), chosen_path_id);
    SetResLoad(true);
    Str255 name{};
    if (h) GetResInfo(h, nullptr, nullptr, name);
    UseResFile(was);
    if (h) place_library_path_by_name(name);
}

void reopen_path_drawer() {
    palette_record* p = nullptr;
    palette_state* s = nullptr;
    if (find_drawer(path_drawer, &p, &s)) open_drawer(path_drawer);
}

bool get_frisket_library_drop_rect(WindowPtr* window, Rect* rect) {
    palette_record* p = nullptr;
    palette_state* s = nullptr;
    drawer_record* d = find_drawer(path_drawer, &p, &s);
    if (!d || !p || !d->toggle_button || !d->toggle_button->on) return false;
    const int16_t shown = int16_t((s ? s->number : 0) + drawer_open_state);
    if (p->current_state != shown) return false;
    if (window) *window = p->window;
    if (rect) *rect = d->frames[0];
    return true;
}

void bind_path_drawer() {
    palette_binding_tables& t = binding_tables();
    t.drawer_open[path_drawer] = build_path_drawer_list;
    t.drawer_item[path_drawer] = choose_path_drawer_item;
    t.push_button_action[path_store_button] = store_selected_friskets;
    t.push_button_action[path_place_button] = place_selected_library_path;
    t.push_button_action[path_open_button] = open_library_button;
}
