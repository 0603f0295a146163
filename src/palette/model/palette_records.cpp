/*
 * Frees palette records and finds live ones by number. Disposal runs from the palette down through
 * its own objects, groups and drawer, then through the same three of each state, and ends with
 * each object's control, slider and menu. The lookups read one shared set of tables, which
 * disposal does not touch, so freed records stay listed there until the caller clears them.
 */
#include "palette/model/palette_records.h"

#include <iterator>

#include "palette/dialog_slider.h"
#include "platform/controls/controls.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "platform/menus/menus.h"
#include "ui/dialog_popups.h"

namespace {

palette_registries regs;

void dispose_objects(std::vector<palette_object*>& objects) {
    for (palette_object* o : objects) dispose_palette_object(o);
    objects.clear();
}

// Taking the pointer by reference lets the caller's field become null, so a second call on the
// same field does nothing. The drawer's radio group is left alone here.
void dispose_drawer(drawer_record*& d) {
    if (!d) return;
    for (drawer_item* i : d->items) {
        // HomeResFile gives -1 for a handle that is not a resource; a picture from a resource file
        // stays with the Resource Manager.
        if (i->picture && HomeResFile(i->picture) == -1) DisposeHandle(i->picture);  // made by its owner
        delete i;
    }
    delete d;
    d = nullptr;
}

}  // namespace

void dispose_palette_object(palette_object* o) {
    if (!o) return;
    if (o->slider) dispose_dialog_slider(o->slider);
    if (o->control) DisposeControl(o->control);
    if (o->menu_popup) {
        // The menu it shows goes with it (a drawer's own menu is already gone).
        const int16_t id = o->menu_popup->menu_id;
        // DeleteMenu comes before DisposeMenu so that the menu list never holds a freed handle. An
        // id of 0 or below skips the lookup.
        if (MenuHandle m = id > 0 ? GetMHandle(id) : nullptr) {
            DeleteMenu(id);
            DisposeMenu(m);
        }
        delete o->menu_popup;
    }
    // Rect-program and push-button pictures are the palette's own; the others are resources.
    if (o->kind == 7 || o->kind == 12)
        for (Handle& h : o->pictures)
            if (h && HomeResFile(h) == -1) DisposeHandle(h);
    delete o;
}

palette_registries& registries() { return regs; }

palette_object** kind_registry(int kind, int* size) {
    // Taking the table as an array reference keeps its length for std::size: kind 6 gives 37, kind
    // 12 gives 53. A kind without a table leaves the size at 0.
    auto set = [&](auto& table) {
        *size = int(std::size(table));
        return table;
    };
    *size = 0;
    switch (kind) {
        case 1: return set(regs.masked);
        case 6: return set(regs.two_state);
        case 7: return set(regs.rect_programs);
        case 8: return set(regs.sliders);
        case 9: return set(regs.popups);
        case 11: return set(regs.texts);
        case 12: return set(regs.push_buttons);
        case 20: return set(regs.quickdraw_rects);
        case 21: return set(regs.scroll_bars);
        case 22: return set(regs.narrow_sliders);
        case 23: return set(regs.check_boxes);
        default: return nullptr;
    }
}

// Both ends are checked: for kind 12 instances 0 to 52 reach the table, while -1 and 53 give null.
palette_object* registered_object(int kind, int instance) {
    int size = 0;
    palette_object** table = kind_registry(kind, &size);
    if (!table || instance < 0 || instance >= size) return nullptr;
    return table[instance];
}

radio_group* registered_group(int instance) {
    return instance >= 0 && instance < registry_groups ? regs.groups[instance] : nullptr;
}

drawer_record* registered_drawer(int instance) {
    return instance >= 0 && instance < registry_drawers ? regs.drawers[instance] : nullptr;
}

// Empties the record but does not delete it; dispose_all_palettes does that afterwards.
void dispose_palette_records(palette_record* p) {
    if (!p) return;
    dispose_objects(p->objects);
    for (radio_group* g : p->groups) delete g;
    p->groups.clear();
    dispose_drawer(p->drawer);
    for (palette_state* s : p->states) {
        dispose_objects(s->objects);
        for (radio_group* g : s->groups) delete g;
        dispose_drawer(s->drawer);
        delete s;
    }
    p->states.clear();
    p->current = nullptr;
}
