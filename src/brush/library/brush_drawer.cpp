/*
 * Fills the brush drawer with items made from the variant library and ties the drawer, its radio
 * group and its pop-ups to the palette binding tables. Once bind_brush_drawer has entered the
 * callbacks, the fill serves as the drawer's open procedure: it reads the slots, makes an item for
 * each entry, shows those that have a slot, then settles the chosen item and the current brush.
 * The drawer's items and brush_slots().items are matched by index, so the two must keep the same
 * order throughout the fill.
 */
#include "brush/library/brush_drawer.h"

#include <cstring>

#include "brush/commands/method_popups.h"
#include "brush/library/brush_slots.h"
#include "brush/library/variant_library.h"
#include "palette/model/palette_locations.h"
#include "brush/library/variant_menu.h"
#include "palette/runtime/palette_popups.h"
#include "platform/menus/menus.h"
#include "ui/dialog_popups.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_tables.h"
#include "palette/runtime/palette_windows.h"
#include "picture/pixelops/quick_pic.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"

namespace {

constexpr int16_t brush_drawer = 2, brush_slot_group = 7;
constexpr int16_t variant_popup = 2, brush_drawer_popup = 10, variant_menu = 110;
uint16_t variant_popup_value = 0;

}  // namespace

void fill_brush_drawer(drawer_record* d, palette_record* p, palette_state* s, const uint8_t* saved) {
    // An open drawer keeps the items it has. Otherwise the old ones go first, as the index
    // matching below needs the list to start empty.
    if (!d || !p || d->open) return;
    free_drawer_items(d);
    const int16_t slots = d->number_on_front < drawer_slot_count ? d->number_on_front : int16_t(drawer_slot_count);
    const int16_t chosen = read_brush_slots(slots, saved, saved ? size_t(slots) * drawer_slot_bytes : 0);
    const int16_t file = open_variant_library_file();
    const int16_t kept = CurResFile();
    // Get1Resource searches only the current resource file, so the library is made current for the
    // loop and the earlier file put back after it.
    if (file > 0) UseResFile(file);
    // One item per drawer icon, in the order the slots were read: the icon detached for the item.
    for (const brush_slot_item& b : brush_slots().items) {
        auto* item = new drawer_item;
        item->words_a[1] = b.index;
        item->words_b[1] = -1;
        item->picture = file > 0 ? Get1Resource(four_cc("QVBI"), b.id) : nullptr;
        // Detached, the icon belongs to the item and no longer to the resource file.
        if (item->picture) DetachResource(item->picture);
        // Names are Pascal strings, length byte first: a 40-character name is cut to 31 and its
        // length byte rewritten to match.
        const size_t n = b.name[0] < 31 ? b.name[0] : 31;
        item->text[0] = uint8_t(n);
        std::memcpy(item->text + 1, b.name + 1, n);
        item->drawer = d;
        d->items.push_back(item);
    }
    UseResFile(kept);
    for (size_t i = 0; i < d->items.size(); ++i)
        if (const int16_t slot = brush_slots().items[i].slot; slot >= 0) show_drawer_item_in_slot(d, p, s, d->items[i], slot);
    if (chosen < 0) return;
    // The brush of the chosen slot. Filled again without a saved table (a new icon shown), the
    // drawer leaves the current brush and its settings as they are.
    const variant_library_state& v = variant_library();
    // The length bytes are compared first, so memcmp runs only over names of equal length.
    auto current = [&v](const unsigned char* name) {
        return v.variant_taken && name[0] == v.current_brush_name[0] &&
               std::memcmp(name + 1, v.current_brush_name + 1, name[0]) == 0;
    };
    const bool keep = !saved && v.variant_taken;
    for (size_t i = 0; i < d->items.size(); ++i) {
        const brush_slot_item& b = brush_slots().items[i];
        // A kept brush is found by name, since the chosen slot may hold another one; otherwise the
        // slot decides.
        if (keep ? current(b.name) : b.slot == chosen)
            binding_tables().drawer_choice[brush_drawer] = d->items[i]->shown_item();
        // A brush that is already current is not chosen a second time.
        if (!keep && b.slot == chosen && !current(b.name)) choose_brush_by_slot(chosen);
    }
    refresh_radio_group(brush_slot_group, false);
}

namespace {

int16_t shown_variant_item() { return variant_library().current_variant_item; }

// The variant pop-up lists the variants of the current brush (menu 110, rebuilt by its owner).
void bind_variant_popup(dialog_popup* p) {
    if (!GetMHandle(variant_menu)) build_variant_menu();
    p->menu_id = variant_menu;
    p->menu = GetMHandle(variant_menu);
    p->value = &variant_popup_value;
    // The pop-up's value lives in this file and follows the library's current variant item.
    follow_popup_value(variant_popup, shown_variant_item);
}

void variant_popup_changed() { choose_variant_item(int16_t(variant_popup_value)); }
void brush_drawer_popup_changed() { refresh_popup_choice(brush_drawer); }

}  // namespace

void bind_brush_drawer() {
    palette_binding_tables& t = binding_tables();
    t.popup_bind[variant_popup] = bind_variant_popup;
    t.popup_change[variant_popup] = variant_popup_changed;
    t.popup_change[brush_drawer_popup] = brush_drawer_popup_changed;
    bind_method_popups();
    t.drawer_open[brush_drawer] = fill_brush_drawer;
    t.group_change[brush_slot_group] = choose_brush_by_slot;
    t.group_value[brush_slot_group] = current_brush_slot;
}
