/*
 * Holds the list of the open library's 'QVBI' icons with the slot each stands in, and turns a slot
 * into the current brush. Reading the library rebuilds the list and places it by the saved table.
 * Calls that go by slot first take the slots back from the drawer's own items, matched by
 * position, so both lists must keep the same order. Choosing copies the brush's name into the
 * variant library state before the variants are listed, loaded and recorded, since those steps
 * work from that name.
 */
#include "brush/library/brush_slots.h"

#include <algorithm>
#include <cstring>

#include "brush/brush_sample.h"
#include "brush/commands/method_controls.h"
#include "brush/commands/variant_commands.h"
#include "brush/library/variant_library.h"
#include "brush/library/brush_icons.h"
#include "brush/library/variant_menu.h"
#include "palette/palette_table.h"
#include "palette/runtime/icon_cache.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_refresh.h"
#include "platform/resources/resources.h"
#include "ui/tool_state.h"
#include "shell/commands/wet_paint_commands.h"
#include "ui/alerts.h"

namespace {

constexpr size_t kSlotEntryBytes = 12;
constexpr int16_t kMessageNotInDrawer = 350;
constexpr int16_t kBrushTool = 4;
constexpr int16_t kBrushesPalette = 2, kBrushDrawer = 2, kBrushSlotGroup = 7;

brush_slots_state drawer;

// The length bytes are compared first, so the byte comparison stays within both Pascal strings;
// case counts.
bool same(ConstStr255Param a, ConstStr255Param b) { return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0; }

// While the brushes palette shows the drawer, its items (made from these, in the same order)
// say which slot each stands in: a click may have moved one onto a front button.
void take_drawer_slots() {
    palette_record* p = nullptr;
    palette_state* s = nullptr;
    const drawer_record* d = find_drawer(kBrushDrawer, &p, &s);
    // Items are matched by position alone, so with another count nothing can be matched and the
    // slots last known stay.
    if (!d || d->items.size() != drawer.items.size()) return;
    for (size_t i = 0; i < drawer.items.size(); ++i)
        drawer.items[i].slot = d->items[i]->bound() ? d->items[i]->number() : int16_t(-1);
}

}  // namespace

brush_slots_state& brush_slots() { return drawer; }
void reset_brush_slots() { drawer = brush_slots_state{}; }

std::vector<int16_t> arrange_drawer_slots(int16_t icons, int16_t slots, const uint8_t* saved, size_t saved_bytes,
                                          int16_t* chosen) {
    // A negative count is taken as none, since cast to size_t it would ask for a huge vector.
    std::vector<int16_t> slot_of(size_t(icons > 0 ? icons : 0), -1);
    *chosen = -1;
    const int16_t shown = icons < slots ? icons : slots;
    if (shown <= 0) return slot_of;
    // Only the shown slots need entries: 9 icons in 7 slots need 7 entries, 84 bytes, and a longer
    // table is accepted.
    bool valid = saved && saved_bytes >= size_t(shown) * kSlotEntryBytes;
    int16_t marked = -1;
    std::vector<int16_t> table(size_t(shown), 0);
    for (int16_t s = 0; valid && s < shown; ++s) {
        int16_t index, flag;
        std::memcpy(&index, saved + size_t(s) * kSlotEntryBytes, 2);
        std::memcpy(&flag, saved + size_t(s) * kSlotEntryBytes + 2, 2);
        // The range test must come first, as it guards the lookup at index - 1. An icon that
        // already has a slot is a repeat.
        if (index < 1 || index > icons || slot_of[size_t(index) - 1] != -1) {
            valid = false;
            break;
        }
        // An entry at slot 2 holding index 5 sets slot_of[4] to 2.
        slot_of[size_t(index) - 1] = s;
        if (flag) marked = s;
    }
    if (valid && marked >= 0) {
        *chosen = marked;
        return slot_of;
    }
    // A table refused halfway, or one without a mark, may have placed icons already, so those are
    // cleared before the default order.
    std::fill(slot_of.begin(), slot_of.end(), int16_t(-1));
    for (int16_t k = 0; k < shown; ++k) slot_of[size_t(k)] = k;
    *chosen = 0;
    return slot_of;
}

