#include "palette/runtime/palette_menu.h"

#include "palette/model/palette_locations.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_drawers.h"
#include "platform/draw/ports.h"
#include "shell/windows/floating_windows.h"
#include "shell/windows/window_objects.h"

int16_t palette_entry_of_window_item(int16_t item) {
    switch (item) {
        case 8: return 1;
        case 9: return 2;
        case 10: return 3;
        case 11: return 6;
        case 12: return 5;
        default: return 0;
    }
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
        const Rect where{int16_t(corner.v + 16), int16_t(corner.h + 16), int16_t(corner.v + 16), int16_t(corner.h + 16)};
        tear_off_palette_state(p, state, &where);
        return;
    }
    for (palette_record* t : palette_list())
        if (t->torn_off && t->id + p->id == 0 && t->current_state == state && t->window) {
            select_app_window(t->window);
            return;
        }
}
