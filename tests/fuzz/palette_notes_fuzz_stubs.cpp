// What the description parser calls outside itself, made small for the fuzz target: quick
// pictures of the layer's size, no windows, menus, sliders or resource files.
#include <cstring>
#include <string>

#include "palette/compiler/palette_documents.h"
#include "palette/dialog_slider.h"
#include "palette/model/interface_resources.h"
#include "palette/model/palette_builder.h"
#include "palette/runtime/palette_popups.h"
#include "palette/runtime/palette_tables.h"
#include "palette/runtime/soft_shading.h"
#include "picture/pixelops/quick_pic.h"
#include "picture/tiles/picture.h"
#include "platform/core/memory.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"

namespace {

// Gives the description parser just enough surroundings to build palettes: zeroed pictures with
// real bounds, bare sliders and drawers on the heap, and empty menus and look-ups. Pictures of
// both depths come from this one helper. The registries, binding tables and counts are single
// objects reached through accessors, so they carry over between notes and inputs until the caller
// clears them. kind_registry hands out arrays inside the same object that registries() returns, so
// clearing that object empties them all.
Handle quick(int16_t rows, int16_t columns, int bytes) {
    if (rows <= 0 || columns <= 0) return nullptr;
    // The pixels follow the header without row padding: 20 rows of 38 columns take 3040 bytes at 4
    // bytes each, or 760 at 1 byte.
    Handle h = NewHandleClear(Size(quick_pic_header_bytes + int32_t(rows) * columns * bytes));
    if (!h) return nullptr;
    // Top, left, bottom, right as four 16-bit values fill the first 8 bytes, which
    // quick_pic_bounds copies straight back into a Rect.
    const int16_t bounds[4] = {0, 0, rows, columns};
    std::memcpy(*h, bounds, 8);
    return h;
}

palette_registries regs;
palette_binding_tables tables;
interface_resources_state look;
palette_build_counts counts;

}  // namespace

void compiler_message(const char*) {}
void save_standard_button_pieces() {}
palette_record* find_palette_by_name(const std::string&) { return nullptr; }
palette_state* find_state_by_name(palette_record*, const std::string&) { return nullptr; }
// Taking the pointer by reference lets it be cleared for the caller, so a second call does
// nothing. The items go first because their list is inside the drawer.
void dispose_compiled_drawer(drawer_record*& d) {
    if (!d) return;
    for (drawer_item* i : d->items) delete i;
    delete d;
    d = nullptr;
}

Handle new_quick_pic(int16_t rows, int16_t columns) { return quick(rows, columns, 4); }
Handle new_quick_pic8(int16_t rows, int16_t columns) { return quick(rows, columns, 1); }
Handle quick_pic_from_picture(picture* p) { return p ? quick(p->height, p->width, 4) : nullptr; }
Handle quick_pic8_from_picture_mask(picture* p) { return p ? quick(p->height, p->width, 1) : nullptr; }
void quick_pic_bounds(Handle q, Rect* out) { std::memcpy(out, *q, 8); }
void quick_pic_tint_rect(Handle, const Rect*, uint32_t, Fixed) {}
void build_standard_button_face(Handle) {}
void build_standard_button_shadow(Handle) {}
palette_build_counts& palette_build_counts_now() { return counts; }
palette_binding_tables& binding_tables() { return tables; }
interface_resources_state& interface_resources() { return look; }
void moved_rect_bounds(const Rect* r, int16_t dx, int16_t dy, int16_t w, Rect* out) {
    // Half of w, rounded down, is added on each side after the move: a rectangle 0, 0, 10, 10 with
    // dx 3, dy 1 and w 5 gives h 2 and becomes top -1, left 1, bottom 13, right 15.
    const int16_t h = int16_t(w / 2);
    *out = Rect{int16_t(r->top + dy - h), int16_t(r->left + dx - h), int16_t(r->bottom + dy + h), int16_t(r->right + dx + h)};
}
void swept_rect_bounds(const Rect* r, int16_t dx, int16_t dy, int16_t w, Rect* out) { moved_rect_bounds(r, dx, dy, w, out); }

dialog_slider* new_dialog_slider(const Rect*, Fixed, Fixed, Fixed*, GrafPtr, slider_change_proc, const char*,
                                 slider_readout_proc, Fixed) {
    // The arguments are dropped, so the slider has no link to the caller's value; it is owned by
    // whoever receives it and freed with plain delete.
    return new dialog_slider;
}
void dispose_dialog_slider(dialog_slider* s) { delete s; }
// Six units for each character counted by the length byte, so three characters measure 18 and the
// longest string, 255, measures 1530, well within 16 bits.
int16_t dialog_string_width(ConstStr255Param text, int16_t, int16_t) { return int16_t(text[0] * 6); }
MenuHandle GetMenu(int16_t) { return nullptr; }
void InsertMenu(MenuHandle, int16_t) {}
int16_t HomeResFile(Handle) { return -1; }

palette_registries& registries() { return regs; }
palette_object** kind_registry(int kind, int* size) {
    // The reference parameter keeps the array type, so sizeof yields the number of entries; passed
    // by value it would decay to a pointer and the count would be wrong.
    auto set = [&](auto& table) {
        *size = int(sizeof table / sizeof table[0]);
        // Decays to a pointer into regs itself, so what a caller stores through it lands in the
        // shared registry.
        return table;
    };
    *size = 0;
    // A kind without a table returns null with the size left at 0, so a loop over the entries runs
    // no times.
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
void dispose_palette_object(palette_object* o) {
    // The object owns its slider, which must be freed while the object still holds the pointer.
    if (o && o->slider) delete o->slider;
    delete o;
}
void allocate_note_text(cruiser*) {}
// No menus here: a pop-up counts as unbound.
bool install_palette_popup(palette_object*) { return false; }
