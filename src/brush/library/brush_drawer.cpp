#include "brush/library/brush_drawer.h"

#include <cstring>

#include "brush/commands/method_popups.h"
#include "brush/library/variant_library.h"
#include "brush/library/variant_menu.h"
#include "palette/runtime/palette_popups.h"
#include "platform/menus/menus.h"
#include "shell/services/dialog_popups.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_tables.h"
#include "palette/runtime/palette_windows.h"
#include "picture/pixelops/quick_pic.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"

namespace {

constexpr int16_t brush_drawer = 2;
constexpr int16_t variant_popup = 2, brush_drawer_popup = 10, variant_menu = 110;
uint16_t variant_popup_value = 0;
constexpr size_t most_brushes = 64;
constexpr int16_t icon_size = 32;

// A swatch for a brush: its own tint, framed, with a stroke across.
Handle brush_icon(const std::vector<uint8_t>& name) {
    Handle q = new_quick_pic(icon_size, icon_size);
    if (!q) return nullptr;
    uint32_t hash = 2166136261u;
    for (size_t i = 1; i < name.size(); ++i) hash = (hash ^ name[i]) * 16777619u;
    const uint32_t tint = 0x808080 | (hash & 0x7F7F7F);
    uint32_t* px = quick_pic_pixels(q);
    for (int y = 0; y < icon_size; ++y)
        for (int x = 0; x < icon_size; ++x) {
            const bool frame = x == 0 || y == 0 || x == icon_size - 1 || y == icon_size - 1;
            const int d = x + y - icon_size;
            px[y * icon_size + x] = frame ? 0x404040 : (d > -3 && d < 3) ? 0x202020 : tint;
        }
    return q;
}


// The front button showing slot k of the drawer, or null.
palette_object* front_button(const drawer_record* d, palette_record* p, palette_state* s, int16_t k) {
    if (!d->group) return nullptr;
    for (palette_object* o : s ? s->objects : p->objects)
        if (o->kind == 2 && o->group == d->group && o->choice == k) return o;
    return nullptr;
}

}  // namespace

void fill_brush_drawer(drawer_record* d, palette_record* p, palette_state* s, const uint8_t* saved) {
    if (!d || !p || d->open) return;
    const auto names = library_brush_names(open_variant_library_file(), most_brushes);
    free_drawer_items(d);
    const int16_t front = d->number_on_front;
    for (size_t k = 0; k < names.size(); ++k) {
        auto* item = new drawer_item;
        item->words_a[1] = int16_t(k + 1);
        item->words_b[1] = -1;
        item->picture = brush_icon(names[k]);
        const size_t n = names[k][0] < 31 ? names[k][0] : 31;
        item->text[0] = uint8_t(n);
        std::memcpy(item->text + 1, names[k].data() + 1, n);
        item->drawer = d;
        d->items.push_back(item);
    }
    // The front shows the saved library items where they still exist, else the first ones.
    for (int16_t slot = 0; slot < front && slot < 5; ++slot) {
        int16_t wanted = int16_t(slot + 1);
        if (saved) {
            int16_t v;
            std::memcpy(&v, saved + slot * 12, 2);
            if (v >= 1 && size_t(v) <= d->items.size()) wanted = v;
        }
        if (size_t(wanted) > d->items.size()) continue;
        drawer_item* item = d->items[size_t(wanted - 1)];
        if (item->bytes_a[2]) continue;  // already on another slot
        item->bytes_a[2] = 1;
        item->words_b[1] = slot;
        if (palette_object* b = front_button(d, p, s, slot)) {
            b->pictures[0] = item->picture;
            b->picture_ids[0] = -1;
            item->bound_button = b;
        }
    }
}

void brush_drawer_item_chosen(drawer_record*, drawer_item* item) {
    if (!item) return;
    if (choose_library_brush(open_variant_library_file(), item->text))
        if (palette_record* brushes = palette_table_entry(2)) set_palette_title(brushes);
}

namespace {

int16_t shown_variant_item() { return variant_library().current_variant_item; }

// The variant pop-up lists the variants of the current brush (menu 110, rebuilt by its owner).
void bind_variant_popup(dialog_popup* p) {
    if (!GetMHandle(variant_menu)) build_variant_menu();
    p->menu_id = variant_menu;
    p->menu = GetMHandle(variant_menu);
    p->value = &variant_popup_value;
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
    t.drawer_item[brush_drawer] = brush_drawer_item_chosen;
}