int16_t read_brush_slots(int16_t slots, const uint8_t* saved, size_t saved_bytes) {
    drawer.items.clear();
    drawer.slot_count = slots;
    drawer.chosen_slot = -1;
    const int16_t file = open_variant_library_file();
    if (file <= 0) return -1;
    // This comes before the count because it may add or remove 'QVBI' resources, which shifts the
    // indexes read below.
    update_brush_icons(file);
    const int16_t kept = CurResFile();
    UseResFile(file);
    // Only ids and names are wanted, so no icon data is loaded. The setting is global and must be
    // turned on again after the loop.
    SetResLoad(false);
    const int16_t count = Count1Resources(four_cc("QVBI"));
    for (int16_t i = 1; i <= count; ++i) {
        Handle h = Get1IndResource(four_cc("QVBI"), i);
        if (!h) continue;
        brush_slot_item item;
        item.index = i;
        Str255 name;
        GetResInfo(h, &item.id, nullptr, name);
        // An item's name is a Str63, so a longer resource name is cut to 63 characters to fit.
        if (name[0] > 63) name[0] = 63;
        std::memcpy(item.name, name, size_t(name[0]) + 1);
        drawer.items.push_back(item);
    }
    SetResLoad(true);
    UseResFile(kept);
    int16_t chosen = -1;
    const std::vector<int16_t> slot_of =
        arrange_drawer_slots(int16_t(drawer.items.size()), slots, saved, saved_bytes, &chosen);
    for (size_t i = 0; i < drawer.items.size(); ++i) drawer.items[i].slot = slot_of[i];
    // The slot is only returned here; drawer.chosen_slot stays -1 until choose_brush_by_slot sets
    // it.
    return chosen;
}

void fill_brush_slots(int16_t slots, const uint8_t* saved, size_t saved_bytes) {
    const int16_t chosen = read_brush_slots(slots, saved, saved_bytes);
    if (chosen >= 0) choose_brush_by_slot(chosen);
}

// A slot that no item stands in changes nothing but the slots taken from the drawer.
void choose_brush_by_slot(int16_t slot) {
    take_drawer_slots();
    for (const brush_slot_item& item : drawer.items) {
        if (item.slot != slot) continue;
        drawer.chosen_slot = slot;
        std::memcpy(variant_library().current_brush_name, item.name, size_t(item.name[0]) + 1);
        select_current_variant();
        if (palette_record* brushes = palette_table_entry(kBrushesPalette)) set_palette_title(brushes);
        return;
    }
}

int16_t current_brush_slot() {
    take_drawer_slots();
    for (const brush_slot_item& item : drawer.items)
        if (same(item.name, variant_library().current_brush_name)) return item.slot;
    return -1;
}

void show_brush_by_name(ConstStr255Param name) {
    palette_record* p = nullptr;
    palette_state* s = nullptr;
    drawer_record* d = find_drawer(kBrushDrawer, &p, &s);
    if (d && d->items.size() == drawer.items.size()) {
        for (drawer_item* item : d->items) {
            if (!same(item->text, name)) continue;
            // A bound item already stands on a front button, so refreshing the radio group is
            // enough; another is selected through the drawer.
            if (item->bound())
                refresh_radio_group(kBrushSlotGroup, false);
            else
                select_library_item(p, item, d, true);
            return;
        }
    } else {
        // Without a matching drawer only the remembered slot moves, and a brush that is not shown
        // leaves it alone.
        for (brush_slot_item& item : drawer.items) {
            if (!same(item.name, name)) continue;
            if (item.slot >= 0) drawer.chosen_slot = item.slot;
            return;
        }
    }
    message_alert(kMessageNotInDrawer);
}

void select_current_variant() {
    build_variant_menu();
    // The list is built first because this test and the load depend on it; a brush without
    // variants leaves the tool and the document as they were.
    if (variant_library().variant_ids.empty()) return;
    load_current_variant();
    refresh_method_controls();
    set_current_tool(kBrushTool);
    record_current_variant();
    prepare_document_for_method();
    redraw_brush_sample();
}
