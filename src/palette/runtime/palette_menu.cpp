/*
 * Turns window menu choices into palette actions by way of one small table, read in both
 * directions, that pairs menu items with palette-table entries. Showing or hiding a palette goes
 * through its window's toggle method and then saves the palettes' places. A tear-off works on a
 * state the palette still lists, or brings forward the palette already torn off with that state.
 */
#include "palette/runtime/palette_menu.h"

#include "palette/model/palette_locations.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_drawers.h"
#include "platform/draw/ports.h"
#include "shell/windows/floating_windows.h"
#include "shell/windows/palette_layout.h"
#include "shell/windows/window_objects.h"

namespace {

struct window_item {
    int16_t item, entry;
};
constexpr window_item window_items[] = {{8, 1}, {9, 2}, {10, 3}, {11, 6}, {12, 5}, {14, 4}, {15, 7}};

}  // namespace

int16_t palette_entry_of_window_item(int16_t item) {
    for (const window_item& w : window_items)
        if (w.item == item) return w.entry;
    return 0;
}

int16_t window_item_of_palette_entry(int16_t entry) {
    for (const window_item& w : window_items)
        if (w.entry == entry) return w.item;
    return 0;
}

void window_menu_palette_item(int16_t item) {
    palette_record* p = palette_table_entry(palette_entry_of_window_item(item));
    window_object* o = p && p->window ? get_window_object(p->window) : nullptr;
    if (!o || !o->methods.toggle) return;
    o->methods.toggle(o);
    save_palette_places();
}

void tear_off_state_item(int16_t entry, int16_t state, int16_t reference) {
    palette_record* p = palette_table_entry(entry);
    if (!p) return;
    // A state found here is torn off and the function returns, so the search for a torn-off
    // palette below runs only when the palette lists no such state.
    for (palette_state* s : p->states) {
        if (s->number != state) continue;
        Point corner{0, 0};
        if (palette_record* r = palette_table_entry(reference); r && r->window) {
            GrafPtr saved;
            GetPort(&saved);
            SetPort(r->window);
            corner = Point{r->window->portRect.top, r->window->portRect.left};
            LocalToGlobal(&corner);
            SetPort(saved);
        }
        // An empty rectangle that carries just a position: a reference corner at top 40, left 100
        // gives top and bottom 56, left and right 116.
        const Rect where{int16_t(corner.v + 16), int16_t(corner.h + 16), int16_t(corner.v + 16), int16_t(corner.h + 16)};
        palette_record* torn = tear_off_palette_state(p, state, &where);
        // It opens beside the palette it came from, to its left where there is room, clear of
        // every palette.
        if (torn && torn->window && p->window) {
            const Rect from = (**peek(p->window)->strucRgn).rgnBBox;
            const Rect size = (**peek(torn->window)->strucRgn).rgnBBox;
            // With the source frame's left edge at 300 and a torn window 120 wide, the wanted left
            // edge is 300 - 120 - 4 = 176.
            place_clear_of_floating_windows(torn->window,
                                            Point{from.top, int16_t(from.left - (size.right - size.left) - 4)});
        }
        return;
    }
    // A torn-off palette carries the negated id of its source, so id 3 matches -3.
    for (palette_record* t : palette_list())
        if (t->torn_off && t->id + p->id == 0 && t->current_state == state && t->window) {
            select_app_window(t->window);
            return;
        }
}
