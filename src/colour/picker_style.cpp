/*
 * Keeps a three-way style in two bits of a preferences byte, with no copy held here, so the check
 * marks are worked out from that byte each time. A menu choice stores the style first, then brings
 * the colour palette into line with it, redraws the triangle and moves the check mark.
 */
#include "colour/picker_style.h"

#include <vector>

#include "colour/colour_editing.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_tables.h"
#include "platform/menus/menus.h"
#include "ui/preferences.h"

namespace {

constexpr int16_t picker_style_menu = 17;
constexpr int16_t colour_palette_entry = 3;
constexpr int16_t colour_palette_tabs = 3;  // the radio group of its states
constexpr uint8_t style_bits = 0x60, kept_bits = 0x1D;

// A byte with 0x40 set and 0x20 clear gives 2. The two bits can also hold 3, which matches no menu
// item, so then none is checked.
int16_t stored_style() { return int16_t((prefs().prefs_flags & style_bits) >> 5); }

// The colour palette's drawers that show the picker: put back when the style changes.
bool picker_drawer(int16_t number) { return number == 1 || number == 6 || number == 7; }

}  // namespace

void set_color_picker_style(int16_t style) {
    if (style < 0 || style > 2) return;
    prefs_record& p = prefs();
    p.prefs_flags = uint8_t((p.prefs_flags & kept_bits) | (style << 5));
    store_prefs();
}

void check_color_picker_style() {
    MenuHandle menu = GetMHandle(picker_style_menu);
    if (!menu) return;
    const int16_t style = stored_style();
    for (int16_t item = 1; item <= 3; ++item) CheckItem(menu, item, item == style + 1);
}

void color_picker_style_item(int16_t item) {
    if (item < 1 || item > 3) return;
    set_color_picker_style(int16_t(item - 1));
    if (value_proc tabs = binding_tables().group_value[colour_palette_tabs]; tabs && tabs() == 0)
        if (palette_record* p = palette_table_entry(colour_palette_entry)) set_palette_state(p, 1, true);
    std::vector<palette_record*> all = palette_list();  // reattaching changes the list
    // Torn-off drawers are matched by the negated entry number, -3 here.
    for (palette_record* t : all)
        if (t && t->torn_off && t->id == -colour_palette_entry && picker_drawer(t->current_state)) reattach_drawer(t);
    draw_color_triangle();
    check_color_picker_style();
}
